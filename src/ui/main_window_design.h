#pragma once

// The main window's design: every control and frame with its kind, caption, initial state and
// place, in the window's control list order, plus the focus order and the client size. The
// headless window builds its Form from it; the Qt and Win32 windows build their widgets from
// it. Places are in twips (1/1440 inch; 15 twips are one pixel at 96 dots per inch).

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/control_design.h"

namespace velmora {

/// The main window's controls, numbered in the control list order: the index of a control in
/// MainWindowDesign() and in the main window's Form::controls().
enum class MainControlId : int {
  Frame6,
  chkNewlogbeforerun,
  Frame7,
  optLogLevel_Msg,
  optLogLevel_None,
  optLogLevel_Sys,
  optLogLevel_Info,
  optLogLevel_Debug,
  Frame5,
  optOutputM3U,
  optOutputM3U8,
  Frame4,
  btnAbout,
  btnExit,
  btnCreateFolder,
  btnCancel,
  Frame3,
  chkClearTargetFolder,
  chkSortFilesInM3U,
  txtFilter,
  chkUseFilter,
  chkNaturalOrder,
  chkRelativeEntries,
  chkKeepUnchanged,
  chkExtendedM3U,
  chkUriEntries,
  Frame2,
  chkRemoveEmptyFolders,
  chkCreateM3UFileOneLevelHigher,
  chkShiftLocation,
  btnBrowseOutputFolder,
  btnBrowseMirrorFolder,
  txtLocationShift,
  txtFolderToMirror,
  txtOutPutFolder,
  Label4,
  Label3,
  Label1,
  Label2,
  Frame1,
  lblStatus,
};

inline constexpr std::size_t kMainControlCount = 41;

/// One row of the main window's design.
using ControlDesign = BasicControlDesign<MainControlId>;

/// The window's client area, in twips.
inline constexpr int kMainClientWidth = 9675;
inline constexpr int kMainClientHeight = 7335;

/// Every control and frame, in the control list order (each frame followed by its controls).
std::span<const ControlDesign> MainWindowDesign();

/// The Tab order; disabled controls are skipped when tabbing. The log-level group takes one
/// stop whose members are listed in their order. The first control takes the focus when the
/// window opens.
std::span<const MainControlId> MainWindowFocusOrder();

/// The design of one control.
const ControlDesign& DesignOf(MainControlId id);

/// The controls in their initial state, in the control list order, for a Form.
std::vector<Control> MainWindowControls();

/// The id of the control named `name`, or none.
std::optional<MainControlId> MainControlIdOf(std::string_view name);

/// The place of `id` relative to the window's client area (the frames' places added).
TwipRect MainWindowPlaceOf(MainControlId id);

}  // namespace velmora
