#include "platform/ui/Host.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>

#include "platform/base/CaughtFailure.h"
#include "platform/base/Keyboard.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"
#include "platform/ui/MessageBox.h"

namespace plat::ui {

namespace {
std::atomic<bool> g_modalEnd{false};
// The modal loops: only the main thread runs them.
struct ModalAccount {
  u32 depth = 0;
  u32 startedAt = 0;  // the outermost loop's start
  u32 upMs = 0;       // the ended loops' time
  u32 ends = 0;
  u8 keysAtEnd[256] = {};
} g_modal;

// Counts a loop from before its dialog shows until it has gone, also when
// the loop fails.
class ModalSpan {
 public:
  ModalSpan() {
    if (g_modal.depth++ == 0) g_modal.startedAt = TickMs();
  }
  ~ModalSpan() {
    if (--g_modal.depth != 0) return;
    g_modal.upMs += TickMs() - g_modal.startedAt;
    if (KeyboardSource* k = GetKeyboardSource()) {
      k->Snapshot(g_modal.keysAtEnd);
    } else {
      std::fill(std::begin(g_modal.keysAtEnd), std::end(g_modal.keysAtEnd), u8{0});
    }
    ++g_modal.ends;
  }
  ModalSpan(const ModalSpan&) = delete;
  ModalSpan& operator=(const ModalSpan&) = delete;
};

}  // namespace

u32 ModalEnds() { return g_modal.ends; }
u32 ModalUpMs() { return g_modal.upMs + (g_modal.depth != 0 ? TickMs() - g_modal.startedAt : 0); }
void KeysDownAtModalEnd(u8 out[256]) { std::copy(std::begin(g_modal.keysAtEnd), std::end(g_modal.keysAtEnd), out); }

void RequestModalEnd() { g_modalEnd.store(true); }
bool ModalEndRequested() { return g_modalEnd.load(); }
void ForgetModalEndRequest() { g_modalEnd.store(false); }

Host::~Host() {
  while (!open_.empty()) {
    Dialog* d = open_.back().get();
    Closing(*d);
    d->Destroy();
    open_.pop_back();
  }
}

Dialog* Host::Push(const DialogTemplate& tpl, DialogProc proc, intptr_t param, Dialog* owner) {
  open_.push_back(std::make_unique<Dialog>(this, nullptr, tpl, std::move(proc), param));
  Dialog* d = open_.back().get();
  // Centred on the owner when it is one of ours, else on the work area.
  const Rect area = owner && IsOpen(owner) ? owner->Bounds() : WorkArea();
  const Size s = d->ClientSize();
  d->MoveTo(area.left + (area.Width() - s.cx) / 2, area.top + (area.Height() - s.cy) / 2);
  Opened(*d);
  return d;
}

void Host::Remove(Dialog* d) {
  if (active_ == d) active_ = nullptr;
  std::erase_if(open_, [d](const auto& p) { return p.get() == d; });
}

void Host::UpdateActive() {
  Dialog* top = Top();
  // One still in its Init is not shown yet; one that ended or asked to
  // close on opening is never shown: neither becomes active.
  if (top && (!top->Initialised() || top->Ended() || top->CloseRequested() || top->Destroyed())) return;
  if (top == active_) return;
  Dialog* was = active_;
  active_ = top;
  if (was && IsOpen(was) && !was->Destroyed()) was->Activate(false);
  // The old one's answer may have changed what is on top; the newest call settles it.
  if (top && active_ == top && IsOpen(top)) top->Activate(true);
}

void Host::Finish(Dialog* d) {
  if (active_ == d) {
    active_ = nullptr;
    d->Activate(false);
  }
  Closing(*d);
  d->Destroy();
  Remove(d);
  UpdateActive();
}

void Host::BringToTop(Dialog* d) {
  auto it = std::find_if(open_.begin(), open_.end(), [d](const auto& p) { return p.get() == d; });
  if (it == open_.end() || it + 1 == open_.end()) return;
  std::rotate(it, it + 1, open_.end());
  UpdateActive();
}

intptr_t Host::RunModal(const DialogTemplate& tpl, DialogProc proc, intptr_t param, Dialog* owner) {
  const ModalSpan span;
  Dialog* d = nullptr;
  try {
    d = Push(tpl, std::move(proc), param, owner);
    return RunModalLoop(d);
  } catch (...) {
    PLAT_REPORT_CAUGHT();
  }
  // What failed (a painting, a procedure) cannot be gone on with: the dialog
  // goes as a closed one goes, unanswered.
  try {
    if (d && IsOpen(d) && !d->Destroyed()) Finish(d);
  } catch (...) {
    PLAT_REPORT_CAUGHT();
  }
  return answer::Failed;
}

intptr_t Host::RunModalLoop(Dialog* d) {
  d->Start();
  Started(*d);
  UpdateActive();
  while (!d->Ended()) {
    if (ServeMainThreadRequests()) Touched();
    if (d->Ended()) break;
    if (observer_) {
      auto observer = observer_;
      observer(*d);
      Touched();
      if (d->Ended()) break;
    }
    if (ModalEndRequested()) {
      // As the close box would end it; one that stays open ends as cancelled.
      d->UserClose();
      if (!d->Ended()) d->End(answer::Cancel);
      break;
    }
    Step(*d);
    CloseRequested();
  }
  const intptr_t result = d->Result();
  Finish(d);
  return result;
}

Dialog* Host::OpenModeless(const DialogTemplate& tpl, DialogProc proc, intptr_t param, Dialog* owner) {
  Dialog* d = Push(tpl, std::move(proc), param, owner);
  d->Start();
  Started(*d);
  UpdateActive();
  return d;
}

void Host::Dismiss(Dialog* dialog) {
  if (IsOpen(dialog) && !dialog->Destroyed()) Finish(dialog);
}

bool Host::IsOpen(const void* dialog) const {
  return dialog && std::any_of(open_.begin(), open_.end(), [dialog](const auto& p) { return p.get() == dialog; });
}

std::vector<Dialog*> Host::OpenDialogs() const {
  std::vector<Dialog*> out;
  for (const auto& p : open_) out.push_back(p.get());
  return out;
}

Dialog* Host::Top() const { return open_.empty() ? nullptr : open_.back().get(); }

bool Host::RunAllTimers() {
  const u32 now = Now();
  bool any = false;
  for (Dialog* d : OpenDialogs())
    if (IsOpen(d)) any = d->RunTimers(now) || any;
  return any;
}

void Host::CloseRequested() {
  for (Dialog* d : OpenDialogs()) {
    if (!IsOpen(d) || !d->CloseRequested() || d->Destroyed()) continue;
    Finish(d);
  }
}

void Host::Pump() {
  if (ServeMainThreadRequests()) Touched();
  Idle();
  if (RunAllTimers()) Touched();
  CloseRequested();
}

int Host::ShowMessageBox(const void* owner, std::u16string_view text, std::u16string_view caption, u32 type) {
  Dialog* o = IsOpen(owner) ? static_cast<Dialog*>(const_cast<void*>(owner)) : nullptr;
  return RunMessageBox(*this, o, text, caption, type);
}

// ---- the current host -------------------------------------------------------------

namespace {
std::atomic<Host*> g_current{nullptr};

struct Request {
  std::function<int()> show;
  std::promise<int> answer;
};
std::mutex g_requestLock;
std::deque<std::shared_ptr<Request>> g_requests;
}  // namespace

Host* CurrentHost() { return g_current.load(); }
void SetCurrentHost(Host* host) { g_current.store(host); }

int AskOnMainThread(std::function<int()> show) {
  // Without a main thread on record there is nobody else to ask.
  if (plat::MainThreadId() == 0 || plat::IsMainThread()) return show();
  auto request = std::make_shared<Request>();
  request->show = std::move(show);
  std::future<int> answer = request->answer.get_future();
  {
    std::lock_guard<std::mutex> g(g_requestLock);
    g_requests.push_back(request);
  }
  // Wakes the main loop, which serves the request (so does any modal loop).
  ProgramQueue().Post(appmsg::kMessageBox);
  return answer.get();
}

bool ServeMainThreadRequests() {
  if (plat::MainThreadId() != 0 && !plat::IsMainThread()) return false;
  for (bool served = false;; served = true) {
    std::shared_ptr<Request> r;
    {
      std::lock_guard<std::mutex> g(g_requestLock);
      if (g_requests.empty()) return served;
      r = g_requests.front();
      g_requests.pop_front();
    }
    r->answer.set_value(r->show());
  }
}

void WaitServingMainThreadRequests(ManualResetEvent& event) {
  if (plat::MainThreadId() == 0 || !plat::IsMainThread()) {
    event.Wait();
    return;
  }
  // A request wakes the main loop, not this wait: it looks again after a
  // short slice, which is all the latency a box sees here.
  constexpr u32 kSliceMs = 5;
  for (;;) {
    ServeMainThreadRequests();
    if (event.Wait(kSliceMs)) return;
  }
}

size_t PendingMainThreadRequests() {
  std::lock_guard<std::mutex> g(g_requestLock);
  return g_requests.size();
}

int MessageBoxOnHost(const void* owner, std::u16string_view text, std::u16string_view caption, u32 type) {
  std::u16string t(text), c(caption);
  return AskOnMainThread([owner, t, c, type] {
    Host* host = CurrentHost();
    return host ? host->ShowMessageBox(owner, t, c, type) : UnattendedAnswer(type);
  });
}

}  // namespace plat::ui
