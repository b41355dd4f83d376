#include "Common/SoundControl/SoundStartup.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SoundControl/SoundRig.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TraceCapture.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/dx/DsBaseBufferList.h"
#include "Lib/dx/Wave2.h"
#include "Lib/dx/TestSoundDevice.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/ChildExit.h"
#include "platform/posix/ThreadLimit.h"

namespace {

std::vector<std::u16string> g_soundStartupBoxes;
int SoundStartupRecordBox(void*, const MessageBoxRequest& r) {
  g_soundStartupBoxes.push_back(r.text);
  return mb::IdOk;
}

constexpr u32 kSeFrames = 1000;

struct Tone {
  std::vector<u8> ogg;
  std::vector<i16> ref;  // mono
};

Tone SeTone(u32 i) {
  lwfix::PcmParams params;
  params.channels = 1;
  params.frames = kSeFrames;
  params.hz = 300 + 100 * i;
  params.amplitude = 8000;
  Tone t;
  t.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(params), 44100, 1);
  t.ref = lwfix::DecodeVorbis(t.ogg).samples;
  return t;
}

// A data folder with "silent.bin" and "se0000.bin" of `entries` system sounds.
class SoundRig : public ::testing::Test {
 protected:
  void SetUp() override {
    g_soundStartupBoxes.clear();
    SetMessageBoxHandler(&SoundStartupRecordBox);
    ResetSystemInfDefaults(&g_SystemInf);
    sndtest::FullVolumes();
    SetDataRoot(dir_.Path().c_str());
  }
  void TearDown() override {
    FreeStaticSe();
    SoundShutdown();
    SetMessageBoxHandler(nullptr);
    SetDataRoot(u"");
    ClearAllSoundSessionMutes();
  }
  void WriteData(u32 entries, bool silent = true) {
    lwfix::SoundPackParams pack;
    for (u32 i = 0; i < entries; ++i) {
      tones_.push_back(SeTone(i));
      lwfix::SoundEntryParams e;
      e.ogg = tones_.back().ogg;
      e.length = kSeFrames;
      pack.entries.push_back(lwfix::BuildSoundEntry(e));
    }
    ASSERT_TRUE(dir_.WriteFile(u"se0000.bin", lwfix::BuildSoundPack(pack)));
    if (silent) {
      lwfix::PcmParams quiet;
      quiet.wave = lwfix::TestWave::Silence;
      quiet.frames = 4410;
      lwfix::SoundEntryParams e;
      e.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(quiet), 44100, 2);
      e.length = quiet.frames;
      ASSERT_TRUE(dir_.WriteFile(u"silent.bin", lwfix::BuildSoundEntry(e)));
    }
  }
  lwtest::SystemInfGuard settings_;
  lwfix::TempDir dir_;
  std::vector<Tone> tones_;
};

TEST(SoundVolumeTest, VolumeLawAndVoiceIds) {
  struct Case {
    i32 in, out;
  } toMb[] = {{-1, -10000}, {0, -10000}, {1, -9626}, {76, -2102}, {127, -1210}, {153, -887},
              {254, -6},    {255, 0},    {256, 0}};
  for (const Case& c : toMb) EXPECT_EQ(VolumeToMillibel(c.in), c.out) << c.in;
  Case toVolume[] = {{-10001, 0}, {-10000, 0}, {-1, 254}, {-1211, 126}, {0, 255}, {5, 255}};
  for (const Case& c : toVolume) EXPECT_EQ(MillibelToVolume(c.in), c.out) << c.in;
  EXPECT_EQ(SoundIdToFileIndex(300012), 3u);
  EXPECT_EQ(SoundIdToEntryIndex(300012), 12u);
  EXPECT_EQ(MakeSoundId(100012, 3), 300012u);
}

