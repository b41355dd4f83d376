#include "platform/sdl/SdlInit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "platform/sdl/SdlXErrors.h"

namespace plat::sdl {

std::vector<std::string> WindowVideoDrivers(const std::vector<std::string>& built, const char* requested,
                                            const char* display, const char* waylandDisplay) {
  auto set = [](const char* v) { return v && *v; };
  std::vector<std::string> shown;
  for (const std::string& name : built)
    if ((name == "x11" && set(display)) || (name == "wayland" && set(waylandDisplay))) shown.push_back(name);
  if (!set(requested)) return shown;
  std::vector<std::string> asked;
  for (std::string_view rest = requested; !rest.empty();) {
    const size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (std::find(shown.begin(), shown.end(), name) != shown.end() &&
        std::find(asked.begin(), asked.end(), name) == asked.end())
      asked.push_back(name);
  }
  return asked.empty() ? shown : asked;
}

namespace {

// SDL_VIDEODRIVER's value for the video's start: the drivers that show a
// window on the user's display, in the order they are tried. Empty when
// there is none.
std::string VideoDriverHint() {
  std::vector<std::string> built;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    if (const char* name = SDL_GetVideoDriver(i)) built.emplace_back(name);
  std::string hint;
  for (const std::string& name : WindowVideoDrivers(built, std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                                    std::getenv("WAYLAND_DISPLAY")))
    hint += (hint.empty() ? "" : ",") + name;
  return hint;
}

}  // namespace

bool InitSubsystems(u32 flags) {
  // A click that gives a window the focus is a click like any other: SDL
  // would drop a press that comes within 10 ms of its window gaining the
  // focus (a window manager's click-to-focus passes the click on just
  // after the focus). Read at each press, so it holds for every window
  // opened after this, the start-up dialog's before the game window's too.
  if (flags & SDL_INIT_VIDEO) SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_WasInit(flags) == flags) return true;
  // Read when the event subsystem starts, which the video and pad subsystems bring along.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if ((flags & SDL_INIT_VIDEO) && !SDL_WasInit(SDL_INIT_VIDEO)) {
    // Over the environment's own SDL_VIDEODRIVER, which would otherwise win:
    // SDL tries only these, and with none of them it does not start.
    const std::string drivers = VideoDriverHint();
    if (drivers.empty()) {
      SDL_SetError("no video driver of this SDL shows a window on the display named");
      return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // Under SDL's own X error handler, which the video puts in place.
    PassAnswersToWakesOfGoneWindows();
  }
  return SDL_InitSubSystem(flags) == 0;
}

namespace {

// As many as SDL's own queue would let a window's reader fall behind by far.
constexpr size_t kMaxHeld = 1024;

std::deque<SDL_Event>& Held() {
  static std::deque<SDL_Event> held;
  return held;
}

}  // namespace

u32 EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTEDITING_EXT: return e.editExt.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return e.drop.windowID;
    default: return e.type >= SDL_USEREVENT && e.type < SDL_LASTEVENT ? e.user.windowID : 0;
  }
}

void HoldEvent(const SDL_Event& e) {
  std::deque<SDL_Event>& held = Held();
  if (held.size() == kMaxHeld) held.pop_front();
  held.push_back(e);
}

bool TakeHeldEvent(u32 windowId, SDL_Event* out) {
  std::deque<SDL_Event>& held = Held();
  const auto it = std::find_if(held.begin(), held.end(), [&](const SDL_Event& e) { return EventWindowId(e) == windowId; });
  if (it == held.end()) return false;
  *out = *it;
  held.erase(it);
  return true;
}

bool HasHeldEvent(u32 windowId) {
  const std::deque<SDL_Event>& held = Held();
  return std::any_of(held.begin(), held.end(), [&](const SDL_Event& e) { return EventWindowId(e) == windowId; });
}

namespace {
bool g_padUpdates = false;
u32 g_lastPadUpdate = 0;
}  // namespace

void TakeOverPadUpdates(bool on) {
  g_padUpdates = on;
  g_lastPadUpdate = SDL_GetTicks() - kPadLookMs;
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, on ? "0" : "1");
}

bool PadUpdateDue(u32 now, u32 last, bool attached) { return attached || now - last >= kPadLookMs; }

void UpdatePads() {
  if (!g_padUpdates) return;
  const u32 now = SDL_GetTicks();
  if (!PadUpdateDue(now, g_lastPadUpdate, SDL_NumJoysticks() > 0)) return;
  g_lastPadUpdate = now;
  SDL_JoystickUpdate();
}

int WaitEventTimeout(SDL_Event* e, int ms) {
  if (!g_padUpdates || SDL_NumJoysticks() == 0) return SDL_WaitEventTimeout(e, ms);
  const u32 start = SDL_GetTicks();
  for (;;) {
    UpdatePads();
    if (SDL_WaitEventTimeout(e, 1)) return 1;
    if (ms >= 0 && SDL_GetTicks() - start >= static_cast<u32>(ms)) return 0;
  }
}

}  // namespace plat::sdl
