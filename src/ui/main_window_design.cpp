/*
 * Holds the main window's fixed layout as tables that the compiler builds and checks, and answers
 * lookups into them. The hand-written rows gain their names in kDesign, and the designed Tab order
 * is completed against kDesign into kFocusOrder. The lookups at the end read only these two
 * constants, so they share no changing state and need no call order. A control's id doubles as its
 * row index, and the static_asserts stop the build when the rows and the MainControlId list drift
 * apart. To add a control, extend VELMORA_MAIN_CONTROLS and put its row at the same position here.
 */
#include "ui/main_window_design.h"

#include <iterator>

namespace velmora {
namespace {

using K = ControlKind;
using Id = MainControlId;

// The name of a control that a row refers to (its frame, its group, its label), by its id.
constexpr std::string_view Name(Id id) {
  // Rows refer to each other through ids, so a misspelt reference fails to compile and a renamed
  // control carries its references along. Name(Id::Frame6), for instance, reads index 0 and gives
  // "Frame6".
  return kMainControlNames[static_cast<std::size_t>(id)];
}

// One row per control, in the control list order; every field a row leaves out has the
// default of BasicControlDesign (unchecked, not selected, enabled, no frame, no tag). A row's
// name is its id's (NamedRows).
// clang-format off
constexpr ControlDesign kRows[] = {
    {.id = Id::Frame6, .kind = K::kFrame, .caption = "Log Options", .place = {7920, 900, 1680, 2580}},
    {.id = Id::chkNewlogbeforerun, .kind = K::kCheckBox, .frame = Name(Id::Frame6), .caption = "New log before run", .place = {180, 225, 1455, 420}},
    {.id = Id::Frame7, .kind = K::kFrame, .frame = Name(Id::Frame6), .caption = "Logging Level", .place = {180, 630, 1320, 1815}},
    {.id = Id::optLogLevel_Msg, .kind = K::kOptionButton, .frame = Name(Id::Frame7), .caption = "Message", .group = Name(Id::Frame7), .place = {90, 900, 960, 330}},
    {.id = Id::optLogLevel_None, .kind = K::kOptionButton, .frame = Name(Id::Frame7), .caption = "None", .group = Name(Id::Frame7), .place = {90, 225, 870, 330}},
    {.id = Id::optLogLevel_Sys, .kind = K::kOptionButton, .frame = Name(Id::Frame7), .caption = "System (default)", .selected = true, .group = Name(Id::Frame7), .place = {90, 495, 1185, 510}},
    {.id = Id::optLogLevel_Info, .kind = K::kOptionButton, .frame = Name(Id::Frame7), .caption = "Information", .group = Name(Id::Frame7), .place = {90, 1170, 1095, 330}},
    {.id = Id::optLogLevel_Debug, .kind = K::kOptionButton, .frame = Name(Id::Frame7), .caption = "Debug", .group = Name(Id::Frame7), .place = {90, 1440, 825, 330}},
    {.id = Id::Frame5, .kind = K::kFrame, .caption = "Output Format", .place = {7920, 60, 1695, 825}},
    {.id = Id::optOutputM3U, .kind = K::kOptionButton, .frame = Name(Id::Frame5), .caption = "M3U", .selected = true, .group = Name(Id::Frame5), .place = {120, 270, 1455, 240}},
    {.id = Id::optOutputM3U8, .kind = K::kOptionButton, .frame = Name(Id::Frame5), .caption = "M3U8 (UTF-8)", .group = Name(Id::Frame5), .place = {120, 525, 1455, 240}},
    {.id = Id::Frame4, .kind = K::kFrame, .caption = "Operations", .place = {7920, 3600, 1695, 2715}},
    {.id = Id::btnAbout, .kind = K::kPushButton, .frame = Name(Id::Frame4), .caption = "About...", .place = {240, 1440, 1215, 495}},
    {.id = Id::btnExit, .kind = K::kPushButton, .frame = Name(Id::Frame4), .caption = "Exit", .place = {225, 2115, 1215, 495}},
    {.id = Id::btnCreateFolder, .kind = K::kPushButton, .frame = Name(Id::Frame4), .caption = "Create!", .place = {240, 360, 1215, 495}},
    {.id = Id::btnCancel, .kind = K::kPushButton, .frame = Name(Id::Frame4), .caption = "Cancel", .enabled = false, .place = {240, 900, 1215, 495}},
    {.id = Id::Frame3, .kind = K::kFrame, .caption = "Options", .place = {60, 3600, 7755, 2700}},
    {.id = Id::chkClearTargetFolder, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Clear existing mirror structure before creating(Warning, will remove EVERYTHING present in the mirror target folder!", .place = {120, 1260, 7395, 375}},
    {.id = Id::chkSortFilesInM3U, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Sort the files in the M3U-files(Some SMB file servers need this)", .place = {120, 960, 4695, 255}},
    {.id = Id::txtFilter, .kind = K::kTextBox, .frame = Name(Id::Frame3), .caption = "MP3;OGG", .tag = "MP3;OGG", .place = {360, 600, 6555, 315}, .labelled_by = Name(Id::chkUseFilter)},
    {.id = Id::chkUseFilter, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Only include files with the following extensions", .value = kChecked, .place = {120, 300, 3615, 255}},
    {.id = Id::chkNaturalOrder, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Sort numbers by their value (2 before 10)", .enabled = false, .place = {120, 1680, 4695, 255}},
    {.id = Id::chkRelativeEntries, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Write paths relative to the playlist", .place = {120, 1980, 4695, 255}},
    {.id = Id::chkKeepUnchanged, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Leave unchanged playlists untouched", .place = {120, 2280, 4695, 255}},
    {.id = Id::chkExtendedM3U, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Write titles and durations (#EXTINF)", .place = {4920, 1680, 2715, 375}},
    {.id = Id::chkUriEntries, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Write entries as file:// URIs", .place = {4920, 2280, 2715, 255}},
    {.id = Id::chkTrackOrder, .kind = K::kCheckBox, .frame = Name(Id::Frame3), .caption = "Order by disc and track number (from tags)", .place = {3840, 300, 3795, 255}},
    {.id = Id::Frame2, .kind = K::kFrame, .caption = "Folder Information", .place = {60, 60, 7755, 3435}},
    {.id = Id::chkRemoveEmptyFolders, .kind = K::kCheckBox, .frame = Name(Id::Frame2), .caption = "Remove empty folders in mirror", .place = {4020, 3000, 3015, 315}},
    {.id = Id::chkCreateM3UFileOneLevelHigher, .kind = K::kCheckBox, .frame = Name(Id::Frame2), .caption = "Create M3U-file one folder higher", .place = {180, 3000, 3675, 315}},
    {.id = Id::chkShiftLocation, .kind = K::kCheckBox, .frame = Name(Id::Frame2), .caption = "Shift location in the resulting playlist", .place = {180, 960, 2895, 255}},
    {.id = Id::chkAllBelow, .kind = K::kCheckBox, .frame = Name(Id::Frame2), .caption = "Also write a playlist of everything below each folder", .place = {3240, 960, 4095, 255}},
    {.id = Id::btnBrowseOutputFolder, .kind = K::kPushButton, .frame = Name(Id::Frame2), .caption = "...", .place = {7020, 2220, 315, 315}, .accessible_name = "Browse for the output folder"},
    {.id = Id::btnBrowseMirrorFolder, .kind = K::kPushButton, .frame = Name(Id::Frame2), .caption = "...", .place = {7020, 540, 315, 315}, .accessible_name = "Browse for the folder to mirror"},
    {.id = Id::txtLocationShift, .kind = K::kTextBox, .frame = Name(Id::Frame2), .enabled = false, .place = {420, 1560, 6555, 315}, .labelled_by = Name(Id::Label3)},
    {.id = Id::txtFolderToMirror, .kind = K::kTextBox, .frame = Name(Id::Frame2), .place = {180, 540, 6795, 315}, .labelled_by = Name(Id::Label1)},
    {.id = Id::txtOutPutFolder, .kind = K::kTextBox, .frame = Name(Id::Frame2), .place = {180, 2220, 6795, 315}, .labelled_by = Name(Id::Label2)},
    {.id = Id::Label4, .kind = K::kLabel, .frame = Name(Id::Frame2), .caption = "Note: When mirroring to a UNC target, use a folder below the base share, ie use \\\\server\\base_share\\target", .place = {180, 2580, 6795, 495}},
    {.id = Id::Label3, .kind = K::kLabel, .frame = Name(Id::Frame2), .caption = "Location Shift", .place = {420, 1320, 1215, 255}},
    {.id = Id::Label1, .kind = K::kLabel, .frame = Name(Id::Frame2), .caption = "Folder to mirror", .place = {180, 300, 2955, 195}},
    {.id = Id::Label2, .kind = K::kLabel, .frame = Name(Id::Frame2), .caption = "Create mirrored folderstructure with playlists here", .place = {180, 1980, 3735, 315}},
    {.id = Id::Frame1, .kind = K::kFrame, .caption = "Status", .place = {60, 6345, 9555, 915}},
    {.id = Id::lblStatus, .kind = K::kLabel, .frame = Name(Id::Frame1), .caption = "a", .place = {180, 240, 9315, 615}, .live = true},
};
// clang-format on
static_assert(std::size(kRows) == kMainControlCount, "one row for each control");
// The size check above cannot see two rows that changed places: with optOutputM3U (9) and
// optOutputM3U8 (10) swapped there would still be 43 rows, yet DesignOf would return the wrong one
// for both. This check ties each row's id to its index.
static_assert(IdsMatchPositions(kRows), "the design must list its controls in MainControlId order");

// The rows above set no name, so code that compares or shows names must read kDesign, not kRows.
// The array has static storage, which keeps the spans and references handed out below valid for
// the whole run of the program.
constexpr auto kDesign = NamedRows(kRows, kMainControlNames);
// A reference written with Name() always resolves; this guards against one written as a plain
// string. It has to run on kDesign, where the rows have their names.
static_assert(NamesResolve(kDesign), "every frame and label that a row names is a control");

// The Tab order as designed.
constexpr Id kTabOrder[] = {
    Id::txtOutPutFolder,
    Id::txtFolderToMirror,
    Id::txtLocationShift,
    Id::chkUseFilter,
    Id::txtFilter,
    Id::btnCancel,
    Id::btnCreateFolder,
    Id::btnExit,
    Id::btnBrowseMirrorFolder,
    Id::btnBrowseOutputFolder,
    Id::optOutputM3U,
    Id::optOutputM3U8,
    Id::btnAbout,
    Id::chkShiftLocation,
    Id::chkCreateM3UFileOneLevelHigher,
    Id::chkRemoveEmptyFolders,
    Id::chkSortFilesInM3U,
    Id::chkNaturalOrder,
    Id::chkClearTargetFolder,
    Id::chkRelativeEntries,
    Id::chkKeepUnchanged,
    Id::chkExtendedM3U,
    Id::chkUriEntries,
    Id::optLogLevel_Debug,
    Id::optLogLevel_Info,
    Id::optLogLevel_Msg,
    Id::optLogLevel_Sys,
    Id::optLogLevel_None,
    Id::chkNewlogbeforerun,
};
// This does not demand a complete list: a control that takes the focus but is missing above still
// compiles, and FocusOrder then chooses its place. chkTrackOrder and chkAllBelow are two such
// controls.
static_assert(TakesFocusOnceEach(kDesign, kTabOrder),
              "the Tab order names only controls that take the focus, each once");

// FocusTakers counts the controls that take the focus and so fixes the array's size: 31 here, of
// which kTabOrder names 29. The other two go after the last named control of their frame:
// chkAllBelow (Frame2) follows chkRemoveEmptyFolders, and chkTrackOrder (Frame3) follows
// chkUriEntries.
constexpr auto kFocusOrder = FocusOrder<FocusTakers(kDesign)>(kDesign, kTabOrder);

}  // namespace

// The span views the constant table itself, so callers may keep it, and position i holds the
// control whose id is i.
std::span<const ControlDesign> MainWindowDesign() {
  return kDesign;
}

// The order is fixed at compile time and ignores the current state: btnCancel and txtLocationShift
// are listed although both start disabled, so whoever moves the focus has to test for that.
std::span<const MainControlId> MainWindowFocusOrder() {
  return kFocusOrder;
}

// A plain index without a range check: `id` must be a real control, below kMainControlCount. An id
// that comes from a cast has to be checked by the caller first.
const ControlDesign& DesignOf(MainControlId id) {
  return kDesign[static_cast<std::size_t>(id)];
}

// Each call builds a new vector, so two windows never share control state. The order must stay
// that of the design, because MainWindow::control() uses the id as an index into the Form's
// controls.
std::vector<Control> MainWindowControls() {
  return ControlsFromDesign(MainWindowDesign());
}

// The way from a name to an id, for callers that know a control only by its text.
std::optional<MainControlId> MainControlIdOf(std::string_view name) {
  for (const ControlDesign& d : kDesign) {
    // The match is exact, including case: "btnCancel" is found, "btncancel" is not. At most one
    // row can match, since the names come from the enumerators, which must differ.
    if (d.name == name) return d.id;
  }
  return std::nullopt;
}

// A row's own place is relative to its frame, and frames can nest. For optLogLevel_Debug the left
// edge is 90 + 180 (Frame7) + 7920 (Frame6) = 8190 twips and the top is 1440 + 630 + 900 = 2970,
// which is pixel 546, 198 at 96 dots per inch.
TwipRect MainWindowPlaceOf(MainControlId id) {
  return WindowPlaceOf(MainWindowDesign(), id);
}

}  // namespace velmora
