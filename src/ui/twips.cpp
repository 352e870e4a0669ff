/*
 * Converts design lengths to pixels; the rectangle form applies the single-number form to each
 * member.
 */
#include "ui/twips.h"

namespace velmora {

int TwipsToPixels(int twips, int dpi) {
  const long long product = static_cast<long long>(twips) * dpi;
  // Division truncates toward zero, so the half takes the product's sign: -2160 - 720 gives -2.
  const long long half = kTwipsPerInch / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kTwipsPerInch
                                       : (product - half) / kTwipsPerInch);
}

PixelRect TwipsToPixels(const TwipRect& place, int dpi) {
  return {TwipsToPixels(place.left, dpi), TwipsToPixels(place.top, dpi),
          TwipsToPixels(place.width, dpi), TwipsToPixels(place.height, dpi)};
}

}  // namespace velmora
