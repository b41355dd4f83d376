/*
 * Carries what the backends share: the choice of backend, the event queue, timers, input-method
 * state and the caret. Events come from the window's own queue, the program queue, the backend's
 * pump and the timers, and PollEvent merges them in that order. WaitEvent sleeps in the backend
 * until one of them has something, and removes nothing itself. Backends supply PumpBackend,
 * WaitBackend and Wake and feed in events through Enqueue and the Feed calls.
 */
#include "platform/window/Window.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"

namespace plat {

WindowBackend ChooseWindowBackend(bool headlessArgument, const char* headlessVariable, const char* display,
                                  const char* waylandDisplay, bool sdlAvailable) {
  // An empty value or "0" counts as not set; any other text, even "no", asks for headless.
  const bool headlessSet = headlessVariable && *headlessVariable && std::strcmp(headlessVariable, "0") != 0;
  const bool hasDisplay = (display && *display) || (waylandDisplay && *waylandDisplay);
  if (headlessArgument || headlessSet || !hasDisplay || !sdlAvailable) return WindowBackend::Headless;
  return WindowBackend::Sdl;
}

WindowBackend ChooseWindowBackend(int argc, const char* const* argv) {
  bool argument = false;
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) argument = true;
#ifdef LW_HAVE_SDL2
  constexpr bool kSdl = true;
#else
  constexpr bool kSdl = false;
#endif
  return ChooseWindowBackend(argument, std::getenv("LANTERNWAKE_HEADLESS"), std::getenv("DISPLAY"),
                             std::getenv("WAYLAND_DISPLAY"), kSdl);
}

Window::Window() = default;
Window::~Window() = default;

// The hook holds a bare pointer to this window, so a backend must detach in its own destructor,
// while its Wake can still be called.
void Window::AttachProgramQueue() { ProgramQueue().SetWakeHook(&Window::WakeFromQueue, this); }
void Window::DetachProgramQueue() { ProgramQueue().SetWakeHook(nullptr, nullptr); }
void Window::WakeFromQueue(void* self) { static_cast<Window*>(self)->Wake(); }

// The mutex covers the queue alone, which lets other threads add events while the main thread
// polls.
void Window::Enqueue(Event e) {
  std::lock_guard<std::mutex> g(m_);
  queued_.push_back(std::move(e));
}

bool Window::HasQueued() {
  std::lock_guard<std::mutex> g(m_);
  return !queued_.empty();
}

// A null out still consumes the event. A timer is handed out only when the other sources had
// nothing to give.
bool Window::PollEvent(Event* out) {
  Event e;
  // Takes the lock for one pop only; PumpBackend runs unlocked because it may call Enqueue, which
  // takes the same mutex.
  auto pop = [&] {
    std::lock_guard<std::mutex> g(m_);
    if (queued_.empty()) return false;
    e = std::move(queued_.front());
    queued_.pop_front();
    return true;
  };
  bool got = pop();
  if (!got) {
    AppMessage m;
    if (ProgramQueue().Peek(&m)) {
      e.kind = m.message == appmsg::kToggleFullScreen ? EventKind::ToggleFullScreen : EventKind::ProgramMessage;
      e.message = m.message;
      e.wParam = m.wParam;
      e.lParam = m.lParam;
      got = true;
    }
  }
  if (!got) {
    // A timer handed out right after the window system had nothing does not
    // make it worth asking again before the caller's loop ends: each ask
    // costs the window system's round of reads.
    if (!askedEmpty_) {
      PumpBackend();
      got = pop();
    }
    // The skip is used up here; a timer found due just below grants it again.
    askedEmpty_ = false;
  }
  if (!got && DueTimer(&e)) got = askedEmpty_ = true;
  if (got && out) *out = std::move(e);
  return got;
}

// Readiness is tested before the time limit, so a timeout of 0 still reports what is already
// queued, but returns without pumping the backend.
bool Window::WaitEvent(u32 timeoutMs) {
  auto ready = [&] { return HasQueued() || ProgramQueue().Pending() > 0 || MsToNextTimer() == 0; };
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (ready()) return true;
    // Worked out afresh from the start time in each round, so that idle wakes do not lengthen the
    // wait.
    u32 left = kWaitForever;
    if (timeoutMs != kWaitForever) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (spent.count() >= timeoutMs) return false;
      left = timeoutMs - static_cast<u32>(spent.count());
    }
    // Wakes that bring nothing (another thread's stale wake, events that
    // translate to nothing) go round again.
    WaitBackend(std::min(left, MsToNextTimer()));
    PumpBackend();
  }
}

void Window::SetTimer(u32 id, u32 periodMs) {
  // At least 1 ms, as a period of 0 would leave the timer due at every check. Setting an id again
  // restarts its countdown.
  const u32 period = std::max<u32>(periodMs, 1);
  timers_[id] = {period, TickMs() + period};
}

