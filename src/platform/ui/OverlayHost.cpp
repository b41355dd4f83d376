#include "platform/ui/OverlayHost.h"

#include <algorithm>

#include "platform/base/Keyboard.h"
#include "platform/posix/Clock.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Screen.h"

namespace plat::ui {

namespace {
constexpr i32 kListHeader = 20, kListRow = 18;
constexpr u32 kWaitMs = 10;
// A press held in a track bar's channel pages again after the delay, then at the repeat rate.
constexpr u32 kPageDelayMs = 400, kPageRepeatMs = 100;
}  // namespace

OverlayHost::OverlayHost(OverlaySurface* surface) : surface_(surface) {}
OverlayHost::OverlayHost(std::unique_ptr<OverlaySurface> surface) : owned_(std::move(surface)), surface_(owned_.get()) {}

u32 OverlayHost::Now() const { return plat::TickMs(); }

Rect OverlayHost::WorkArea() const {
  if (surface_ && surface_->FollowsDialogs()) return DesktopWorkArea();
  const Size s = surface_ ? surface_->ClientSize() : Size{1280, 720};
  const Point o = Origin();
  return {o.x, o.y, o.x + s.cx, o.y + s.cy};
}

Point OverlayHost::Origin() const { return surface_ ? surface_->Origin() : Point{}; }

void OverlayHost::Opened(Dialog&) {
  dirty_ = true;
  // The frame the dialog appeared over stays still behind it.
  if (Top() != OpenDialogs().front()) return;
  if (surface_) surface_->DialogsOpen(true);
  if (backgroundSource_) background_ = backgroundSource_();
  else if (surface_) background_ = surface_->Background();
}

void OverlayHost::Closing(Dialog&) {
  dirty_ = true;
  if (!surface_) return;
  surface_->DialogClosing();
  // Called while the dialog is still open: the last one is going.
  if (OpenDialogs().size() == 1) surface_->DialogsOpen(false);
}

Point OverlayHost::ClientToSurface(const Dialog& d, Point p) const {
  const Rect w = d.WindowRect();
  const Point o = Origin();
  return {w.left - o.x + Painter::kBorder + p.x, w.top - o.y + Painter::kBorder + Painter::kTitleHeight + p.y};
}

void OverlayHost::KeepInside(const Rect& area) {
  for (Dialog* d : OpenDialogs()) {
    const Rect r = d->WindowRect();
    const Size outer = Painter::WindowSize(d->ClientSize());
    const i32 x = std::max(area.left, std::min(r.left, area.right - outer.cx));
    const i32 y = std::max(area.top, std::min(r.top, area.bottom - outer.cy));
    if (x != r.left || y != r.top) d->SetWindowRect({x, y, x + r.Width(), y + r.Height()});
  }
}

void OverlayHost::Repaint() {
  KeepInside(WorkArea());
  if (surface_ && surface_->FollowsDialogs()) {
    // One window for all of them, over the rectangle that holds them: the
    // boxes and dialogs opened over one stand centred on it, so that is
    // mostly the dialogs themselves. A corner none of them covers shows the
    // plain background.
    Rect cover{};
    bool any = false;
    std::vector<Rect> parts;
    for (Dialog* d : OpenDialogs()) {
      if (!d->Visible()) continue;
      const Rect r = Painter::OuterRect(*d);
      parts.push_back(r);
      cover = any ? Rect{std::min(cover.left, r.left), std::min(cover.top, r.top), std::max(cover.right, r.right),
                         std::max(cover.bottom, r.bottom)}
                  : r;
      any = true;
    }
    surface_->Cover(any ? cover : Rect{});
    if (any) surface_->Shape(parts);
  }
  const Point o = Origin();
  const Size size = surface_ ? surface_->ClientSize() : Size{1280, 720};
  // Painted into the memory of the frame before: a repaint takes no new
  // frame's worth of memory.
  gfx::Image& frame = frame_;
  frame.width = static_cast<u32>(size.cx);
  frame.height = static_cast<u32>(size.cy);
  if (background_.width == frame.width && background_.height == frame.height)
    frame.pixels.assign(background_.pixels.begin(), background_.pixels.end());
  else
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0xFF202020u);
  for (Dialog* d : OpenDialogs()) {
    if (!d->Visible()) continue;
    const gfx::Image win = painter_.PaintWindow(*d);
    // The dialog's window rectangle is its client placed inside its frame,
    // counted from where the surface stands.
    Rect r = d->WindowRect();
    r.left -= o.x;
    r.top -= o.y;
    for (u32 y = 0; y < win.height; ++y) {
      const i32 fy = r.top + static_cast<i32>(y);
      if (fy < 0 || fy >= static_cast<i32>(frame.height)) continue;
      for (u32 x = 0; x < win.width; ++x) {
        const i32 fx = r.left + static_cast<i32>(x);
        if (fx < 0 || fx >= static_cast<i32>(frame.width)) continue;
        frame.pixels[static_cast<size_t>(fy) * frame.width + fx] = win.At(x, y);
      }
    }
  }
  if (surface_) surface_->Present(frame_);
  ++paints_;
  dirty_ = false;
}