TEST_F(SoundRig, StartupReasons) {
  struct Case {
    const char* name;
    plat::audio::FrameClockSink::Knobs knobs;
    bool running;
    const char16_t* reason;
  };
  auto knobs = [](u32 outputs, HRESULT start, HRESULT primary, HRESULT format) {
    plat::audio::FrameClockSink::Knobs k;
    k.outputs = outputs;
    k.startResult = start;
    k.primaryResult = primary;
    k.formatResult = format;
    return k;
  };
  const Case cases[] = {
      {"no device", knobs(0, 0, 0, 0), false, u"ＷＡＶＥデバイスがありません"},
      {"device refused", knobs(1, plat::audio::audiohr::NoDriver, 0, 0), false, u"DirectSound の初期化に失敗しました"},
      {"primary refused", knobs(1, 0, plat::audio::audiohr::Allocated, 0), false,
       u"ＤＳプライマリーの作成に失敗しました"},
      {"format refused: ignored", knobs(1, 0, 0, plat::audio::audiohr::BadFormat), true, nullptr},
      {"all well", knobs(1, 0, 0, 0), true, nullptr},
  };
  WriteData(1);
  for (const Case& c : cases) {
    g_soundStartupBoxes.clear();
    lwtest::TestSoundDevice dev(c.knobs, false);
    lwtest::TraceCapture trace;
    EXPECT_TRUE(SoundStartup(nullptr)) << c.name;
    EXPECT_EQ(IsSoundRunning(), c.running) << c.name;
    if (c.reason) {
      ASSERT_EQ(g_soundStartupBoxes.size(), 1u) << c.name;
      EXPECT_EQ(g_soundStartupBoxes[0], std::u16string(u"下記の理由により音の再生を行いません。\n") + c.reason + u"。");
      EXPECT_TRUE(trace.Has(c.reason)) << c.name;
      EXPECT_EQ(CDS2::IsInitialized(), c.knobs.outputs > 0 && c.knobs.startResult == 0) << c.name;
    } else {
      EXPECT_TRUE(g_soundStartupBoxes.empty()) << c.name;
      EXPECT_TRUE(trace.Has(u"サウンドの再生が可能です。"));
      EXPECT_EQ(dev.Sink().FormatCalls(), 1u);
      EXPECT_TRUE(StartupSoundPlayer().IsPlaying());
      EXPECT_TRUE(StartupSoundPlayer().IsAlwaysAudible());
    }
    SoundShutdown();
    EXPECT_FALSE(IsSoundRunning());
  }
}

// A device whose thread the system would not start: the player is told
// that the thread could not start, and what refused it (in child processes:
// one held to no new thread, one whose address space is full); sound stays
// off and the game goes on. The refusal was lived through: a later failure
// for want of memory is told as that, and a general one with no cause.
TEST_F(SoundRig, AThreadThatCouldNotStartIsTheReasonSaid) {
  const struct {
    const char* name;
    bool (*limit)();
    const char16_t* reason;
  } cases[] = {
      {"no thread allowed", [] { return lwtest::LimitThreads(0); },
       u"音を再生するスレッドを開始できませんでした（システムの上限に達しています）"},
      {"no room for its stack", [] { return lwtest::LimitAddressSpace(); },
       u"音を再生するスレッドを開始できませんでした（メモリが足りません）"},
  };
  WriteData(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The sink that plays on a thread of its own.
      plat::audio::SetConfiguredSink(plat::audio::MakeNullSink());
      if (!c.limit()) ::_exit(2);
      g_soundStartupBoxes.clear();
      const bool ok = SoundStartup(nullptr) && !IsSoundRunning() && g_soundStartupBoxes.size() == 1 &&
                      g_soundStartupBoxes[0] == std::u16string(u"下記の理由により音の再生を行いません。\n") + c.reason + u"。";
      if (!ok) ::_exit(1);
      ResetFatalErrorState();
      ReportFatalError(LW_HERE, hr::OutOfMemory);
      if (ExitDialogText().find(u"\n【原因】\nメモリが足りません。\n") == std::u16string::npos) ::_exit(4);
      ResetFatalErrorState();
      ReportFatalError(LW_HERE, hr::Fail);
      if (ExitDialogText().find(u"【原因】") != std::u16string::npos) ::_exit(5);
      ::_exit(0);
    }
    EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the limit could not be set"},
                                             {4, "a later want of memory is not told as memory"},
                                             {5, "a later general failure is put down to the thread"}}));
  }
}

