/*
 * Connects the sound manager to the game's settings and sound files through two callbacks per
 * sound type. The state callbacks work out a volume from the saved settings and pass it to
 * TypeState, which answers volume and mute queries or changes the mute. The open callbacks split a
 * sound code into a file number and an entry, and OpenEntry builds the path and loads that entry.
 * The two register functions hand the rows of one table to a manager, so a type and its bank share
 * an id. The voice folder has to be set before voices are opened, since it is put in front of
 * their file names.
 */
#include "Common/SoundControl/SoundTypes.h"

#include <cstdarg>
#include <string>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "Lib/user/LumoraAudio/SoundPack.h"
#include "platform/base/Format.h"

namespace {
std::u16string g_voiceFolder;
}  // namespace

// A null folder is stored as an empty one. The pointer GetVoiceFolder returns may go stale at the
// next call here, since the string can move its text.
void SetVoiceFolder(const char16_t* folder) { g_voiceFolder = folder ? folder : u""; }
const char16_t* GetVoiceFolder() { return g_voiceFolder.c_str(); }

namespace AdvSound {

namespace {

// Muting lasts for the session only: the saved switch stays as the player
// set it. Unmuting switches the type on again.
int SetSwitchMute(u32 bit, u32 mute) {
  if (mute) {
    MuteSoundSwitchForSession(bit);
  } else {
    ClearSoundSessionMute(bit);
    g_SystemInf.SetSoundEnabled(bit, true);
  }
  return 0;
}

// The meaning of arg depends on the operation: nonzero mutes and zero unmutes for kSndTypeSetMute.
// The volume is reported even while the type is muted, so a caller has to ask about muting
// separately.
int TypeState(u32 bit, u32 operation, u32 arg, int volume) {
  switch (operation) {
    case kSndTypeVolume: return volume;
    case kSndTypeIsMuted: return IsSoundSwitchOn(bit) ? 0 : 1;
    case kSndTypeSetMute: return SetSwitchMute(bit, arg);
    default: return 0;
  }
}

// Formats the path; with a name buffer also "<path>(<number>)"; then loads
// the entry streamed. A path that does not fit counts as a missing entry.
HRESULT OpenEntry(CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault, u32 number, u32 entry,
                  const char16_t* format, const char16_t* folder, ...) {
  if (!player) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  char16_t path[kSndBankPathChars];
  va_list ap;
  // The arguments for the format come after the folder, so folder must stay the last named
  // parameter.
  va_start(ap, folder);
  char16_t tail[kSndBankPathChars];
  plat::FormatV(tail, kSndBankPathChars, format, ap);
  va_end(ap);
  const size_t n = plat::Format(path, kSndBankPathChars, u"%s%s", folder, tail);
  // The name and the pack are filled in before anything can fail, so a caller can still say which
  // sound was meant.
  if (name) plat::Format(name, kSndDescribingChars, u"%s(%u)", path, number);
  if (fault) fault->pack = path;
  if (n + 1 >= kSndBankPathChars) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (fault) fault->failure = DataFailure(SoundPackEntryName(path, entry), DataFaultKind::Missing, hr::FileNotFound);
    return hr::False;
  }
  // The failure names the pack, or the entry in it where the pack reads.
  const Result r = LoadSoundPackEntry(player, path, entry, 0, folder);
  if (Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    if (fault) fault->failure = r;
    // hr::False is 1, a success code by the HRESULT convention, so a test with Failed does not
    // catch it; the details are in fault.
    return hr::False;
  }
  return hr::Ok;
}

}  // namespace

int BgmTypeState(u32 operation, u32 arg) {
  const int volume = operation == kSndTypeVolume ? VoicePlaybackFadeApply(g_SystemInf.GetVolume(kVolumeBgm)) : 0;
  return TypeState(kSoundSwitchBgm, operation, arg, volume);
}

int SeTypeState(u32 operation, u32 arg) {
  return TypeState(kSoundSwitchSe, operation, arg, g_SystemInf.GetVolume(kVolumeSe));
}

int VoiceTypeState(u32 operation, u32 arg) {
  int volume = 0;
  // For a volume query arg is the character. One switched off gets 0; otherwise the two settings
  // multiply, so 200 and 128 give 25600 / 255 = 100.
  if (operation == kSndTypeVolume && g_SystemInf.IsCharacterVoiceOn(arg)) {
    volume = g_SystemInf.GetVolume(kVolumeVoice) * g_SystemInf.GetCharacterVolume(arg) / 255;
  }
  return TypeState(kSoundSwitchVoice, operation, arg, volume);
}

int CgVoiceTypeState(u32 operation, u32 arg) {
  // Gallery voices share the voice switch, so muting either type mutes both, but no character
  // volume applies.
  return TypeState(kSoundSwitchVoice, operation, arg, g_SystemInf.GetVolume(kVolumeVoice));
}

HRESULT OpenBgmEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault) {
  return OpenEntry(player, name, fault, code, code, u"bgm0000.bin", GetDataRoot());
}

HRESULT OpenSeEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault) {
  // The low eight bits are the entry: code 773 is 3 x 256 + 5, entry 5 of se0003.bin.
  return OpenEntry(player, name, fault, code >> 8, code & 0xFF, u"se%04d.bin", GetDataRoot(), code >> 8);
}

HRESULT OpenVoiceEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault) {
  // Voice files use nine bits for the entry, up to 511: code 1029 is 2 x 512 + 5, entry 5 of
  // v0002.
  return OpenEntry(player, name, fault, code >> 9, code & 0x1FF, u"v%04d", GetVoiceFolder(), code >> 9);
}

HRESULT OpenCgVoiceEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault) {
  return OpenEntry(player, name, fault, code, code, u"cgv.bin", GetDataRoot());
}

namespace {
struct TypeRow {
  const char16_t* name;
  SndTypeCallback type;
  SndBankCallback bank;
};
// The row's position is the id it is registered under, so the order must match the kSndType
// constants.
constexpr TypeRow kTypes[kSndTypeCount] = {
    {u"BGM", &BgmTypeState, &OpenBgmEntry},
    {u"SE", &SeTypeState, &OpenSeEntry},
    {u"Voice", &VoiceTypeState, &OpenVoiceEntry},
    {u"CgVoice", &CgVoiceTypeState, &OpenCgVoiceEntry},
};
}  // namespace

// Stops at the first type the manager refuses; the ones before it have already been handed over.
bool RegisterSoundTypes(CSndManager* manager) {
  if (!manager) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 id = 0; id < kSndTypeCount; ++id) {
    if (!manager->RegisterType(id, kTypes[id].name, kTypes[id].type)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

bool RegisterSoundBanks(CSndManager* manager) {
  if (!manager) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 id = 0; id < kSndTypeCount; ++id) {
    if (!manager->RegisterBank(id, kTypes[id].name, kTypes[id].bank)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

}  // namespace AdvSound
