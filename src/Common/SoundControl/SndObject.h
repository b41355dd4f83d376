#pragma once
// One sound of the scene: a music track, an effect or a voice. It owns the
// player of its sound, keeps its volume, pan and loop flag, runs its modules
// each frame and writes itself into the manager's stored state.
#include <string>
#include <vector>

#include "Common/SoundControl/SndCursor.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/Result.h"
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/base/Types.h"

namespace AdvSound {

class CSndManager;
class CSndModule;

constexpr u32 kSndFlagLoop = 1;
constexpr u32 kSndFlagKeep = 2;
constexpr u32 kSndFlagPlaying = 4;
constexpr u32 kSndNoSound = 0xFFFFFFFFu;
constexpr i32 kSndVolumeFull = 256;
// "OBJC", six values, the 32-character name, the module count, the CRC.
constexpr u32 kSndObjectHeaderBytes = 98;
constexpr u32 kSndObjectNameChars = 32;
// "OMod", the type byte, the CRC.
constexpr u32 kSndModuleHeaderBytes = 7;
constexpr u32 kSndMessageChars = 2048;

// What a bank said of the sound it could not load: the failure, with the
// file it failed on (the pack, or the entry in it where the pack reads), and
// the pack, which the player is told of once in a run.
struct SndOpenFault {
  Result failure;
  std::u16string pack;
};

using SndMessageCallback = void (*)(const char16_t* text, void* user);
// Traces the text and shows it to the player in an OK box.
void ShowSoundObjectMessage(const char16_t* text, void* user);

// The task of a sound object: move priority 1, no draw procedure.
constexpr u32 kSndObjectMovePriority = 1;

// Also the work object of its task: each frame the task checks whether the
// sound is over (then the task ends and its release deletes the object from
// its manager) and runs the modules.
class CSndObject : public ITaskWork {
 public:
  CSndObject();
  ~CSndObject() override;
  CSndObject(const CSndObject&) = delete;
  CSndObject& operator=(const CSndObject&) = delete;

  u32 GetId() const { return id_; }
  void SetId(u32 id) { id_ = id; }
  u32 GetType() const { return id_ >> 24; }
  u32 GetFlags() const { return flags_; }
  const std::u16string& GetName() const { return name_; }
  void SetName(const char16_t* name) { name_ = name ? name : u"unknown"; }
  const std::u16string& GetDescribingName() const { return describingName_; }
  // What the bank said of the sound it opened last.
  const SndOpenFault& GetOpenFault() const { return openFault_; }
  CSndManager* GetManager() const { return manager_; }
  void SetManager(CSndManager* m) { manager_ = m; }
  CLumoraAudioPlayer& Player() { return player_; }

  void SetSoundId(u32 id);
  u32 GetSoundId() const { return soundId_; }
  void SetVolumeClass(u32 n);
  u32 GetVolumeClass() const { return volumeClass_; }
  void SetLoop(bool loop);
  bool IsLoop() const { return (flags_ & kSndFlagLoop) != 0; }
  void SetKeep(bool keep);
  bool IsKeep() const { return (flags_ & kSndFlagKeep) != 0; }
  bool IsPlaying() const { return (flags_ & kSndFlagPlaying) != 0; }
  // Clamped to 0..256, then the effective volume is updated.
  bool SetVolume(i32 v);
  i32 GetVolume() const { return volume_; }
  bool SetPan(i32 pan);
  i32 GetPan() const { return pan_; }
  i32 GetMillibels() const { return millibels_; }
  bool UpdateVolume();
  HRESULT OpenSound();
  // 0 when playing or silenced, 1 when the sound failed and its type was
  // muted, a failure code for a bad sound id.
  HRESULT Play();
  HRESULT Stop(bool wait);
  bool IsSaved();
  // Restarts the modules and plays a looping object that should play.
  HRESULT Reload();

  // Smaller controls of the player (nothing in the game calls them).
  void FreePlayer();
  void Rewind();
  // Stops and forgets the sound, the class, the volume and the pan; id and flags stay.
  void ResetPlayback();
  bool IsSounding() const { return player_.IsPlaying(); }
  // True without a manager.
  bool IsTypeSilenced() const;
  // In sample frames; -1 when the player cannot tell.
  i32 GetPlayPosition();
  i32 GetLength();
  bool GetLipSyncFlag() { return player_.GetLipSyncFlag(); }

  // ---- Task ----
  HRESULT CreateTask(const char16_t* name);
  bool EndTask();
  CTaskInfo* GetTask() const { return task_; }
  // Forgets a task that is being killed or released.
  void ForgetTask() { task_ = nullptr; }
  // One frame: ends the task of a sound that is over, then runs the modules.
  void Step(u32 elapsedMs);

  // Kept mark, used while a state is restored.
  bool IsKept() const { return kept_; }
  void SetKept(bool kept) { kept_ = kept; }

  // Modules, by key and in update order.
  CSndModule* AddModule(u32 key, CSndModule* module);
  // The effect-module forms: adding refuses a module below the effect type
  // ids; the others forward to the module operations.
  CSndModule* AddEffectModule(u32 key, CSndModule* module);
  CSndModule* FindEffectModule(u32 key) const { return FindModule(key); }
  bool DetachEffectModule(CSndModule* module) { return DetachModule(module); }
  bool DestroyEffectModule(CSndModule* module) { return DestroyModule(module); }
  bool DestroyEffectModuleByKey(u32 key) { return DestroyModuleByKey(key); }
  void DestroyAllEffectModules() { DestroyAllModules(); }
  CSndModule* FindModule(u32 key) const;
  bool DetachModule(CSndModule* module);
  bool DestroyModule(CSndModule* module);
  bool DestroyModuleByKey(u32 key);
  void DestroyAllModules();
  u32 ModuleCount() const { return static_cast<u32>(byKey_.size()); }
  const std::vector<CSndModule*>& ModulesByKey() const { return byKey_; }
  // Updates every module in update order and destroys each one that
  // reports itself finished.
  void RunModules(u32 elapsedMs);

  u32 GetRecordSize();
  HRESULT WriteHeader(SndWriteCursor& c);
  HRESULT WriteModules(SndWriteCursor& c);
  // 1 on success, the module count in *modules.
  HRESULT ReadHeader(SndReadCursor& c, u32* modules);
  HRESULT ReadModules(SndReadCursor& c, u32 count);

  bool SetMessageCallback(SndMessageCallback callback, void* user);
  void PrintMessage(const char16_t* format, ...);

 private:
  std::u16string name_ = u"unknown";
  std::u16string describingName_ = u"???";
  SndOpenFault openFault_;
  CSndManager* manager_ = nullptr;
  std::vector<CSndModule*> byKey_;
  std::vector<CSndModule*> byOrder_;
  bool kept_ = false;
  CTaskInfo* task_ = nullptr;
  u32 id_ = 0;
  u32 flags_ = 0;
  u32 soundId_ = kSndNoSound;
  u32 volumeClass_ = 0;
  i32 volume_ = 0;
  i32 pan_ = 0;
  CLumoraAudioPlayer player_;
  i32 millibels_ = -10000;
  SndMessageCallback message_ = &ShowSoundObjectMessage;
  void* messageUser_ = nullptr;
};

// The procedures of a sound object's task.
TaskResult SoundObjectMoveProc(CTaskInfo* task);
TaskResult SoundObjectReleaseProc(CTaskInfo* task);

}  // namespace AdvSound
