/*
 * Builds background and animation objects in a fixed order: get an object from the manager, strip
 * its modules, set its picture properties, start the picture, then fill and start the module if
 * there is one, and flush last. The two module helpers keep a module of the wanted type instead of
 * making another, and return null on failure. A failure found here is traced through Refuse; one
 * that comes from a deeper call is logged and handed on through Pass. The manager holds the
 * objects, and later calls find them again by number.
 */
#include "Common/AdvObject/BgAnimationObject.h"

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/DynamicCastOrFail.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace AdvObject {

const FaultNotice kBackgroundNotice = {u"背景画像ファイルを読み込めませんでした。", u"背景を表示せずにゲームを続けます。",
                                       mb::IconWarning};

namespace {

constexpr u32 kColorLayerImage = kBankEmptyAlt * kImageBankUnit;

// For failures first noticed here: traces the place and returns h, so that a check and its refusal
// fit in one return.
HRESULT Refuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// A refusal with what about the call is wrong.
template <class... Args>
HRESULT Refuse(const SourcePos* where, HRESULT h, const char16_t* format, Args... args) {
  return TraceLogHr(h, where, kTraceError, format, args...);
}

// For failures a called function reported: logs h at each level it passes, which leaves the route
// it took in the trace.
HRESULT Pass(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// Starts a layer's picture, for callers that answer in codes: a background
// picture whose file cannot be read is told by the object and the layer
// goes on without it, and colour layers and canvases read no file, so what
// fails here is not a file's.
HRESULT StartPicture(CObject* object) {
  const Result r = object->ApplyImage();
  return Failed(r) ? Pass(LW_HERE, r.Code()) : hr::Ok;
}

void SetPlainLook(CObject* object) {
  object->SetBlendMode(0);
  object->SetOpacity(255);
  object->SetColor(0xFFFFFF);
}

// Hands a module its saved-state bytes (without a CRC) and starts it.
HRESULT FillAndStart(CModule* module, const void* bytes, u32 size) {
  // ReadParams moves the cursor and lowers the count it is given, so it works on local copies. It
  // must come before Start, which then begins with the parameters in place.
  const u8* cursor = static_cast<const u8*>(bytes);
  u32 remaining = size;
  HRESULT h = module->ReadParams(&cursor, &remaining, nullptr);
  if (h < 0) return Pass(LW_HERE, h);
  h = module->Start();
  if (h < 0) return Pass(LW_HERE, h);
  return hr::Ok;
}

// Null has two meanings, told apart by *cast. With hr::Ok there is no such object or its slot is
// empty, which callers accept; with a negative code the slot holds a module of another class.
CModule_Animation_PictAnim* FindAnimation(CManager* manager, u32 objectId, HRESULT* cast) {
  *cast = hr::Ok;
  CObject* object = manager->FindObject(objectId);
  CModule* module = object != nullptr ? object->FindModule(kAnimationSlot) : nullptr;
  if (module == nullptr) return nullptr;
  CModule_Animation_PictAnim* anim = nullptr;
  *cast = DynamicCastOrFail(module, &anim);
  if (*cast != hr::Ok) return nullptr;
  return anim;
}

}  // namespace

// Leaves the slot holding a module of the given type with the given order, and returns it. The
// caller still has to fill and start it. Modules in other slots are not touched.
CModule* ReplaceObjectModule(CManager* manager, CObject* object, u32 slot, u32 type, u32 order) {
  if (manager == nullptr || object == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  CModule* module = object->FindModule(slot);
  if (module != nullptr) {
    // A module of the right type is only taken out, so that it can be added again with the new
    // order. One of another type is deleted, and the pointer is cleared so that a new one is made
    // below.
    if (module->GetType() == type) {
      object->RemoveModule(module);
    } else {
      object->DeleteModule(module);
      module = nullptr;
    }
  }
  if (module == nullptr) module = manager->CreateModule(type);
  if (module == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  module->SetApplyOrder(order);
  if (object->AddModule(slot, module) == nullptr) {
    // A module the object did not take has no owner, so it is destroyed here.
    module->Destroy();
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return module;
}

CModule* KeepOnlyObjectModule(CManager* manager, CObject* object, u32 slot, u32 type, u32 order) {
  if (manager == nullptr || object == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  CModule* kept = object->FindModule(slot);
  if (kept != nullptr && kept->GetType() == type) {
    // Taken out before DeleteAllModules, which would otherwise delete it with the rest. A module
    // of the wrong type stays in and goes with them.
    object->RemoveModule(kept);
  } else {
    kept = nullptr;
  }
  object->DeleteAllModules();
  if (kept == nullptr) {
    // The factory is looked up first because CreateModule answers an unregistered type with a
    // message box; here it is only traced. The old modules are already gone by then.
    if (manager->FindModuleFactory(type) == nullptr) {
      TraceLog(LW_HERE, kTraceError, u"module creater is not found. : type=%u", type);
      return nullptr;
    }
    kept = manager->CreateModule(type);
    if (kept == nullptr) return nullptr;
  }
  kept->SetApplyOrder(order);
  if (object->AddModule(slot, kept) == nullptr) {
    kept->Destroy();
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return kept;
}

// Puts the origin at the centre stored for the picture. Having no readable centre is not a
// failure: the origin becomes (0, 0) and the result is still hr::Ok.
HRESULT SetObjectOriginFromBgImage(CObject* object, u32 imageIndex) {
  char16_t name[kWagNameUnits];
  u32 inFile = 0;
  FormatBgWagName(name, &inFile, imageIndex);
  i32 centre[2] = {0, 0};
  if (Failed(GetWagImageCenter(centre, name, inFile, nullptr, 0))) {
    TraceLog(LW_HERE, kTraceInfo, u"代替の原点を設定します。");
    // Set again because the failed call may have written one of the two values.
    centre[0] = centre[1] = 0;
  }
  object->SetOrigin(centre[0], centre[1]);
  object->SetAlign(kAlignCustomH | kAlignCustomV);
  return hr::Ok;
}

// Makes or takes over the object whose id is the slot number, so a slot holds one background at a
// time. A failure after CreateObject returns at once and leaves the object on the manager as far
// as it was set up.
HRESULT CreateBgObject(CManager* manager, u32 slot, u32 layerKind, u32 drawOrder, u32 mode, u32 value) {
  if (manager == nullptr) return Refuse(LW_HERE, hr::InvalidArg, u"bg %u : no object manager was given", slot);
  if (slot < kBgSlotFirst || slot > kBgSlotLast) {
    return Refuse(LW_HERE, hr::InvalidArg, u"bg %u : a background slot is %u to %u", slot, kBgSlotFirst, kBgSlotLast);
  }
  if (mode > kBgCanvas)
    return Refuse(LW_HERE, hr::InvalidArg, u"bg %u : mode %u is not 0 to %u", slot, mode, kBgCanvas);
  char16_t name[32];
  plat::Format(name, 32, u"%s-%u", u"bg", slot);
  // A colour layer is always a new object.
  if (mode == kBgColor) manager->DeleteObject(slot);
  // A layer kind of kLayerDefault means the background band here, and the front band for
  // animations.
  const u32 band = GetAdvObjectLayerFlag(layerKind, kLayerBg);
  CObject* object = manager->CreateObject(slot, drawOrder, band | kReuseObject, name);
  if (object == nullptr) return Refuse(LW_HERE, hr::Fail, u"bg %u : no object could be made for it", slot);
  // An object taken over from earlier use may still carry that use's modules.
  object->DeleteAllModules();
  HRESULT h = hr::Ok;
  if (mode == kBgImage) {
    // Picture numbers are grouped in units of kImageBankUnit, so the index is added to the start
    // of the background group.
    object->SetImage(kBankBackground * kImageBankUnit + value, false);
    SetPlainLook(object);
    h = StartPicture(object);
    if (h < 0) return Pass(LW_HERE, h);
    // Comes after the picture has started; its result is not needed, since it falls back to an
    // origin of (0, 0) by itself.
    SetObjectOriginFromBgImage(object, value);
  } else if (mode == kBgColor) {
    CModule* filter = KeepOnlyObjectModule(manager, object, 0, kModuleFilterColor, 0);
    if (filter == nullptr) return Refuse(LW_HERE, hr::Fail);
    object->SetImage(kColorLayerImage, false);
    object->SetBlendMode(0);
    object->SetSize(kScreenWidth, kScreenHeight);
    object->SetOpacity(255);
    object->SetColor(0xFFFFFF);
    h = StartPicture(object);
    if (h < 0) return Pass(LW_HERE, h);
    // The module's parameters in saved form: three fixed bytes, then the colour with its low byte
    // first. A value of 0x000080FF is stored as FF 80 00 00, so red comes first.
    u8 bytes[7] = {255, 0, 0, static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                   static_cast<u8>(value >> 24)};
    h = FillAndStart(filter, bytes, sizeof(bytes));
    if (h < 0) return Pass(LW_HERE, h);
  } else {
    object->SetImage(0, false);
    // The width is in the low half and the height in the high half: 0x01E00280 makes a canvas of
    // 640 by 480.
    object->SetSize(static_cast<i32>(value & 0xFFFF), static_cast<i32>(value >> 16));
    SetPlainLook(object);
    h = StartPicture(object);
    if (h < 0) return Pass(LW_HERE, h);
  }
  // Last, so that one flush covers all the properties set above.
  if (!object->FlushDirty()) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

// The main background is slot 1 of the program's own manager, in the background band with draw
// order 0. It replaces what that slot showed before.
HRESULT SetMainBackground(u32 mode, u32 value) {
  HRESULT h = CreateBgObject(&g_AdvObjectManager, kBgSlotFirst, kLayerBg, 0, mode, value);
  if (h < 0) return Pass(LW_HERE, h);
  return h;
}

bool DeleteBgObject(CManager* manager, u32 slot) {
  if (manager == nullptr || slot < kBgSlotFirst || slot > kBgSlotLast) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // An empty slot gives false as well, but without a trace.
  return manager->DeleteObject(slot);
}

bool DeleteAllBgObjects(CManager* manager) {
  if (manager == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Empty slots are passed over, so the answer is true even when there was nothing to delete.
  for (u32 slot = kBgSlotFirst; slot <= kBgSlotLast; ++slot) manager->DeleteObject(slot);
  return true;
}

HRESULT CreateAnimationObject(CManager* manager, u32 objectId, u32 layerKind, u32 drawOrder, const char16_t* prefix,
                              u32 first, u32 last, u32 interval, bool loop, bool stream, bool running) {
  if (manager == nullptr || prefix == nullptr) {
    return Refuse(LW_HERE, hr::InvalidArg, u"animation %u : no object manager or picture prefix was given", objectId);
  }
  if (objectId == 0) return Refuse(LW_HERE, hr::InvalidArg, u"animation 0 : an animation's number is 1 or more");
  char16_t name[32];
  plat::Format(name, 32, u"%s-%u", u"animation", objectId);
  // Only prefixes that fit the saved state whole are taken; a longer one
  // would come back cut after a load.
  u32 length = 0;
  while (length < kPictAnimSavedPrefixUnits && prefix[length] != 0) ++length;
  // Reaching the limit means that no terminator was found within it. The longest prefix taken is
  // therefore one unit shorter, which is the number the message gives.
  if (length >= kPictAnimSavedPrefixUnits) {
    return Refuse(LW_HERE, hr::InvalidArg,
                  u"animation %u : its picture prefix is longer than the %u characters a save keeps", objectId,
                  kPictAnimSavedPrefixUnits - 1);
  }
  // The old animation goes only after the arguments have been checked, so a refused call leaves it
  // running. Unlike a background, the object is always made anew, without kReuseObject.
  manager->DeleteObject(objectId);
  const u32 band = GetAdvObjectLayerFlag(layerKind, kLayerFront);
  CObject* object = manager->CreateObject(objectId, drawOrder, band, name);
  if (object == nullptr) return Refuse(LW_HERE, hr::Fail, u"animation %u : no object could be made for it", objectId);
  object->DeleteAllModules();
  object->SetImage(kColorLayerImage, false);
  object->SetBlendMode(0);
  object->SetSize(kScreenWidth, kScreenHeight);
  object->SetOpacity(255);
  object->SetColor(0xFFFFFF);
  HRESULT h = StartPicture(object);
  if (h < 0) return Pass(LW_HERE, h);
  CModule* module = ReplaceObjectModule(manager, object, kAnimationSlot, kModulePictAnim, 0);
  if (module == nullptr) return Refuse(LW_HERE, hr::Fail);
  PictAnimParams p;
  p.flags = (loop ? kPictAnimLoop : 0) | (stream ? kPictAnimStream : 0) | (running ? kPictAnimRunning : 0);
  for (u32 i = 0; i < length; ++i) p.prefix[i] = prefix[i];
  p.first = first;
  p.last = last;
  p.interval = interval;
  u8 bytes[kPictAnimSavedBytes];
  // The parameters are packed as a save would hold them and read back by the module, so a new
  // animation and a loaded one start from the same form.
  PackPictAnimState(p, bytes);
  h = FillAndStart(module, bytes, sizeof(bytes));
  if (h < 0) return Pass(LW_HERE, h);
  if (!object->FlushDirty()) return Refuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

// Asking for an animation that does not exist succeeds and does nothing; a module of another class
// in its slot is an error.
HRESULT SetAnimationObjectPlaying(CManager* manager, u32 objectId, bool playing) {
  if (manager == nullptr || objectId == 0) return Refuse(LW_HERE, hr::InvalidArg);
  HRESULT cast = hr::Ok;
  CModule_Animation_PictAnim* anim = FindAnimation(manager, objectId, &cast);
  if (cast < 0) return Pass(LW_HERE, cast);
  if (anim != nullptr) anim->SetRunning(playing);
  return hr::Ok;
}

// False also stands for a missing manager, object or animation, so a caller waiting for loading to
// end does not wait on something that is not there. A wrong class is logged and then counts as not
// loading.
bool IsAnimationObjectLoading(CManager* manager, u32 objectId) {
  if (manager == nullptr || objectId == 0) return false;
  HRESULT cast = hr::Ok;
  CModule_Animation_PictAnim* anim = FindAnimation(manager, objectId, &cast);
  if (cast < 0) LogHResultError(LW_HERE, cast);
  return anim != nullptr && anim->IsAnimationFrameLoading();
}

int ReturnTrue() { return 1; }

}  // namespace AdvObject
