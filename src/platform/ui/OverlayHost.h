#pragma once
#include <vector>
// The host that shows dialogs inside a window of the program: each dialog is
// painted, with its title bar, over a frozen copy of the window's last frame,
// and the window's input goes to the dialog on top. Modal loops wait for
// input, run the timers on the real clock and paint again after every
// change. Between modal loops a click on a modeless dialog under another
// brings it to the top.
//
// The mouse works the controls as their classic counterparts do: a track
// bar's thumb dragged sends ThumbTrack for each new position and
// ThumbPosition and EndScroll on release; a press in its channel pages
// toward the pointer (PageUp or PageDown, again while held) and sends
// EndScroll on release. A drop-down opens its list on a click; a click or a
// release on an item chooses it, a click elsewhere closes the list. The window itself is reached through an OverlaySurface, so the
// same host serves the game window, a window of its own before the game's
// exists, and tests.
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"
#include "platform/window/Event.h"

namespace plat::ui {

struct InputEvent {
  enum class Kind : u8 { None, MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, Text, Close, Wheel };
  InputEvent() = default;
  InputEvent(Kind k, Point p = {}, u32 vk = 0, u32 m = 0, std::u16string t = {})
      : kind(k), pt(p), key(vk), mods(m), text(std::move(t)) {}
  Kind kind = Kind::None;
  Point pt;      // client pixels of the surface
  u32 key = 0;   // virtual-key code (Shift, Ctrl and Alt as 16, 17 and 18)
  u32 mods = 0;  // mod::Shift | Ctrl | Alt, and mod::Repeat on a key held down
  std::u16string text;
  i32 wheel = 0;  // Wheel: 120 a notch, positive away from the user, at `pt`
};

// A main-window event as dialog input: keys with the keyboard's Shift and
// Ctrl and the event's Alt, the left button, typed text. False for the
// events dialogs do not take (the window's close box stays the program's).
bool InputFromWindowEvent(const plat::Event& e, InputEvent* out);

class OverlaySurface {
 public:
  virtual ~OverlaySurface() = default;
  virtual Size ClientSize() const = 0;
  // Where the surface's top-left pixel stands in the coordinates the dialogs
  // place themselves in. A window of the program's own (the game's) is its
  // dialogs' whole world, counted from its corner; a window of the dialogs'
  // own (before the game's exists) stands where they stand on the desktop,
  // so that a dialog centred on the desktop shows there and not shifted by
  // the window's place.
  virtual Point Origin() const { return {}; }
  // Whether the surface follows its dialogs: a window that stands only for
  // them (one of their own, before the game's window exists) is as large as
  // what they cover and stands there, so the desktop around them stays in
  // view. Its dialogs centre and keep themselves on the desktop's work area.
  // False for a window of the program's, whose size and place are its own.
  virtual bool FollowsDialogs() const { return false; }
  // Before each painting of a surface that follows its dialogs: the
  // rectangle the shown ones cover, frames and title bars included, in the
  // desktop's coordinates; empty when none is shown. The surface then stands
  // there (Origin) at that size (ClientSize).
  virtual void Cover(const Rect&) {}
  // Then the shown dialogs' own rectangles in the same coordinates: a
  // surface that can, shows only them, and the desktop in the corners of the
  // covered rectangle that none of them takes (a wider, lower dialog over
  // another leaves two).
  virtual void Shape(const std::vector<Rect>&) {}
  // The next input, false when none waits.
  virtual bool NextInput(InputEvent* out) = 0;
  // Blocks until input arrives or `ms` pass.
  virtual void WaitInput(u32 ms) = 0;
  virtual void Present(const gfx::Image& frame) = 0;
  // The frame the dialogs are painted over (empty: a plain dark background).
  virtual gfx::Image Background() { return {}; }
  // False when the window belongs to a loop of its own that reads its events
  // (the game window's main loop): between modal loops the host then takes
  // only what that loop hands over through OverlayHost::Input, so no event
  // of the window is read and lost here.
  virtual bool ReadsOwnInput() const { return true; }
  // Whether the host has dialogs open: a window that stands only for the
  // dialogs (one of their own before the game's window exists) is shown
  // while they are and hidden once the last went, where a stale frame of
  // them would otherwise stay on the screen, over the game's window.
  virtual void DialogsOpen(bool) {}
  // A dialog is closing: its modal loop, if it ran one, reads no more.
  virtual void DialogClosing() {}
};

class OverlayHost : public Host {
 public:
  explicit OverlayHost(OverlaySurface* surface);  // the caller keeps the surface
  explicit OverlayHost(std::unique_ptr<OverlaySurface> surface);  // the host keeps it
  u32 Now() const override;
  // The surface's area, where it stands (OverlaySurface::Origin); the
  // desktop's work area for a surface that follows its dialogs.
  Rect WorkArea() const override;
  // Input that the window's own event loop read (the game window's events
  // reach the main loop, not the surface): it goes to the dialog on top as
  // the surface's input would. False when no dialog is shown (none is open,
  // or those open stand aside hidden): the event then stays the caller's.
  bool Input(const InputEvent& e);
  // Paints the open dialogs over the background and presents the frame.
  void Repaint();
  // A dialog is open and shown: the window's frame is the host's to present.
  bool ShowsDialogs() const;
  // Paints the open dialogs over `frame` (the game's newest, while modeless
  // dialogs stand over a running game) and presents it; the frame stays
  // their background until the next one. `frame` gets the memory of the
  // background before, for the caller's next frame.
  void RepaintOver(gfx::Image* frame);
  // Whether the shown dialogs hide all of `area` (surface pixels): a change
  // of the frame there does not show.
  bool Covers(const Rect& area) const;
  // Where the frame behind the dialogs comes from (the game's last frame);
  // without one the surface's Background() is used.
  void SetBackgroundSource(std::function<gfx::Image()> source) { backgroundSource_ = std::move(source); }
  // Something the dialogs show changed since they were last painted.
  bool NeedsRepaint() const { return dirty_; }
  // How many frames the host has presented: one that changed since the
  // game last showed its frame means the window holds the dialogs' picture.
  u64 Paints() const { return paints_; }
  // The last frame presented.
  const gfx::Image& LastFrame() const { return frame_; }
  // A point of a dialog's client area in surface pixels.
  Point ClientToSurface(const Dialog& d, Point p) const;
  // Where the surface stands in the dialogs' coordinates.
  Point Origin() const;

