#pragma once
// Behaviours attached to a sound object under a key. The object runs them
// every frame, saves them with itself and destroys one right after the
// update in which it reports itself finished. Modules are made and
// destroyed through factories registered by module type id.
#include "Common/SoundControl/SndCursor.h"
#include "platform/base/Types.h"

namespace AdvSound {

class CSndObject;
class CSndModule;

// Given null: makes a module of its class (null when that fails). Given a
// module: destroys it and answers null.
using SndModuleFactory = CSndModule* (*)(CSndModule* module);

constexpr u8 kSndModuleNull = 0;
constexpr u8 kSndModulePreset = 1;
constexpr u8 kSndModuleFade = 100;
constexpr u32 kSndModuleFinished = 0x10;
// Tag, key, order and the CRC field around a module's own state.
constexpr u32 kSndModuleRecordOverhead = 18;

class CSndModule {
 public:
  CSndModule() = default;
  virtual ~CSndModule() = default;
  CSndModule(const CSndModule&) = delete;
  CSndModule& operator=(const CSndModule&) = delete;

  // Size figure of the own state; the record estimate adds 18.
  virtual int GetStateSize() = 0;
  // crc null: parameters fed without a running CRC.
  virtual HRESULT LoadState(SndReadCursor& c, u16* crc) = 0;
  virtual HRESULT SaveState(SndWriteCursor& c, u16* crc) = 0;
  virtual HRESULT Start() = 0;
  // Writes a description into out (at least 256 characters).
  virtual bool Describe(char16_t* out) = 0;
  virtual u8 GetTypeId() = 0;
  virtual const char16_t* GetName() = 0;
  // Whether the module stops the sound when it ends.
  virtual bool EndsSound() = 0;
  virtual bool IsRunning() = 0;
  virtual bool Update(u32 elapsedMs);

  // The "Modl" record: tag, key, order, own state, CRC.
  HRESULT WriteState(SndWriteCursor& c);
  HRESULT ReadState(SndReadCursor& c);
  int GetRecordSize() { return GetStateSize() + static_cast<int>(kSndModuleRecordOverhead); }
  // Destroys the module through the factory that made it; a module without
  // one is left alone.
  static void Destroy(CSndModule* module);

  u32 Status() const { return status_; }
  bool IsFinished() const { return (status_ & kSndModuleFinished) != 0; }
  u32 Key() const { return key_; }
  void SetKey(u32 key) { key_ = key; }
  u32 Order() const { return order_; }
  void SetOrder(u32 order) { order_ = order; }
  SndModuleFactory Factory() const { return factory_; }
  void SetFactory(SndModuleFactory f) { factory_ = f; }
  CSndObject* Owner() const { return owner_; }
  void SetOwner(CSndObject* owner) { owner_ = owner; }

 protected:
  u32 status_ = 0;

 private:
  u32 key_ = 0;
  u32 order_ = 0;
  SndModuleFactory factory_ = nullptr;
  CSndObject* owner_ = nullptr;
};

// Does nothing; keeps its key and order in saves.
class CSndModule_Null : public CSndModule {
 public:
  int GetStateSize() override { return 0; }
  HRESULT LoadState(SndReadCursor&, u16*) override { return hr::Ok; }
  HRESULT SaveState(SndWriteCursor&, u16*) override { return hr::Ok; }
  HRESULT Start() override { return hr::Ok; }
  bool Describe(char16_t*) override { return true; }
  u8 GetTypeId() override { return kSndModuleNull; }
  const char16_t* GetName() override { return u"null"; }
  bool EndsSound() override { return false; }
  bool IsRunning() override { return false; }
  static CSndModule* Factory(CSndModule* module);
};

}  // namespace AdvSound
