#include "ui/twips.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TwipsTest, RoundsToTheNearestPixelAtTheDisplaysDpi) {
  static constexpr struct {
    int twips;
    int dpi;
    int pixels;
  } kCases[] = {
      // clang-format off
      {0, 96, 0},
      {7, 96, 0},        // 0.47 rounds down
      {8, 96, 1},        // 0.53 rounds up
      {15, 96, 1},
      {195, 96, 13},
      {9675, 96, 645},   // the main window's client area
      {7335, 96, 489},
      {4875, 96, 325},   // the About box's height
      {10, 144, 1},
      {15, 144, 2},      // 1.5: a half rounds up
      {60, 144, 6},
      {315, 144, 32},    // 31.5
      {9675, 144, 968},  // 967.5
      {-15, 144, -2},    // and away from zero below it
      // clang-format on
  };

  for (const auto& c : kCases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
  const PixelRect p = TwipsToPixels(TwipRect{120, 300, 3615, 255}, 144);
  EXPECT_EQ(p.left, 12);
  EXPECT_EQ(p.top, 30);
  EXPECT_EQ(p.width, 362);  // 361.5
  EXPECT_EQ(p.height, 26);  // 25.5
  EXPECT_EQ(TwipsToPixels(2'000'000'000, 1440), 2'000'000'000) << "no overflow on the way";
}

}  // namespace
}  // namespace velmora
