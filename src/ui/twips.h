#pragma once

// Places and sizes of the windows' designs are in twips (1/1440 inch). A front end turns them
// into pixels once, at the display's dots per inch, with TwipsToPixels: 15 twips are one pixel
// at 96 DPI.

namespace velmora {

inline constexpr int kTwipsPerInch = 1440;

/// A place in twips: left and top relative to the frame that holds the control (or to the
/// window's client area), then the size.
struct TwipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// The same place in pixels.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// `twips` * `dpi` / 1440, rounded to the nearest pixel, a half away from zero (as Win32's
/// MulDiv rounds). Computed without overflow for any int operands.
int TwipsToPixels(int twips, int dpi);

/// Each of the four numbers of `place` converted by TwipsToPixels.
PixelRect TwipsToPixels(const TwipRect& place, int dpi);

}  // namespace velmora
