#pragma once
// Dialog templates: what a dialog holds before it is shown. A template names
// its controls by the ids the dialog procedures use, with their kinds, texts
// and places in dialog units; the dialog turns the units into pixels through
// the base units of the template's font.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace plat::ui {

enum class CtlKind : u8 {
  Button,     // push button; Command code 0 when clicked
  Check,      // two-state check box that toggles itself
  Radio,      // radio button; checks itself and clears the others of its group
  GroupBox,   // frame with a title
  Static,     // text; '&' marks a mnemonic, "&&" a plain '&'
  Edit,       // single-line edit with a length limit
  MultiEdit,  // multi-line edit (read-only when the flag says so)
  Combo,      // drop-down list of {text, data} items
  TrackBar,   // slider with range, page, ticks and a selection band
  ListView,   // report list: columns and rows of cells
  TreeView,   // tree of items, optionally with check boxes
  OwnerDraw,  // drawn by the dialog procedure (DrawItem); clickable
  Icon,       // message-box icon
};

namespace ctl {
constexpr u32 Hidden = 1u << 0;
constexpr u32 Disabled = 1u << 1;
constexpr u32 Vertical = 1u << 2;
constexpr u32 RightAlign = 1u << 3;
constexpr u32 GroupStart = 1u << 4;
constexpr u32 TabStop = 1u << 5;
constexpr u32 Default = 1u << 6;    // the button Enter presses
constexpr u32 ReadOnly = 1u << 7;
constexpr u32 CheckBoxes = 1u << 8;  // tree items carry check boxes
constexpr u32 WantAllKeys = 1u << 9; // the control keeps Tab, Enter and Esc
constexpr u32 Centre = 1u << 10;     // centred text
constexpr u32 NoPrefix = 1u << 11;   // "&" is shown as it is, not as a mnemonic mark
}  // namespace ctl

struct ControlRow {
  int id = 0;
  CtlKind kind = CtlKind::Static;
  std::u16string text;
  Rect du;  // left, top, right, bottom in dialog units
  u32 flags = 0;
};

struct TemplateFont {
  std::u16string face;
  int points = 9;
};

struct DialogTemplate {
  int resourceId = 0;
  std::u16string caption;
  Size du;  // client size in dialog units
  TemplateFont font;
  std::vector<ControlRow> rows;
  // Sizes and places in pixels instead of dialog units (built at run time,
  // as the message boxes are).
  bool pixelUnits = false;
};

// Templates by id, for code that names a template by number (pages of a
// property sheet). The registry keeps a copy; registering an id again
// replaces it. Main thread.
void RegisterTemplate(const DialogTemplate& tpl);
const DialogTemplate* FindTemplate(int resourceId);

// Pixels per 4 horizontal and per 8 vertical dialog units of a font size.
// Fixed per size, so layouts (and golden images) do not depend on the face.
Size BaseUnits(int points);
Rect DialogUnitsToPixels(const Rect& du, int points);
Size DialogUnitsToPixels(const Size& du, int points);

}  // namespace plat::ui
