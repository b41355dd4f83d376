#pragma once
// The base of every pluggable behaviour of a scene object: motions, picture
// animation, colour filters, the preset reference. A module lives in one
// object, in one slot; the object runs its update and apply in their orders,
// and the manager makes and destroys modules through factories by type id.
#include "Lib/app/LinkList.h"
#include "platform/base/Types.h"

class CDividedTexture;

namespace AdvObject {

class CObject;
class CModule;
struct DirtyList;

// Makes a module when given null, destroys the given one (answering null).
using ModuleFactory = CModule* (*)(CModule* module);

// Module type ids (one byte in a saved state).
constexpr u8 kModuleNull = 0;
constexpr u8 kModulePreset = 1;
constexpr u8 kModuleFilterNegative = 100;
constexpr u8 kModuleFilterBrightness = 101;
constexpr u8 kModuleFilterColor = 102;
constexpr u8 kModuleKeyFrameMotion = 103;
constexpr u8 kModulePictAnim = 105;
constexpr u8 kModuleVibrate = 106;
constexpr u8 kModuleShake = 107;
constexpr u8 kModuleMaxType = 107;

// State bits and attributes.
constexpr u32 kModuleFinished = 0x2;
constexpr u32 kModuleAttrNotSaved = 0x2;
constexpr u32 kModuleAttrNoDirtyRect = 0x4;

// GetDirtyRect answers.
constexpr int kDirtyRectChanged = 0;
constexpr int kDirtyRectWhole = 1;
constexpr int kDirtyRectNone = 2;

// The "Modl" record: tag, slot, apply order, update order, parameters, CRC.
constexpr u32 kModuleRecordFixedSize = 18;

class CModule {
 public:
  CModule() = default;
  virtual ~CModule() = default;
  CModule(const CModule&) = delete;
  CModule& operator=(const CModule&) = delete;

  virtual u32 GetParamSize() = 0;
  virtual HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) = 0;
  virtual HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) = 0;
  virtual HRESULT Start() = 0;
  virtual bool Describe(char16_t* text) = 0;
  virtual u8 GetType() = 0;
  virtual const char16_t* GetName() = 0;
  virtual u32 GetAttributes() = 0;
  virtual int GetDirtyRect(Rect* out) = 0;
  virtual bool SetParams(const void* block, u32 size) = 0;
  virtual bool GetParams(void* block, u32 size) = 0;
  virtual bool Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty);
  virtual bool Update(u32 elapsed);
  virtual bool IsRunning();
  virtual bool Finish();

  // Destroys the module through its factory (nothing without one).
  CModule* Destroy();
  u32 GetRecordSize() { return GetParamSize() + kModuleRecordFixedSize; }
  HRESULT WriteRecord(u8** cursor, u32* remaining);
  HRESULT ReadRecord(const u8** cursor, u32* remaining);

  u32 GetState() const { return state_; }
  void SetState(u32 state) { state_ = state; }
  bool IsFinished() const { return (state_ & kModuleFinished) != 0; }
  u32 GetSlot() const { return slot_; }
  void SetSlot(u32 slot) { slot_ = slot; }
  u32 GetApplyOrder() const { return applyOrder_; }
  void SetApplyOrder(u32 order) { applyOrder_ = order; }
  u32 GetUpdateOrder() const { return updateOrder_; }
  void SetUpdateOrder(u32 order) { updateOrder_ = order; }
  ModuleFactory GetFactory() const { return factory_; }
  void SetFactory(ModuleFactory factory) { factory_ = factory; }
  CObject* GetOwner() const { return owner_; }
  void SetOwner(CObject* owner) { owner_ = owner; }

 protected:
  HRESULT WriteHeader(u8** cursor, u32* remaining, u16* crc);
  HRESULT ReadHeader(const u8** cursor, u32* remaining, u16* crc);

  u32 state_ = 0;
  u32 slot_ = 0;
  u32 applyOrder_ = 0;
  u32 updateOrder_ = 0;
  ModuleFactory factory_ = nullptr;
  CObject* owner_ = nullptr;
};

}  // namespace AdvObject
