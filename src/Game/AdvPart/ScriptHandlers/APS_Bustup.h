#pragma once
// Bust-ups: the character pictures of the adventure screen, scene objects
// of the bust-up bank placed by the centre point stored with each image.
// One command shows, replaces, moves and hides up to ten of them, directly
// or under a cross-fade of the whole screen.
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvObject {
class CObject;
}

constexpr u32 kBustupBufferCount = 100;
constexpr u32 kBustupEntryMax = 10;
constexpr u32 kBustupFadeLongestMs = 30000;
constexpr u32 kBustupCrossFadePriority = 0x06002710;
constexpr u32 kBustupObjectFlags = 0x210;  // reused on creation, middle band
constexpr u32 kBustupEmoteSlot = 21, kBustupEmoteModuleType = 104;

// One entry of the bust-up command.
struct BustupEntry {
  static constexpr u32 kShow = 0x1, kKeep = 0x4;
  u32 flags = 0;
  u32 buffer = 0;
  u32 image = 0;  // 0-based once checked
  u32 priority = 0;
  i32 x = 0, y = 0;
  bool isNew = false;           // the buffer had no object
  bool keepProperties = false;  // it had one, and the entry keeps its properties
  bool withFade = false;        // shown under the cross-fade
};

// Wait object of the bust-up command while its cross-fade runs.
class CQelWork_Bustup : public IScriptCommandWork {
 public:
  u32 cellCount = 0;
  BustupEntry entries[kBustupEntryMax];
  u32 count = 0;
  u32 fadeTime = 0;
};

LW_SCRIPT_HANDLER(ApsObjectBustupMode);  // 154
LW_SCRIPT_HANDLER(ApsBustup);            // 160
LW_SCRIPT_HANDLER(ApsBustupClearAll);    // 161
LW_SCRIPT_HANDLER(ApsBustupAlign);       // 162
// The continuations of 160 and 161.
LW_SCRIPT_HANDLER(ApsBustupLoadStep);
LW_SCRIPT_HANDLER(ApsBustupApplyStep);
LW_SCRIPT_HANDLER(ApsBustupTransEndStep);
LW_SCRIPT_HANDLER(ApsBustupClearStep);
LW_SCRIPT_HANDLER(ApsBustupClearTransEndStep);

// Shows one entry (creating, replacing or moving its buffer's object): with
// `fade` the picture is only set to load, for the cross-fade to place.
Result ShowBustupEntry(BustupEntry* entry, bool fade, bool keep);

// Attaches and starts the emote module of an object. Nothing calls it, and
// no module of its type exists: it answers E_FAIL.
HRESULT StartBustupEmote(AdvObject::CObject* object);

bool InstallBustupCommands(ScenarioStep* table, u32 rows);
