#include "Common/GameRes/SystemVoice.h"

#include <algorithm>
#include <cstdlib>

#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "Lib/user/LumoraAudio/SoundPack.h"

CSystemVoice g_SystemVoice;

namespace {
bool SystemVoicesAudible() { return IsSoundRunning() && IsSoundSwitchOn(kSoundSwitchSystem); }
}  // namespace

CSystemVoice::~CSystemVoice() {
  player_.Stop(true);
  player_.Free();
}

void CSystemVoice::Play(u32 event) {
  if (event >= kSystemVoiceEvents) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  const SystemVoiceEntry* entry = GetSystemVoiceEntry(event);
  if (!SystemVoicesAudible() || !entry->file || entry->voices == 0) return;
  CPartialFile window;
  int fromArchive = 0;
  HRESULT h = OpenArchiveEntry(&window, u"gd.arc", entry->file, &fromArchive).Code();
  if (Succeeded(h)) h = SelectSoundPackEntry(&window, static_cast<u32>(std::rand()) % entry->voices);
  if (Succeeded(h)) h = player_.OpenStream(&window, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    player_.Free();
  }
}

void CSystemVoice::Start() {
  if (!SystemVoicesAudible()) return;
  const u32 volume = DoubleSystemVolume(static_cast<u32>(std::max(g_SystemInf.GetVolume(kVolumeSystemSound), 0)));
  player_.SetVolume(VolumeToMillibel(static_cast<i32>(volume)));
  const HRESULT h = player_.Play(false);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

bool CSystemVoice::IsPlaying() const { return player_.IsPlaying(); }

void CSystemVoice::Stop() { player_.Stop(true); }
