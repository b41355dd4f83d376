#pragma once
// The eight system sounds (cursor, decision, cancel, notices, saving): the
// entries 0..7 of the first sound-effect pack, each a static sound with three
// voices so that overlapping plays of one sound can sound together. Windows
// and screens ask for one with RequestSystemSe; the main loop plays the
// first request of the frame with PlayPendingSystemSe.
#include "platform/base/Types.h"

constexpr u32 kStaticSeCount = 8;
constexpr u32 kStaticSeVoices = 3;
// Flags of PlayStaticSe: stop every other system sound first.
constexpr u32 kStaticSeStopOthers = 0x1;

bool LoadStaticSe();
void FreeStaticSe();
// At the sound-effect volume and switch.
bool PlayStaticSe(u32 index, u32 flags);
// At the system-sound volume and switch.
bool PlayStaticSystemSe(u32 index, u32 flags);
// -1 = all.
void StopStaticSe(i32 index);
bool IsStaticSePlaying(i32 index);
bool RequestSystemSe(u32 index);
bool PlayPendingSystemSe();
// The pending request, -1 when none.
i32 PendingSystemSe();
