// The pads' updates that the program's pumps take over from SDL's own.
#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include "platform/sdl/SdlInit.h"

namespace {

using plat::sdl::kPadLookMs;

TEST(SdlPadUpdates, NewPadsAreLookedForAtMostEveryIntervalAndAnAttachedOneAtEachPump) {
  struct Row {
    u32 now, last;
    bool attached, due;
  };
  const Row rows[] = {
      {1000, 1000, false, false},
      {1000 + kPadLookMs - 1, 1000, false, false},
      {1000 + kPadLookMs, 1000, false, true},
      {1000, 1000, true, true},
      // The tick count wrapped between the two.
      {5, 0xFFFFFFFFu - kPadLookMs, false, true},
      {5, 0xFFFFFFFFu - 10, false, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(plat::sdl::PadUpdateDue(r.now, r.last, r.attached), r.due)
        << r.now << " after " << r.last << (r.attached ? " attached" : "");
}

// SDL's own pump leaves the pads alone once the program's pumps update them:
// an attached pad's input comes with each of those, and ends a wait.
TEST(SdlPadUpdates, AnAttachedPadIsReadAtEachOfTheProgramsPumps) {
  const bool started = SDL_WasInit(SDL_INIT_JOYSTICK) == 0;
  ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_JOYSTICK)) << SDL_GetError();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(index);
  ASSERT_NE(j, nullptr) << SDL_GetError();
  plat::sdl::TakeOverPadUpdates(true);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(j, 1, SDL_PRESSED), 0);
  SDL_PumpEvents();
  EXPECT_EQ(SDL_JoystickGetButton(j, 1), 0) << "SDL's pump leaves the pads alone";
  plat::sdl::UpdatePads();
  EXPECT_EQ(SDL_JoystickGetButton(j, 1), 1);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(j, 1, SDL_RELEASED), 0);
  plat::sdl::UpdatePads();
  EXPECT_EQ(SDL_JoystickGetButton(j, 1), 0) << "read again at the next pump, however soon";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(j, 2, SDL_PRESSED), 0);
  SDL_Event e{};
  EXPECT_EQ(plat::sdl::WaitEventTimeout(&e, 10000), 1);
  EXPECT_EQ(e.type, SDL_JOYBUTTONDOWN);
  plat::sdl::TakeOverPadUpdates(false);
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(index);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace

#endif  // LW_HAVE_SDL2
