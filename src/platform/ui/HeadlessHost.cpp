/*
 * Plays a queue of user actions into dialogs on a virtual clock and records how each closing
 * dialog ended. A modal loop calls Step, which applies one action or, when the front one does not
 * fit, answers the dialog itself; the main loop's idle turn calls RunScript, which plays on until
 * an action finds no dialog. Both look only at the front of the queue, so actions are never taken
 * out of order. Closing turns a dialog into a record and clears its unattended mark.
 */
#include "platform/ui/HeadlessHost.h"

#include "platform/posix/Thread.h"
#include "platform/ui/MessageBox.h"

namespace plat::ui {

HeadlessHost::HeadlessHost(Rect workArea) : workArea_(workArea) {}

HeadlessHost& HeadlessHost::Add(Action a) {
  script_.push_back(std::move(a));
  return *this;
}

HeadlessHost& HeadlessHost::Click(int id, int target) { return Add({Act::Click, target, id}); }
HeadlessHost& HeadlessHost::Key(u32 vk, u32 mods, int target) {
  return Add({Act::Key, target, 0, static_cast<int>(vk), static_cast<int>(mods)});
}
HeadlessHost& HeadlessHost::Char(char16_t c, int target) { return Add({Act::Char, target, 0, c}); }
HeadlessHost& HeadlessHost::Select(int id, int index, int target) { return Add({Act::Select, target, id, index}); }
HeadlessHost& HeadlessHost::Cell(int id, int row, int sub, int target) { return Add({Act::Cell, target, id, row, sub}); }
HeadlessHost& HeadlessHost::DoubleCell(int id, int row, int sub, int target) {
  return Add({Act::DoubleCell, target, id, row, sub});
}
HeadlessHost& HeadlessHost::Check(int id, int item, bool checked, int target) {
  return Add({Act::Check, target, id, item, checked ? 1 : 0});
}
HeadlessHost& HeadlessHost::Scroll(int id, int code, int pos, int target) { return Add({Act::Scroll, target, id, code, pos}); }
HeadlessHost& HeadlessHost::Type(int id, std::u16string_view text, int target) {
  return Add({Act::Type, target, id, 0, 0, std::u16string(text)});
}
HeadlessHost& HeadlessHost::Hover(int id, int target) { return Add({Act::Hover, target, id}); }
HeadlessHost& HeadlessHost::Close(int target) { return Add({Act::Close, target}); }
HeadlessHost& HeadlessHost::Wait(u32 ms) { return Add({Act::Wait, 0, 0, static_cast<int>(ms)}); }

// The clock jumps in one step and the timers are run once, so a wait of 1000 ms fires a 100 ms
// timer once, not ten times.
void HeadlessHost::Advance(u32 ms) {
  clock_ += ms;
  RunAllTimers();
}

void HeadlessHost::ClearRecords() {
  boxes_.clear();
  dialogs_.clear();
}

// Searches the dialog and its pages level by level, so a parent is found before its children.
// Target -1 stands for a message box.
Dialog* HeadlessHost::FindTarget(Dialog& top, int target) {
  if (target == 0) return &top;
  if (target == -1) target = kMessageBoxTemplateId;
  std::vector<Dialog*> all{&top};
  // Goes by index because the list grows inside the loop, which would invalidate iterators.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i]->ResourceId() == target) return all[i];
    for (Dialog* c : all[i]->Children()) all.push_back(c);
  }
  return nullptr;
}

void HeadlessHost::Apply(Dialog& d, const Action& a) {
  switch (a.act) {
    case Act::Click: d.Click(a.id); break;
    case Act::Key: d.Key(static_cast<u32>(a.a), static_cast<u32>(a.b)); break;
    case Act::Char: d.Char(static_cast<char16_t>(a.a)); break;
    case Act::Select: d.SelectItem(a.id, a.a); break;
    case Act::Cell: d.ClickCell(a.id, a.a, a.b); break;
    case Act::DoubleCell: d.DoubleClickCell(a.id, a.a, a.b); break;
    case Act::Check: d.SetTreeCheck(a.id, a.a, a.b != 0); break;
    case Act::Scroll: d.ScrollTo(a.id, a.a, a.b); break;
    case Act::Type: d.TypeText(a.id, a.text); break;
    case Act::Hover: d.Hover(a.id); break;
    case Act::Close: d.UserClose(); break;
    case Act::Wait: Advance(static_cast<u32>(a.a)); break;
  }
}

void HeadlessHost::Step(Dialog& top) {
  if (!script_.empty()) {
    // Copied and popped before it is applied: a click may open another modal dialog, whose own
    // loop calls Step again and must find the next action, not this one.
    const Action a = script_.front();
    if (Dialog* d = FindTarget(top, a.target)) {
      script_.pop_front();
      Apply(*d, a);
      return;
    }
  }
  // Nothing scripted for this dialog: nobody is there to answer it.
  unattended_.insert(&top);
  if (top.ResourceId() == kMessageBoxTemplateId) {
    top.End(UnattendedAnswer(MessageBoxType(top)));
    return;
  }
  // As a user who just presses Enter: the default button; a dialog without
  // one that works is closed, and one that ignores that still ends.
  if (Control* def = top.DefaultButton()) top.Click(def->Id());
  if (!top.Ended()) top.UserClose();
  // The last resort, so that a dialog refusing both the button and the close box cannot keep its
  // modal loop running forever.
  if (!top.Ended()) top.End(answer::Cancel);
}

void HeadlessHost::RunScript() {
  while (!script_.empty()) {
    // Asked again on every turn, since the action before may have opened a dialog or changed which
    // is on top.
    Dialog* top = Top();
    const Action a = script_.front();
    if (a.act == Act::Wait) {
      script_.pop_front();
      Advance(static_cast<u32>(a.a));  // a wait needs no dialog
      continue;
    }
    Dialog* d = top ? FindTarget(*top, a.target) : nullptr;
    // The action stays at the front and is tried again on a later call.
    if (!d) return;
    script_.pop_front();
    Apply(*d, a);
  }
}

void HeadlessHost::Closing(Dialog& d) {
  // The mark is keyed by address, so it must go now; a later dialog created at the same address
  // would otherwise count as unattended.
  const bool unattended = unattended_.erase(&d) > 0;
  if (d.ResourceId() == kMessageBoxTemplateId) {
    // The host calls this before it destroys the dialog, while the caption and the text control
    // can still be read. A box is recorded only here, not among the dialogs.
    boxes_.push_back({d.Caption(), d.Item(kMessageBoxTextId).Text(), MessageBoxType(d), static_cast<int>(d.Result()),
                      unattended, plat::CurrentThreadId()});
    return;
  }
  dialogs_.push_back({d.ResourceId(), d.Caption(), d.Result(), unattended});
}

}  // namespace plat::ui
