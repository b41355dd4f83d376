/*
 * Brings sound up in dependent steps: count the outputs, open the device, set up the buffer list,
 * make the primary buffer, then loop a silent file. A failure before the primary buffer exists
 * goes through one refusal path, which clears the running flag, logs the reason and shows it to
 * the player. Once the flag is set, trouble with the silent file is only reported and sound stays
 * on. Shutdown takes the pieces down in the opposite order. The path builder here also serves
 * other sound code that reads from the data root.
 */
#include "Common/SoundControl/SoundStartup.h"

#include <atomic>
#include <cstdarg>

#include "Common/FaultNotice.h"
#include "Common/MainWindow.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/DsBaseBufferList.h"
#include "platform/base/Format.h"
#include "platform/posix/Thread.h"

namespace {

constexpr FaultNotice kSilenceNotice{u"無音ファイルを開くことが出来ませんでした。",
                                     u"無音ファイルを鳴らさずにゲームを続けます。", mb::IconInformation};

std::atomic<bool> g_running{false};
void* g_window = nullptr;

// Whatever the outcome, sound stays as start-up left it until the end of the run.
bool SoundStartupRefuse(u32 reason) {
  // Cleared here as well, so a start-up that fails after an earlier successful one does not leave
  // sound marked as running.
  g_running = false;
  const char16_t* text = SoundStartupReasonText(reason);
  TraceLog(LW_HERE, kTraceError, u"下記の理由により音の再生を行いません。\n%s", text);
  AppMessageBox(g_window, mb::IconInformation, kMainWindowTitle, u"下記の理由により音の再生を行いません。\n%s。", text);
  return true;
}

}  // namespace

CLumoraAudioPlayer& StartupSoundPlayer() {
  // Built on the first call and shared by start-up and shutdown, which must both act on the same
  // player.
  static CLumoraAudioPlayer player;
  return player;
}

const char16_t* SoundStartupReasonText(u32 reason) {
  switch (reason) {
    case kSoundReasonDevice: return u"DirectSound の初期化に失敗しました";
    case kSoundReasonPrimary: return u"ＤＳプライマリーの作成に失敗しました";
    case kSoundReasonNoWave: return u"ＷＡＶＥデバイスがありません";
    case kSoundReasonThreadLimit: return u"音を再生するスレッドを開始できませんでした（システムの上限に達しています）";
    case kSoundReasonThreadMemory: return u"音を再生するスレッドを開始できませんでした（メモリが足りません）";
    default: return u"";
  }
}

bool IsSoundRunning() { return g_running; }
void* SoundMainWindow() { return g_window; }

bool MakeSoundDataPath(char16_t* out, const char16_t* format, ...) {
  char16_t name[kSoundPathChars * 2];
  va_list ap;
  va_start(ap, format);
  plat::FormatV(name, kSoundPathChars * 2, format, ap);
  va_end(ap);
  const size_t n = plat::Format(out, kSoundPathChars, u"%s%s", GetDataRoot(), name);
  // A length of 258 passes and 259 is refused, so a completely full buffer counts as not fitting.
  // The output is emptied, which keeps a cut path from being opened.
  if (n + 1 >= kSoundPathChars) {
    out[0] = 0;
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool SoundStartup(void* mainWindow) {
  g_window = mainWindow;
  const u32 outputs = plat::audio::SoundDevice::CountOutputs(plat::audio::ConfiguredSink().get());
  TraceLog(LW_HERE, kTraceInfo, u"Wave out devices : num=%u", outputs);
  if (outputs < 1) return SoundStartupRefuse(kSoundReasonNoWave);
  // Both counters run on across the program, so only a change during the device's opening says
  // that this attempt was refused a thread.
  const u32 limitedBefore = plat::RefusedThreadCount(), memoryBefore = plat::ThreadsRefusedForMemory();
  if (!CDS2::Initialize(mainWindow)) {
    // The device opens with the thread it plays on: one refused is named as
    // such, and the game goes on without sound.
    const bool limited = plat::RefusedThreadCount() != limitedBefore;
    const bool memory = plat::ThreadsRefusedForMemory() != memoryBefore;
    // The thread limit is tested first, so it is the reason named when both counters moved.
    if (limited) return SoundStartupRefuse(kSoundReasonThreadLimit);
    if (memory) return SoundStartupRefuse(kSoundReasonThreadMemory);
    return SoundStartupRefuse(kSoundReasonDevice);
  }
  const HRESULT listed = g_DsBaseBufferList.Initialize();
  if (Failed(listed)) {
    LogHResultError(LW_HERE, listed);
    return SoundStartupRefuse(kSoundReasonDevice);
  }
  if (!CDS2::CreateBuffer(&DsPrimaryBuffer, 0, nullptr, plat::audio::bufflag::kPrimary)) {
    return SoundStartupRefuse(kSoundReasonPrimary);
  }
  SetPrimaryBufferFormat();  // the mix is made in that format whatever it answers
  // Set before the silent file is tried, because sound counts as running even when that file
  // cannot be opened or played.
  g_running = true;

  char16_t path[kSoundPathChars];
  CLumoraAudioPlayer& keepAlive = StartupSoundPlayer();
  keepAlive.SetAlwaysAudible(true);
  // Read where every data file is read: a link there that leads out of the
  // data root is refused.
  Result opened = hr::InvalidArg;
  if (MakeSoundDataPath(path, u"silent.bin")) {
    CRWFile file;
    const HRESULT h = file.OpenWithin(GetDataRoot(), path);
    if (Failed(h)) {
      opened = DataFileFailure(path, h);
    } else {
      file.SetShownAs(path);
      opened = keepAlive.OpenStream(&file, 1);
    }
  }
  if (Failed(opened)) {
    LogResultError(LW_HERE, opened);
    TraceLog(LW_HERE, kTraceInfo, u"無音ファイルを開くことが出来ませんでした。\n");
    // Sound plays on without its silence; the file is told once in a run.
    TellFaultOnce(kSilenceNotice, opened);
  } else {
    const HRESULT h = keepAlive.Play(true);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      TraceLog(LW_HERE, kTraceInfo, u"無音ファイルを再生できませんでした。\n");
    }
  }
  TraceLog(LW_HERE, kTraceInfo, u"サウンドの再生が可能です。");
  return true;
}

// The keep-alive player is stopped and freed while the buffers and the device still exist; the
// device goes last. The running flag drops only after that, so IsSoundRunning still answers true
// during the teardown.
void SoundShutdown() {
  CLumoraAudioPlayer& keepAlive = StartupSoundPlayer();
  if (keepAlive.IsPlaying()) keepAlive.Stop(true);
  keepAlive.Free();
  DsPrimaryBuffer.reset();
  g_DsBaseBufferList.Terminate();
  CDS2::Terminate();
  g_running = false;
}
