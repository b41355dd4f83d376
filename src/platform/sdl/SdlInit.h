#pragma once
// Starts SDL's subsystems for the window, the dialogs, sound and the pads.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace plat::sdl {

// Starts the subsystems `flags` (SDL_INIT_* bits) that are not running yet;
// false when SDL cannot. SDL installs no signal handlers of its own: the
// program's watcher thread takes SIGINT and SIGTERM and ends the run in
// order, and a test process keeps the handlers it set. With the video, a
// click that gives a window the focus reaches the window as a click, and
// the video starts only on a driver that shows a window on the user's own
// display (WindowVideoDrivers): SDL would otherwise fall back to one that
// shows nothing (offscreen), and the game would run unseen.
bool InitSubsystems(u32 flags);

// The video drivers that show a window on the user's display, out of those
// this SDL has (`built`, in SDL's order of preference): x11 while `display`
// (DISPLAY) names one, wayland while `waylandDisplay` (WAYLAND_DISPLAY)
// does. `requested` is SDL_VIDEODRIVER, a comma-separated list: those of
// its drivers that are in the answer come in its order, and one that is not
// (offscreen, dummy) is passed over. Empty: no display to show a window on.
std::vector<std::string> WindowVideoDrivers(const std::vector<std::string>& built, const char* requested,
                                            const char* display, const char* waylandDisplay);

// SDL has one event queue for all windows, and each window's loop (the
// game's, a modal dialog's) reads it. An event of another window is held
// for that window's reader instead of being taken or lost. All on the
// thread that runs SDL.
// The window an event belongs to; 0 for events of no window.
u32 EventWindowId(const SDL_Event& e);
// Keeps `e` for its window's reader. Only the newest events are kept when
// nobody reads a window's for long.
void HoldEvent(const SDL_Event& e);
// The oldest event held for window `windowId`, taken; false when none is.
bool TakeHeldEvent(u32 windowId, SDL_Event* out);
bool HasHeldEvent(u32 windowId);

// SDL updates the pads at each pump of its events, and with none attached
// that is a look for new ones: a poll of each of its device monitors, every
// frame. Once the pads are installed the program's pumps update them
// instead: at each pump while a pad is attached (its input comes with the
// update), and otherwise at most every kPadLookMs.
constexpr u32 kPadLookMs = 250;
void TakeOverPadUpdates(bool on);
// Whether a pump at `now` updates the pads, the last update having been at
// `last`.
bool PadUpdateDue(u32 now, u32 last, bool attached);
// Before each pump of SDL's events.
void UpdatePads();
// SDL_WaitEventTimeout; with a pad attached the pads are updated while it
// waits, as SDL's own wait does, so that their input ends it.
int WaitEventTimeout(SDL_Event* e, int ms);

}  // namespace plat::sdl