// A keep-alive sound that does not read is traced and told once in a run,
// naming the file with what ails it; sound plays on without it.
TEST_F(SoundRig, AKeepAliveSoundThatDoesNotReadIsToldOnce) {
  WriteData(1);
  const std::u16string path = dir_.Path() + u"silent.bin";
  const std::vector<u8> whole = lwfix::ReadWholeFile(path);
  for (const lwfix::BrokenFormInfo& f : lwfix::BrokenForms()) {
    if (f.form != lwfix::BrokenForm::Missing && f.form != lwfix::BrokenForm::Zeroed &&
        f.form != lwfix::BrokenForm::Empty)
      continue;
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(lwfix::MakeBrokenForm(path, whole, f.form, {}));
    ForgetDataFaults();
    g_soundStartupBoxes.clear();
    {
      lwtest::TestSoundDevice dev({}, false);
      lwtest::TraceCapture trace;
      EXPECT_TRUE(SoundStartup(nullptr));
      EXPECT_TRUE(IsSoundRunning());
      EXPECT_TRUE(trace.Has(u"無音ファイルを開くことが出来ませんでした。"));
      ASSERT_EQ(g_soundStartupBoxes.size(), 1u);
      EXPECT_EQ(g_soundStartupBoxes[0], u"無音ファイルを開くことが出来ませんでした。\n\n" + path + u"\n" + f.told +
                                            u"\n\n無音ファイルを鳴らさずにゲームを続けます。");
      SoundShutdown();
    }
    lwtest::TestSoundDevice dev({}, false);
    EXPECT_TRUE(SoundStartup(nullptr));
    EXPECT_EQ(g_soundStartupBoxes.size(), 1u) << "once in a run";
    SoundShutdown();
  }
}

// The keep-alive sound is read as every data file is: a link at its name
// that leads out of the data root is refused (one inside it is followed).
TEST_F(SoundRig, AKeepAliveSoundLinkedFromOutsideTheDataIsNotRead) {
  WriteData(1);
  lwfix::TempDir outside;
  const std::string root = plat::NativePath(dir_.Path()), away = plat::NativePath(outside.Path());
  ASSERT_EQ(::rename((root + "silent.bin").c_str(), (away + "silent.bin").c_str()), 0);
  ASSERT_EQ(::symlink((away + "silent.bin").c_str(), (root + "silent.bin").c_str()), 0);
  {
    lwtest::TestSoundDevice dev({}, false);
    lwtest::TraceCapture trace;
    EXPECT_TRUE(SoundStartup(nullptr));
    EXPECT_TRUE(IsSoundRunning());
    EXPECT_TRUE(trace.Has(u"無音ファイルを開くことが出来ませんでした。"));
    EXPECT_FALSE(StartupSoundPlayer().IsPlaying());
    SoundShutdown();
  }
  ASSERT_EQ(::unlink((root + "silent.bin").c_str()), 0);
  ASSERT_EQ(::rename((away + "silent.bin").c_str(), (root + "kept.bin").c_str()), 0);
  ASSERT_EQ(::symlink("kept.bin", (root + "silent.bin").c_str()), 0);
  lwtest::TestSoundDevice dev({}, false);
  EXPECT_TRUE(SoundStartup(nullptr));
  EXPECT_TRUE(StartupSoundPlayer().IsPlaying());
}

TEST_F(SoundRig, SystemSoundPlayedFourTimesGoesRoundRobin) {
  WriteData(8);
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  ASSERT_TRUE(LoadStaticSe());
  dev.Render(4410 * 3);  // let the keep-alive loop settle (it is silent anyway)
  std::vector<i16> mix;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(PlayStaticSystemSe(3, 0));
    auto part = dev.Render(400);
    mix.insert(mix.end(), part.begin(), part.end());
  }
  auto tail = dev.Render(1000);
  mix.insert(mix.end(), tail.begin(), tail.end());
  const auto& ref = tones_[3].ref;
  ASSERT_EQ(ref.size(), kSeFrames);
  // Voices 0, 1, 2 start at 0, 400, 800; voice 0 has ended by 1200 and plays again.
  for (u32 t = 0; t < 2600; ++t) {
    i32 expect = 0;
    for (u32 start : {0u, 400u, 800u, 1200u}) {
      if (t >= start && t - start < kSeFrames) expect += ref[t - start];
    }
    ASSERT_EQ(mix[2 * t], expect) << t;
    ASSERT_EQ(mix[2 * t + 1], expect) << t;
  }
}

