// The video drivers SDL may start on: only those that show a window on the
// user's own display.
#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include "platform/sdl/SdlInit.h"

namespace {

using Drivers = std::vector<std::string>;

// A request can reorder or narrow the drivers that have a named display, but adds none:
// "offscreen,wayland" with both displays named gives only wayland. When nothing of the request is
// left, the built order applies again, as "wayland" with only an X display gives x11.
TEST(SdlVideoDrivers, OnlyDriversThatShowAWindowOnTheNamedDisplayAreTried) {
  // As SDL lists its own, in its order of preference.
  const Drivers built = {"x11", "wayland", "kmsdrm", "offscreen", "dummy", "evdev"};
  // Lets a Wayland display be named, or Wayland be asked for, with no such driver built: alone
  // that leaves nothing to try, and beside an X display it leaves x11.
  const Drivers noWayland = {"x11", "kmsdrm", "offscreen", "dummy"};
  struct Row {
    const char* what;
    const Drivers* built;
    const char *requested, *display, *wayland;
    // Compared as a whole list, so order and repeats count: "x11,x11" must give x11 once.
    Drivers tried;
  } rows[] = {
      {"an X display", &built, nullptr, ":89", nullptr, {"x11"}},
      {"a Wayland display", &built, nullptr, nullptr, "wayland-0", {"wayland"}},
      {"both, in SDL's order", &built, nullptr, ":0", "wayland-0", {"x11", "wayland"}},
      {"none named", &built, nullptr, nullptr, nullptr, {}},
      {"empty names are none", &built, "", "", "", {}},
      {"a driver that shows nothing asked for", &built, "offscreen", ":89", nullptr, {"x11"}},
      {"only such drivers asked for", &built, "dummy,offscreen", ":89", "wayland-0", {"x11", "wayland"}},
      {"the order asked for", &built, "wayland,x11", ":0", "wayland-0", {"wayland", "x11"}},
      {"one asked for, and one that shows nothing", &built, "offscreen,wayland", ":0", "wayland-0", {"wayland"}},
      {"asked twice", &built, "x11,x11", ":0", nullptr, {"x11"}},
      {"asked for one whose display is not named", &built, "wayland", ":0", nullptr, {"x11"}},
      {"a build without Wayland", &noWayland, nullptr, nullptr, "wayland-0", {}},
      {"a build without Wayland, both named", &noWayland, "wayland", ":0", "wayland-0", {"x11"}},
  };
  // A failed row prints its `what` and the rows after it still run.
  for (const Row& r : rows)
    EXPECT_EQ(plat::sdl::WindowVideoDrivers(*r.built, r.requested, r.display, r.wayland), r.tried) << r.what;
}

}  // namespace

#endif