bool OverlayHost::ShowsDialogs() const {
  const std::vector<Dialog*> open = OpenDialogs();
  return std::any_of(open.begin(), open.end(), [](const Dialog* d) { return d->Visible(); });
}

void OverlayHost::RepaintOver(gfx::Image* frame) {
  std::swap(background_, *frame);
  Repaint();
}

bool OverlayHost::Covers(const Rect& area) const {
  if (area.left >= area.right || area.top >= area.bottom) return true;
  const Point o = Origin();
  for (Dialog* d : OpenDialogs()) {
    if (!d->Visible()) continue;
    const Rect r = Painter::OuterRect(*d);
    if (area.left >= r.left - o.x && area.right <= r.right - o.x && area.top >= r.top - o.y &&
        area.bottom <= r.bottom - o.y)
      return true;
  }
  return false;
}

Control* OverlayHost::Pressed() const {
  if (press_ == Press::None || !pressed_ || !IsOpen(pressDialog_) || pressDialog_->CloseRequested()) return nullptr;
  const Dialog* owner = pressed_->Owner();
  if (!owner || owner->Destroyed() || !pressed_->Visible() || !pressed_->Enabled()) return nullptr;
  return pressed_;
}

void OverlayHost::EndPress() {
  press_ = Press::None;
  pressed_ = nullptr;
  pressDialog_ = nullptr;
}

bool OverlayHost::PageStep() {
  Control* c = Pressed();
  if (!c) return false;
  const TrackPart& t = c->Track();
  const i32 thumb = track::PixelOf(*c, t.Pos());
  if (pageAt_ >= thumb - track::kThumbHalf && pageAt_ < thumb + track::kThumbHalf) return false;
  const bool up = pageAt_ < thumb;
  c->Owner()->ScrollTo(c->Id(), up ? scroll::PageUp : scroll::PageDown, up ? t.Pos() - t.Page() : t.Pos() + t.Page());
  return true;
}

void OverlayHost::RepeatPage() {
  if (press_ != Press::Page || static_cast<i32>(Now() - nextPage_) < 0) return;
  PageStep();
  nextPage_ = Now() + kPageRepeatMs;
  dirty_ = true;
}

void OverlayHost::PressAt(Dialog& top, Point client) {
  EndPress();
  Control* c = top.ControlAt(client);
  if (!c || !c->Enabled()) return;
  Dialog* owner = c->Owner();
  // The control's place within its own dialog.
  const Point origin = top.OriginInRoot(*c);
  const Point local{client.x - origin.x, client.y - origin.y};
  switch (c->Kind()) {
    case CtlKind::ListView: {
      if (PressListScrollBar(*owner, c->Id(), {client.x - origin.x + c->Bounds().left,
                                               client.y - origin.y + c->Bounds().top})) {
        owner->SetFocus(c);
        return;
      }
      const int row = c->List().Top() + (local.y - 2 - kListHeader) / kListRow;
      // Columns in the order they are shown; past the last one, the column after it.
      int sub = static_cast<int>(c->List().Columns().size()), x = 2;
      for (int shown : c->List().ColumnOrder()) {
        if (local.x < x + c->List().ColumnWidth(shown)) {
          sub = shown;
          break;
        }
        x += c->List().ColumnWidth(shown);
      }
      if (local.y >= 2 + kListHeader && row < c->List().Count()) owner->ClickCell(c->Id(), row, sub);
      else owner->SetFocus(c);
      return;
    }
    case CtlKind::TreeView: {
      const auto rows = c->Tree().Visible();
      const int row = (local.y - 3) / kListRow;
      owner->SetFocus(c);
      if (row >= 0 && row < static_cast<int>(rows.size())) owner->SelectItem(c->Id(), rows[row].first);
      return;
    }
    case CtlKind::TrackBar: {
      owner->SetFocus(c);
      pressDialog_ = &top;
      pressed_ = c;
      const i32 along = track::Along(*c, local);
      const i32 thumb = track::PixelOf(*c, c->Track().Pos());
      if (along >= thumb - track::kThumbHalf && along < thumb + track::kThumbHalf) {
        press_ = Press::Thumb;
        grab_ = along - thumb;
        return;
      }
      press_ = Press::Page;
      pageAt_ = along;
      PageStep();
      nextPage_ = Now() + kPageDelayMs;
      return;
    }
    case CtlKind::Combo:
      owner->DropDown(c->Id(), true);
      // A release on an item chooses it, as a click on it does.
      pressDialog_ = &top;
      pressed_ = c;
      press_ = Press::Button;
      return;
    default:
      // Buttons, checks and radios act on release over the same control.
      pressDialog_ = &top;
      pressed_ = c;
      press_ = Press::Button;
      owner->SetFocus(c);
      return;
  }
}

