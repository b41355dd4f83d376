#pragma once
// The host without a display: a virtual clock, and modal loops that take
// their input from a script of user actions (click, key, typing, select,
// scroll, hover, close, wait). When the script has nothing for the dialog on
// top, a message box takes its unattended answer (the default button, never
// a silent Yes) and any other dialog takes its default button, as Enter
// would (closed as with Esc when it has none). Every dialog and every box is
// recorded with its text and its answer.
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Host.h"

namespace plat::ui {

class HeadlessHost : public Host {
 public:
  enum class Act { Click, Key, Char, Select, Cell, DoubleCell, Check, Scroll, Type, Hover, Close, Wait };
  struct Action {
    Action(Act k, int t, int i = 0, int x = 0, int y = 0, std::u16string s = {})
        : act(k), target(t), id(i), a(x), b(y), text(std::move(s)) {}
    Act act = Act::Click;
    int target = 0;  // template id of the dialog it is for (0: whichever is on top)
    int id = 0;
    int a = 0;
    int b = 0;
    std::u16string text;
  };
  struct BoxRecord {
    std::u16string caption, text;
    u32 type = 0;
    int answer = 0;
    bool unattended = false;
    u32 thread = 0;  // the thread that showed it
  };
  struct DialogRecord {
    int resourceId = 0;
    std::u16string caption;
    intptr_t result = 0;
    bool unattended = false;
  };

  explicit HeadlessHost(Rect workArea = {0, 0, 1280, 720});

  // The script. Actions with a target wait for a dialog of that template;
  // actions without one go to whichever dialog is on top.
  HeadlessHost& Click(int id, int target = 0);
  HeadlessHost& Answer(int answer) { return Click(answer, -1); }  // a message box's button
  HeadlessHost& Key(u32 vk, u32 mods = 0, int target = 0);
  HeadlessHost& Char(char16_t c, int target = 0);
  HeadlessHost& Select(int id, int index, int target = 0);
  HeadlessHost& Cell(int id, int row, int sub, int target = 0);
  HeadlessHost& DoubleCell(int id, int row, int sub, int target = 0);
  HeadlessHost& Check(int id, int item, bool checked, int target = 0);
  HeadlessHost& Scroll(int id, int code, int pos, int target = 0);
  HeadlessHost& Type(int id, std::u16string_view text, int target = 0);
  HeadlessHost& Hover(int id, int target = 0);
  HeadlessHost& Close(int target = 0);
  HeadlessHost& Wait(u32 ms);
  size_t PendingActions() const { return script_.size(); }
  void ClearScript() { script_.clear(); }

  // Moves the clock and runs the timers of every open dialog.
  void Advance(u32 ms);
  u32 Now() const override { return clock_; }
  Rect WorkArea() const override { return workArea_; }

  const std::vector<BoxRecord>& Boxes() const { return boxes_; }
  const std::vector<DialogRecord>& Dialogs() const { return dialogs_; }
  void ClearRecords();

  // Applies the next scripted actions to open modeless dialogs (the main
  // loop's turn while no modal dialog runs).
  void RunScript();

 protected:
  void Step(Dialog& top) override;
  void Idle() override { RunScript(); }
  void Closing(Dialog& d) override;

 private:
  HeadlessHost& Add(Action a);
  Dialog* FindTarget(Dialog& top, int target);
  void Apply(Dialog& d, const Action& a);
  std::deque<Action> script_;
  std::vector<BoxRecord> boxes_;
  std::vector<DialogRecord> dialogs_;
  std::set<const Dialog*> unattended_;
  u32 clock_ = 0;
  Rect workArea_;
};

}  // namespace plat::ui
