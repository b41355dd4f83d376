#pragma once
// The global save "lanternwake000.bin": what outlives a playthrough. Event
// pictures seen and viewed, replay scenes and music unlocked and played,
// voice-character flags, title and extra flags, two short names, the
// read-text flags, the global scenario variables and the game's own block.
//
//   "MIST" "lanternwake" | "GLBL" u32 0x10000 u32 0x10000 CRC
//   "CG\0\0" 88 seen, "CG\0\0" 88 viewed, "RMSN" replay unlocked, "RMSN" replay viewed,
//   "SONG" unlocked, "SONG" heard, "RMSN" voice-character flags   (each {tag, u32 size, data, CRC})
//   "SWTC" x 2 (read-text flags), "SVAR" (global variables),
//   "OTHR" {name 1, name 2, title flags, extra flags, reserved pair} CRC,
//   "PSGD" the game's block (when the game gives one)
//
// The record lives in memory for the whole run. Writing builds the file in
// memory and replaces the old one in one step, keeping the previous good
// file as "lanternwake000.bin.bak"; a load reads everything into fresh
// objects and takes them only when the whole file read. Which of the two
// files start-up takes when the first does not read is the player's choice.
#include <string>

#include "platform/base/Types.h"

class IRFile;
class IRWFile;
class CBitSwitchDynamic;
class CScenarioVariable;
class IGlobalSaveData;

constexpr u32 kCgBits = 704;
constexpr u32 kCgWords = kCgBits / 32;
constexpr u32 kGlobalNameChars = 7;  // 3 characters, a terminator and room kept in the file
constexpr u32 kGlobalNameMaxChars = 3;
constexpr u32 kVoiceCharacterFlags = 6;
constexpr u32 kGlobalSaveVersion = 0x10000;
constexpr char16_t kGlobalSaveFileName[] = u"lanternwake000.bin";

struct GlobalSaveRecord {
  u32 cgSeen[kCgWords] = {};
  u32 cgViewed[kCgWords] = {};
  u32 replayUnlocked = 0;
  u32 replayViewed = 0;
  u32 musicUnlocked = 0;
  u32 musicHeard = 0;
  u32 voiceCharacters = 0;
  u32 titleFlags = 0;
  u32 extraFlags = 0;
  char16_t name1[kGlobalNameChars] = {};
  char16_t name2[kGlobalNameChars] = {};
  u32 reserved[2] = {};
};

// The live record, the two read-text flag sets (the first is the one the
// text commands use), and the game's block in use.
GlobalSaveRecord& GetGlobalSaveRecord();
CBitSwitchDynamic& GetReadTextFlags();
CBitSwitchDynamic& GetSecondReadTextFlags();

// The file, at the file's position.
HRESULT WriteGlobalSaveFile(IRWFile* file, const GlobalSaveRecord* record, const CBitSwitchDynamic* flags1,
                            const CBitSwitchDynamic* flags2, const CScenarioVariable* globals, IGlobalSaveData* game);
// Reads into the objects given (callers hand fresh ones and take them on success).
HRESULT ReadGlobalSaveFile(IRFile* file, GlobalSaveRecord* record, CBitSwitchDynamic* flags1, CBitSwitchDynamic* flags2,
                           CScenarioVariable* globals, IGlobalSaveData* game);
HRESULT WriteGlobalChunk(IRWFile* file, u32 tag, const void* data, u32 size);
HRESULT ReadGlobalChunk(IRFile* file, u32 tag, void* data, u32 size);
HRESULT WriteGlobalOtherBlock(IRWFile* file, const GlobalSaveRecord* record);
HRESULT ReadGlobalOtherBlock(IRFile* file, GlobalSaveRecord* record);
HRESULT CreateGlobalSaveFile(const char16_t* path, const GlobalSaveRecord* record, const CBitSwitchDynamic* flags1,
                             const CBitSwitchDynamic* flags2, const CScenarioVariable* globals, IGlobalSaveData* game);
HRESULT OpenGlobalSaveFile(const char16_t* path, GlobalSaveRecord* record, CBitSwitchDynamic* flags1,
                           CBitSwitchDynamic* flags2, CScenarioVariable* globals, IGlobalSaveData* game);

std::u16string GlobalSavePath();
// The copy of the global save that its last write replaced.
std::u16string GlobalBackupPath();
HRESULT SaveGlobalData();
HRESULT LoadGlobalData();
// The backup into the live record, as LoadGlobalData the global save.
HRESULT LoadGlobalBackup();
void ResetGlobalData();

// Accessors; a bit number out of range traces "error" (getters answer false,
// setters change nothing).
bool IsCgSeen(u32 n);
void SetCgSeen(u32 n);
bool IsCgViewed(u32 n);
void SetCgViewed(u32 n);
bool IsReplayUnlocked(u32 n);
void UnlockReplay(u32 n);
bool IsReplayViewed(u32 n);
void SetReplayViewed(u32 n);
bool IsMusicUnlocked(u32 n);
void UnlockMusic(u32 n);
bool IsMusicHeard(u32 n);
void SetMusicHeard(u32 n);
bool IsGlobalOtherFlagSet(u32 n);
void SetGlobalOtherFlag(u32 n);
u32 GetGlobalTitleFlags();
bool IsGlobalTitleFlagSet(u32 n);
void OrGlobalTitleFlags(u32 bits);
void SetGlobalTitleFlags(u32 bits);
bool IsGlobalExtraFlagSet(u32 n);
void SetGlobalExtraFlag(u32 n);
// Names longer than three characters are refused (false, nothing stored).
bool SetGlobalName1(const char16_t* name);
bool SetGlobalName2(const char16_t* name);
bool GetGlobalName1(char16_t* out);
bool GetGlobalName2(char16_t* out);

// Bulk operations (the game does not call them).
void UnlockAllGlobalData();
void SetAllCgSeen();
void ClearAllCg();
void UnlockAllReplays();
void ClearAllReplays();
void UnlockAllMusic();
void ClearAllMusic();
void SetAllGlobalOtherFlags();
void ClearAllGlobalOtherFlags();
void SetGlobalExtraFlags(u32 bits);
u32 GetGlobalExtraFlags();
void SetGlobalReservedPair(u32 first, u32 second);
void GetGlobalReservedPair(u32* first, u32* second);
void ClearReadTextFlags();
bool SetGlobalScenarioVariable(const char16_t* name, i32 value);
bool CopyGlobalString(char16_t* buffer, u32 bytes, const char16_t* text);
