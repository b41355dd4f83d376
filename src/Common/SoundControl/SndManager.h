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
#include "platform/posix/File.h"

class CLumoraAudioPlayer;
class CTaskController;

namespace AdvSound {

// Unregistered bank.
constexpr HRESULT kHrSndNoBank = static_cast<HRESULT>(0x80070490u);
constexpr u32 kSndNameChars = 16;  // with the terminator
constexpr u32 kSndDescribingChars = 360;

// Opens the entry into the player and writes a describing name (at most
// kSndDescribingChars characters) for messages, and (when given a record)
// the file and entry it opened and what ails an entry it could not load.
using SndBankCallback = HRESULT (*)(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault);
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

// Unbound where a bound manager is needed (and the reverse).
constexpr HRESULT kHrSndNotBound = static_cast<HRESULT>(0x80040203u);
// Create flag: an existing object of the id is reused (its task renamed).
constexpr u32 kSndCreateReuse = 0x200;
// The empty state: "AdPr", 0, CRC, "AdvO", 0, CRC.
constexpr u32 kSndEmptyStateBytes = 20;

// A named carrier of modules without a task or a sound.
class CPresetModuleSet : public CSndObject {};

class CSndManager;
// Kinds of the items a merge callback is offered.
constexpr u32 kSndMergePreset = 0;
constexpr u32 kSndMergeObject = 1;
// Decides, while a state is restored into a live manager, which of a live
// item and a stored item of the same id stays: the live one, the stored one,
// or neither (null). Either may be null.
using SndMergeCallback = CSndObject* (*)(CSndManager* manager, u32 kind, CSndObject* live, CSndObject* stored,
                                         uintptr_t user);

// Kills the object's task (its release then does nothing) and deletes it.
bool DestroySoundObject(CSndObject* object);
// "AdvSound-<id>[\"<name>\"]".
std::u16string FormatSoundTaskName(u32 id, const char16_t* name);
bool RenameSoundObjectTask(CSndObject* object);

class CSndManager {
 public:
  CSndManager() = default;
  virtual ~CSndManager();
  CSndManager(const CSndManager&) = delete;
  CSndManager& operator=(const CSndManager&) = delete;

  // Bound: the controller must be given; the module factories are
  // registered. Unbound: the stored state becomes the empty state.
  HRESULT Initialize(CTaskController* controller, bool bind);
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
  HRESULT OpenSound(u32 soundId, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault = nullptr);

  // ---- Objects ----
  CSndObject* CreateObject(u32 id, u32 flags, const char16_t* name);
  HRESULT AttachObject(CSndObject* object);
  CSndObject* FindObject(u32 id) const;
  // One walk at a time; any change of the object list ends it (null).
  CSndObject* GetFirstObject();
  CSndObject* GetNextObject();
  bool DeleteIfOwned(CSndObject* object);
  bool DeleteObject(u32 id);
  void DeleteAllObjects();
  HRESULT ReloadAllObjects();
  bool ResumeAll();
  bool ApplyVolumes();
  const std::vector<CSndObject*>& Objects() const { return objects_; }

  // Preset module sets. Creating one needs a bound manager.
  CPresetModuleSet* CreatePresetModuleSet(u32 key);
  HRESULT AttachPreset(CPresetModuleSet* set);
  CPresetModuleSet* FindPreset(u32 key) const;
  bool DeletePreset(u32 key);
  void DeletePresetObjects();
  const std::vector<CPresetModuleSet*>& Presets() const { return presets_; }

  bool IsBound() const { return controller_ != nullptr; }
  CTaskController* GetTaskController() const { return controller_; }

  // ---- Saved state ----
  HRESULT Serialize(std::vector<u8>* out);
  HRESULT Deserialize(const std::vector<u8>* in, SndMergeCallback merge, uintptr_t user);
  HRESULT ClearStoredState();
  HRESULT CopyStateFrom(CSndManager* other, SndMergeCallback merge, uintptr_t user);
  // The "AdvM" block.
  HRESULT ReadState(plat::FileHandle file, SndMergeCallback merge, uintptr_t user);
  HRESULT WriteState(plat::FileHandle file);
  const std::vector<u8>& StoredState() const { return stored_; }

  // The save and load of the game's sounds. Save writes the state as an
  // "AdvM" block. Load reads a block and checks the whole state before it
  // replaces anything: a broken block leaves the live sounds as they were;
  // a good one replaces them and starts them again (a bound manager), or
  // becomes the stored bytes (an unbound one).
  HRESULT Save(plat::FileHandle file) { return WriteState(file); }
  HRESULT Load(plat::FileHandle file);
  // Reads every record of a state without keeping any: the first error.
  static HRESULT CheckState(const std::vector<u8>& state);

 private:
  void ResetCursor() { cursor_ = kNoCursor; }
  void Unlink(CSndObject* object);
  HRESULT DeserializePresets(SndReadCursor& c, SndMergeCallback merge, uintptr_t user);
  HRESULT DeserializeObjects(SndReadCursor& c, SndMergeCallback merge, uintptr_t user);
  HRESULT WriteStateBody(std::vector<u8>* out);
  friend bool DestroySoundObject(CSndObject* object);

  static constexpr size_t kNoCursor = static_cast<size_t>(-1);
  struct FactoryEntry {
    u8 id;
    SndModuleFactory factory;
  };
  CTaskController* controller_ = nullptr;
  std::vector<CSndObject*> objects_;
  std::vector<FactoryEntry> factories_;
  std::vector<SImageBankInfo> banks_;
  std::vector<SSysStateInterfaceInfo> types_;
  std::vector<u8> stored_;
  std::vector<CPresetModuleSet*> presets_;
  size_t cursor_ = kNoCursor;
};

}  // namespace AdvSound

// The live manager: every sound of the game.
extern AdvSound::CSndManager g_SndManager;
