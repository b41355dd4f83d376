/*
 * Converts settings volumes to the device's logarithmic scale and back, packs and unpacks voice
 * ids, and wraps the usual steps of playing one sound. The play helpers check their arguments
 * first, then report success without touching the player when sound is not running. Otherwise they
 * open, set the volume and play, in that order, and free the player or voice if playing fails.
 */
#include "Common/SoundControl/SoundUtility.h"

#include <cmath>

#include "Common/FaultNotice.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/Wave2.h"
#include "platform/ui/Control.h"

namespace {
constexpr FaultNotice kSeNotice{u"効果音を開く事ができません。", u"効果音を鳴らさずにゲームを続けます。",
                                mb::IconInformation};
}  // namespace

i32 VolumeToMillibel(i32 volume) {
  // Zero has no logarithm, so silence gets its own value. Volume 1 comes to -9626, still above it,
  // and 128 comes to -1197.
  if (volume <= 0) return -10000;
  if (volume >= 255) return 0;
  return static_cast<i32>(4000.0 * std::log10(volume / 255.0));
}

i32 MillibelToVolume(i32 millibels) {
  if (millibels <= -10000) return 0;
  if (millibels >= 0) return 255;
  // Truncates as well: -1197 gives a little over 128 and comes back as 128.
  return static_cast<i32>(std::pow(10.0, millibels / 4000.0) * 255.0);
}

u32 SoundIdToFileIndex(u32 id) { return id / 100000; }
u32 SoundIdToEntryIndex(u32 id) { return id % 100000; }
// The entry is reduced first so that it cannot spill into the file part; entry 42 of file 3 is
// 300042.
u32 MakeSoundId(u32 entry, u32 file) { return entry % 100000 + file * 100000; }

int ShowSoundMuteBox(u32 kind, const char16_t* name, i32 number, const char16_t* typeText, bool mute) {
  static const char16_t* const kVerbs[] = {u"--", u"開く事が", u"再生することが", u"unknown"};
  // Kinds past the play verb all use the last text, which keeps the index inside the table.
  const char16_t* verb = kVerbs[kind < 3 ? kind : 3];
  if (mute) {
    return AppMessageBox(SoundMainWindow(), mb::IconInformation, kMainWindowTitle,
                         u"\"%s\" (%d) を%sできません。\n「%s」をミュートにします。", name, number, verb, typeText);
  }
  return AppMessageBox(SoundMainWindow(), mb::IconInformation, kMainWindowTitle, u"\"%s\" (%d) を%sできません。", name,
                       number, verb);
}

void SetupVolumeTrackbar(plat::ui::Control* trackbar) {
  if (!trackbar || trackbar->IsNull()) return;
  trackbar->Track().SetRange(0, 255);
  // A page of 51 crosses the whole range in five steps.
  trackbar->Track().SetPage(51);
  trackbar->Track().SetTicks(43);
}

Result PlaySoundFile(CLumoraAudioPlayer* player, const char16_t* path, i32 volume, bool loop) {
  if (!player || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!IsSoundRunning()) return hr::Ok;
  if (player->IsPlaying()) player->Stop(true);
  Result r = player->OpenFile(path, 0);
  if (Succeeded(r)) {
    player->SetVolume(VolumeToMillibel(volume));
    r = player->Play(loop);
  }
  // Catches a failed open and a failed play alike, so a failure never leaves the player holding
  // the file.
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    player->Free();
  }
  return r;
}

HRESULT PlaySeById(CLumoraAudioPlayer* player, u32 id, bool loop, i32 volume) {
  if (!player) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!IsSoundRunning()) return hr::Ok;
  char16_t path[kSoundPathChars];
  // This id packs its entry in steps of 256, unlike the 100000 of SoundIdToFileIndex: 773 is entry
  // 5 of se0003.bin.
  HRESULT h = MakeSoundDataPath(path, u"se%04d.bin", id / 256) ? hr::Ok : hr::InvalidArg;
  // A looping sound streams; a single shot is one static voice.
  Result r = h;
  if (Succeeded(r)) r = LoadSoundPackEntry(player, path, id % 256, loop ? 0 : 1, GetDataRoot());
  if (Succeeded(r)) {
    // Scaled on the 0..255 scale before the logarithm: 200 at a setting of 128 plays as 100.
    player->SetVolume(VolumeToMillibel(volume * g_SystemInf.GetVolume(kVolumeSystemSound) / 255));
    r = player->Play(loop);
  }
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    player->Free();
    // The effect stays silent; its pack is told once in a run, whichever
    // of its entries failed.
    TellFaultOnce(kSeNotice, r, path);
    return hr::False;
  }
  return hr::Ok;
}

u32 PlayWaveFile(CWave2* wave, const char16_t* path, bool loop, i32 volume) {
  if (!wave || !path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 1;
  }
  if (!IsSoundRunning()) return 0;
  // A voice whose thread still runs is stopped and its thread awaited.
  if (wave->IsThreadRunning() || wave->IsPlaying()) wave->Release();
  wave->SetLoop(loop);
  if (!wave->OpenWaveFile(path)) return 1;
  wave->SetVolume(VolumeToMillibel(volume));
  if (!wave->Play()) {
    wave->Release();
    return 2;
  }
  return 0;
}

// A missing voice reads as volume 0, the same answer as a silent one.
i32 GetWaveVolume(CWave2* wave) { return wave ? MillibelToVolume(wave->GetVolume()) : 0; }

void SetWaveVolume(CWave2* wave, i32 volume) {
  if (wave) wave->SetVolume(VolumeToMillibel(volume));
}
