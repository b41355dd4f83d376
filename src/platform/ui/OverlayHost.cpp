#include "platform/ui/OverlayHost.h"

#include <algorithm>

#include "platform/posix/Clock.h"

namespace plat::ui {

namespace {
constexpr i32 kListHeader = 20, kListRow = 18;
constexpr u32 kWaitMs = 10;
}  // namespace

OverlayHost::OverlayHost(OverlaySurface* surface) : surface_(surface) {}
OverlayHost::OverlayHost(std::unique_ptr<OverlaySurface> surface) : owned_(std::move(surface)), surface_(owned_.get()) {}

u32 OverlayHost::Now() const { return plat::TickMs(); }

Rect OverlayHost::WorkArea() const {
  const Size s = surface_ ? surface_->ClientSize() : Size{1280, 720};
  return {0, 0, s.cx, s.cy};
}

void OverlayHost::Opened(Dialog&) {
  dirty_ = true;
  // The frame the dialog appeared over stays still behind it.
  if (Top() != OpenDialogs().front()) return;
  if (backgroundSource_) background_ = backgroundSource_();
  else if (surface_) background_ = surface_->Background();
}

Point OverlayHost::ClientToSurface(const Dialog& d, Point p) const {
  const Rect w = d.WindowRect();
  return {w.left + Painter::kBorder + p.x, w.top + Painter::kBorder + Painter::kTitleHeight + p.y};
}

void OverlayHost::Repaint() {
  const Rect area = WorkArea();
  gfx::Image frame;
  if (background_.width == static_cast<u32>(area.Width()) && background_.height == static_cast<u32>(area.Height())) {
    frame = background_;
  } else {
    frame.width = static_cast<u32>(area.Width());
    frame.height = static_cast<u32>(area.Height());
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0xFF202020u);
  }
  for (Dialog* d : OpenDialogs()) {
    if (!d->Visible()) continue;
    const gfx::Image win = painter_.PaintWindow(*d);
    // The dialog's window rectangle is its client placed inside its frame.
    const Rect r = d->WindowRect();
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
  frame_ = std::move(frame);
  if (surface_) surface_->Present(frame_);
  dirty_ = false;
}

void OverlayHost::PressAt(Dialog& top, Point client) {
  Control* c = top.ControlAt(client);
  if (!c || !c->Enabled()) return;
  Dialog* owner = c->Owner();
  // The control's place within its own dialog.
  Point local = client;
  for (const Dialog* p = owner; p && p != &top; p = p->Parent()) {
    local.x -= p->Bounds().left;
    local.y -= p->Bounds().top;
  }
  local.x -= c->Bounds().left;
  local.y -= c->Bounds().top;
  switch (c->Kind()) {
    case CtlKind::ListView: {
      const int row = (local.y - 2 - kListHeader) / kListRow;
      int sub = 0, x = 2;
      for (const ListColumn& col : c->List().Columns()) {
        if (local.x < x + col.width) break;
        x += col.width;
        ++sub;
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
      const TrackPart& t = c->Track();
      const bool vertical = (c->Flags() & ctl::Vertical) != 0;
      const i32 length = (vertical ? c->Bounds().Height() : c->Bounds().Width()) - 24;
      const i32 along = (vertical ? local.y : local.x) - 12;
      const int pos = t.Min() + (std::clamp(along, 0, std::max(1, length)) * (t.Max() - t.Min()) + length / 2) / std::max(1, length);
      owner->SetFocus(c);
      owner->ScrollTo(c->Id(), scroll::ThumbPosition, pos);
      return;
    }
    case CtlKind::Combo: {
      // A click steps to the next item (the arrows and the wheel do the same).
      const int n = c->Combo().Count();
      owner->SetFocus(c);
      if (n > 0) owner->SelectItem(c->Id(), (c->Combo().Selection() + 1) % n);
      return;
    }
    default:
      // Buttons, checks and radios act on release over the same control.
      pressed_ = c;
      owner->SetFocus(c);
      return;
  }
}

void OverlayHost::Deliver(Dialog& top, const InputEvent& e) {
  const Rect w = top.WindowRect();
  const Point client{e.pt.x - w.left - Painter::kBorder, e.pt.y - w.top - Painter::kBorder - Painter::kTitleHeight};
  switch (e.kind) {
    case InputEvent::Kind::MouseMove: {
      Control* c = top.ControlAt(client);
      if (c) c->Owner()->Hover(c->Id());
      else top.Hover(0);
      break;
    }
    case InputEvent::Kind::MouseDown:
      pressed_ = nullptr;
      // The close box at the title bar's right end.
      if (e.pt.y >= w.top && e.pt.y < w.top + Painter::kBorder + Painter::kTitleHeight &&
          e.pt.x >= w.right - Painter::kBorder - Painter::kTitleHeight && e.pt.x < w.right) {
        top.UserClose();
        break;
      }
      PressAt(top, client);
      break;
    case InputEvent::Kind::MouseUp:
      if (pressed_ && top.ControlAt(client) == pressed_) pressed_->Owner()->Click(pressed_->Id());
      pressed_ = nullptr;
      break;
    case InputEvent::Kind::KeyDown:
      top.Key(e.key, e.mods);
      break;
    case InputEvent::Kind::Text:
      for (char16_t ch : e.text) top.Char(ch);
      break;
    case InputEvent::Kind::Close:
      top.UserClose();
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
  RunAllTimers();
  if (!any && !top.Ended() && surface_) surface_->WaitInput(kWaitMs);
  // Timers and procedures may change what shows.
  dirty_ = true;
}

void OverlayHost::Idle() {
  Dialog* top = Top();
  InputEvent e;
  while (top && surface_ && surface_->NextInput(&e)) Deliver(*top, e);
  if (top && dirty_) Repaint();
}

}  // namespace plat::ui
