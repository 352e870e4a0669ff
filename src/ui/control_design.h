#pragma once

// One row of a window's design table: a control with its kind, caption, initial state, place
// and font. The optional fields have defaults, so that a row names only what sets its control
// apart, with designated initializers:
//
//   {.id = Id::chkUseFilter, .name = "chkUseFilter", .kind = K::kCheckBox, .frame = "Frame3",
//    .caption = "...", .value = kChecked, .place = {120, 300, 3615, 255}}
//
// The headless window builds its Form from a table; the Qt and Win32 windows build their
// widgets from it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/twips.h"

// For a window's list of controls, X(name) for each (VELMORA_MAIN_CONTROLS): the list made
// into its ids' enumerators, and into their names.
#define VELMORA_CONTROL_ID(name) name,
#define VELMORA_CONTROL_NAME(name) #name,

namespace velmora {

enum class TextAlign { kLeft, kRight, kCenter };

template <typename Id>
struct BasicControlDesign {
  Id id{};
  std::string_view name = {};
  ControlKind kind = ControlKind::kLabel;
  std::string_view frame = {};    ///< the frame that holds it; empty for a control on the window
  std::string_view caption = {};  ///< caption, a text box's initial text, or a label's placeholder
  int value = kUnchecked;         ///< check boxes: the initial CheckValue
  bool selected = false;          ///< option buttons: initially selected
  bool enabled = true;
  std::string_view tag = {};    ///< text boxes: the default text
  std::string_view group = {};  ///< option buttons: the group in which one is selected
  TwipRect place = {};          ///< relative to `frame`, or to the window's client area
  double font_points = 0;       ///< the font's size in points; 0 for the window's own font
  TextAlign align = TextAlign::kLeft;
  bool auto_size = false;  ///< labels: takes the size of its text, left and top edges fixed
  bool word_wrap = false;  ///< with auto_size: the width stays, the height follows the text
  bool cancel = false;     ///< push buttons: the window's cancel button (Esc presses it)
  // What a screen reader announces (AccessibleNameOf): by default a control's caption.
  std::string_view labelled_by = {};      ///< text boxes: the control whose caption names it
  std::string_view accessible_name = {};  ///< a name that says more than the caption ("...")
  bool live = false;  ///< a status text, announced by its current text whenever it changes
};

/// The place, in pixels, of an auto-size label designed at `design` whose text measures
/// `text_width` x `text_height`, inside the frame at `frame` (both in the same coordinates), whose
/// texts keep `margin` pixels from its left and right edges. It takes the size of its text (with
/// word wrap its width stays and its height follows the wrapped text), its left and top edges
/// fixed, whatever its alignment. Only a text that would then run into the frame's right margin
/// moves left, as far as it must to end at the margin (and no further than the left margin): a
/// label laid out near the frame's edge for a narrow face keeps its text whole in a wider one,
/// as far from the frame's line as the other texts, rather than cut off or against the line.
inline PixelRect AutoSizedPlace(const PixelRect& design, int text_width, int text_height,
                                bool word_wrap, const PixelRect& frame, int margin) {
  PixelRect place = design;
  place.height = text_height;
  if (word_wrap) return place;
  place.width = text_width;
  const int right = frame.left + frame.width - margin;
  if (place.left + place.width > right) {
    place.left = std::max(right - place.width, frame.left + margin);
  }
  return place;
}

/// The name under which a screen reader announces `d`: its accessible name, else the caption
/// of the control it is labelled by, else its own caption. A live control is announced by the
/// text it shows, not by a name.
template <typename Id>
std::string_view AccessibleNameOf(std::span<const BasicControlDesign<Id>> design,
                                  const BasicControlDesign<Id>& d) {
  if (!d.accessible_name.empty()) return d.accessible_name;
  if (!d.labelled_by.empty()) {
    for (const BasicControlDesign<Id>& label : design) {
      if (label.name == d.labelled_by) return label.caption;
    }
  }
  return d.caption;
}

/// True when `d`, a check box or an option button, shares its row (its frame and its top) with
/// another of them of another height. The marks and the first lines of the captions of such a
/// row line up at its top, where each centred in its own height would not: a two-line caption
/// beside a one-line one would sit lower, and its mark with it.
template <typename Id>
bool CaptionAtRowTop(std::span<const BasicControlDesign<Id>> design,
                     const BasicControlDesign<Id>& d) {
  const auto marked = [](ControlKind kind) {
    return kind == ControlKind::kCheckBox || kind == ControlKind::kOptionButton;
  };
  if (!marked(d.kind)) return false;
  return std::any_of(design.begin(), design.end(), [&](const BasicControlDesign<Id>& other) {
    return marked(other.kind) && other.frame == d.frame && other.place.top == d.place.top &&
           other.place.height != d.place.height;
  });
}

/// True when each row of `design` stands at the position its id names, so that a table can
/// be indexed by id (checked at compile time by each table).
template <typename Id, std::size_t N>
constexpr bool IdsMatchPositions(const BasicControlDesign<Id> (&design)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(design[i].id) != i) return false;
  }
  return true;
}

