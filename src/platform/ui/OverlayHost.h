#pragma once
// The host that shows dialogs inside a window of the program: each dialog is
// painted, with its title bar, over a frozen copy of the window's last frame,
// and the window's input goes to the dialog on top. Modal loops wait for
// input, run the timers on the real clock and paint again after every
// change. The window itself is reached through an OverlaySurface, so the
// same host serves the game window, a window of its own before the game's
// exists, and tests.
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"

namespace plat::ui {

struct InputEvent {
  enum class Kind : u8 { None, MouseMove, MouseDown, MouseUp, KeyDown, Text, Close };
  InputEvent() = default;
  InputEvent(Kind k, Point p = {}, u32 vk = 0, u32 m = 0, std::u16string t = {})
      : kind(k), pt(p), key(vk), mods(m), text(std::move(t)) {}
  Kind kind = Kind::None;
  Point pt;      // client pixels of the surface
  u32 key = 0;   // virtual-key code
  u32 mods = 0;  // mod::Shift | Ctrl | Alt
  std::u16string text;
};

class OverlaySurface {
 public:
  virtual ~OverlaySurface() = default;
  virtual Size ClientSize() const = 0;
  // The next input, false when none waits.
  virtual bool NextInput(InputEvent* out) = 0;
  // Blocks until input arrives or `ms` pass.
  virtual void WaitInput(u32 ms) = 0;
  virtual void Present(const gfx::Image& frame) = 0;
  // The frame the dialogs are painted over (empty: a plain dark background).
  virtual gfx::Image Background() { return {}; }
};

class OverlayHost : public Host {
 public:
  explicit OverlayHost(OverlaySurface* surface);  // the caller keeps the surface
  explicit OverlayHost(std::unique_ptr<OverlaySurface> surface);  // the host keeps it
  u32 Now() const override;
  Rect WorkArea() const override;
  // Paints the open dialogs over the background and presents the frame.
  void Repaint();
  // Where the frame behind the dialogs comes from (the game's last frame);
  // without one the surface's Background() is used.
  void SetBackgroundSource(std::function<gfx::Image()> source) { backgroundSource_ = std::move(source); }
  // The last frame presented.
  const gfx::Image& LastFrame() const { return frame_; }
  // A point of a dialog's client area in surface pixels.
  Point ClientToSurface(const Dialog& d, Point p) const;

 protected:
  void Step(Dialog& top) override;
  void Idle() override;
  void Opened(Dialog& d) override;

 private:
  void Deliver(Dialog& top, const InputEvent& e);
  void PressAt(Dialog& top, Point client);
  std::unique_ptr<OverlaySurface> owned_;
  OverlaySurface* surface_;
  Painter painter_;
  std::function<gfx::Image()> backgroundSource_;
  gfx::Image background_;
  gfx::Image frame_;
  Control* pressed_ = nullptr;
  bool dirty_ = true;
};

}  // namespace plat::ui
