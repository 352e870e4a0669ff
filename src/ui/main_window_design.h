#pragma once

// The main window's design: every control and frame with its kind, caption, initial state and
// place, in the window's control list order, plus the focus order and the client size. The
// headless window builds its Form from it; the Qt and Win32 windows build their widgets from
// it. Places are in twips (1/1440 inch; 15 twips are one pixel at 96 dots per inch).

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/control_design.h"

namespace velmora {

/// The main window's controls in the control list order, each name written once: it is the
/// control's id (MainControlId) and its name (kMainControlNames), the key of its state in the
/// settings file, which a rename would lose. X(name) for each control.
// clang-format off
#define VELMORA_MAIN_CONTROLS(X)    \
  X(Frame6)                         \
  X(chkNewlogbeforerun)             \
  X(Frame7)                         \
  X(optLogLevel_Msg)                \
  X(optLogLevel_None)               \
  X(optLogLevel_Sys)                \
  X(optLogLevel_Info)               \
  X(optLogLevel_Debug)              \
  X(Frame5)                         \
  X(optOutputM3U)                   \
  X(optOutputM3U8)                  \
  X(Frame4)                         \
  X(btnAbout)                       \
  X(btnExit)                        \
  X(btnCreateFolder)                \
  X(btnCancel)                      \
  X(Frame3)                         \
  X(chkClearTargetFolder)           \
  X(chkSortFilesInM3U)              \
  X(txtFilter)                      \
  X(chkUseFilter)                   \
  X(chkNaturalOrder)                \
  X(chkRelativeEntries)             \
  X(chkKeepUnchanged)               \
  X(chkExtendedM3U)                 \
  X(chkUriEntries)                  \
  X(chkTrackOrder)                  \
  X(Frame2)                         \
  X(chkRemoveEmptyFolders)          \
  X(chkCreateM3UFileOneLevelHigher) \
  X(chkShiftLocation)               \
  X(chkAllBelow)                    \
  X(btnBrowseOutputFolder)          \
  X(btnBrowseMirrorFolder)          \
  X(txtLocationShift)               \
  X(txtFolderToMirror)              \
  X(txtOutPutFolder)                \
  X(Label4)                         \
  X(Label3)                         \
  X(Label1)                         \
  X(Label2)                         \
  X(Frame1)                         \
  X(lblStatus)
// clang-format on

/// The main window's controls, numbered in the control list order: the index of a control in
/// MainWindowDesign() and in the main window's Form::controls().
enum class MainControlId : int { VELMORA_MAIN_CONTROLS(VELMORA_CONTROL_ID) };

/// The controls' names, by id.
inline constexpr std::string_view kMainControlNames[] = {
    VELMORA_MAIN_CONTROLS(VELMORA_CONTROL_NAME)};

inline constexpr std::size_t kMainControlCount = std::size(kMainControlNames);

/// One row of the main window's design.
using ControlDesign = BasicControlDesign<MainControlId>;

/// The window's client area, in twips.
inline constexpr int kMainClientWidth = 9675;
inline constexpr int kMainClientHeight = 7335;

/// Every control and frame, in the control list order (each frame followed by its controls).
std::span<const ControlDesign> MainWindowDesign();

/// The Tab order, every control that takes the focus once; disabled controls are skipped when
/// tabbing. The log-level group takes one stop whose members are listed in their order. The
/// first control takes the focus when the window opens. A control that the designed order
/// does not name follows the last one of its frame (FocusOrder).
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