 protected:
  void Step(Dialog& top) override;
  void Idle() override;
  void Opened(Dialog& d) override;
  void Closing(Dialog& d) override;
  void Started(Dialog&) override {
    KeepInside(WorkArea());
    dirty_ = true;
  }
  void Touched() override { dirty_ = true; }

 private:
  enum class Press : u8 { None, Button, Thumb, Page };
  void Deliver(Dialog& top, const InputEvent& e);
  void PressAt(Dialog& top, Point client);
  void MouseUp(Dialog& top, Point client);
  // The press in progress, when its dialog is still open and its control can still take it.
  Control* Pressed() const;
  void EndPress();
  // One page of the track bar held in its channel toward the pointer; false once the thumb is under it.
  bool PageStep();
  void RepeatPage();
  Dialog* DialogAt(Point p) const;  // p in the dialogs' coordinates
  // Dialogs place themselves on the screen's coordinates (centred on
  // another window, kept on the virtual screen without their frame): one
  // whose frame reaches out of the surface is moved in once its Init ran
  // and before each painting, or the controls out there could never be
  // clicked.
  void KeepInside(const Rect& area);
  std::unique_ptr<OverlaySurface> owned_;
  OverlaySurface* surface_;
  Painter painter_;
  std::function<gfx::Image()> backgroundSource_;
  gfx::Image background_;
  gfx::Image frame_;
  Dialog* pressDialog_ = nullptr;  // the top-level dialog the press began in
  Control* pressed_ = nullptr;
  Press press_ = Press::None;
  i32 grab_ = 0;      // dragging: the pointer less the thumb's centre, along the axis
  i32 pageAt_ = 0;    // paging: the pointer along the axis, in the control
  u32 nextPage_ = 0;  // paging: when the held press pages again
  bool dirty_ = true;
  u64 paints_ = 0;
};

}  // namespace plat::ui
