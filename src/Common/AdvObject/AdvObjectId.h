#pragma once
// How scripts name scene objects: an image bank and a local id make the
// manager's object id; a layer kind gives an object its band and the base
// of its draw priority; alignment indexes become alignment bits. Also the
// one live manager every script command and scene function works on.
#include <vector>

#include "platform/base/Types.h"

namespace AdvObject {

class CManager;
class CObject;

// The program's one live manager (bound at start-up).
extern CManager g_AdvObjectManager;

// Image banks of the script side.
constexpr u32 kBankNative = 0, kBankBg = 1, kBankBustupObjects = 2, kBankFilter = 3, kBankEnvironment = 4;
constexpr u32 kBankCount = 5;
constexpr u32 kNoObjectId = 0xFFFFFFFFu;

// Layer kinds.
constexpr u32 kLayerDefault = 0, kLayerBg = 1, kLayerMid = 2, kLayerFront = 3, kLayerTopMost = 4;

u32 MakeAdvObjectId(u32 bank, u32 localId);
// The half-open id range [low, high) of a bank; false (traced) above bank 4
// or without outputs.
bool GetAdvObjectIdRange(u32 bank, u32* low, u32* high);
const char16_t* GetAdvObjectBankName(u32 bank);
// The id offset of a bank (what MakeAdvObjectId adds to a local id).
u32 GetAdvObjectIdOffset(u32 bank);
// The first object of the list whose id lies in [low, high), or the end.
std::vector<CObject*>::const_iterator FindFirstAdvObjectInRange(const std::vector<CObject*>* list, u32 low, u32 high);
bool IsAdvObjectIdInRange(const CObject* object, u32 low, u32 high);
// Tells the player (through the trace) that a script named a missing object.
void ReportMissingAdvObject(u32 objectId, u32 bank, u32 localId);

u32 GetAdvObjectLayerFlag(u32 kind, u32 defaultKind);
u32 GetAdvObjectLayerPriority(u32 kind, u32 defaultKind);
const char16_t* GetAdvObjectLayerName(u32 kind);
u32 GetAdvObjectLayerKind(u32 bandFlag);

u32 GetHorzAlignFlag(u32 index);
u32 GetVertAlignFlag(u32 index);
const char16_t* GetHorzAlignIndexName(u32 index);
const char16_t* GetVertAlignIndexName(u32 index);

}  // namespace AdvObject