/// `rows` with each row's name taken from `names` by its id: a table whose controls' names are
/// written once, as their ids' names (see VELMORA_MAIN_CONTROLS).
template <typename Id, std::size_t N>
constexpr std::array<BasicControlDesign<Id>, N> NamedRows(const BasicControlDesign<Id> (&rows)[N],
                                                          std::span<const std::string_view> names) {
  std::array<BasicControlDesign<Id>, N> named{};
  for (std::size_t i = 0; i < N; ++i) {
    named[i] = rows[i];
    named[i].name = names[static_cast<std::size_t>(rows[i].id)];
  }
  return named;
}

/// True when every frame and label that a row of `design` names is one of its controls
/// (checked at compile time by each table).
template <typename Id, std::size_t N>
constexpr bool NamesResolve(const std::array<BasicControlDesign<Id>, N>& design) {
  const auto known = [&](std::string_view name) {
    if (name.empty()) return true;
    for (const BasicControlDesign<Id>& d : design) {
      if (d.name == name) return true;
    }
    return false;
  };
  for (const BasicControlDesign<Id>& d : design) {
    if (!known(d.frame) || !known(d.labelled_by)) return false;
  }
  return true;
}

/// True for the kinds of control that take the keyboard focus.
constexpr bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::kTextBox || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kOptionButton || kind == ControlKind::kPushButton;
}

/// How many controls of `design` take the focus.
template <typename Id, std::size_t N>
constexpr std::size_t FocusTakers(const std::array<BasicControlDesign<Id>, N>& design) {
  std::size_t takers = 0;
  for (const BasicControlDesign<Id>& d : design) takers += TakesFocus(d.kind) ? 1 : 0;
  return takers;
}

/// True when every control that `order` names takes the focus and is named once.
template <typename Id, std::size_t N, std::size_t K>
constexpr bool TakesFocusOnceEach(const std::array<BasicControlDesign<Id>, N>& design,
                                  const Id (&order)[K]) {
  for (std::size_t i = 0; i < K; ++i) {
    if (!TakesFocus(design[static_cast<std::size_t>(order[i])].kind)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (order[j] == order[i]) return false;
    }
  }
  return true;
}

/// The Tab order of `design`: `order`, with each control that takes the focus and that `order`
/// does not name placed after the last one of its frame there (at the end when there is none),
/// in the table's order: a control added to a frame follows the others of that frame, with no
/// Tab order to edit. `Takers` is FocusTakers(design).
template <std::size_t Takers, typename Id, std::size_t N, std::size_t K>
constexpr std::array<Id, Takers> FocusOrder(const std::array<BasicControlDesign<Id>, N>& design,
                                            const Id (&order)[K]) {
  std::array<Id, Takers> tab{};
  std::size_t length = 0;
  for (const Id id : order) tab[length++] = id;
  for (const BasicControlDesign<Id>& d : design) {
    bool named = false;
    for (const Id id : order) named = named || id == d.id;
    if (!TakesFocus(d.kind) || named) continue;
    std::size_t at = length;
    for (std::size_t i = 0; i < length; ++i) {
      if (design[static_cast<std::size_t>(tab[i])].frame == d.frame) at = i + 1;
    }
    for (std::size_t i = length; i > at; --i) tab[i] = tab[i - 1];
    tab[at] = d.id;
    ++length;
  }
  return tab;
}

/// The controls of `design` in their initial state, in the table's order, for a Form.
template <typename Id>
std::vector<Control> ControlsFromDesign(std::span<const BasicControlDesign<Id>> design) {
  std::vector<Control> controls;
  controls.reserve(design.size());
  for (const BasicControlDesign<Id>& d : design) {
    Control c;
    c.kind = d.kind;
    c.name = d.name;
    c.text = d.caption;
    c.value = d.value;
    c.selected = d.selected;
    c.enabled = d.enabled;
    c.tag = d.tag;
    c.group = d.group;
    controls.push_back(std::move(c));
  }
  return controls;
}

/// The frame of `design` that holds `d`, or null for a control on the window.
template <typename Id>
const BasicControlDesign<Id>* HolderOf(std::span<const BasicControlDesign<Id>> design,
                                       const BasicControlDesign<Id>& d) {
  if (d.frame.empty()) return nullptr;
  for (const BasicControlDesign<Id>& candidate : design) {
    if (candidate.name == d.frame) return &candidate;
  }
  return nullptr;
}

/// How many frames hold `id`, one inside the other: 0 for a control on the window.
template <typename Id>
int FrameDepth(std::span<const BasicControlDesign<Id>> design, Id id) {
  int depth = 0;
  for (const BasicControlDesign<Id>* h = HolderOf(design, design[static_cast<std::size_t>(id)]);
       h != nullptr; h = HolderOf(design, *h)) {
    ++depth;
  }
  return depth;
}

/// The place of `id` relative to the window's client area: its own place moved by the places
/// of the frames that hold it (a toolkit whose frames are not real parents needs this one).
template <typename Id>
TwipRect WindowPlaceOf(std::span<const BasicControlDesign<Id>> design, Id id) {
  TwipRect place = design[static_cast<std::size_t>(id)].place;
  for (const BasicControlDesign<Id>* h = HolderOf(design, design[static_cast<std::size_t>(id)]);
       h != nullptr; h = HolderOf(design, *h)) {
    place.left += h->place.left;
    place.top += h->place.top;
  }
  return place;
}

}  // namespace velmora
