/*
 * Stands in for a window so that an overlay host can run without a screen or real time. The input
 * helpers only queue events; the host takes them in order through NextInput, and the last frame
 * and the call counts stay for the test to read.
 */
#pragma once
// A surface for the overlay host whose input the test queues and whose
// frames it keeps, and an overlay host on a clock the test moves.
#include <deque>

#include "platform/ui/OverlayHost.h"

namespace lwtest {

class FakeSurface : public plat::ui::OverlaySurface {
 public:
  using InputEvent = plat::ui::InputEvent;
  Size ClientSize() const override { return {1280, 720}; }
  bool NextInput(InputEvent* out) override {
    if (input.empty()) return false;
    *out = input.front();
    input.pop_front();
    return true;
  }
  // Returns at once and only counts, so waiting on an empty queue does not block the test.
  void WaitInput(u32) override { ++waits; }
  bool ReadsOwnInput() const override { return ownInput; }
  void Present(const plat::gfx::Image& f) override {
    ++presents;
    last = f;
  }
  plat::gfx::Image Background() override {
    return {1280, 720, std::vector<plat::gfx::Argb>(1280 * 720, 0xFF336699u)};
  }
  void DialogsOpen(bool open) override { dialogsOpen = open; }
  void Down(Point p) { input.push_back({InputEvent::Kind::MouseDown, p}); }
  void Move(Point p) { input.push_back({InputEvent::Kind::MouseMove, p}); }
  void Up(Point p) { input.push_back({InputEvent::Kind::MouseUp, p}); }
  void Click(Point p) {
    Down(p);
    Up(p);
  }
  // Queues the press alone, unlike Click; a release needs its own KeyUp.
  void Key(u32 vk, u32 mods = 0) { input.push_back({InputEvent::Kind::KeyDown, {}, vk, mods}); }
  void KeyUp(u32 vk, u32 mods = 0) { input.push_back({InputEvent::Kind::KeyUp, {}, vk, mods}); }
  std::deque<InputEvent> input;
  plat::gfx::Image last;
  int presents = 0, waits = 0;
  bool ownInput = true;
  bool dialogsOpen = false;
};

class ClockedOverlayHost : public plat::ui::OverlayHost {
 public:
  using OverlayHost::OverlayHost;
  u32 Now() const override { return now; }
  // Does not advance by itself: timed behaviour needs the test to raise it.
  u32 now = 1000;
};

}  // namespace lwtest
