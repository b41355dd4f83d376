/*
 * Records the awake state and the activity nudges in atomics, and passes the awake state on to
 * SDL's screen saver switch where SDL is built in.
 */
#include "platform/window/Power.h"

#include <atomic>

#if LW_HAVE_SDL2
#include <SDL.h>
#endif

namespace plat::power {

namespace {
std::atomic<bool> g_awake{false};
std::atomic<u32> g_nudges{0};
std::atomic<u32> g_lastStamp{0};
}  // namespace

void KeepDisplayAwake(bool on) {
  g_awake = on;
#if LW_HAVE_SDL2
  // Before SDL's video starts only the record changes.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
#endif
}

bool IsDisplayKeptAwake() { return g_awake; }

void NudgeUserActivity(u32 stampMs) {
  ++g_nudges;
  g_lastStamp = stampMs;
}

u32 NudgeCount() { return g_nudges; }
u32 LastNudgeStamp() { return g_lastStamp; }

// SDL's screen saver setting stays as it was.
void ResetRecords() {
  g_awake = false;
  g_nudges = 0;
  g_lastStamp = 0;
}

}  // namespace plat::power