void OverlayHost::MouseUp(Dialog& top, Point client) {
  Control* c = Pressed();
  const Press press = press_;
  EndPress();
  if (top.DroppedCombo()) {
    const int item = top.DropItemAt(client);
    if (item >= 0) top.PickDropItem(item);
    return;
  }
  if (!c) return;
  Dialog* owner = c->Owner();
  switch (press) {
    case Press::Thumb:
      owner->Send({MsgKind::Scroll, c->Id(), scroll::ThumbPosition, c->Track().Pos()});
      owner->Send({MsgKind::Scroll, c->Id(), scroll::EndScroll, c->Track().Pos()});
      return;
    case Press::Page:
      owner->Send({MsgKind::Scroll, c->Id(), scroll::EndScroll, c->Track().Pos()});
      return;
    case Press::Button:
      if (c->Kind() != CtlKind::Combo && top.ControlAt(client) == c) owner->Click(c->Id());
      return;
    case Press::None:
      return;
  }
}

Dialog* OverlayHost::DialogAt(Point p) const {
  const std::vector<Dialog*> open = OpenDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    Dialog* d = *it;
    if (!d->Visible()) continue;
    const Rect w = Painter::OuterRect(*d);
    if (p.x >= w.left && p.x < w.right && p.y >= w.top && p.y < w.bottom) return d;
  }
  return nullptr;
}

void OverlayHost::Deliver(Dialog& top, const InputEvent& e) {
  const Rect w = top.WindowRect();
  const Point o = Origin();
  const Point pt{e.pt.x + o.x, e.pt.y + o.y};
  const Point client{pt.x - w.left - Painter::kBorder, pt.y - w.top - Painter::kBorder - Painter::kTitleHeight};
  switch (e.kind) {
    case InputEvent::Kind::MouseMove: {
      if (Control* c = Pressed(); c && press_ == Press::Thumb) {
        const Point origin = top.OriginInRoot(*c);
        const i32 along = track::Along(*c, {client.x - origin.x, client.y - origin.y});
        const int pos = track::PosAt(*c, along - grab_);
        if (pos != c->Track().Pos()) c->Owner()->ScrollTo(c->Id(), scroll::ThumbTrack, pos);
        break;
      }
      if (Control* c = Pressed(); c && press_ == Press::Page) {
        const Point origin = top.OriginInRoot(*c);
        pageAt_ = track::Along(*c, {client.x - origin.x, client.y - origin.y});
        break;
      }
      if (top.SystemMenuOpen()) {
        top.HotSystemMenuItem(top.SystemMenuItemAt(client));
        break;
      }
      if (top.DroppedCombo()) {
        const int item = top.DropItemAt(client);
        if (item >= 0) {
          top.HotDropItem(item);
          break;
        }
      }
      Control* c = top.ControlAt(client);
      if (c) c->Owner()->Hover(c->Id());
      else top.Hover(0);
      break;
    }
    case InputEvent::Kind::MouseDown:
      if (top.SystemMenuOpen()) {
        // A click on an item chooses it; anywhere else closes the menu.
        top.PickSystemMenuItem(top.SystemMenuItemAt(client));
        EndPress();
        break;
      }
      // The window menu at the title bar's left corner, where a classic window has its icon.
      if (pt.y >= w.top && pt.y < w.top + Painter::kBorder + Painter::kTitleHeight && pt.x >= w.left &&
          pt.x < w.left + Painter::kBorder + Painter::kTitleHeight && top.OpenSystemMenu()) {
        EndPress();
        break;
      }
      if (top.DroppedCombo()) {
        // A press on the open list points at an item (the release chooses
        // it); anywhere else it only closes the list.
        const int item = top.DropItemAt(client);
        if (item >= 0) top.HotDropItem(item);
        else top.PickDropItem(-1);
        EndPress();
        break;
      }
      // The close box at the title bar's right end.
      if (pt.y >= w.top && pt.y < w.top + Painter::kBorder + Painter::kTitleHeight &&
          pt.x >= w.right - Painter::kBorder - Painter::kTitleHeight && pt.x < w.right) {
        EndPress();
        top.UserClose();
        break;
      }
      PressAt(top, client);
      break;
    case InputEvent::Kind::MouseUp:
      MouseUp(top, client);
      break;
    case InputEvent::Kind::KeyDown:
      top.Key(e.key, e.mods);
      break;
    case InputEvent::Kind::KeyUp:
      top.KeyUp(e.key, e.mods);
      break;
    case InputEvent::Kind::Text:
      for (char16_t ch : e.text) top.Char(ch);
      break;
    case InputEvent::Kind::Close:
      top.UserClose();
      break;
    case InputEvent::Kind::Wheel:
      // A list under the pointer scrolls; other controls take no wheel.
      if (Control* c = top.ControlAt(client); c && c->Kind() == CtlKind::ListView) WheelList(*c->Owner(), c->Id(), e.wheel);
      break;
    case InputEvent::Kind::None:
      break;
  }
  dirty_ = true;
}