TEST_F(SoundRig, RequestsStopsAndThePendingSound) {
  WriteData(8);
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  ASSERT_TRUE(LoadStaticSe());
  EXPECT_FALSE(RequestSystemSe(8));
  EXPECT_TRUE(RequestSystemSe(1));
  EXPECT_TRUE(RequestSystemSe(2));
  EXPECT_EQ(PendingSystemSe(), 1);
  EXPECT_TRUE(PlayPendingSystemSe());
  EXPECT_EQ(PendingSystemSe(), -1);
  EXPECT_TRUE(IsStaticSePlaying(1));
  EXPECT_FALSE(IsStaticSePlaying(2));
  EXPECT_TRUE(PlayStaticSe(4, 0));
  EXPECT_TRUE(PlayStaticSe(3, kStaticSeStopOthers));
  EXPECT_FALSE(IsStaticSePlaying(1));
  EXPECT_FALSE(IsStaticSePlaying(4));
  EXPECT_TRUE(IsStaticSePlaying(-1));
  StopStaticSe(-1);
  EXPECT_FALSE(IsStaticSePlaying(-1));
  EXPECT_FALSE(PlayStaticSe(8, 0));
  EXPECT_FALSE(IsStaticSePlaying(9));
}

// A system sound missing from "se0000.bin" stays silent by itself: it is
// not a failed play, so neither its switch nor any other sound is muted.
TEST_F(SoundRig, AMissingSystemSoundStaysSilentAlone) {
  WriteData(5);  // entries 5..7 are missing
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  lwtest::TraceCapture trace;
  ASSERT_TRUE(LoadStaticSe());
  EXPECT_TRUE(trace.Has(u"load failed : static se 5"));
  EXPECT_TRUE(trace.Has(u"load failed : static se 7"));
  EXPECT_TRUE(PlayStaticSystemSe(5, 0));
  EXPECT_FALSE(IsStaticSePlaying(5));
  EXPECT_TRUE(PlayStaticSe(6, 0));
  EXPECT_FALSE(IsStaticSePlaying(6));
  EXPECT_TRUE(g_soundStartupBoxes.empty());
  EXPECT_FALSE(trace.Has(u"muted for this session"));
  EXPECT_TRUE(IsSoundSwitchOn(kSoundSwitchSystem));
  EXPECT_TRUE(IsSoundSwitchOn(kSoundSwitchSe));
  // The sounds that loaded still play, on both switches.
  EXPECT_TRUE(PlayStaticSystemSe(0, 0));
  EXPECT_TRUE(IsStaticSePlaying(0));
  EXPECT_TRUE(PlayStaticSe(4, 0));
  EXPECT_TRUE(IsStaticSePlaying(4));
  EXPECT_TRUE(g_SystemInf.IsSystemSoundEnabled());
  EXPECT_TRUE(g_SystemInf.IsSeEnabled());
}

// The system sounds' pack in every broken form a disk or a packager leaves
// it in: the player is told once in the run, at start, which file it is
// and what ails it (the entries that fail, where the pack itself reads);
// the game goes on without those sounds, and the sounds that loaded play.
TEST_F(SoundRig, EveryBrokenFormOfTheSystemSoundsIsToldOnceAndTheGameGoesOn) {
  WriteData(8);
  const std::u16string path = dir_.Path() + u"se0000.bin";
  const std::vector<u8> whole = lwfix::ReadWholeFile(path);
  ASSERT_GT(whole.size(), 8192u) << "more than the 4 KiB zeroed";
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"se0000.bin", whole));
  const std::u16string head = u"\"Static SE (system)\" を開く事ができません。\n\n";
  const std::u16string tail = u"\n\nシステム音を鳴らさずにゲームを続けます。";
  for (const lwfix::BrokenFormInfo& b : lwfix::BrokenForms()) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(lwfix::MakeBrokenForm(path, whole, b.form, outside.Path() + u"se0000.bin"));
    ForgetDataFaults();
    g_soundStartupBoxes.clear();
    lwtest::TestSoundDevice dev({}, false);
    ASSERT_TRUE(SoundStartup(nullptr));
    lwtest::TraceCapture trace;
    ASSERT_TRUE(LoadStaticSe());
    EXPECT_TRUE(trace.Has(u"load failed : static se 7"));
    ASSERT_EQ(g_soundStartupBoxes.size(), 1u);
    const std::u16string& told = g_soundStartupBoxes[0];
    // A cut pack still reads: the entries past the cut, those that do not
    // play, are named in it.
    std::u16string file = path;
    if (b.form == lwfix::BrokenForm::Cut) {
      std::u16string entries;
      for (u32 i = 0; i < kStaticSeCount; ++i) {
        if (PlayStaticSystemSe(i, 0) && IsStaticSePlaying(i)) continue;
        entries += (entries.empty() ? u"" : u", ") + std::u16string(1, static_cast<char16_t>(u'0' + i));
      }
      StopStaticSe(-1);
      ASSERT_FALSE(entries.empty());
      EXPECT_NE(entries.size(), 22u) << "some entries before the cut play";
      file += u" (" + entries + u")";
    }
    EXPECT_EQ(told, head + file + u"\n" + b.told + tail);
    // The game goes on: nothing is muted, and the sounds that loaded play.
    EXPECT_TRUE(PlayStaticSystemSe(7, 0));
    EXPECT_FALSE(IsStaticSePlaying(7));
    EXPECT_TRUE(IsSoundSwitchOn(kSoundSwitchSystem));
    EXPECT_TRUE(IsSoundSwitchOn(kSoundSwitchSe));
    if (b.form == lwfix::BrokenForm::Cut) {
      EXPECT_TRUE(PlayStaticSystemSe(0, 0));
      EXPECT_TRUE(IsStaticSePlaying(0));
    }
    // Loaded again in the same run, the file is not told again.
    ASSERT_TRUE(LoadStaticSe());
    EXPECT_EQ(g_soundStartupBoxes.size(), 1u) << "once in a run";
    FreeStaticSe();
    SoundShutdown();
  }
}

