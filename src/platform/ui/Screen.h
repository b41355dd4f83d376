#pragma once
// The display monitors, their work areas and the virtual screen. The window
// backend installs the source that asks the window system; without one
// there is one monitor of the game's 1280x720.
#include <vector>

#include "platform/base/Types.h"

namespace plat::ui {

struct MonitorInfo {
  Rect monitor;
  Rect work;  // the monitor less task bars and docks
  bool primary = false;
};

using MonitorSource = std::vector<MonitorInfo> (*)();
void SetMonitorSource(MonitorSource source);  // null: the built-in single monitor
std::vector<MonitorInfo> Monitors();
// The primary monitor's work area.
Rect DesktopWorkArea();
// The rectangle that holds every monitor.
Rect VirtualScreen();

}  // namespace plat::ui
