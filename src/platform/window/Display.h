#pragma once
// The displays the program can place its window on: monitors with their
// bounds and work areas in virtual-screen coordinates (a monitor left of or
// above the primary one has negative coordinates, and every work area keeps
// its own origin), and the few system numbers the window code reads.
//
// The backend in use installs its Display; until one does, and in headless
// runs, a FixedDisplay with one 1920x1080 monitor answers.
#include <vector>

#include "platform/base/Types.h"

namespace plat {

struct MonitorInfo {
  u32 id = 0;  // stable, non-zero handle of the monitor
  Rect bounds;
  Rect work;   // the bounds less panels and docks
  bool primary = false;
};

struct SystemMetrics {
  i32 dialogFrameX = 0, dialogFrameY = 0;  // the frame around a dialog-style window
  i32 captionHeight = 0;
  u32 colorDepth = 32;  // bits per pixel of the desktop
};

class Display {
 public:
  virtual ~Display() = default;
  virtual u32 MonitorCount() = 0;
  // Monitor by position in the list (the primary one first); false past the end.
  virtual bool GetMonitor(u32 index, MonitorInfo* out) = 0;
  virtual SystemMetrics Metrics() = 0;
  // Lines scrolled per wheel notch; false when the system cannot say.
  virtual bool GetWheelScrollLines(u32* lines) = 0;

  // Monitor by handle; false (last error 1461, invalid monitor handle) when
  // no monitor has it.
  bool FindMonitor(u32 id, MonitorInfo* out);
  // The primary monitor's work area and bounds (empty without monitors).
  Rect PrimaryWorkArea();
  Rect PrimaryBounds();
  // The rectangle around all monitors.
  Rect VirtualScreen();
};

// The Display in use.
Display& GetDisplay();
// Installs a Display (null: the built-in fixed one). The caller keeps ownership.
void SetDisplay(Display* display);

// A display whose monitors and numbers are set by hand: the headless backend
// and tests.
class FixedDisplay : public Display {
 public:
  FixedDisplay();
  u32 MonitorCount() override { return static_cast<u32>(monitors_.size()); }
  bool GetMonitor(u32 index, MonitorInfo* out) override;
  SystemMetrics Metrics() override { return metrics_; }
  bool GetWheelScrollLines(u32* lines) override;

  // Replaces the monitors; ids are given 1, 2, ... when left 0.
  void SetMonitors(std::vector<MonitorInfo> monitors);
  void SetMetrics(const SystemMetrics& m) { metrics_ = m; }
  // 0 makes the wheel query fail.
  void SetWheelScrollLines(u32 lines) { wheelLines_ = lines; }

 private:
  std::vector<MonitorInfo> monitors_;
  SystemMetrics metrics_;
  u32 wheelLines_ = 3;
};

// The built-in FixedDisplay (the one GetDisplay answers when none is installed).
FixedDisplay& DefaultDisplay();

}  // namespace plat
