/*
 * Keeps the About box's design in one constant table that is checked while compiling. The rows are
 * written without names; NamedRows adds them from the ids, and the functions at the end read only
 * the named table. Looking up a control is plain indexing by its id, so the order of the rows is
 * part of the contract.
 */
#include "ui/about_box_design.h"

#include <iterator>

namespace velmora {
namespace {

using K = ControlKind;
using Id = AboutControlId;
using A = TextAlign;

// Taken from the name table, so that the rows' references and the frame's own name cannot drift
// apart.
constexpr std::string_view kFrame =
    kAboutControlNames[static_cast<std::size_t>(Id::fraInformation)];

// clang-format off
constexpr AboutControlDesign kRows[] = {
    {.id = Id::fraInformation, .kind = K::kFrame, .place = {150, 60, 7080, 4110}},
    {.id = Id::lblCompany, .kind = K::kLabel, .frame = kFrame, .caption = "Company", .place = {4575, 480, 1395, 360}, .font_points = 13.5, .align = A::kRight, .auto_size = true},
    {.id = Id::imgLogo, .kind = K::kImage, .frame = kFrame, .place = {240, 1020, 480, 480}},
    {.id = Id::lblProductName, .kind = K::kLabel, .frame = kFrame, .caption = "Product", .place = {840, 1080, 1245, 435}, .font_points = 18, .auto_size = true},
    {.id = Id::lblComment, .kind = K::kLabel, .frame = kFrame, .caption = "Comments", .place = {240, 1800, 6555, 1065}, .font_points = 12},
    {.id = Id::lblPlatform, .kind = K::kLabel, .frame = kFrame, .caption = "Platform", .place = {210, 2940, 6720, 300}, .font_points = 12, .align = A::kRight, .auto_size = true, .word_wrap = true},
    {.id = Id::lblCopyright, .kind = K::kLabel, .frame = kFrame, .caption = "Copyright", .place = {240, 3720, 4215, 315}, .font_points = 12},
    {.id = Id::lblVersion, .kind = K::kLabel, .frame = kFrame, .caption = "Version", .place = {6075, 3720, 810, 300}, .font_points = 12, .align = A::kRight, .auto_size = true},
    {.id = Id::btnClose, .kind = K::kPushButton, .caption = "OK", .place = {3060, 4260, 1215, 495}, .cancel = true},
};
// clang-format on
static_assert(std::size(kRows) == kAboutControlCount, "one row for each control");
// AboutDesignOf indexes by id, so a row out of place would silently hand out another control's
// design.
static_assert(IdsMatchPositions(kRows),
              "the design must list its controls in AboutControlId order");
static_assert(kRows[static_cast<int>(Id::lblComment)].place.left == kAboutTextMargin &&
                  kRows[static_cast<int>(Id::lblCopyright)].place.left == kAboutTextMargin,
              "the texts on the left begin at the frame's inner margin");

// A row's name is its id's.
constexpr auto kDesign = NamedRows(kRows, kAboutControlNames);
// A row names its frame as text, so a wrong name would otherwise compile.
static_assert(NamesResolve(kDesign), "every frame that a row names is a control");

}  // namespace

// The span views a table with static storage, so it stays valid after the call.
std::span<const AboutControlDesign> AboutBoxDesign() {
  return kDesign;
}

// `id` must be one of the enumerators: the index is not checked.
const AboutControlDesign& AboutDesignOf(AboutControlId id) {
  return kDesign[static_cast<std::size_t>(id)];
}

std::vector<Control> AboutBoxControls() {
  return ControlsFromDesign(AboutBoxDesign());
}

// A control in the frame gets the frame's offset added: imgLogo at 240, 1020 lies at 150 + 240 =
// 390 and 60 + 1020 = 1080 in the window.
TwipRect AboutWindowPlaceOf(AboutControlId id) {
  return WindowPlaceOf(AboutBoxDesign(), id);
}

}  // namespace velmora