bool Window::KillTimer(u32 id) { return timers_.erase(id) != 0; }

bool Window::DueTimer(Event* out) {
  const u32 now = TickMs();
  for (auto& [id, t] : timers_) {
    // The signed difference survives the wrap of the tick counter: with due at 5 and now at
    // 0xFFFFFFFB it is -10, so the timer waits, where a plain comparison would call it overdue.
    if (static_cast<i32>(now - t.due) < 0) continue;
    // One tick however late: missed periods are not made up.
    t.due = now + t.period;
    out->kind = EventKind::Timer;
    out->timerId = id;
    return true;
  }
  return false;
}

u32 Window::MsToNextTimer() {
  const u32 now = TickMs();
  u32 best = kWaitForever;
  for (const auto& [id, t] : timers_) {
    const i32 left = static_cast<i32>(t.due - now);
    // An overdue timer counts as 0; its negative remainder cast to unsigned would read as a very
    // long wait.
    best = std::min(best, left <= 0 ? 0u : static_cast<u32>(left));
  }
  return best;
}

Point Window::ClientToScreen(Point p) const {
  const Point o = ClientOrigin();
  return {p.x + o.x, p.y + o.y};
}

Point Window::ScreenToClient(Point p) const {
  const Point o = ClientOrigin();
  return {p.x - o.x, p.y - o.y};
}

// Keeps starts and ends paired: the first text queues a start before itself, and empty text queues
// an end only if one is open. Feeding "k", "ka", "" gives Start, Composition, Composition, End.
void Window::FeedComposition(std::u16string_view text, i32 cursor) {
  if (!imeOn_) return;
  if (text.empty()) {
    if (composing_) {
      composing_ = false;
      Enqueue({.kind = EventKind::CompositionEnd});
    }
    return;
  }
  if (!composing_) {
    composing_ = true;
    Enqueue({.kind = EventKind::CompositionStart});
  }
  Event e{.kind = EventKind::Composition};
  e.text = text;
  e.cursor = cursor;
  Enqueue(std::move(e));
}

void Window::FeedCommittedText(std::u16string_view text) {
  if (!imeOn_ || text.empty()) return;
  Event e{.kind = EventKind::TextInput};
  e.text = text;
  Enqueue(std::move(e));
  // The end follows the text it produced. Text typed without composing gives TextInput alone.
  if (composing_) {
    composing_ = false;
    Enqueue({.kind = EventKind::CompositionEnd});
  }
}

bool Window::EnableIme(bool on) {
  const bool was = imeOn_;
  // An open composition is ended here because FeedComposition ignores everything once the method
  // is off, and the program would never see the end.
  if (!on && composing_) {
    composing_ = false;
    Enqueue({.kind = EventKind::CompositionEnd});
  }
  imeOn_ = on;
  // Called after the new state is stored, and only on a real change.
  if (was != on) OnImeChanged();
  return was;
}

bool Window::CreateCaret(i32 width, i32 height) {
  // Replaces any earlier caret; the new one starts hidden at (0, 0) until ShowCaret, and is at
  // least 1x1.
  caret_ = Caret{true, false, {0, 0}, {std::max(width, 1), std::max(height, 1)}};
  OnCaretChanged();
  return true;
}

bool Window::SetCaretPos(i32 x, i32 y) {
  if (!caret_.exists) return false;
  caret_.position = {x, y};
  OnCaretChanged();
  return true;
}

bool Window::ShowCaret() {
  if (!caret_.exists) return false;
  caret_.visible = true;
  OnCaretChanged();
  return true;
}

bool Window::HideCaret() {
  if (!caret_.exists) return false;
  caret_.visible = false;
  OnCaretChanged();
  return true;
}

bool Window::DestroyCaret() {
  if (!caret_.exists) return false;
  caret_ = Caret{};
  OnCaretChanged();
  return true;
}

const char* EventKindName(EventKind kind) {
  // Indexed by the kind's number, so the order must match EventKind and a new kind needs its name
  // at the same place. Values past the end give "?".
  static const char* const names[] = {
      "None",           "Activate",      "Size",        "Move",     "KeyDown",        "KeyUp",
      "MouseMove",      "MouseButtonDown", "MouseButtonUp", "MouseWheel", "MouseLeave",  "Timer",
      "Close",          "CompositionStart", "Composition", "CompositionEnd", "TextInput", "ProgramMessage",
      "ToggleFullScreen", "Maximise",    "DisplayChange", "Expose"};
  const auto i = static_cast<size_t>(kind);
  return i < std::size(names) ? names[i] : "?";
}

}  // namespace plat