void OverlayHost::Step(Dialog& top) {
  if (dirty_) Repaint();
  InputEvent e;
  bool any = false;
  while (!top.Ended() && surface_ && surface_->NextInput(&e)) {
    Deliver(top, e);
    any = true;
  }
  RepeatPage();
  // Input, paging and timers are what changes what shows while a modal
  // loop runs; without them the frame on screen stays as it is.
  if (RunAllTimers()) dirty_ = true;
  if (!any && !top.Ended() && surface_) surface_->WaitInput(kWaitMs);
}

bool OverlayHost::Input(const InputEvent& e) {
  // Dialogs that stand aside hidden take nothing.
  if (!ShowsDialogs()) return false;
  // No modal loop runs: a press on a modeless dialog under the top one raises it.
  if (e.kind == InputEvent::Kind::MouseDown) {
    const Point o = Origin();
    Dialog* under = DialogAt({e.pt.x + o.x, e.pt.y + o.y});
    if (under && under != Top()) {
      EndPress();
      BringToTop(under);
    }
  }
  if (Dialog* top = Top()) Deliver(*top, e);
  return true;
}

void OverlayHost::Idle() {
  InputEvent e;
  while (Top() && surface_ && surface_->ReadsOwnInput() && surface_->NextInput(&e)) Input(e);
  RepeatPage();
  // Hidden dialogs paint nothing over the window: the game shows its frames.
  if (dirty_ && ShowsDialogs()) Repaint();
}

bool InputFromWindowEvent(const plat::Event& e, InputEvent* out) {
  *out = InputEvent{};
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
      u8 keys[256] = {};
      if (KeyboardSource* k = GetKeyboardSource()) k->Snapshot(keys);
      const bool down = e.kind == EventKind::KeyDown;
      out->kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      out->key = e.key;
      out->mods = ((keys[vk::kShift] & 0x80) ? mod::Shift : 0) | ((keys[vk::kControl] & 0x80) ? mod::Ctrl : 0) |
                  (e.altDown ? mod::Alt : 0) | (down && e.repeat ? mod::Repeat : 0);
      return true;
    }
    case EventKind::MouseMove:
      out->kind = InputEvent::Kind::MouseMove;
      out->pt = {e.x, e.y};
      return true;
    case EventKind::MouseButtonDown:
    case EventKind::MouseButtonUp:
      if (e.key != vk::kLButton) return false;
      out->kind = e.kind == EventKind::MouseButtonDown ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
      out->pt = {e.x, e.y};
      return true;
    case EventKind::MouseWheel:
      out->kind = InputEvent::Kind::Wheel;
      out->pt = {e.x, e.y};
      out->wheel = e.delta;
      return e.delta != 0;
    case EventKind::TextInput:
      out->kind = InputEvent::Kind::Text;
      out->text = e.text;
      return !e.text.empty();
    default:
      return false;
  }
}

}  // namespace plat::ui
