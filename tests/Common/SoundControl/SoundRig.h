#pragma once
// The sound of the game as it runs: the live sound manager bound to a task
// controller, the four sound types and banks over a data folder and a voice
// folder of generated sound packs, the sound device on a frame-clocked
// recording sink, and the main loop's order per frame (mix the frame's
// milliseconds, ducking step, task frame).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/dx/TestSoundDevice.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/Thread.h"

namespace sndtest {

using namespace AdvSound;

// Tones of the generated packs, one frequency per sound so that a recording
// tells them apart.
constexpr u32 kBgmHz[3] = {500, 1500, 800};  // bgm0000.bin entries 0..2
constexpr u32 kSeHz = 3000;                 // se0000.bin entries 0..1, se0001.bin entries 0..1
constexpr u32 kVoiceHz = 2000;              // v0000 entries 0..2
constexpr u32 kCgVoiceHz = 1200;            // cgv.bin entry 0
constexpr u32 kTitleVoiceHz[5] = {700, 900, 1100, 1300, 1700};  // gd/TitleVoice.bin
constexpr i16 kToneAmplitude = 8000;
constexpr u32 kSeFrames = 8820;     // 200 ms
constexpr u32 kVoiceFrames = 44100; // 1 s

inline std::vector<u8> ToneEntry(u32 hz, u32 frames) {
  lwfix::PcmParams p;
  p.channels = 1;
  p.frames = frames;
  p.hz = hz;
  p.amplitude = kToneAmplitude;
  lwfix::SoundEntryParams e;
  e.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(p), 44100, 1);
  e.length = frames;
  return lwfix::BuildSoundEntry(e);
}

inline std::vector<u8> TonePack(std::vector<std::vector<u8>> entries) {
  lwfix::SoundPackParams pack;
  pack.entries = std::move(entries);
  return lwfix::BuildSoundPack(pack);
}

// The amplitude of one frequency in the left channel of a stereo recording
// (Goertzel over the whole span).
inline double ToneLevel(const std::vector<i16>& stereo, u32 hz) {
  const size_t n = stereo.size() / 2;
  if (n == 0) return 0;
  const double w = 2 * M_PI * hz / 44100.0;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = stereo[2 * i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / n;
}

inline std::vector<std::u16string>& Boxes() {
  static std::vector<std::u16string> boxes;
  return boxes;
}

inline int RecordBox(void*, const MessageBoxRequest& r) {
  Boxes().push_back(r.text);
  return mb::IdOk;
}

// Writes the data once per process: encoding is the slow part.
class SoundData {
 public:
  static const SoundData& Get() {
    static SoundData data;
    return data;
  }
  const std::u16string& Root() const { return dir_.Path(); }
  std::u16string VoiceFolder() const { return dir_.Path() + u"voice/"; }

 private:
  SoundData() {
    std::vector<std::vector<u8>> bgm;
    for (u32 hz : kBgmHz) bgm.push_back(ToneEntry(hz, 44100));
    EXPECT_TRUE(dir_.WriteFile(u"bgm0000.bin", TonePack(bgm)));
    const std::vector<u8> se = ToneEntry(kSeHz, kSeFrames);
    EXPECT_TRUE(dir_.WriteFile(u"se0000.bin", TonePack({se, se})));
    EXPECT_TRUE(dir_.WriteFile(u"se0001.bin", TonePack({se, se})));
    const std::vector<u8> voice = ToneEntry(kVoiceHz, kVoiceFrames);
    EXPECT_TRUE(dir_.WriteFile(u"voice/v0000", TonePack({voice, voice, voice})));
    EXPECT_TRUE(dir_.WriteFile(u"cgv.bin", TonePack({ToneEntry(kCgVoiceHz, kVoiceFrames)})));
    // The title's system voices in the loose "gd" folder: voice i at kTitleVoiceHz[i].
    std::vector<std::vector<u8>> title;
    for (u32 hz : kTitleVoiceHz) title.push_back(ToneEntry(hz, 8820));
    EXPECT_TRUE(dir_.WriteFile(u"gd/TitleVoice.bin", TonePack(title)));
    lwfix::PcmParams quiet;
    quiet.wave = lwfix::TestWave::Silence;
    quiet.frames = 4410;
    lwfix::SoundEntryParams e;
    e.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(quiet), 44100, 2);
    e.length = quiet.frames;
    EXPECT_TRUE(dir_.WriteFile(u"silent.bin", lwfix::BuildSoundEntry(e)));
  }
  lwfix::TempDir dir_;
};

