/*
 * Opens and plays one spoken line for an event. Play picks a random voice from the event's pack
 * and opens it as a stream; Start then sets the volume and sets the stream going, so Play has to
 * come first. Both give up while sound is not running or the system-sound switch is off.
 */
#include "Common/GameRes/SystemVoice.h"

#include <algorithm>
#include <cstdlib>

#include "Common/FaultNotice.h"
#include "Common/GameRes/GameRes.h"
#include "Common/MainWindow.h"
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
constexpr char16_t kSystemVoiceArchive[] = u"gd.arc";
constexpr FaultNotice kSystemVoiceNotice{u"システムボイスを開く事ができません。",
                                         u"システムボイスを鳴らさずにゲームを続けます。", mb::IconInformation};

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
  Result r = OpenArchiveEntry(&window, kSystemVoiceArchive, entry->file, &fromArchive);
  // The pack is shown as the archive's entry, a voice in it as that voice of the pack.
  const std::u16string pack = window.ShownAs();
  // The remainder lies in 0..voices - 1, so with 4 voices rand() = 10 picks voice 2. The test for
  // zero voices above keeps this from dividing by zero.
  if (Succeeded(r)) r = SelectSoundPackEntry(&window, static_cast<u32>(std::rand()) % entry->voices);
  if (Succeeded(r)) r = player_.OpenStream(&window, 0);
  if (Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    player_.Free();
    // Told once in a run for the pack, whichever of its voices failed.
    TellFaultOnce(kSystemVoiceNotice, r, pack);
  }
}

void CSystemVoice::Start() {
  if (!SystemVoicesAudible()) return;
  // A negative volume counts as 0 before the cast, which would otherwise turn it into a huge
  // number. A volume of 100 becomes 200, one of 200 stops at 255.
  const u32 volume = DoubleSystemVolume(static_cast<u32>(std::max(g_SystemInf.GetVolume(kVolumeSystemSound), 0)));
  player_.SetVolume(VolumeToMillibel(static_cast<i32>(volume)));
  const HRESULT h = player_.Play(false);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

bool CSystemVoice::IsPlaying() const { return player_.IsPlaying(); }

void CSystemVoice::Stop() { player_.Stop(true); }
