/*
 * Answers monitor and desktop rectangles from a replaceable source function, or from one built-in
 * 1280 x 720 monitor while none is set, asking afresh on each call.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <atomic>

namespace plat::ui {

namespace {
std::atomic<MonitorSource> g_source{nullptr};

std::vector<MonitorInfo> BuiltIn() { return {{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}}; }
}  // namespace

void SetMonitorSource(MonitorSource source) { g_source.store(source); }

std::vector<MonitorInfo> Monitors() {
  MonitorSource s = g_source.load();
  return s ? s() : BuiltIn();
}

Rect DesktopWorkArea() {
  std::vector<MonitorInfo> all = Monitors();
  for (const MonitorInfo& m : all)
    if (m.primary) return m.work;
  return all.empty() ? Rect{} : all.front().work;
}

Rect VirtualScreen() {
  std::vector<MonitorInfo> all = Monitors();
  if (all.empty()) return {};
  // Starts from a real monitor and not from zeros, which would stretch the result to (0, 0) when
  // no monitor lies there.
  Rect r = all.front().monitor;
  for (const MonitorInfo& m : all) {
    r.left = std::min(r.left, m.monitor.left);
    r.top = std::min(r.top, m.monitor.top);
    r.right = std::max(r.right, m.monitor.right);
    r.bottom = std::max(r.bottom, m.monitor.bottom);
  }
  return r;
}

}  // namespace plat::ui
