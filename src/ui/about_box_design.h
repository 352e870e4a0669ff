#pragma once

// The About box's design: its controls with their kinds, places, fonts, alignment and sizing,
// and the window around them. Places are in twips, relative to the window's client area for
// fraInformation and btnClose and relative to fraInformation for the others.
//
// The window: no title bar (an empty title, no system menu, no minimise or maximise button), a
// fixed dialog border, no icon of its own and no taskbar entry; modeless and owned by the main
// window, centred on it when it opens; it sees every key before its controls do (key
// preview). btnClose is the only control that takes the focus, so it has it while the box is
// open. Every font is kAboutFontName at normal weight.

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/control_design.h"

namespace velmora {

/// The About box's controls in the order of AboutBoxDesign(), each name written once: it is
/// the control's id (AboutControlId) and its name (kAboutControlNames). X(name) for each.
// clang-format off
#define VELMORA_ABOUT_CONTROLS(X) \
  X(fraInformation)               \
  X(lblCompany)                   \
  X(imgLogo)                      \
  X(lblProductName)               \
  X(lblComment)                   \
  X(lblPlatform)                  \
  X(lblCopyright)                 \
  X(lblVersion)                   \
  X(btnClose)
// clang-format on

/// The About box's controls, numbered in the order of AboutBoxDesign().
enum class AboutControlId : int { VELMORA_ABOUT_CONTROLS(VELMORA_CONTROL_ID) };

/// The controls' names, by id.
inline constexpr std::string_view kAboutControlNames[] = {
    VELMORA_ABOUT_CONTROLS(VELMORA_CONTROL_NAME)};

inline constexpr std::size_t kAboutControlCount = std::size(kAboutControlNames);

/// One row of the About box's design.
using AboutControlDesign = BasicControlDesign<AboutControlId>;

/// The window's client area, in twips.
inline constexpr int kAboutClientWidth = 7380;
inline constexpr int kAboutClientHeight = 4875;

/// The face of every font of the box, the labels' and OK's.
inline constexpr std::string_view kAboutFontName = "MS Sans Serif";
/// The size of the font of a control whose design names none (OK): 8 points, the face's
/// usual dialog size.
inline constexpr double kAboutDefaultPoints = 8;

/// How far the frame's texts keep from its left and right lines, in twips: where the texts on
/// the left (the comments, the legal notice) begin.
inline constexpr int kAboutTextMargin = 240;

/// The size in points of the font of `design`: its own, or kAboutDefaultPoints.
inline double AboutFontPoints(const BasicControlDesign<AboutControlId>& design) {
  return design.font_points > 0 ? design.font_points : kAboutDefaultPoints;
}

/// Every control, in AboutControlId order. The labels' captions are placeholders that loading
/// replaces.
std::span<const AboutControlDesign> AboutBoxDesign();

/// The design of one control.
const AboutControlDesign& AboutDesignOf(AboutControlId id);

/// The controls in their design state, for the box's Form.
std::vector<Control> AboutBoxControls();

/// The place of `id` relative to the window's client area (fraInformation's place added).
TwipRect AboutWindowPlaceOf(AboutControlId id);

}  // namespace velmora
