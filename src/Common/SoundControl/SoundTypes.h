#pragma once
// The game's sound types and banks. Types and banks share their ids:
//   0 "BGM"     music:        "<data>bgm0000.bin", entry = code
//   1 "SE"      effects:      "<data>se%04d.bin",  file = code >> 8, entry = code & 0xFF
//   2 "Voice"   voices:       "<voice folder>v%04d", file = code >> 9, entry = code & 0x1FF
//   3 "CgVoice" gallery voices: "<data>cgv.bin",   entry = code
// A type answers its volume (music after ducking, effects, voice x the
// character's volume), whether it is muted, and mutes itself for the session.
#include "Common/SoundControl/SndManager.h"
#include "platform/base/Types.h"

class CLumoraAudioPlayer;

namespace AdvSound {

constexpr u32 kSndTypeBgm = 0;
constexpr u32 kSndTypeSe = 1;
constexpr u32 kSndTypeVoice = 2;
constexpr u32 kSndTypeCgVoice = 3;
constexpr u32 kSndTypeCount = 4;
// Path buffers of the bank callbacks, with the terminator.
constexpr u32 kSndBankPathChars = 261;

bool RegisterSoundTypes(CSndManager* manager);
bool RegisterSoundBanks(CSndManager* manager);

int BgmTypeState(u32 operation, u32 arg);
int SeTypeState(u32 operation, u32 arg);
int VoiceTypeState(u32 operation, u32 arg);
int CgVoiceTypeState(u32 operation, u32 arg);

// 0 opened, 1 the entry could not be loaded (the player stays empty; the
// object's start then fails and mutes its type), E_INVALIDARG for no player.
HRESULT OpenBgmEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault);
HRESULT OpenSeEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault);
HRESULT OpenVoiceEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault);
HRESULT OpenCgVoiceEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault);

}  // namespace AdvSound

// The folder of the voice files, ending with a separator; start-up sets it
// from the installation settings. Empty until set.
void SetVoiceFolder(const char16_t* folder);
const char16_t* GetVoiceFolder();
