#pragma once
// A host shows dialogs: it places them, runs the modal loop (input, timers,
// painting), keeps the modeless ones, and shows message boxes. Three hosts
// exist: the overlay in the game window, a window of its own, and the
// headless host of the tests and of runs without a display. The program's
// boxes go to the current host.
//
// Only the main thread shows dialogs. Another thread that needs a message
// box hands it to the main thread (AskOnMainThread) and waits; the main
// loop and every modal loop serve those requests, so a box asked for while
// a modal dialog runs is shown over it instead of waiting for it to end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/Sync.h"
#include "platform/ui/Dialog.h"

namespace plat::ui {

class Host {
 public:
  virtual ~Host();

  // Runs a dialog modally: Init, then the loop until the procedure ends it;
  // answers the result. `owner` (optional) is the dialog it is centred on.
  // A failure thrown in the loop (its painting, the procedure) is reported
  // (CaughtFailure.h) and closes the dialog: the answer is answer::Failed.
  intptr_t RunModal(const DialogTemplate& tpl, DialogProc proc, intptr_t param = 0, Dialog* owner = nullptr);
  // Opens a dialog that stays while the program goes on; the host destroys
  // it when it closes. Answers the dialog.
  Dialog* OpenModeless(const DialogTemplate& tpl, DialogProc proc, intptr_t param = 0, Dialog* owner = nullptr);
  // Destroys an open modeless dialog at once (its procedure gets Destroy
  // before the call returns), where Close waits for the host's next turn.
  void Dismiss(Dialog* dialog);
  bool IsOpen(const void* dialog) const;
  // The open dialogs, the top one last.
  std::vector<Dialog*> OpenDialogs() const;
  Dialog* Top() const;
  // Puts an open dialog on top (a click on a modeless dialog under another).
  // The dialog on top is the active one: it gets Activate 1 when it comes to
  // the top and Activate 0 when it leaves it (another opens over it, it is
  // raised over, or it closes).
  void BringToTop(Dialog* d);
  Dialog* Active() const { return active_; }
  // One turn without a modal loop: input, timers, painting, closing.
  void Pump();

  // A message box (classic type bits and answers, see MessageBox.h).
  virtual int ShowMessageBox(const void* owner, std::u16string_view text, std::u16string_view caption, u32 type);

  // Called with the dialog on top at every turn of a modal loop, before the
  // turn (tests look at or paint the dialog there). Null: none.
  void SetStepObserver(std::function<void(Dialog&)> observer) { observer_ = std::move(observer); }

  // The host's clock in milliseconds (timers run on it).
  virtual u32 Now() const = 0;
  // The area dialogs are placed in (the screen or the game window).
  virtual Rect WorkArea() const = 0;

 protected:
  // One step of a modal loop for `top`: wait for and deliver input, run
  // timers, paint. Must make progress or return soon.
  virtual void Step(Dialog& top) = 0;
  // One turn of Pump() for the modeless dialogs.
  virtual void Idle() {}
  // Called after a dialog opened and after it went.
  virtual void Opened(Dialog&) {}
  // Called once a dialog's Init has run (it may have placed itself there).
  virtual void Started(Dialog&) {}
  virtual void Closing(Dialog&) {}
  // True when any timer was due: what the dialogs show may have changed.
  bool RunAllTimers();
  // Something outside the host's own steps may have changed what the
  // dialogs show (a step observer, a request served for another thread).
  virtual void Touched() {}

 private:
  Dialog* Push(const DialogTemplate& tpl, DialogProc proc, intptr_t param, Dialog* owner);
  intptr_t RunModalLoop(Dialog* d);
  void Remove(Dialog* d);
  // Deactivates, destroys and forgets a dialog; the next one on top becomes active.
  void Finish(Dialog* d);
  void UpdateActive();
  void CloseRequested();
  std::vector<std::unique_ptr<Dialog>> open_;
  std::function<void(Dialog&)> observer_;
  Dialog* active_ = nullptr;
};

// The host the program's boxes and dialogs go to (null: none; boxes then
// answer unattended). The caller keeps it.
Host* CurrentHost();
void SetCurrentHost(Host* host);

// The program is asked to end (a signal, from any thread): every modal loop,
// running or started until the request is forgotten, ends its dialog as the
// close box would, and as cancelled when the dialog stays open. It holds
// through the shutdown the request began: nobody who asked the program to
// end waits for a question of it or for the exit dialog after it.
void RequestModalEnd();
bool ModalEndRequested();
// A new run: no request made before it holds.
void ForgetModalEndRequest();

// The modal loops the program ran, on the main thread. A loop run inside
// another is part of the outer one. A box takes the time it is up and the
// input that answers it from the game behind it: the game's frame clock
// leaves the time out (ModalUpMs), and its input state takes the keys and
// buttons still down as a loop ended as spent until they are released
// (ModalEnds, KeysDownAtModalEnd).
// How many (outermost) loops have ended so far.
u32 ModalEnds();
// Milliseconds of the program's clock (plat::TickMs) the loops were up in
// all, the one running now included up to now; wraps.
u32 ModalUpMs();
// The keys and mouse buttons (256 states, bit 7 down, as
// plat::KeyboardSource reads them) that were down as the last loop ended.
void KeysDownAtModalEnd(u8 out[256]);

// Runs `show` on the main thread and answers its result: at once on the main
// thread, otherwise handed over and waited for.
int AskOnMainThread(std::function<int()> show);
// Main thread: runs the requests other threads are waiting on.
bool ServeMainThreadRequests();
size_t PendingMainThreadRequests();
// Waits until `event` is set. On the main thread it serves the requests of
// other threads meanwhile: the thread it waits for may itself be waiting for
// a box, and would otherwise wait for ever. Elsewhere a plain wait.
void WaitServingMainThreadRequests(ManualResetEvent& event);

// A message box on the current host, from any thread.
int MessageBoxOnHost(const void* owner, std::u16string_view text, std::u16string_view caption, u32 type);

}  // namespace plat::ui
