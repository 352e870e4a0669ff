#pragma once

// The main window's status line: a label whose new text is painted only when the window
// invalidates it, so that the window decides when a new status is painted. (The system's
// static control invalidates itself at each WM_SETTEXT, and wine even paints it there.) Its text
// wraps at words and breaks a word wider than the line, such as a long path.

#include <string>

#include "platform/utf16-win32.h"
#include "ui/twips.h"

namespace velmora::win32 {

inline constexpr wchar_t kStatusLineClass[] = L"VelmoraStatusLine";

/// Creates the status line as a hidden child of `parent` at `place`, with `font` and `text`.
/// Null on failure.
HWND CreateStatusLine(HWND parent, const PixelRect& place, int id, HFONT font,
                      const std::wstring& text);

}  // namespace velmora::win32
