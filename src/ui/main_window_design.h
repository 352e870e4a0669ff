#pragma once

// The main window's design: every control and frame with its kind, caption, initial state and
// place, in the window's control list order, plus the focus order and the client size. The
// headless window builds its Form from it; the Qt and Win32 windows build their widgets from
// it. Places are in twips (1/1440 inch; 15 twips are one pixel at 96 dots per inch).

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ui/control.h"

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

inline constexpr std::size_t kMainControlCount = 35;

/// A place in twips: left and top relative to the frame that holds the control (or to the
/// window's client area for a frame that lies directly on the window), then the size.
struct TwipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// One control of the design.
struct ControlDesign {
  MainControlId id;
  std::string_view name;
  ControlKind kind;
  std::string_view frame;    ///< the frame that holds it; empty for a frame on the window
  std::string_view caption;  ///< caption, or a text box's initial text
  int value;                 ///< check boxes: the initial CheckValue
  bool selected;             ///< option buttons: initially selected
  bool enabled;
  std::string_view tag;    ///< text boxes: the default text
  std::string_view group;  ///< option buttons: the group in which one is selected
  TwipRect place;
};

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

}  // namespace velmora
