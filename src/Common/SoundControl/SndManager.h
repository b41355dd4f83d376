#pragma once
// The owner of every sound object. It keeps the registered sound banks
// (which open a sound id's entry into a player), the sound types (which
// answer volume and mute questions for an object id), the module factories
// and the preset module sets.
//
// Object id: type << 24 | index. Sound id: bank << 24 | entry code.
#include <string>
#include <vector>

#include "Common/SoundControl/Module/SndModule.h"
#include "Common/SoundControl/SndObject.h"
#include "platform/base/Types.h"

class CLumoraAudioPlayer;

namespace AdvSound {

// Unregistered bank.
constexpr HRESULT kHrSndNoBank = static_cast<HRESULT>(0x80070490u);
constexpr u32 kSndNameChars = 16;  // with the terminator
constexpr u32 kSndDescribingChars = 360;

// Opens the entry into the player and writes a describing name (at most
// kSndDescribingChars characters) for messages.
using SndBankCallback = HRESULT (*)(u32 code, CLumoraAudioPlayer* player, char16_t* name);
// Type settings: operation 0 volume (0..255) of the class in arg, 1 whether
// muted, 2 set the mute state (arg 1 mute, 0 unmute).
using SndTypeCallback = int (*)(u32 operation, u32 arg);
constexpr u32 kSndTypeVolume = 0;
constexpr u32 kSndTypeIsMuted = 1;
constexpr u32 kSndTypeSetMute = 2;

struct SImageBankInfo {
  u32 id = 0;
  char16_t name[kSndNameChars] = {};
  SndBankCallback callback = nullptr;
};

struct SSysStateInterfaceInfo {
  u32 id = 0;
  char16_t name[kSndNameChars] = {};
  SndTypeCallback callback = nullptr;
};

// A named carrier of modules without a task or a sound.
class CPresetModuleSet : public CSndObject {};

class CSndManager {
 public:
  CSndManager() = default;
  virtual ~CSndManager();
  CSndManager(const CSndManager&) = delete;
  CSndManager& operator=(const CSndManager&) = delete;

  // Registers the module factories (null 0, fade 100).
  void RegisterDefaultModuleFactories();
  void Clear();
  void ClearContents();

  bool RegisterBank(u32 id, const char16_t* name, SndBankCallback callback);
  bool RegisterType(u32 id, const char16_t* name, SndTypeCallback callback);
  bool RegisterModuleFactory(u8 typeId, SndModuleFactory factory);
  void DeleteAllBanks() { banks_.clear(); }
  void DeleteAllTypes() { types_.clear(); }
  void DeleteAllModuleFactories() { factories_.clear(); }
  CSndModule* CreateModule(u8 typeId);

  const SImageBankInfo* FindBank(u32 id) const;
  const SSysStateInterfaceInfo* FindType(u32 id) const;
  const char16_t* GetBankName(u32 id) const;
  const char16_t* GetTypeName(u32 id) const;
  int GetTypeVolume(u32 type, u32 volumeClass) const;
  bool IsTypeSilenced(u32 type) const;
  void SetTypeMute(u32 type, bool mute);
  HRESULT OpenSound(u32 soundId, CLumoraAudioPlayer* player, char16_t* name);

  // Preset module sets. Creating one needs a bound manager.
  CPresetModuleSet* CreatePresetModuleSet(u32 key);
  HRESULT AttachPreset(CPresetModuleSet* set);
  CPresetModuleSet* FindPreset(u32 key) const;
  bool DeletePreset(u32 key);
  void DeletePresetObjects();
  const std::vector<CPresetModuleSet*>& Presets() const { return presets_; }

  bool IsBound() const { return bound_; }
  // Stand-in for binding until the task controller is wired in.
  void SetBound(bool bound) { bound_ = bound; }

 private:
  struct FactoryEntry {
    u8 id;
    SndModuleFactory factory;
  };
  bool bound_ = false;
  std::vector<FactoryEntry> factories_;
  std::vector<SImageBankInfo> banks_;
  std::vector<SSysStateInterfaceInfo> types_;
  std::vector<CPresetModuleSet*> presets_;
};

}  // namespace AdvSound
