#pragma once
// What the program tells the system about the player being there: keeping
// the display awake while the game runs (the screen saver stays off), and
// a nudge of user activity while a pad button is held (the screen saver
// does not count pad input). Both are recorded so that tests can count them.
#include "platform/base/Types.h"

namespace plat::power {

// On: the display stays awake; off: the system's own rule again.
void KeepDisplayAwake(bool on);
bool IsDisplayKeptAwake();
// One nudge, stamped with the time it was sent.
void NudgeUserActivity(u32 stampMs);
u32 NudgeCount();
u32 LastNudgeStamp();
void ResetRecords();

}  // namespace plat::power
