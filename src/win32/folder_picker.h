#pragma once

// The shell's folder dialog, through its wide entry points, so that a folder name in any
// script comes back as it is (the ANSI ones turn C:\Musik\音楽 into C:\Musik\??, a path that
// names nothing).

#include <string>

#include "platform/system.h"
#include "platform/utf16-win32.h"
#include "ui/window_services.h"

namespace velmora::win32 {

/// The dialog's flags: file-system folders only, a status text, the new dialog style.
inline constexpr UINT kBrowseFlags =
    0x45;  // BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE

/// Opens the shell's folder dialog, modal and owned by `owner` (disabled while it is open),
/// with `title` above the folder tree and, when `start` is not empty, `start` selected and in
/// view and the path under the selection as status text. Returns the chosen folder's path as
/// the shell gives it (a drive root keeps its "\"), an empty path when the user cancelled or
/// the choice has no file-system path, or a failure when the thread cannot be made a
/// single-threaded COM apartment (which the dialog needs).
FolderChoice BrowseForFolder(HWND owner, const std::string& start, const std::string& title,
                             System& system);

}  // namespace velmora::win32