// Entries broken inside a pack that reads are named together by their
// numbers, once in the run, whatever ails each; an entry past the pack's
// count is not told, and the whole entries play.
TEST_F(SoundRig, SystemSoundsBrokenInsideAReadablePackAreNamedByTheirEntries) {
  WriteData(0);  // the keep-alive sound
  lwfix::SoundPackParams pack;
  for (u32 i = 0; i < 7; ++i) {  // entry 7 is not in the pack
    lwfix::SoundEntryParams e;
    e.ogg = SeTone(i).ogg;
    e.length = kSeFrames;
    e.breakHeaderCrc = i == 2;
    e.keepNibbles = i == 5;
    pack.entries.push_back(i == 3 ? std::vector<u8>{} : lwfix::BuildSoundEntry(e));
  }
  ASSERT_TRUE(dir_.WriteFile(u"se0000.bin", lwfix::BuildSoundPack(pack)));
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  ForgetDataFaults();
  ASSERT_TRUE(LoadStaticSe());
  ASSERT_EQ(g_soundStartupBoxes.size(), 1u);
  EXPECT_EQ(g_soundStartupBoxes[0], u"\"Static SE (system)\" を開く事ができません。\n\n" + dir_.Path() +
                                        u"se0000.bin (2, 3, 5)\nファイルが壊れています。\n\nシステム音を鳴らさずにゲームを続けます。");
  for (u32 i : {0u, 1u, 4u, 6u}) {
    EXPECT_TRUE(PlayStaticSystemSe(i, 0));
    EXPECT_TRUE(IsStaticSePlaying(i)) << i;
  }
  ASSERT_TRUE(LoadStaticSe());
  EXPECT_EQ(g_soundStartupBoxes.size(), 1u) << "once in a run";
}

// System sounds that memory ran short for while they were made ready (in a
// child process whose address space leaves no room for a sound's thread,
// as under a small `ulimit -v`) are told as that: the pack is whole, and the
// box names its entries with the want of memory, not as a broken file.
TEST_F(SoundRig, SystemSoundsThatMemoryRanShortForAreToldAsMemory) {
  WriteData(8);
  const std::u16string path = dir_.Path() + u"se0000.bin";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    lwtest::TestSoundDevice dev({}, false);
    // Sound starts with room to spare; the system sounds then find none.
    if (!SoundStartup(nullptr) || !IsSoundRunning()) ::_exit(2);
    ForgetDataFaults();
    g_soundStartupBoxes.clear();
    if (!lwtest::LimitAddressSpace()) ::_exit(3);
    if (!LoadStaticSe() || IsStaticSePlaying(-1)) ::_exit(4);
    if (g_soundStartupBoxes.size() != 1) ::_exit(5);
    const std::u16string told = u"\"Static SE (system)\" を開く事ができません。\n\n" + path +
                                u" (0, 1, 2, 3, 4, 5, 6, 7)\nメモリが足りません。\n\nシステム音を鳴らさずにゲームを続けます。";
    if (g_soundStartupBoxes[0] != told) {
      std::fprintf(stderr, "told: %s\n", plat::Utf16ToUtf8(g_soundStartupBoxes[0]).c_str());
      ::_exit(6);
    }
    ::_exit(0);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "sound did not start"},
                                           {3, "the limit could not be set"},
                                           {4, "the system sounds loaded"},
                                           {5, "not one box"},
                                           {6, "the box does not tell memory for the entries"}}));
}

