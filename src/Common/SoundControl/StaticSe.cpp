#include "Common/SoundControl/StaticSe.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/FaultNotice.h"
#include "Common/MainWindow.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Result.h"
#include "Lib/app/Trace.h"
#include "Lib/user/LumoraAudio/SoundPack.h"
#include "platform/base/Format.h"

namespace {

std::unique_ptr<CLumoraAudioPlayer[]> g_players;
// Which players hold their sound: one that failed to load stays silent
// without counting as a failed play, which would mute its whole switch.
bool g_loaded[kStaticSeCount] = {};
i32 g_pending = -1;

// What tells the two kinds of system sound apart.
struct SeKind {
  u32 switchBit;
  u32 volume;
  const char16_t* boxName;
  const char16_t* typeText;
};
constexpr SeKind kEffect{kSoundSwitchSe, kVolumeSe, u"Static SE", u"効果音"};
constexpr SeKind kSystem{kSoundSwitchSystem, kVolumeSystemSound, u"Static SE (system)", u"システム音"};

bool Play(const SeKind& kind, u32 index, u32 flags) {
  if (index >= kStaticSeCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!IsSoundRunning() || !IsSoundSwitchOn(kind.switchBit) || !g_players || !g_loaded[index]) return true;
  if (flags & kStaticSeStopOthers) {
    for (u32 i = 0; i < kStaticSeCount; ++i) {
      if (i != index && g_players[i].IsPlaying()) g_players[i].Stop(false);
    }
  }
  CLumoraAudioPlayer& p = g_players[index];
  p.SetVolume(VolumeToMillibel(g_SystemInf.GetVolume(kind.volume)));
  const HRESULT h = p.Play(false);
  if (Succeeded(h)) return true;
  // Silence the switch for this run only; the saved settings keep it.
  MuteSoundSwitchForSession(kind.switchBit);
  TraceLog(LW_HERE, kTraceError, u"\"%s\" (%d) muted for this session : hr=0x%08x", kind.boxName, index,
           static_cast<u32>(h));
  ShowSoundMuteBox(kSoundMuteVerbPlay, kind.boxName, static_cast<i32>(index), kind.typeText, true);
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

constexpr FaultNotice kStaticSeNotice{u"\"Static SE (system)\" を開く事ができません。",
                                     u"システム音を鳴らさずにゲームを続けます。", mb::IconInformation};

// The system sounds that could not be loaded from the pack at `path`, each
// with its failure: the player is told once in a run which file it is and
// what ails it, and the game goes on without them. A fault of the whole
// pack names the pack; the entries of a pack that reads are named together
// by their numbers (with what ails the first of them), those that memory
// ran short for apart from those whose data is at fault (memory is no fault
// of the file, and is told as such).
// An entry that a readable pack does not hold is no fault of the file, and
// nobody is told of it; nor of a failure the device made.
void TellStaticSeFaults(const char16_t* path, const Result (&failures)[kStaticSeCount]) {
  struct Group {
    Result first;
    std::u16string entries;
  };
  std::vector<Group> groups;
  for (u32 i = 0; i < kStaticSeCount; ++i) {
    const Result& r = failures[i];
    const DataFault* fault = r.Fault();
    if (Succeeded(r) || r == kSoundEntryNotFound || !fault) continue;
    // Told once for the file: the sound effects of the same pack, told by
    // the file too, say nothing more of it.
    if (fault->file == path) {
      TellFaultOnce(kStaticSeNotice, r, path);
      return;
    }
    const bool memory = OutOfMemory(r);
    auto same = [&](const Group& g) { return OutOfMemory(g.first) == memory; };
    auto group = std::find_if(groups.begin(), groups.end(), same);
    if (group == groups.end()) group = groups.insert(groups.end(), Group{r, {}});
    group->entries += plat::FormatString(group->entries.empty() ? u"%u" : u", %u", i);
  }
  for (const Group& g : groups) {
    const DataFault& f = *g.first.Fault();
    const Result told(g.first.Code(), DataFault{DataEntryFaultName(path, g.entries), f.kind});
    // Memory that ran short is told for those entries by themselves.
    TellFaultOnce(kStaticSeNotice, told, OutOfMemory(told) ? std::u16string_view{} : path);
  }
}

}  // namespace

bool LoadStaticSe() {
  if (!IsSoundRunning()) return true;
  FreeStaticSe();
  std::unique_ptr<CLumoraAudioPlayer[]> players(new (std::nothrow) CLumoraAudioPlayer[kStaticSeCount]);
  if (!players) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  char16_t path[kSoundPathChars];
  const bool named = MakeSoundDataPath(path, u"se0000.bin");
  Result failures[kStaticSeCount];
  for (u32 i = 0; i < kStaticSeCount; ++i) {
    const Result r = named ? LoadSoundPackEntry(&players[i], path, i, kStaticSeVoices, GetDataRoot())
                           : Result(hr::InvalidArg);
    if (Failed(r)) {
      LogHResultError(LW_HERE, r.Code());
      TraceLog(LW_HERE, kTraceError, u"load failed : static se %u", i);
      players[i].Free();  // this one stays silent
    }
    g_loaded[i] = Succeeded(r);
    failures[i] = r;
  }
  g_players = std::move(players);
  if (named) TellStaticSeFaults(path, failures);
  return true;
}

void FreeStaticSe() {
  if (!g_players) return;
  for (u32 i = 0; i < kStaticSeCount; ++i) {
    if (IsSoundRunning()) g_players[i].Stop(false);
    g_players[i].Free();
    g_loaded[i] = false;
  }
  g_players.reset();
}

bool PlayStaticSe(u32 index, u32 flags) { return Play(kEffect, index, flags); }
bool PlayStaticSystemSe(u32 index, u32 flags) { return Play(kSystem, index, flags); }

void StopStaticSe(i32 index) {
  if (!IsSoundRunning() || !g_players) return;
  if (index == -1) {
    for (u32 i = 0; i < kStaticSeCount; ++i) g_players[i].Stop(false);
  } else if (index >= 0 && static_cast<u32>(index) < kStaticSeCount) {
    g_players[index].Stop(false);
  } else {
    TraceLog(LW_HERE, kTraceError, u"error");
  }
}

bool IsStaticSePlaying(i32 index) {
  if (!IsSoundRunning() || !g_players) return false;
  if (index == -1) {
    for (u32 i = 0; i < kStaticSeCount; ++i) {
      if (g_players[i].IsPlaying()) return true;
    }
    return false;
  }
  if (index >= 0 && static_cast<u32>(index) < kStaticSeCount) return g_players[index].IsPlaying();
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

bool RequestSystemSe(u32 index) {
  if (index >= kStaticSeCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (g_pending == -1) g_pending = static_cast<i32>(index);  // the first request of the frame wins
  return true;
}

bool PlayPendingSystemSe() {
  if (g_pending != -1) {
    if (!PlayStaticSystemSe(static_cast<u32>(g_pending), 0)) TraceLog(LW_HERE, kTraceError, u"error");
    g_pending = -1;
  }
  return true;
}

i32 PendingSystemSe() { return g_pending; }
