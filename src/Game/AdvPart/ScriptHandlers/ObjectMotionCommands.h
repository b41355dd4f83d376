#pragma once
// Script commands that take time: waiting for object images to load, key-
// frame motions of an object's position, opacity, scale or rotation in one
// of its motion slots, and waiting for such a motion to end.
#include "Common/AdvObject/Module/KeyFrameMotionModule.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

namespace AdvObject {
class CManager;
}

// Motion id m (1..9) plays in object slot m + 10; slots 11..20 are motion slots.
constexpr u32 kMotionSlotBase = 10;
constexpr u32 kMotionIdLast = 9;
constexpr u32 kMotionSlotLast = 20;
constexpr u32 kMotionStopRequest = 0x80000000u;

class CQelWork_ObjectImageLoadWait : public IScriptCommandWork {
 public:
  CQelWork_ObjectImageLoadWait(u8 bank, u32 localId, u32 blocking) : bank(bank), localId(localId), blocking(blocking) {}
  u8 bank;
  u32 localId;  // 0: the whole bank
  u32 blocking;
};

class CQelWork_ObjectMoveWait : public IScriptCommandWork {
 public:
  CQelWork_ObjectMoveWait(u32 objectId, u32 slot, u8 skippable) : objectId(objectId), slot(slot), skippable(skippable) {}
  u32 objectId;
  u32 slot;
  u8 skippable;
};

LW_SCRIPT_HANDLER(ObjectImageLoadWait);   // 153
LW_SCRIPT_HANDLER(ObjectMotionMove);      // 155
LW_SCRIPT_HANDLER(ObjectMotionOpacity);   // 156
LW_SCRIPT_HANDLER(ObjectMotionScale);     // 157
LW_SCRIPT_HANDLER(ObjectMotionRotation);  // 158
LW_SCRIPT_HANDLER(ObjectMotionWait);      // 159
LW_SCRIPT_HANDLER(ObjectImageLoadWaitStep);
LW_SCRIPT_HANDLER(ObjectMotionWaitStep);

HRESULT CheckObjectTarget(const char16_t* caption, u32 bank, u32 localId);
// Writes the object id and the slot in every case.
HRESULT CheckMotionTarget(const char16_t* caption, u32 bank, u32 localId, u32 motionId, u32* objectId, u32* slot);
// Motion id 0 clears every motion slot; 1..9 give the object a motion.
HRESULT ApplyObjectMotion(AdvObject::CManager* manager, AdvObject::CObject* object, u32 motionId, u32 flags,
                          u32 count, const AdvObject::MotionFrame* frames);
// The older form that fills the motion from saved-state bytes.
bool ApplyObjectMotionState(AdvObject::CManager* manager, AdvObject::CObject* object, u32 motionId, u32 flags,
                            const u8* bytes, u32 size);
void DeleteObjectMotions(AdvObject::CObject* object);