// The game's sound as start-up brings it up on a controller: the device, the
// manager with its types and banks, the sound stack and the voice fades.
inline void StartGameSound(CTaskController* controller) {
  ASSERT_TRUE(SoundStartup(nullptr));
  ASSERT_TRUE(IsSoundRunning());
  ASSERT_EQ(g_SndManager.Initialize(controller, true), hr::Ok);
  ASSERT_TRUE(RegisterSoundTypes(&g_SndManager));
  ASSERT_TRUE(RegisterSoundBanks(&g_SndManager));
  ASSERT_EQ(g_SoundStack.Initialize(&g_SndManager), hr::Ok);
  ASSERT_EQ(VoicePlaybackFadeInit(), hr::Ok);
}

// Every volume full, the voices of all characters on at full volume, no
// session muted.
inline void FullVolumes() {
  for (u32 v = 0; v < kSystemInfVolumeCount; ++v) g_SystemInf.SetVolume(v, 255);
  for (u32 c = 0; c < kSystemInfCharacterCount; ++c) {
    g_SystemInf.SetCharacterVoiceOn(c, true);
    g_SystemInf.SetCharacterVolume(c, 255);
  }
  ClearAllSoundSessionMutes();
}

// The generated packs copied into a data folder (beside pictures a test
// keeps there), with its "voice/" as the voice folder.
inline void CopySoundDataTo(const std::u16string& folder) {
  std::error_code error;
  std::filesystem::copy(plat::Utf16ToUtf8(SoundData::Get().Root()), plat::Utf16ToUtf8(folder),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        error);
  ASSERT_FALSE(error) << error.message();
  SetVoiceFolder((folder + u"voice/").c_str());
}

class SoundGameRig : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    Boxes().clear();
    SetMessageBoxHandler(&RecordBox);
    ResetSystemInfDefaults(&g_SystemInf);
    FullVolumes();
    SetDataRoot(SoundData::Get().Root().c_str());
    SetVoiceFolder(SoundData::Get().VoiceFolder().c_str());
    ASSERT_TRUE(controller_.Initialize(&input_, &graphics_));
    // The real root runs the start-up task; here it only continues.
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    SetTaskController(&controller_);
    ASSERT_NO_FATAL_FAILURE(StartGameSound(&controller_));
  }
  void TearDown() override {
    g_SndManager.Clear();
    g_SndManager.Initialize(nullptr, false);
    g_SoundStack.Release();
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    VoicePlaybackFadeShutdown();
    SoundShutdown();
    SetMessageBoxHandler(nullptr);
    SetDataRoot(u"");
    SetVoiceFolder(u"");
    ClearAllSoundSessionMutes();
    g_FrameTimer.SetElapsed(0);
  }

  // One frame of the main loop; answers what was heard in it.
  std::vector<i16> Frame(u32 ms = 16) {
    dev_.Sink().Advance(ms);
    std::vector<i16> heard = dev_.Sink().TakeRecording();
    g_FrameTimer.SetElapsed(ms);
    VoicePlaybackFadeUpdate(ms);
    EXPECT_TRUE(controller_.RunFrame());
    return heard;
  }
  // `count` frames; answers what was heard in the last `tail` of them (all by default).
  std::vector<i16> Frames(u32 count, u32 tail = ~0u, u32 ms = 16) {
    std::vector<i16> heard;
    for (u32 i = 0; i < count; ++i) {
      std::vector<i16> f = Frame(ms);
      if (tail >= count || i >= count - tail) heard.insert(heard.end(), f.begin(), f.end());
    }
    return heard;
  }

  CSndObject* Bgm(int slot) { return g_SndManager.FindObject(MakeSoundSlotId(slot, kSndTypeBgm)); }
  CSndObject* Se(int slot) { return g_SndManager.FindObject(MakeSoundSlotId(slot, kSndTypeSe)); }
  CSndObject* Voice(int slot) { return g_SndManager.FindObject(MakeSoundSlotId(slot, kSndTypeVoice)); }

  lwtest::SystemInfGuard settings_;
  lwtest::TestSoundDevice dev_{{}, false};
  lwtest::RecordingGraphics graphics_;
  lwtest::RecordingInput input_;
  CTaskController controller_;
};

}  // namespace sndtest
