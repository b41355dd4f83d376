/*
 * Answers questions about monitors through whichever Display is installed, or the built-in fixed
 * one. The searches and the virtual screen use GetMonitor alone, walking indices from 0 until it
 * answers false, so they work on any Display's list.
 */
#include "platform/window/Display.h"

#include <algorithm>
#include <atomic>

#include "platform/base/LastError.h"

namespace plat {
namespace {
std::atomic<Display*> g_display{nullptr};
constexpr u32 kErrorInvalidMonitorHandle = 1461;
}  // namespace

bool Display::FindMonitor(u32 id, MonitorInfo* out) {
  MonitorInfo m;
  for (u32 i = 0; GetMonitor(i, &m); ++i) {
    // Id 0 stands for no monitor and never matches, even an entry that carries it.
    if (m.id == id && id != 0) {
      if (out) *out = m;
      return true;
    }
  }
  SetLastError(kErrorInvalidMonitorHandle);
  return false;
}

Rect Display::PrimaryWorkArea() {
  MonitorInfo m;
  for (u32 i = 0; GetMonitor(i, &m); ++i)
    if (m.primary) return m.work;
  // With none marked primary the first monitor stands in.
  return GetMonitor(0, &m) ? m.work : Rect{};
}

Rect Display::PrimaryBounds() {
  MonitorInfo m;
  for (u32 i = 0; GetMonitor(i, &m); ++i)
    if (m.primary) return m.bounds;
  return GetMonitor(0, &m) ? m.bounds : Rect{};
}

Rect Display::VirtualScreen() {
  MonitorInfo m;
  Rect r;
  for (u32 i = 0; GetMonitor(i, &m); ++i) {
    if (i == 0) {
      // The first monitor seeds the union; an all-zero start would pull in the origin even when no
      // monitor touches it.
      r = m.bounds;
      continue;
    }
    r.left = std::min(r.left, m.bounds.left);
    r.top = std::min(r.top, m.bounds.top);
    r.right = std::max(r.right, m.bounds.right);
    r.bottom = std::max(r.bottom, m.bounds.bottom);
  }
  return r;
}

Display& GetDisplay() {
  Display* d = g_display.load();
  return d ? *d : DefaultDisplay();
}

// Only the pointer is kept, so the owner must install another Display or null before destroying
// this one.
void SetDisplay(Display* display) { g_display.store(display); }

FixedDisplay::FixedDisplay() { SetMonitors({{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}}); }

bool FixedDisplay::GetMonitor(u32 index, MonitorInfo* out) {
  if (index >= monitors_.size()) return false;
  if (out) *out = monitors_[index];
  return true;
}

bool FixedDisplay::GetWheelScrollLines(u32* lines) {
  if (wheelLines_ == 0) return false;
  if (lines) *lines = wheelLines_;
  return true;
}

void FixedDisplay::SetMonitors(std::vector<MonitorInfo> monitors) {
  // Ids follow the position: 0, 7, 0 become 1, 7, 3.
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].id == 0) monitors[i].id = static_cast<u32>(i + 1);
  monitors_ = std::move(monitors);
}

FixedDisplay& DefaultDisplay() {
  static FixedDisplay display;
  return display;
}

}  // namespace plat