TEST_F(SoundRig, WithoutSoundNothingPlaysAndNothingFails) {
  WriteData(8);
  EXPECT_TRUE(LoadStaticSe());
  EXPECT_TRUE(PlayStaticSe(0, 0));
  EXPECT_FALSE(IsStaticSePlaying(-1));
  CLumoraAudioPlayer p;
  EXPECT_EQ(PlaySoundFile(&p, (dir_ / u"silent.bin").c_str(), 255, false), hr::Ok);
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(PlaySoundFile(nullptr, u"x", 255, false), hr::InvalidArg);
}

TEST_F(SoundRig, PlayHelpersAndMuteBoxTexts) {
  WriteData(3);
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  CLumoraAudioPlayer p;
  EXPECT_EQ(PlaySeById(&p, 2, false, 255), hr::Ok);
  EXPECT_TRUE(p.IsPlaying());
  g_soundStartupBoxes.clear();
  ForgetDataFaults();
  EXPECT_EQ(PlaySeById(&p, 256 + 2, false, 255), hr::False);  // no "se0001.bin"
  EXPECT_FALSE(p.IsPlaying());
  ASSERT_EQ(g_soundStartupBoxes.size(), 1u) << "the effect's pack is told";
  EXPECT_EQ(g_soundStartupBoxes[0], u"効果音を開く事ができません。\n\n" + dir_.Path() +
                                        u"se0001.bin\nファイルが見つかりません。\n\n効果音を鳴らさずにゲームを続けます。");
  EXPECT_EQ(PlaySeById(&p, 256 + 3, false, 255), hr::False);
  EXPECT_EQ(g_soundStartupBoxes.size(), 1u) << "once in a run for the pack";
  EXPECT_EQ(PlaySoundFile(&p, (dir_ / u"silent.bin").c_str(), 127, true), hr::Ok);
  i32 mb = 0;
  p.GetVolume(&mb);
  EXPECT_EQ(mb, -1210);
  const Result none = PlaySoundFile(&p, (dir_ / u"none.bin").c_str(), 127, true);
  EXPECT_TRUE(Failed(none));
  ASSERT_NE(none.Fault(), nullptr);
  EXPECT_EQ(none.Fault()->file, dir_ / u"none.bin");
  EXPECT_EQ(none.Fault()->kind, DataFaultKind::Missing);
  CWave2 wave;
  std::vector<u8> pcm(4000, 0x90);
  ASSERT_TRUE(dir_.WriteFile(u"w.wav", lwfix::BuildWave(22050, 1, 8, pcm)));
  EXPECT_EQ(PlayWaveFile(&wave, (dir_ / u"none.wav").c_str(), false, 255), 1u);
  EXPECT_EQ(PlayWaveFile(&wave, (dir_ / u"w.wav").c_str(), true, 127), 0u);
  EXPECT_TRUE(wave.IsPlaying());
  EXPECT_EQ(GetWaveVolume(&wave), 127);
  SetWaveVolume(&wave, 0);
  EXPECT_EQ(wave.GetVolume(), -10000);
  EXPECT_EQ(PlayWaveFile(&wave, (dir_ / u"w.wav").c_str(), false, 255), 0u);  // the playing voice is replaced
  g_soundStartupBoxes.clear();
  ShowSoundMuteBox(kSoundMuteVerbOpen, u"bgm", 3, u"BGM", false);
  ShowSoundMuteBox(7, u"x", -1, u"t", true);
  ASSERT_EQ(g_soundStartupBoxes.size(), 2u);
  EXPECT_EQ(g_soundStartupBoxes[0], u"\"bgm\" (3) を開く事ができません。");
  EXPECT_EQ(g_soundStartupBoxes[1], u"\"x\" (-1) をunknownできません。\n「t」をミュートにします。");
}

}  // namespace
