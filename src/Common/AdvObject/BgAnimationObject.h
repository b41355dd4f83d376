#pragma once
// Background pictures and picture animations made in one step: an object
// with a fixed set of properties and the module it needs, on a manager.
// Also the slot replacement through which motions and animations put a
// module of a given type into an object.
#include "Common/AdvObject/Manager.h"
#include "Common/FaultNotice.h"

namespace AdvObject {

class CModule_Animation_PictAnim;

// Background modes.
constexpr u32 kBgImage = 0;    // value: index in the background image set
constexpr u32 kBgColor = 1;    // value: colour, red in the low byte
constexpr u32 kBgCanvas = 2;   // value: width | height << 16
constexpr u32 kBgSlotFirst = 1, kBgSlotLast = 10;
constexpr u32 kAnimationSlot = 1;
constexpr u32 kScreenWidth = 1280, kScreenHeight = 720;

// What the player is told, once in a run, of a background picture set that
// cannot be read, or a picture in it that cannot: the scene goes on without
// that background.
extern const FaultNotice kBackgroundNotice;

CModule* ReplaceObjectModule(CManager* manager, CObject* object, u32 slot, u32 type, u32 order);
CModule* KeepOnlyObjectModule(CManager* manager, CObject* object, u32 slot, u32 type, u32 order);

HRESULT CreateBgObject(CManager* manager, u32 slot, u32 layerKind, u32 drawOrder, u32 mode, u32 value);
HRESULT SetMainBackground(u32 mode, u32 value);
bool DeleteBgObject(CManager* manager, u32 slot);
bool DeleteAllBgObjects(CManager* manager);
HRESULT SetObjectOriginFromBgImage(CObject* object, u32 imageIndex);

HRESULT CreateAnimationObject(CManager* manager, u32 objectId, u32 layerKind, u32 drawOrder, const char16_t* prefix,
                              u32 first, u32 last, u32 interval, bool loop, bool stream, bool running);
HRESULT SetAnimationObjectPlaying(CManager* manager, u32 objectId, bool playing);
bool IsAnimationObjectLoading(CManager* manager, u32 objectId);
int ReturnTrue();

}  // namespace AdvObject
