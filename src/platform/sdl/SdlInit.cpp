#include "platform/sdl/SdlInit.h"

#include <SDL2/SDL.h>

namespace plat::sdl {

bool InitSubsystems(u32 flags) {
  if (SDL_WasInit(flags) == flags) return true;
  // Read when the event subsystem starts, which the video and pad subsystems bring along.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(flags) == 0;
}

SDL_Renderer* WindowRenderer(SDL_Window* window) {
  if (!window) return nullptr;
  if (SDL_Renderer* r = SDL_GetRenderer(window)) return r;
  if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0)) return r;
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace plat::sdl
