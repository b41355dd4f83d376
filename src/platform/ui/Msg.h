#pragma once
// The messages a dialog procedure receives. Kinds and codes keep the
// numbering of the classic window messages where callers depend on it:
// command code 0 is a click, scroll codes run 0..8 (4 thumb position, 5 thumb
// track), answers of message boxes are the classic IDOK.. numbers.
#include <cstdint>
#include <functional>

#include "platform/base/Types.h"

namespace plat::ui {

class Dialog;
class Control;

enum class MsgKind : u8 {
  Init,        // ptr = the creation parameter (as a pointer-sized value in param)
  Command,     // id, code (0 clicked, cmd::SelChange, cmd::Change)
  Scroll,      // id, code (scroll::*), pos
  Notify,      // id, code (notify::*), ptr = payload
  Timer,       // id
  Activate,    // code 1 active, 0 inactive
  Destroy,
  DrawItem,    // id, ptr = DrawContext
  SysCommand,  // id = command
  MouseMove,   // id = control under the pointer (0: none), pt
  MouseLeave,  // id = control left
  KeyDown,     // code = virtual key (Shift, Ctrl, Alt as 16, 17, 18), pos = mod:: bits
  KeyUp,       // as KeyDown
  Char,        // code = UTF-16 unit
  FocusIn,     // id
  FocusOut,    // id
  Close,       // the close box or Alt+F4; unanswered it becomes Command 2
  Move,        // the window moved (host)
  Size,        // code = size type (0 restored, 1 minimised, 2 maximised), pt = client width, height
  GetMinMaxInfo,     // ptr = MinMaxInfo
  WindowPosChanged,  // ptr = the new window rectangle (Rect)
  DropFiles,         // ptr = the dropped paths (std::vector<std::u16string>)
  User,        // id = message number, param, ptr
};

namespace cmd {
constexpr int Clicked = 0;
constexpr int Change = 0x300;     // edit text changed
constexpr int SelChange = 1;      // combo selection changed
}  // namespace cmd

namespace scroll {
constexpr int LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4, ThumbTrack = 5, Top = 6,
              Bottom = 7, EndScroll = 8;
}  // namespace scroll

namespace notify {
constexpr int ItemChanged = 1;   // list view: ptr = ListNotice
constexpr int Click = 2;         // list view: ptr = ListNotice (row, sub-item)
constexpr int CustomDraw = 3;    // list view: ptr = ListDrawNotice
constexpr int SelChanging = 4;   // tree view: ptr = TreeNotice; non-zero answer refuses
constexpr int SelChanged = 5;    // tree view: ptr = TreeNotice
constexpr int CheckChanged = 6;  // tree view: ptr = TreeNotice
constexpr int DblClick = 7;      // list view: ptr = ListNotice (row, sub-item), after its Click
// List view cell editing and header changes: see ListView.h.
constexpr int BeginLabelEdit = 8;  // ptr = ListEditNotice; non-zero answer refuses the edit
constexpr int EndLabelEdit = 9;    // ptr = ListEditNotice; non-zero answer takes the text into the cell
constexpr int HeaderEndDrag = 10;  // ptr = HeaderNotice; the new order is in place
constexpr int HeaderEndTrack = 11; // ptr = HeaderNotice; the new width is in place
}  // namespace notify

namespace mod {
constexpr u32 Shift = 1, Ctrl = 2, Alt = 4;
// Set on a KeyDown that the keyboard repeats while the key is held (the
// classic repeat bit, 30); a key-capture box ignores those.
constexpr u32 Repeat = 1u << 30;
}

namespace syscmd {
constexpr int ContextHelp = 0xF180;
}

// Limits a window host asks for before sizing a dialog.
struct MinMaxInfo {
  Size maxSize;
  Point maxPosition;
  Size minTrackSize;
  Size maxTrackSize;
};

struct Msg {
  Msg() = default;
  Msg(MsgKind k, int i = 0, int c = 0, i32 p = 0) : kind(k), id(i), code(c), pos(p) {}
  MsgKind kind = MsgKind::User;
  int id = 0;
  int code = 0;
  i32 pos = 0;
  Point pt;
  intptr_t param = 0;
  void* ptr = nullptr;
};

// A dialog procedure: answers what the message asks (0 when unhandled).
using DialogProc = std::function<intptr_t(Dialog&, const Msg&)>;
// A control hook sees the control's messages first; true when handled (the
// control's own behaviour is then skipped), with the answer in *result.
using ControlHook = std::function<bool(Control&, const Msg&, intptr_t* result)>;

}  // namespace plat::ui
