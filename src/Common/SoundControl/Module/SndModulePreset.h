/*
 * Declares a sound module that stores a preset key as its four bytes of state and caches the set
 * last looked up for it.
 */
#pragma once
// Refers by key to a preset module set of its object's manager.
#include "Common/SoundControl/Module/SndModule.h"

namespace AdvSound {

class CPresetModuleSet;

class CSndModule_Preset : public CSndModule {
 public:
  int GetStateSize() override { return 4; }
  HRESULT LoadState(SndReadCursor& c, u16* crc) override;
  HRESULT SaveState(SndWriteCursor& c, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* out) override;
  u8 GetTypeId() override { return kSndModulePreset; }
  const char16_t* GetName() override { return u"PresetModule"; }
  bool EndsSound() override { return false; }
  bool IsRunning() override { return false; }
  bool Update(u32 elapsedMs) override;

  bool SetPresetKey(const u32* key);
  bool GetPresetKey(u32* out) const;
  CPresetModuleSet* Preset() const { return preset_; }
  static CSndModule* Factory(CSndModule* module);

 private:
  bool LookUp();
  // Separate from the base class's private key_, which Key() returns: that one belongs to the
  // module itself, this one names the preset.
  u32 key_ = 0;
  CPresetModuleSet* preset_ = nullptr;  // not saved
};

}  // namespace AdvSound
