/*
 * Runs a tree of dialogs in which each dialog has its own controls, timers and children, while
 * focus, hover and the open drop-down list are kept once, on the root dialog. Input is turned into
 * state changes on a control and then into messages: Send calls the dialog's procedure, and
 * SendToControl calls the hook of one control, which may claim the message. The constructor builds
 * the controls but sends nothing, so Start must follow it to deliver Init. Removed controls and
 * destroyed children are parked in lists instead of freed, because their code may still be on the
 * call stack.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>

#include "platform/base/Keyboard.h"
#include "platform/ui/Host.h"
#include "platform/ui/ListView.h"

namespace plat::ui {

namespace {

// Function key codes are consecutive, so F4 is three past F1.
constexpr u32 kF4 = vk::kF1 + 3;

// The kinds for which Press sends a Clicked command. Key uses the same test to decide whether
// Space presses the focused control and whether the arrows walk its group.
bool IsPressable(CtlKind k) {
  return k == CtlKind::Button || k == CtlKind::Check || k == CtlKind::Radio || k == CtlKind::OwnerDraw;
}

}  // namespace

// Controls are stored in template order, and that order matters later: radio groups, tab stops and
// the label-to-control link of mnemonics are read from positions in controls_.
Dialog::Dialog(Host* host, Dialog* parent, const DialogTemplate& tpl, DialogProc proc, intptr_t param)
    : host_(host),
      parent_(parent),
      proc_(std::move(proc)),
      param_(param),
      resourceId_(tpl.resourceId),
      fontPoints_(tpl.font.points),
      fontFace_(tpl.font.face),
      caption_(tpl.caption) {
  // A template in dialog units is scaled by its font size, and one in pixel units is taken as it
  // is. The control rows below follow the same rule, so both must change together.
  const Size size = tpl.pixelUnits ? tpl.du : DialogUnitsToPixels(tpl.du, tpl.font.points);
  bounds_ = {0, 0, size.cx, size.cy};
  for (const ControlRow& row : tpl.rows) {
    const Rect px = tpl.pixelUnits ? row.du : DialogUnitsToPixels(row.du, tpl.font.points);
    controls_.push_back(std::make_unique<Control>(this, row, px));
  }
}

Dialog::~Dialog() = default;

// Delivers Init once; later calls do nothing because started_ is set before the message goes out,
// which also covers a procedure that calls Start itself.
void Dialog::Start() {
  if (started_) return;
  started_ = true;
  Msg init{MsgKind::Init};
  init.param = param_;
  Send(init);
  // Set after Init has returned, so the flag is still false while the procedure handles Init.
  initialised_ = true;
  // The first tab stop gets the focus unless Init already placed it. A child skips this, since the
  // focus is shared with the root and a new child would otherwise take it from the control in use.
  if (!Focus() && !parent_) {
    std::vector<Control*> order = TabOrder();
    if (!order.empty()) SetFocus(order.front());
  }
}

// ---- controls -------------------------------------------------------------------

Control& Dialog::Item(int id) {
  // Searches this dialog's own controls and not those of its children.
  for (auto& c : controls_)
    if (c->id_ == id) return *c;
  // A miss yields a fresh null control, so whatever a caller wrote into the last one is wiped.
  // Both misses share the same object: a reference kept from one is reset by the next. Test IsNull
  // before relying on the result.
  null_ = Control();
  return null_;
}

const Control& Dialog::Item(int id) const { return const_cast<Dialog*>(this)->Item(id); }

bool Dialog::HasItem(int id) const {
  return std::any_of(controls_.begin(), controls_.end(), [id](const auto& c) { return c->id_ == id; });
}

// Ids are unique within a dialog, because Item returns the first match. A duplicate is refused
// with the null control and the existing one stays as it was.
Control& Dialog::AddControl(const ControlRow& row, const Rect& px) {
  if (HasItem(row.id)) {
    null_ = Control();
    return null_;
  }
  controls_.push_back(std::make_unique<Control>(this, row, px));
  return *controls_.back();
}

// Tells the hook first, while the control is still listed and can be found by id, then drops the
// root's pointers to it.
bool Dialog::RemoveControl(int id) {
  auto it = std::find_if(controls_.begin(), controls_.end(), [id](const auto& c) { return c->id_ == id; });
  if (it == controls_.end()) return false;
  Control* c = it->get();
  SendToControl(*c, {MsgKind::Destroy, id});
  Dialog* root = Root();
  if (root->focus_ == c) root->focus_ = nullptr;
  if (root->hover_ == c) root->hover_ = nullptr;
  if (root->dropped_ == c) root->dropped_ = nullptr;
  std::unique_ptr<Control> gone = std::move(*it);
  controls_.erase(it);
  // The object is kept because the removal may come from its own hook or from a method that still
  // holds a reference to it.
  removed_.push_back(std::move(gone));
  return true;
}

// Replaces the control's current hook. To chain hooks, take the old one with HookOf first and call
// it from the new one.
void Dialog::Hook(int id, ControlHook hook) {
  Control& c = Item(id);
  if (!c.IsNull()) c.hook_ = std::move(hook);
}

ControlHook Dialog::HookOf(int id) const {
  const Control& c = Item(id);
  return c.IsNull() ? ControlHook() : c.hook_;
}

// bounds_ is relative to the parent, so the origins of the ancestors are added. For a root the
// result is bounds_ itself.
Rect Dialog::WindowRect() const {
  Rect r = bounds_;
  for (const Dialog* p = parent_; p; p = p->parent_) {
    r.left += p->bounds_.left;
    r.right += p->bounds_.left;
    r.top += p->bounds_.top;
    r.bottom += p->bounds_.top;
  }
  return r;
}

// Takes the same coordinates WindowRect returns and applies the difference to bounds_. With a
// parent at (100, 50) and a child at left 10, the child's window left is 110; asking for left 120
// gives 10 + 120 - 110 = 20.
void Dialog::SetWindowRect(const Rect& r) {
  const Rect now = WindowRect();
  bounds_ = {bounds_.left + r.left - now.left, bounds_.top + r.top - now.top, bounds_.left + r.right - now.left,
             bounds_.top + r.bottom - now.top};
}

// Works in parent coordinates, unlike SetWindowRect, and keeps the size.
void Dialog::MoveTo(i32 x, i32 y) { bounds_ = {x, y, x + bounds_.Width(), y + bounds_.Height()}; }

// ---- timers ---------------------------------------------------------------------

void Dialog::SetTimer(int id, u32 intervalMs) {
  // The interval counts from now. Setting an id that is already running restarts it with the new
  // interval instead of adding a second timer.
  const u32 now = host_ ? host_->Now() : 0;
  for (Timer& t : timers_) {
    if (t.id == id) {
      t = {id, intervalMs, now, true};
      return;
    }
  }
  timers_.push_back({id, intervalMs, now, true});
}

void Dialog::KillTimer(int id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

bool Dialog::HasTimer(int id) const {
  return std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
}

// Fires the due timers of this dialog and then those of its children. The result is true when at
// least one was due.
bool Dialog::RunTimers(u32 nowMs) {
  if (destroyed_) return false;
  std::vector<int> due;
  for (Timer& t : timers_) {
    // The unsigned difference stays right when the millisecond clock wraps: last 0xFFFFFFF0 and
    // now 0x10 give 0x20, or 32 ms.
    if (nowMs - t.last >= t.interval) {
      // Counting restarts at the current time, so a late call fires the timer once and does not
      // make up for missed ticks. At interval 100, a call 350 ms late in coming sends one message.
      t.last = nowMs;
      due.push_back(t.id);
    }
  }
  // The ids were gathered first because the procedure may set or kill timers, which changes
  // timers_ during the calls. HasTimer then skips a timer that an earlier message in this round
  // has killed.
  for (int id : due)
    if (HasTimer(id)) Send({MsgKind::Timer, id});
  bool any = !due.empty();
  // The child's call stands on the left of the || so that it runs even when any is already true.
  for (Dialog* child : Children()) any = child->RunTimers(nowMs) || any;
  return any;
}

// ---- life -----------------------------------------------------------------------

void Dialog::End(intptr_t result) {
  // Records the outcome and sends nothing; the dialog and its controls stay usable until Destroy.
  ended_ = true;
  result_ = result;
}

// Leaves a request flag and runs no procedure here, unlike UserClose.
void Dialog::Close() { closeRequested_ = true; }

void Dialog::Destroy() {
  if (destroyed_) return;
  // Must come before destroyed_ is set, since Send drops messages to a destroyed dialog.
  Send({MsgKind::Destroy});
  destroyed_ = true;
  // Children() returns a copy of the list, which is needed here because DestroyChild erases from
  // children_.
  for (Dialog* child : Children()) DestroyChild(child);
  for (auto& c : controls_) SendToControl(*c, {MsgKind::Destroy, c->id_});
  timers_.clear();
}

// The new child is owned by this dialog, and the returned pointer is for use, not for deletion. px
// replaces the size worked out from the template.
Dialog* Dialog::CreateChild(const DialogTemplate& tpl, DialogProc proc, intptr_t param, const Rect& px) {
  children_.push_back(std::make_unique<Dialog>(host_, this, tpl, std::move(proc), param));
  Dialog* child = children_.back().get();
  child->bounds_ = px;
  // Started last, so that during Init the child is already listed in its parent and has its final
  // bounds.
  child->Start();
  return child;
}

// A pointer that is not a direct child is ignored, so a second call for the same child does
// nothing.
void Dialog::DestroyChild(Dialog* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  std::unique_ptr<Dialog> gone = std::move(*it);
  children_.erase(it);
  Dialog* root = Root();
  // The root's shared pointers are cleared before the child's procedure and hooks hear Destroy.
  // Controls of deeper dialogs are covered when the child's Destroy comes back here for its own
  // children.
  if (root->focus_ && root->focus_->owner_ == child) root->focus_ = nullptr;
  if (root->hover_ && root->hover_->owner_ == child) root->hover_ = nullptr;
  if (root->dropped_ && root->dropped_->owner_ == child) root->dropped_ = nullptr;
  gone->Destroy();
  // Kept until this dialog goes: the child's own procedure may still be running.
  finished_.push_back(std::move(gone));
}

std::vector<Dialog*> Dialog::Children() const {
  std::vector<Dialog*> out;
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

Dialog* Dialog::Root() {
  Dialog* d = this;
  while (d->parent_) d = d->parent_;
  return d;
}

// ---- messages -------------------------------------------------------------------

intptr_t Dialog::Send(const Msg& m) {
  // The answer 0 also stands for a destroyed dialog or one without a procedure. Callers read it as
  // the default: SelectTree goes ahead and UserClose falls back to Cancel.
  if (destroyed_ || !proc_) return 0;
  // The procedure may replace itself or end the dialog; keep it alive for the call.
  DialogProc proc = proc_;
  return proc(*this, m);
}

// Reaches the hook alone, not the dialog's procedure. Without a hook, handled becomes false and
// the result is 0, so the caller carries on with its built-in behaviour.
intptr_t Dialog::SendToControl(Control& c, const Msg& m, bool* handled) {
  intptr_t result = 0;
  bool done = false;
  if (c.hook_) {
    // The copy keeps the running hook alive if it replaces itself through Hook.
    ControlHook hook = c.hook_;
    done = hook(c, m, &result);
  }
  if (handled) *handled = done;
  return result;
}

// ---- input ----------------------------------------------------------------------

bool Dialog::Press(Control& c) {
  // The one gate for clicks, Space, Enter and mnemonics: a hidden or disabled control is refused
  // before its state or the focus changes.
  if (c.IsNull() || !c.Visible() || !c.Enabled()) return false;
  if (c.CanFocus()) SetFocus(&c);
  // The control may belong to a child dialog when the key came in through the root, so its owner
  // gets the command and holds its radio group.
  Dialog* owner = c.owner_;
  switch (c.kind_) {
    case CtlKind::Check:
      c.checked_ = !c.checked_;
      break;
    case CtlKind::Radio: {
      // The group runs from the nearest GroupStart at or before the radio to the next one.
      auto& list = owner->controls_;
      size_t at = 0;
      while (at < list.size() && list[at].get() != &c) ++at;
      // With GroupStart at positions 0 and 3, a radio at position 2 walks back to 0, and the loop
      // below stops at 3. Without a GroupStart before it, the group begins at the first control.
      size_t first = at;
      while (first > 0 && !(list[first]->flags_ & ctl::GroupStart)) --first;
      for (size_t i = first; i < list.size(); ++i) {
        if (i > first && (list[i]->flags_ & ctl::GroupStart)) break;
        if (list[i]->kind_ == CtlKind::Radio) list[i]->checked_ = list[i].get() == &c;
      }
      break;
    }
    case CtlKind::Button:
    case CtlKind::OwnerDraw:
      break;
    default:
      return true;  // clicking a list or an edit only focuses it
  }
  // Sent after the check state has changed, so the procedure reads the new value.
  owner->Send({MsgKind::Command, c.id_, cmd::Clicked});
  return true;
}

bool Dialog::Click(int id) { return Press(Item(id)); }

// Selects as the user would, including the message to the procedure. For a list view, index -1
// clears the selection.
bool Dialog::SelectItem(int id, int index) {
  Control& c = Item(id);
  if (c.IsNull() || !c.Visible() || !c.Enabled()) return false;
  switch (c.kind_) {
    case CtlKind::Combo:
      if (!c.combo_.Select(index)) return false;
      Send({MsgKind::Command, id, cmd::SelChange});
      return true;
    case CtlKind::ListView: {
      if (index < -1 || index >= c.list_.Count()) return false;
      ListNotice n{index, 0, c.list_.sel_};
      // Choosing the row that is already selected counts as success but sends no notice.
      if (n.row == n.oldRow) return true;
      c.list_.sel_ = index;
      Msg m{MsgKind::Notify, id, notify::ItemChanged};
      // The notice lives on this stack frame, so the procedure may read it during the call but
      // must not keep the pointer.
      m.ptr = &n;
      Send(m);
      return true;
    }
    case CtlKind::TreeView:
      if (!c.tree_.Node(index)) return false;
      // True here means the item exists. The procedure can still refuse the change in SelectTree.
      SelectTree(c, index);
      return true;
    default:
      return false;
  }
}

// Asks before it changes anything: a nonzero answer to SelChanging keeps the old selection, and
// SelChanged follows once sel_ holds the new item. Item 0 stands for no selection and carries data
// 0.
void Dialog::SelectTree(Control& c, TreeItem item) {
  TreePart& t = c.tree_;
  if (item == t.sel_) return;
  const TreeNode* nn = t.Node(item);
  const TreeNode* on = t.Node(t.sel_);
  TreeNotice n{item, t.sel_, nn ? nn->data : 0, on ? on->data : 0};
  Msg m{MsgKind::Notify, c.id_, notify::SelChanging};
  m.ptr = &n;
  if (c.owner_->Send(m) != 0) return;
  // The procedure may have emptied the tree meanwhile.
  if (item != 0 && !t.Node(item)) return;
  t.sel_ = item;
  m.code = notify::SelChanged;
  c.owner_->Send(m);
}

bool Dialog::ClickCell(int id, int row, int sub) {
  Control& c = Item(id);
  if (c.IsNull() || !c.Visible() || !c.Enabled() || c.kind_ != CtlKind::ListView) return false;
  if (row < 0 || row >= c.list_.Count()) return false;
  // Read before SelectItem below moves the selection. Otherwise a first click on a row would
  // already look like the second one and open the cell editor.
  const bool wasSelected = c.list_.sel_ == row;
  SetFocus(&c);
  SelectItem(id, row);
  // Click follows the ItemChanged notice from SelectItem, so the row is already selected when the
  // procedure gets it, and the old row is given as the same row.
  ListNotice n{row, sub, row};
  Msg m{MsgKind::Notify, id, notify::Click};
  m.ptr = &n;
  Send(m);
  // A second click on the selected row edits the cell, where the list allows it.
  if ((c.flags_ & ctl::EditLabels) && wasSelected) BeginListCellEdit(*this, id, row, sub);
  return true;
}

bool Dialog::DoubleClickCell(int id, int row, int sub) {
  // A double click includes a complete single click, so the procedure sees Click before DblClick.
  if (!ClickCell(id, row, sub)) return false;
  ListNotice n{row, sub, row};
  Msg m{MsgKind::Notify, id, notify::DblClick};
  m.ptr = &n;
  Send(m);
  return true;
}

bool Dialog::SetTreeCheck(int id, TreeItem item, bool checked) {
  Control& c = Item(id);
  if (c.IsNull() || !c.Enabled() || c.kind_ != CtlKind::TreeView) return false;
  TreeNode* node = c.tree_.Node(item);
  if (!node) return false;
  // The mark is stored before the notice goes out, so a procedure that reads the tree finds the
  // new state. The answer is ignored, so it cannot refuse the change that way.
  node->checked = checked;
  TreeNotice n{item, item, node->data, node->data};
  Msg m{MsgKind::Notify, id, notify::CheckChanged};
  m.ptr = &n;
  Send(m);
  return true;
}

bool Dialog::ScrollTo(int id, int code, int pos) {
  Control& c = Item(id);
  if (c.IsNull() || !c.Visible() || !c.Enabled() || c.kind_ != CtlKind::TrackBar) return false;
  c.track_.SetPos(pos);
  // Reports the position read back from the track after SetPos, not the one asked for.
  Send({MsgKind::Scroll, id, code, c.track_.Pos()});
  return true;
}

bool Dialog::TypeText(int id, std::u16string_view text) {
  Control& c = Item(id);
  if (c.IsNull() || !c.Visible() || !c.Enabled()) return false;
  if ((c.kind_ != CtlKind::Edit && c.kind_ != CtlKind::MultiEdit) || (c.flags_ & ctl::ReadOnly)) return false;
  SetFocus(&c);
  // Replaces the whole text, where Char appends one character.
  c.SetText(text);
  return true;
}

// Applies a key to a control by its kind and returns true when the key was used. Selections go
// through SelectItem, SelectTree and ScrollTo so that the procedure hears about them as it does
// for the mouse.
bool Dialog::KeyIntoControl(Control& c, u32 vk, u32 mods) {
  switch (c.kind_) {
    case CtlKind::Combo: {
      if (vk == kF4 || ((mods & mod::Alt) && (vk == vk::kUp || vk == vk::kDown))) {
        c.owner_->DropDown(c.id_, true);
        return true;
      }
      // No selection is -1, so Up and Down both reach item 0 from there. In an empty combo Down
      // and End give -1, which the check on next below drops.
      int sel = c.combo_.Selection(), next = sel;
      if (vk == vk::kUp || vk == vk::kLeft) next = std::max(0, sel - 1);
      else if (vk == vk::kDown || vk == vk::kRight) next = std::min(c.combo_.Count() - 1, sel + 1);
      else if (vk == vk::kHome) next = 0;
      else if (vk == vk::kEnd) next = c.combo_.Count() - 1;
      else return false;
      if (next != sel && next >= 0) c.owner_->SelectItem(c.id_, next);
      return true;
    }
    case CtlKind::ListView: {
      // The page keys move one row less than fits, so a row of the old page stays in view: with 10
      // visible rows and row 3 selected in a long list, Page Down goes to 3 + 9 = 12.
      int sel = c.list_.sel_, next = sel;
      if (vk == vk::kUp) next = std::max(0, sel - 1);
      else if (vk == vk::kDown) next = std::min(c.list_.Count() - 1, sel + 1);
      else if (vk == vk::kHome) next = 0;
      else if (vk == vk::kEnd) next = c.list_.Count() - 1;
      else if (vk == vk::kPrior) next = std::max(0, sel - std::max(1, ListVisibleRows(c) - 1));
      else if (vk == vk::kNext) next = std::min(c.list_.Count() - 1, sel + std::max(1, ListVisibleRows(c) - 1));
      else return false;
      if (next != sel && next >= 0) c.owner_->SelectItem(c.id_, next);
      // The keys keep the row they reach in view.
      EnsureListRowVisible(c, c.list_.sel_);
      return true;
    }
    case CtlKind::TreeView: {
      auto rows = c.tree_.Visible();
      // Stays -1 when the selected item is not among the visible rows; Up or Down then goes to the
      // first row.
      int at = -1;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == c.tree_.sel_) at = static_cast<int>(i);
      if (vk == vk::kUp || vk == vk::kDown) {
        int next = at < 0 ? 0 : at + (vk == vk::kDown ? 1 : -1);
        if (next >= 0 && next < static_cast<int>(rows.size())) SelectTree(c, rows[next].first);
        return true;
      }
      if (vk == vk::kRight || vk == vk::kLeft) {
        c.tree_.Expand(c.tree_.sel_, vk == vk::kRight);
        return true;
      }
      if (vk == vk::kSpace && (c.flags_ & ctl::CheckBoxes)) {
        if (const TreeNode* n = c.tree_.Node(c.tree_.sel_)) c.owner_->SetTreeCheck(c.id_, n->handle, !n->checked);
        return true;
      }
      return false;
    }
    case CtlKind::TrackBar: {
      TrackPart& t = c.track_;
      int code, pos;
      switch (vk) {
        case vk::kLeft: case vk::kUp: code = scroll::LineUp; pos = t.Pos() - 1; break;
        case vk::kRight: case vk::kDown: code = scroll::LineDown; pos = t.Pos() + 1; break;
        case vk::kPrior: code = scroll::PageUp; pos = t.Pos() - t.Page(); break;
        case vk::kNext: code = scroll::PageDown; pos = t.Pos() + t.Page(); break;
        case vk::kHome: code = scroll::Top; pos = t.Min(); break;
        case vk::kEnd: code = scroll::Bottom; pos = t.Max(); break;
        default: return false;
      }
      c.owner_->ScrollTo(c.id_, code, pos);
      // A key press is a whole scroll in itself, so the end is reported straight after the move,
      // with the position that resulted.
      c.owner_->Send({MsgKind::Scroll, c.id_, scroll::EndScroll, t.Pos()});
      return true;
    }
    case CtlKind::Edit:
    case CtlKind::MultiEdit:
      // Removes the last UTF-16 unit, as typing happens at the end of the text.
      if (vk == vk::kBack && !(c.flags_ & ctl::ReadOnly) && !c.text_.empty()) {
        c.SetText(std::u16string_view(c.text_).substr(0, c.text_.size() - 1));
        return true;
      }
      return false;
    default:
      return false;
  }
}

void Dialog::AppendSystemMenu(int id, std::u16string_view text) { systemMenu_.push_back({id, std::u16string(text)}); }

// The menu belongs to a root dialog with entries. An open drop-down list is closed first, so the
// two are not open together.
bool Dialog::OpenSystemMenu() {
  if (parent_ || systemMenu_.empty()) return false;
  CloseDropList();
  menuOpen_ = true;
  menuHot_ = -1;
  return true;
}

void Dialog::HotSystemMenuItem(int index) {
  if (!menuOpen_) return;
  // Separators have id 0 and cannot be hot; they and an index out of range leave nothing
  // highlighted.
  menuHot_ = index >= 0 && index < static_cast<int>(systemMenu_.size()) && systemMenu_[index].id != 0 ? index : -1;
}

void Dialog::PickSystemMenuItem(int index) {
  if (!menuOpen_) return;
  // Closed before the command is sent, so the procedure finds the menu gone and may open it again.
  // An index of -1 closes it without a command.
  menuOpen_ = false;
  menuHot_ = -1;
  if (index < 0 || index >= static_cast<int>(systemMenu_.size()) || systemMenu_[index].id == 0) return;
  Send({MsgKind::SysCommand, systemMenu_[index].id});
}

// Picks an entry by id, opening the menu first if needed, so it goes the same way as a pick by the
// user. Id 0 is refused because it marks separators.
bool Dialog::ChooseSystemMenu(int id) {
  if (id == 0) return false;
  for (size_t i = 0; i < systemMenu_.size(); ++i) {
    if (systemMenu_[i].id != id) continue;
    if (!menuOpen_ && !OpenSystemMenu()) return false;
    PickSystemMenuItem(static_cast<int>(i));
    return true;
  }
  return false;
}

Rect Dialog::SystemMenuRect() const {
  if (!menuOpen_) return {};
  // The 2 is a one-pixel border at the top and bottom, which SystemMenuItemAt leaves out of its
  // hit test.
  i32 height = 2;
  for (const MenuItem& m : systemMenu_) height += m.id ? kMenuRowHeight : kMenuSeparatorHeight;
  // Just under the title bar's left corner, as wide as fits the dialog.
  constexpr i32 kWidth = 260;
  return {0, 0, std::min(kWidth, bounds_.Width()), height};
}

// Walks down the rows adding up their heights, since separators and entries differ in height. A
// separator, the border and a point outside give -1.
int Dialog::SystemMenuItemAt(Point pt) const {
  const Rect r = SystemMenuRect();
  if (pt.x < r.left || pt.x >= r.right || pt.y < r.top + 1 || pt.y >= r.bottom - 1) return -1;
  i32 y = r.top + 1;
  for (size_t i = 0; i < systemMenu_.size(); ++i) {
    const i32 h = systemMenu_[i].id ? kMenuRowHeight : kMenuSeparatorHeight;
    if (pt.y < y + h) return systemMenu_[i].id ? static_cast<int>(i) : -1;
    y += h;
  }
  return -1;
}

bool Dialog::KeyIntoSystemMenu(u32 vk) {
  const int count = static_cast<int>(systemMenu_.size());
  auto step = [&](int dir) {
    int i = menuHot_;
    for (int n = 0; n < count; ++n) {
      // Wraps at both ends and starts outside the list when nothing is hot. With 4 entries, Down
      // from -1 gives (-1 + 1 + 4) % 4 = 0, and Up gives (4 - 1 + 4) % 4 = 3. The loop makes at
      // most count tries, so a menu of separators ends it too.
      i = ((i < 0 ? (dir > 0 ? -1 : count) : i) + dir + count) % count;
      if (systemMenu_[i].id != 0) {
        menuHot_ = i;
        return;
      }
    }
  };
  switch (vk) {
    case vk::kUp: step(-1); return true;
    case vk::kDown: step(1); return true;
    case vk::kReturn: PickSystemMenuItem(menuHot_); return true;
    case vk::kEscape: PickSystemMenuItem(-1); return true;
    // Modifier keys are swallowed, so pressing one does not close the menu.
    case vk::kShift: case vk::kControl: case vk::kMenu: return true;
    default:
      for (int i = 0; i < count; ++i) {
        if (systemMenu_[i].id != 0 && MnemonicOf(systemMenu_[i].text) == vk) {
          PickSystemMenuItem(i);
          return true;
        }
      }
      // Any other key closes the menu and goes on to the dialog.
      PickSystemMenuItem(-1);
      return false;
  }
}

// Offers a key in a fixed order: open system menu, hook of the focused control, open drop-down
// list, Alt+Space, mnemonics, dialog keys, and last the focused control. Moving a step changes who
// wins a key that two of them use. A child passes the key to its root, where the shared focus is.
void Dialog::Key(u32 vk, u32 mods) {
  Dialog* root = Root();
  if (root != this) return root->Key(vk, mods);
  if (menuOpen_ && KeyIntoSystemMenu(vk)) return;
  Control* f = Focus();
  if (f) {
    bool handled = false;
    Msg m{MsgKind::KeyDown, f->id_, static_cast<int>(vk)};
    // The hook gets the modifiers with the Repeat bit still in them; it is cleared further down,
    // after the Alt+Space test.
    m.pos = static_cast<i32>(mods);
    f->owner_->SendToControl(*f, m, &handled);
    if (handled) return;
    f = Focus();  // the hook may have moved it
  }
  // An open list takes the keys that move in it, Enter and Esc.
  if (Control* dc = DroppedCombo(); dc && KeyIntoDropList(*dc, vk, mods)) return;
  const bool wantsAll = f && (f->flags_ & ctl::WantAllKeys);
  // A repeat is left out so that holding the keys down does not open the menu again after it
  // closes.
  if (vk == vk::kSpace && (mods & mod::Alt) && !(mods & mod::Repeat) && !wantsAll && OpenSystemMenu()) return;
  mods &= ~mod::Repeat;
  // Alt with a letter or digit ends here even when no control has that mnemonic, so it does not
  // reach the focused control.
  if ((mods & mod::Alt) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    ActivateMnemonic(static_cast<char16_t>(vk));
    return;
  }
  // Such a control gets Tab, Enter and Esc too, so they do not move the focus or answer the
  // dialog. Mnemonics were handled above and still work.
  if (wantsAll) {
    KeyIntoControl(*f, vk, mods);
    return;
  }
  switch (vk) {
    case vk::kTab:
      MoveFocus(mods & mod::Shift);
      return;
    case vk::kReturn: {
      if (f && (f->kind_ == CtlKind::Button || f->kind_ == CtlKind::OwnerDraw)) {
        Press(*f);
        return;
      }
      // A focused button wins over the default one. A default button that is hidden or disabled
      // blocks Enter, while a dialog with no default button gets the Ok command directly.
      Control* def = DefaultButton();
      if (def && def->Visible() && def->Enabled()) Press(*def);
      else if (!def) Send({MsgKind::Command, answer::Ok, cmd::Clicked});
      return;
    }
    case vk::kEscape:
      // Sent to the root's procedure whether or not a Cancel button exists.
      Send({MsgKind::Command, answer::Cancel, cmd::Clicked});
      return;
    case vk::kSpace:
      if (f && IsPressable(f->kind_)) {
        Press(*f);
        return;
      }
      break;
    case vk::kUp: case vk::kDown: case vk::kLeft: case vk::kRight:
      if (f && IsPressable(f->kind_)) {
        MoveInGroup(f, vk == vk::kUp || vk == vk::kLeft ? -1 : 1);
        return;
      }
      break;
    default:
      break;
  }
  // Reached by keys the dialog has no use for, such as arrows in a list or Space on a tree with
  // check boxes.
  if (f) KeyIntoControl(*f, vk, mods);
}

void Dialog::KeyUp(u32 vk, u32 mods) {
  Control* f = Root()->Focus();
  if (!f) return;
  Msg m{MsgKind::KeyUp, f->id_, static_cast<int>(vk)};
  m.pos = static_cast<i32>(mods);
  f->owner_->SendToControl(*f, m);
}

void Dialog::Char(char16_t ch) {
  Control* f = Root()->Focus();
  if (!f) return;
  bool handled = false;
  f->owner_->SendToControl(*f, {MsgKind::Char, f->id_, ch}, &handled);
  if (handled) return;
  if ((f->kind_ != CtlKind::Edit && f->kind_ != CtlKind::MultiEdit) || (f->flags_ & ctl::ReadOnly)) return;
  // Control characters are not text; Backspace is dealt with as a key in KeyIntoControl.
  if (ch < 0x20) return;
  // A limit of 0 or less means no limit. Length is counted in UTF-16 units.
  if (f->limit_ > 0 && f->text_.size() >= static_cast<size_t>(f->limit_)) return;
  f->SetText(f->text_ + ch);
}

// Id 0 means the pointer is over no control. Staying on the same control sends MouseMove again
// without a MouseLeave.
void Dialog::Hover(int id) {
  Dialog* root = Root();
  Control* now = nullptr;
  if (id != 0) {
    Control& c = Item(id);
    if (!c.IsNull() && c.Visible()) now = &c;
  }
  Control* was = root->hover_;
  if (was && was != now) {
    // Cleared before the hook runs, so the control being left is no longer the hovered one while
    // it handles MouseLeave.
    root->hover_ = nullptr;
    was->owner_->SendToControl(*was, {MsgKind::MouseLeave, was->id_});
  }
  root->hover_ = now;
  if (now) now->owner_->SendToControl(*now, {MsgKind::MouseMove, now->id_});
}

void Dialog::UserClose() {
  // A nonzero answer means the procedure dealt with the close itself; otherwise closing counts as
  // Cancel, the same command Esc sends.
  if (Send({MsgKind::Close}) == 0) Send({MsgKind::Command, answer::Cancel, cmd::Clicked});
}

void Dialog::Activate(bool active) { Send({MsgKind::Activate, 0, active ? 1 : 0}); }

// ---- drop-down lists --------------------------------------------------------------

Control* Dialog::DroppedCombo() {
  Dialog* root = Root();
  Control* c = root->dropped_;
  // A list whose box went away, or was hidden or disabled, is closed.
  if (c && (!c->Visible() || !c->Enabled() || c->owner_->destroyed_ || !c->owner_->visible_)) {
    c->combo_.dropped_ = false;
    root->dropped_ = nullptr;
    return nullptr;
  }
  return c;
}

void Dialog::CloseDropList() {
  Dialog* root = Root();
  // The flag on the combo and the pointer on the root describe the same open list, so both are
  // reset together.
  if (root->dropped_) root->dropped_->combo_.dropped_ = false;
  root->dropped_ = nullptr;
}

bool Dialog::DropDown(int id, bool open) {
  Control& c = Item(id);
  if (c.IsNull() || c.kind_ != CtlKind::Combo || !c.Visible() || !c.Enabled()) return false;
  Dialog* root = Root();
  if (!open) {
    // Closing a combo that is not the open one leaves the other list alone and still succeeds.
    if (root->dropped_ == &c) CloseDropList();
    return true;
  }
  if (root->dropped_ == &c) return true;
  SetFocus(&c);
  CloseDropList();
  ComboPart& k = c.combo_;
  k.dropped_ = true;
  k.first_ = 0;
  // Set before HotDropItem, which finds its combo through this pointer and would do nothing
  // without it. Starting at the current selection also scrolls the list to it.
  root->dropped_ = &c;
  HotDropItem(k.sel_);
  return true;
}

void Dialog::HotDropItem(int index) {
  Control* c = DroppedCombo();
  if (!c) return;
  ComboPart& k = c->combo_;
  if (index < -1 || index >= k.Count()) return;
  k.hot_ = index;
  // Keep the hot item in view.
  if (index >= 0 && index < k.first_) k.first_ = index;
  // Scrolls just far enough to make the hot item the last row shown: index kDropRows with first_ 0
  // gives first_ 1.
  if (index >= k.first_ + kDropRows) k.first_ = index - kDropRows + 1;
}

void Dialog::PickDropItem(int index) {
  Control* c = DroppedCombo();
  if (!c) return;
  // The list closes before the selection message goes out. Picking the item already selected, or
  // -1, closes it without a message.
  CloseDropList();
  if (index >= 0 && index < c->combo_.Count() && index != c->combo_.Selection()) c->owner_->SelectItem(c->id_, index);
}

// Adds the origins of the child dialogs in between but not the root's, so the result is relative
// to the root's own corner.
Point Dialog::OriginInRoot(const Control& c) const {
  Point p{c.bounds_.left, c.bounds_.top};
  for (const Dialog* d = c.owner_; d && d->parent_; d = d->parent_) {
    p.x += d->bounds_.left;
    p.y += d->bounds_.top;
  }
  return p;
}

Rect Dialog::DropListRect() {
  Control* c = DroppedCombo();
  if (!c) return {};
  const Point o = OriginInRoot(*c);
  // An empty combo still shows a list one row high, and a long one stops at kDropRows and scrolls.
  // The 2 added below is the border.
  const i32 rows = std::clamp(c->combo_.Count(), 1, kDropRows);
  const i32 h = rows * kDropRowHeight + 2;
  const i32 below = o.y + c->bounds_.Height();
  // Below the box, or above it when only there it fits.
  const i32 top = below + h > Root()->bounds_.Height() && o.y - h >= 0 ? o.y - h : below;
  return {o.x, top, o.x + c->bounds_.Width(), top + h};
}

int Dialog::DropItemAt(Point pt) {
  const Rect r = DropListRect();
  Control* c = DroppedCombo();
  if (!c || pt.x < r.left || pt.x >= r.right || pt.y < r.top + 1 || pt.y >= r.bottom - 1) return -1;
  // The rows start one pixel below the top edge, and first_ accounts for scrolling. The check
  // after it catches the blank row of an empty list.
  const int index = c->combo_.first_ + (pt.y - r.top - 1) / kDropRowHeight;
  return index < c->combo_.Count() ? index : -1;
}

// False lets Key go on with the key. Highlighting here does not change the selection; that waits
// for PickDropItem.
bool Dialog::KeyIntoDropList(Control& c, u32 vk, u32 mods) {
  const ComboPart& k = c.combo_;
  const int last = k.Count() - 1;
  switch (vk) {
    case vk::kUp:
    case vk::kDown:
      if (mods & mod::Alt) {
        PickDropItem(k.hot_);
        return true;
      }
      HotDropItem(vk == vk::kUp ? std::max(0, k.hot_ - 1) : std::min(last, k.hot_ + 1));
      return true;
    case vk::kPrior: HotDropItem(std::max(0, k.hot_ - (kDropRows - 1))); return true;
    // With nothing hot the page step counts from item 0, not from -1.
    case vk::kNext: HotDropItem(std::min(last, std::max(0, k.hot_) + kDropRows - 1)); return true;
    case vk::kHome: HotDropItem(last >= 0 ? 0 : -1); return true;
    case vk::kEnd: HotDropItem(last); return true;
    case vk::kReturn:
    case kF4:
      PickDropItem(k.hot_);
      return true;
    case vk::kEscape:
      PickDropItem(-1);  // closes the list, not the dialog
      return true;
    case vk::kTab:
      CloseDropList();
      return false;  // and moves on
    default:
      return true;  // the open list keeps the other keys
  }
}

// ---- focus ----------------------------------------------------------------------

Control* Dialog::Focus() const { return const_cast<Dialog*>(this)->Root()->focus_; }

bool Dialog::SetFocus(int id) {
  Control& c = Item(id);
  return !c.IsNull() && SetFocus(&c);
}

bool Dialog::SetFocus(Control* c) {
  Dialog* root = Root();
  // A null pointer is accepted and clears the focus. A control that cannot take it leaves
  // everything unchanged.
  if (c && !c->CanFocus()) return false;
  if (root->dropped_ && root->dropped_ != c) CloseDropList();
  Control* old = root->focus_;
  if (old == c) return true;
  // Stored before the hooks run, so Focus() called from FocusOut already names the new control.
  // FocusOut goes out before FocusIn.
  root->focus_ = c;
  if (old) old->owner_->SendToControl(*old, {MsgKind::FocusOut, old->id_});
  if (c) c->owner_->SendToControl(*c, {MsgKind::FocusIn, c->id_});
  return true;
}

// Looks at the root's own controls: first a button with the Default flag, then the button with the
// Ok id. Null makes Key send the Ok command itself.
Control* Dialog::DefaultButton() {
  Dialog* root = Root();
  for (auto& c : root->controls_)
    if ((c->flags_ & ctl::Default) && c->kind_ == CtlKind::Button) return c.get();
  Control& ok = root->Item(answer::Ok);
  return !ok.IsNull() && ok.kind_ == CtlKind::Button ? &ok : nullptr;
}

std::vector<Control*> Dialog::TabOrder() {
  std::vector<Control*> out;
  if (!visible_ || destroyed_) return out;
  for (size_t i = 0; i < controls_.size(); ++i) {
    Control* c = controls_[i].get();
    if (!c->CanFocus()) continue;
    if (c->kind_ == CtlKind::Radio) {
      // One stop per radio group: its checked radio, else its first.
      size_t first = i;
      while (first > 0 && !(controls_[first]->flags_ & ctl::GroupStart)) --first;
      Control* stop = nullptr;
      for (size_t k = first; k < controls_.size(); ++k) {
        if (k > first && (controls_[k]->flags_ & ctl::GroupStart)) break;
        Control* r = controls_[k].get();
        if (r->kind_ != CtlKind::Radio || !r->CanFocus()) continue;
        // The first focusable radio is kept until a checked one replaces it. With three radios and
        // the second checked, the first and third find a stop other than themselves and are left
        // out.
        if (!stop || r->checked_) stop = r;
        if (r->checked_) break;
      }
      if (stop != c) continue;
    }
    out.push_back(c);
  }
  // The children's stops come after this dialog's own, in the order the children were created.
  for (const auto& child : children_) {
    std::vector<Control*> more = child->TabOrder();
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

void Dialog::MoveFocus(bool back) {
  std::vector<Control*> order = TabOrder();
  if (order.empty()) return;
  Control* f = Focus();
  auto it = std::find(order.begin(), order.end(), f);
  // A focus outside the order is placed so that the step below lands on an end: with 3 stops,
  // forward goes from 2 to 0 and back goes from 0 to 2.
  size_t at = it == order.end() ? (back ? 0 : order.size() - 1) : static_cast<size_t>(it - order.begin());
  size_t n = order.size();
  SetFocus(order[back ? (at + n - 1) % n : (at + 1) % n]);
}

void Dialog::MoveInGroup(Control* c, int step) {
  auto& list = c->owner_->controls_;
  size_t at = 0;
  while (at < list.size() && list[at].get() != c) ++at;
  size_t first = at;
  while (first > 0 && !(list[first]->flags_ & ctl::GroupStart)) --first;
  std::vector<Control*> group;
  for (size_t i = first; i < list.size(); ++i) {
    if (i > first && (list[i]->flags_ & ctl::GroupStart)) break;
    if (list[i]->CanFocus() && IsPressable(list[i]->kind_)) group.push_back(list[i].get());
  }
  auto it = std::find(group.begin(), group.end(), c);
  if (group.size() < 2 || it == group.end()) return;
  const int n = static_cast<int>(group.size());
  // Adding n keeps the index from going negative: in a group of 3, stepping back from 0 gives (0 -
  // 1 + 3) % 3 = 2. The radio branch below also checks the radio and sends its command, while
  // other kinds just take the focus.
  Control* next = group[((it - group.begin()) + step + n) % n];
  if (next->kind_ == CtlKind::Radio) Press(*next);
  else SetFocus(next);
}

bool Dialog::ActivateMnemonic(char16_t ch) {
  // Searches level by level, parents before their children. The list grows while it is walked,
  // hence the index instead of iterators.
  std::vector<Dialog*> dialogs{this};
  for (size_t i = 0; i < dialogs.size(); ++i)
    for (Dialog* child : dialogs[i]->Children()) dialogs.push_back(child);
  for (Dialog* d : dialogs) {
    for (size_t i = 0; i < d->controls_.size(); ++i) {
      Control& c = *d->controls_[i];
      // The first visible, enabled control with the mnemonic settles the search, even if it then
      // cannot take the focus.
      if (!c.Visible() || !c.Enabled() || c.Mnemonic() != ch) continue;
      if (c.kind_ == CtlKind::Static || c.kind_ == CtlKind::GroupBox) {
        // A label gives the focus to the control after it.
        for (size_t k = i + 1; k < d->controls_.size(); ++k)
          if (d->controls_[k]->CanFocus()) return SetFocus(d->controls_[k].get());
        return false;
      }
      if (IsPressable(c.kind_)) return Press(c);
      return SetFocus(&c);
    }
  }
  return false;
}

// Takes a point relative to this dialog. Children come before the dialog's own controls, the
// latest child first, and the point is shifted into each child's coordinates. A spot in a child
// with no control under it falls through to what lies behind.
Control* Dialog::ControlAt(Point pt) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Dialog* child = it->get();
    const Rect& b = child->bounds_;
    if (child->visible_ && pt.x >= b.left && pt.x < b.right && pt.y >= b.top && pt.y < b.bottom)
      if (Control* c = child->ControlAt({pt.x - b.left, pt.y - b.top})) return c;
  }
  // A group box surrounds other controls, so it is remembered and returned when nothing else is
  // under the point.
  Control* group = nullptr;
  for (auto& c : controls_) {
    const Rect& b = c->bounds_;
    if (!c->Visible() || pt.x < b.left || pt.x >= b.right || pt.y < b.top || pt.y >= b.bottom) continue;
    if (c->kind_ == CtlKind::GroupBox) group = c.get();
    else return c.get();
  }
  return group;
}

}  // namespace plat::ui
