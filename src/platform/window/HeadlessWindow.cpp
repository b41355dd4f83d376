/*
 * Simulates the main window in memory. The Inject calls update the cursor, keyboard or focus state
 * at once and queue the matching event, which the base class hands out later through PollEvent.
 * Mouse positions arrive in picture coordinates but the cursor is stored in screen coordinates, so
 * both directions pass through the picture's rectangle on the screen. A flag with its condition
 * variable lets posts from other threads end a wait.
 */
#include "platform/window/HeadlessWindow.h"

#include <algorithm>
#include <chrono>

#include "platform/window/Display.h"

namespace plat {

// From here on the global keyboard source and the program queue's wake hook point into this
// object; the destructor withdraws them.
HeadlessWindow::HeadlessWindow(const WindowDesc& desc)
    : title_(desc.title), position_(desc.position), client_(desc.client), visible_(desc.visible) {
  SetBackgroundColor(desc.backgroundColor);
  SetKeyboardSource(&keyboard_);
  AttachProgramQueue();
}

HeadlessWindow::~HeadlessWindow() {
  DetachProgramQueue();
  // Another keyboard may have been installed since, and that one must stay.
  if (GetKeyboardSource() == &keyboard_) SetKeyboardSource(nullptr);
}

// A repeated call queues nothing, so the program sees one Size event per change. The event carries
// a client size of 0 x 0.
void HeadlessWindow::Minimise() {
  if (minimised_) return;
  minimised_ = true;
  Enqueue({.kind = EventKind::Size, .sizeType = sizetype::kMinimised});
}

void HeadlessWindow::Restore() {
  if (!minimised_) return;
  minimised_ = false;
  Event e{.kind = EventKind::Size, .width = client_.cx, .height = client_.cy};
  e.sizeType = sizetype::kRestored;
  Enqueue(e);
}

bool HeadlessWindow::SetFullScreen(bool on) {
  fullScreen_ = on;
  return true;
}

void HeadlessWindow::Place(const WindowPlacement& p) {
  placement_ = p;
  fullScreen_ = p.fullScreen;
  // A full-screen placement leaves the windowed position and client size alone; the client size
  // still gives the picture's shape there.
  if (!p.fullScreen) {
    client_ = p.client;
    MoveTo(p.topLeft);
  }
  visible_ = p.show;
}

Point HeadlessWindow::ClientOrigin() const {
  if (fullScreen_) {
    const Rect b = GetDisplay().PrimaryBounds();
    return {b.left, b.top};
  }
  // No frame: the client area is the window.
  return position_;
}

Rect HeadlessWindow::WindowRect() const {
  const Point o = ClientOrigin();
  return {o.x, o.y, o.x + client_.cx, o.y + client_.cy};
}

void HeadlessWindow::MoveTo(Point topLeft) {
  position_ = topLeft;
  Enqueue({.kind = EventKind::Move, .x = topLeft.x, .y = topLeft.y});
}

bool HeadlessWindow::GetCursorPos(Point* out) const {
  if (out) *out = cursor_;
  return out != nullptr;
}

bool HeadlessWindow::SetCursorPos(Point p) {
  cursor_ = p;
  ++warps_;
  return true;
}

// Full screen tries the monitor's whole width first and falls back to its whole height when the
// result is too tall. A 640x480 picture on 1920x1080 would be 1440 high, so it becomes 1440x1080
// with 240 pixels free on the left.
Rect HeadlessWindow::PictureOnScreen() const {
  if (!fullScreen_ || client_.cx <= 0 || client_.cy <= 0)
    return {position_.x, position_.y, position_.x + client_.cx, position_.y + client_.cy};
  const Rect b = GetDisplay().PrimaryBounds();
  i64 w = b.Width();
  i64 h = static_cast<i64>(client_.cy) * b.Width() / client_.cx;
  if (h > b.Height()) {
    h = b.Height();
    w = static_cast<i64>(client_.cx) * b.Height() / client_.cy;
  }
  const i32 left = b.left + static_cast<i32>((b.Width() - w) / 2);
  const i32 top = b.top + static_cast<i32>((b.Height() - h) / 2);
  return {left, top, left + static_cast<i32>(w), top + static_cast<i32>(h)};
}

namespace {
// Rounds down where plain division rounds towards zero: for -1 and 3 it gives -((1 + 3 - 1) / 3) =
// -1. Points just left of or above the picture thus stay outside it instead of landing on pixel 0.
// b must be positive.
i32 FloorDiv(i64 a, i64 b) { return static_cast<i32>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
}  // namespace

// A picture pixel goes to the middle of the screen pixels it covers, so that
// going there and back lands on the same pixel at any scale.
Point HeadlessWindow::PictureToScreen(Point p) const {
  const Rect r = PictureOnScreen();
  // At least 1, so that an empty client area does not divide by zero.
  const i64 cx = std::max(client_.cx, 1), cy = std::max(client_.cy, 1);
  // With 640 columns shown 1440 wide, column 1 goes to 3 * 1440 / 1280 = 3, and ScreenToPicture
  // brings it back as 3 * 640 / 1440 = 1.
  return {r.left + FloorDiv((2 * static_cast<i64>(p.x) + 1) * r.Width(), 2 * cx),
          r.top + FloorDiv((2 * static_cast<i64>(p.y) + 1) * r.Height(), 2 * cy)};
}

Point HeadlessWindow::ScreenToPicture(Point p) const {
  const Rect r = PictureOnScreen();
  return {FloorDiv(static_cast<i64>(p.x - r.left) * client_.cx, std::max(r.Width(), 1)),
          FloorDiv(static_cast<i64>(p.y - r.top) * client_.cy, std::max(r.Height(), 1))};
}

bool HeadlessWindow::GetPictureCursorPos(Point* out) const {
  if (out) *out = ScreenToPicture(cursor_);
  return out != nullptr;
}

// Counts as a warp and queues no MouseMove, unlike InjectMouseMove.
bool HeadlessWindow::WarpCursorInPicture(Point p) {
  cursor_ = PictureToScreen(p);
  ++warps_;
  return true;
}

// Queued before the wake, so that the woken thread finds the event.
void HeadlessWindow::Post(Event e) {
  Enqueue(std::move(e));
  Wake();
}

void HeadlessWindow::InjectKey(u32 vk, bool down, bool repeat) {
  keyboard_.SetDown(vk, down);
  // The sided codes of the modifiers also light their generic code.
  const u32 generic = GenericVirtualKey(vk);
  if (generic != vk) keyboard_.SetDown(generic, down);
  u8 state[256];
  // Read after the key is applied: pressing Alt itself reports altDown true, releasing it false.
  keyboard_.Snapshot(state);
  Event e{.kind = down ? EventKind::KeyDown : EventKind::KeyUp, .key = generic, .repeat = repeat};
  e.altDown = (state[vk::kMenu] & 0x80) != 0;
  Post(e);
}

void HeadlessWindow::InjectMouseMove(i32 x, i32 y) {
  cursor_ = PictureToScreen({x, y});
  Post({.kind = EventKind::MouseMove, .x = x, .y = y});
}

void HeadlessWindow::InjectMouseButton(u32 button, bool down, i32 x, i32 y) {
  // Buttons share the keyboard state under their virtual-key codes.
  keyboard_.SetDown(button, down);
  cursor_ = PictureToScreen({x, y});
  Post({.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp, .key = button, .x = x, .y = y});
}

void HeadlessWindow::InjectWheel(i32 delta) {
  const Point c = ScreenToPicture(cursor_);
  Post({.kind = EventKind::MouseWheel, .x = c.x, .y = c.y, .delta = delta});
}

void HeadlessWindow::InjectMouseLeave() { Post({.kind = EventKind::MouseLeave}); }

// The base class drops this while the input method is off. It queues without waking a waiting
// thread.
void HeadlessWindow::InjectComposition(std::u16string_view text, i32 cursor) { FeedComposition(text, cursor); }

void HeadlessWindow::InjectText(std::u16string_view text) { FeedCommittedText(text); }

void HeadlessWindow::InjectFocus(bool active) {
  active_ = active;
  Post({.kind = EventKind::Activate, .active = active});
}

void HeadlessWindow::InjectClose() { Post({.kind = EventKind::Close}); }
void HeadlessWindow::InjectMaximise() { Post({.kind = EventKind::Maximise}); }
void HeadlessWindow::InjectExpose() { Post({.kind = EventKind::Expose}); }

void HeadlessWindow::InjectDisplayChange(u32 bitsPerPixel) {
  Post({.kind = EventKind::DisplayChange, .bitsPerPixel = bitsPerPixel});
}

// The flag remembers a wake that came before the wait, which then returns at once. Several wakes
// merge into one, so the caller must look at its queues again rather than count returns.
void HeadlessWindow::WaitBackend(u32 ms) {
  std::unique_lock<std::mutex> l(waitM_);
  if (ms == kWaitForever)
    waitCv_.wait(l, [&] { return woken_; });
  else
    waitCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return woken_; });
  woken_ = false;
}

void HeadlessWindow::Wake() {
  {
    std::lock_guard<std::mutex> g(waitM_);
    // Set under the mutex, so it cannot slip in between a waiter's check and its sleep.
    woken_ = true;
  }
  waitCv_.notify_all();
}

}  // namespace plat
