#pragma once
// The scene replay's table: list 0 holds the thirteen replayable scenes,
// each a label of the script "rm" and the number of its replay flags in the
// global save.
#include "platform/base/Types.h"

namespace AppendixPart {

struct ReplaySceneEntry {
  u32 scene;   // index of the replay flags
  u32 always;  // nonzero: shown as unlocked whatever the flags say
  u32 zero;
  const char16_t* script;
  const char16_t* label;
  const char16_t* title;
};
struct ReplaySceneListBody {
  u32 count;
  const ReplaySceneEntry* entries;
};
struct ReplaySceneList {
  u32 one;
  const ReplaySceneListBody* body;
};

// The grid has at most this many places; a longer list is refused.
constexpr u32 kReplayGridPlaces = 20;

// List 0, or null (traced) for any other number.
const ReplaySceneList* GetReplaySceneList(u32 list);
// The script of named replays: "rm".
const char16_t* GetReplayScriptName();
// Whether the text begins with "rm" and n in three digits; a null text or
// another beginning is traced.
bool IsReplayLabel(u32 n, const char16_t* text);

}  // namespace AppendixPart
