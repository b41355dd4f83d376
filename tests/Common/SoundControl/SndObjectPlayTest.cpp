#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SndObject.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/TraceCapture.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/dx/TestSoundDevice.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/ChildExit.h"
#include "platform/posix/ThreadLimit.h"

using namespace AdvSound;

namespace {

std::vector<std::u16string> g_boxes;
int RecordBox(void*, const MessageBoxRequest& r) {
  g_boxes.push_back(r.text);
  return mb::IdOk;
}

std::u16string g_folder;

// Bank 0 opens "bgm<code>.bin" of the test folder; a missing or broken
// entry leaves the player empty and is no failure of the open.
HRESULT OpenTestEntry(u32 code, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault*) {
  const std::u16string path = g_folder + u"bgm" + static_cast<char16_t>(u'0' + code) + u".bin";
  if (name) plat::Format(name, kSndDescribingChars, u"%s(%u)", path.c_str(), code);
  return Failed(player->OpenFile(path.c_str(), 1)) ? hr::False : hr::Ok;
}

// Type 0 at full volume, muted through the session mute of the music switch.
int MusicType(u32 operation, u32 arg) {
  switch (operation) {
    case kSndTypeVolume: return 255;
    case kSndTypeIsMuted: return !IsSoundSwitchOn(kSoundSwitchBgm);
    default:
      if (arg) MuteSoundSwitchForSession(kSoundSwitchBgm);
      return 0;
  }
}

class SndPlayRig : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    SetMessageBoxHandler(&RecordBox);
    ResetSystemInfDefaults(&g_SystemInf);
    ClearAllSoundSessionMutes();
    g_folder = dir_.Path();
    SetDataRoot(dir_.Path().c_str());
    lwfix::PcmParams quiet;
    quiet.wave = lwfix::TestWave::Silence;
    quiet.frames = 4410;
    ASSERT_TRUE(dir_.WriteFile(u"silent.bin", Entry(quiet)));
    lwfix::PcmParams tone;
    tone.channels = 1;
    tone.frames = 8000;
    tone.hz = 440;
    tone.amplitude = 8000;
    ASSERT_TRUE(dir_.WriteFile(u"bgm1.bin", Entry(tone)));
    ASSERT_TRUE(dir_.WriteFile(u"bgm2.bin", std::vector<u8>(40, 0x5A)));  // broken
    manager_.RegisterDefaultModuleFactories();
    manager_.RegisterType(0, u"BGM", &MusicType);
    manager_.RegisterBank(0, u"BGM", &OpenTestEntry);
  }
  void TearDown() override {
    SoundShutdown();
    SetMessageBoxHandler(nullptr);
    SetDataRoot(u"");
    ClearAllSoundSessionMutes();
  }
  static std::vector<u8> Entry(const lwfix::PcmParams& params) {
    lwfix::SoundEntryParams e;
    e.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(params), 44100, params.channels);
    e.length = params.frames;
    return lwfix::BuildSoundEntry(e);
  }
  static bool Audible(const std::vector<i16>& pcm) {
    for (i16 s : pcm) {
      if (s > 1000 || s < -1000) return true;
    }
    return false;
  }
  lwtest::SystemInfGuard settings_;
  lwfix::TempDir dir_;
  CSndManager manager_;
};

TEST_F(SndPlayRig, PlaysThroughItsBankAtTheObjectsVolume) {
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  ASSERT_TRUE(IsSoundRunning());
  CSndObject o;
  o.SetManager(&manager_);
  o.SetSoundId(1);
  o.SetVolume(256);
  EXPECT_EQ(o.Play(), hr::Ok);
  EXPECT_TRUE(o.Player().IsPlaying());
  EXPECT_EQ(o.GetDescribingName(), g_folder + u"bgm1.bin(1)");
  EXPECT_TRUE(Audible(dev.Render(2000)));
  o.SetVolume(0);
  dev.Render(400);
  EXPECT_FALSE(Audible(dev.Render(1000))) << "volume 0 is -10000 mB";
  EXPECT_TRUE(g_boxes.empty());
  o.Stop(true);
  EXPECT_FALSE(o.IsPlaying());
}

TEST_F(SndPlayRig, ABrokenEntryMutesTheTypeForTheSession) {
  for (u32 code : {2u, 7u}) {  // broken, then missing
    SCOPED_TRACE(code);
    lwtest::TestSoundDevice dev({}, false);
    ASSERT_TRUE(SoundStartup(nullptr));
    ClearAllSoundSessionMutes();
    g_boxes.clear();
    lwtest::TraceCapture trace;
    CSndObject o;
    o.SetManager(&manager_);
    o.SetSoundId(code);
    o.SetLoop(true);
    EXPECT_EQ(o.Play(), hr::False);
    const std::u16string path = g_folder + u"bgm" + static_cast<char16_t>(u'0' + code) + u".bin";
    ASSERT_EQ(g_boxes.size(), 1u) << "one box";
    EXPECT_EQ(g_boxes[0], u"ファイル \"" + path + u"(" + static_cast<char16_t>(u'0' + code) +
                              u")\" の再生を開始できませんでした。\nBGM をミュートにします。")
        << "a bank that says nothing of the fault: its describing name";
    EXPECT_TRUE(trace.Has(u"BGM をミュートにします。"));
    EXPECT_TRUE(IsSoundSwitchMutedForSession(kSoundSwitchBgm));
    EXPECT_TRUE(o.IsPlaying()) << "the playing flag stays, so the sound resumes when switched on";
    // Later requests of the type stay silent and tell nobody.
    g_boxes.clear();
    CSndObject other;
    other.SetManager(&manager_);
    other.SetSoundId(1);
    EXPECT_EQ(other.Play(), hr::Ok);
    EXPECT_FALSE(other.Player().IsPlaying());
    EXPECT_TRUE(g_boxes.empty());
    SoundShutdown();
  }
}

// The game's music bank on a broken music pack: one box names the pack (and
// the entry, where the pack itself reads) and what ails it, once in a run;
// the music goes silent for the session as before.
TEST_F(SndPlayRig, TheGamesBankNamesTheFileAndItsFaultOnceARun) {
  manager_.RegisterBank(1, u"BGM", &OpenBgmEntry);
  const std::u16string pack = g_folder + u"bgm0000.bin";
  lwfix::PcmParams tone;
  tone.channels = 1;
  tone.frames = 4000;
  tone.hz = 440;
  const std::vector<u8> good = Entry(tone);
  auto packOf = [](std::vector<std::vector<u8>> entries) {
    lwfix::SoundPackParams p;
    p.entries = std::move(entries);
    return lwfix::BuildSoundPack(p);
  };
  struct Case {
    const char* name;
    std::function<bool()> make;
    u32 entry;
    std::u16string file;
    const char16_t* fault;
  } cases[] = {
      {"missing", [] { return true; }, 0, pack, u"ファイルが見つかりません。"},
      {"empty", [&] { return dir_.WriteFile(u"bgm0000.bin", std::vector<u8>{}); }, 0, pack, u"ファイルが空です。"},
      {"a folder in its place", [&] { return std::filesystem::create_directory(plat::Utf16ToUtf8(pack)); }, 0, pack,
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {"its own header broken", [&] { return dir_.WriteFile(u"bgm0000.bin", std::vector<u8>(64, 0x5A)); }, 0, pack,
       u"ファイルが壊れています。"},
      {"cut inside its entry",
       [&] {
         std::vector<u8> bytes = packOf({good});
         bytes.resize(bytes.size() / 2);
         return dir_.WriteFile(u"bgm0000.bin", bytes);
       },
       0, pack + u" (0)", u"ファイルが壊れています。"},
      {"without the entry", [&] { return dir_.WriteFile(u"bgm0000.bin", packOf({good})); }, 3, pack + u" (3)",
       u"ファイルが見つかりません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(plat::Utf16ToUtf8(pack));
    ASSERT_TRUE(c.make());
    lwtest::TestSoundDevice dev({}, false);
    ASSERT_TRUE(SoundStartup(nullptr));
    ClearAllSoundSessionMutes();
    ForgetDataFaults();
    g_boxes.clear();
    auto play = [&] {
      CSndObject o;
      o.SetManager(&manager_);
      o.SetSoundId(0x01000000 | c.entry);
      o.SetLoop(true);
      return o.Play();
    };
    EXPECT_EQ(play(), hr::False);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], u"ファイルの再生を開始できませんでした。\n\n" + c.file + u"\n" + c.fault +
                              u"\n\nBGM をミュートにします。");
    EXPECT_TRUE(IsSoundSwitchMutedForSession(kSoundSwitchBgm));
    // Switched on again in the same run, the same file goes silent again without a word.
    ClearAllSoundSessionMutes();
    EXPECT_EQ(play(), hr::False);
    EXPECT_EQ(g_boxes.size(), 1u) << "told once in a run";
    EXPECT_TRUE(IsSoundSwitchMutedForSession(kSoundSwitchBgm));
    // A new run tells it again.
    ClearAllSoundSessionMutes();
    ForgetDataFaults();
    EXPECT_EQ(play(), hr::False);
    EXPECT_EQ(g_boxes.size(), 2u);
    SoundShutdown();
  }
}

// Each of the game's four banks (music, effects, voices, gallery voices) on
// its pack in each form a disk or a packager leaves it in, and with an
// entry broken inside a pack that reads: one box names the pack, or the
// entry where the pack reads, with what ails it, once in a run.
TEST_F(SndPlayRig, EveryBankTellsEachBrokenFormOfItsPackOnce) {
  SetVoiceFolder((dir_.Path() + u"voice/").c_str());
  struct Bank {
    const char16_t* name;
    SndBankCallback open;
    const char16_t* pack;  // below the data folder
    u32 code;              // of the pack's entry 1
  } banks[] = {{u"BGM", &OpenBgmEntry, u"bgm0000.bin", 1},
               {u"SE", &OpenSeEntry, u"se0002.bin", 2 << 8 | 1},
               {u"Voice", &OpenVoiceEntry, u"voice/v0003", 3 << 9 | 1},
               {u"CgVoice", &OpenCgVoiceEntry, u"cgv.bin", 1}};
  lwfix::PcmParams tone;
  tone.channels = 1;
  tone.frames = 20000;
  tone.hz = 440;
  tone.amplitude = 8000;
  lwfix::SoundEntryParams broken;
  broken.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(tone), 44100, 1);
  broken.length = tone.frames;
  broken.keepNibbles = true;
  auto packOf = [](std::vector<std::vector<u8>> entries) {
    lwfix::SoundPackParams p;
    p.entries = std::move(entries);
    return lwfix::BuildSoundPack(p);
  };
  const std::vector<u8> whole = packOf({Entry(tone), Entry(tone)});
  ASSERT_GT(whole.size() / 2, 4096u) << "the zeroed first 4 KiB lie in the first entry";
  const std::vector<u8> brokenEntry = packOf({Entry(tone), lwfix::BuildSoundEntry(broken)});
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"pack", whole));
  for (u32 id = 0; id < 4; ++id) {
    const Bank& bank = banks[id];
    SCOPED_TRACE(plat::Utf16ToUtf8(bank.name));
    manager_.RegisterBank(id + 1, bank.name, bank.open);
    const std::u16string pack = dir_.Path() + bank.pack;
    struct Form {
      const char* name;
      std::function<bool()> make;
      std::u16string file;
      const char16_t* told;
    };
    std::vector<Form> forms;
    for (const lwfix::BrokenFormInfo& b : lwfix::BrokenForms()) {
      const bool entryNamed = b.form == lwfix::BrokenForm::Cut;  // the pack's header still reads
      forms.push_back({b.name, [&, b] { return lwfix::MakeBrokenForm(pack, whole, b.form, outside / u"pack"); },
                       entryNamed ? pack + u" (1)" : pack, b.told});
    }
    {
      // Whole, the pack plays.
      ClearAllSoundSessionMutes();
      g_boxes.clear();
      ASSERT_TRUE(dir_.WriteFile(bank.pack, whole));
      lwtest::TestSoundDevice dev({}, false);
      ASSERT_TRUE(SoundStartup(nullptr));
      CSndObject o;
      o.SetManager(&manager_);
      o.SetSoundId((id + 1) << 24 | bank.code);
      EXPECT_EQ(o.Play(), hr::Ok);
      EXPECT_TRUE(o.Player().IsPlaying());
      EXPECT_TRUE(g_boxes.empty());
      o.Stop(true);
      SoundShutdown();
    }
    forms.push_back({"an entry broken inside",
                     [&] {
                       std::filesystem::remove_all(plat::Utf16ToUtf8(pack));
                       return dir_.WriteFile(bank.pack, brokenEntry);
                     },
                     pack + u" (1)", u"ファイルが壊れています。"});
    for (const Form& f : forms) {
      SCOPED_TRACE(f.name);
      ASSERT_TRUE(f.make());
      lwtest::TestSoundDevice dev({}, false);
      ASSERT_TRUE(SoundStartup(nullptr));
      ClearAllSoundSessionMutes();
      ForgetDataFaults();
      g_boxes.clear();
      auto play = [&] {
        CSndObject o;
        o.SetManager(&manager_);
        o.SetSoundId((id + 1) << 24 | bank.code);
        o.SetLoop(true);
        return o.Play();
      };
      EXPECT_EQ(play(), hr::False);
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0], u"ファイルの再生を開始できませんでした。\n\n" + f.file + u"\n" + f.told +
                                u"\n\nBGM をミュートにします。");
      ClearAllSoundSessionMutes();
      EXPECT_EQ(play(), hr::False);
      EXPECT_EQ(g_boxes.size(), 1u) << "told once in a run";
      SoundShutdown();
    }
  }
}

// A sound that memory ran short for while it was made ready (in a child
// process whose address space leaves no room for its voice's thread) is
// told as that, with its entry: the pack is whole.
TEST_F(SndPlayRig, ASoundThatMemoryRanShortForIsToldAsMemory) {
  manager_.RegisterBank(1, u"BGM", &OpenBgmEntry);
  lwfix::PcmParams tone;
  tone.channels = 1;
  tone.frames = 4000;
  tone.hz = 440;
  lwfix::SoundPackParams p;
  p.entries = {Entry(tone)};
  ASSERT_TRUE(dir_.WriteFile(u"bgm0000.bin", lwfix::BuildSoundPack(p)));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    lwtest::TestSoundDevice dev({}, false);
    if (!SoundStartup(nullptr)) ::_exit(2);
    ForgetDataFaults();
    g_boxes.clear();
    if (!lwtest::LimitAddressSpace()) ::_exit(3);
    CSndObject o;
    o.SetManager(&manager_);
    o.SetSoundId(0x01000000);
    o.SetLoop(true);
    if (o.Play() != hr::False || o.Player().IsPlaying()) ::_exit(4);
    const std::u16string told = u"ファイルの再生を開始できませんでした。\n\n" + g_folder +
                                u"bgm0000.bin (0)\nメモリが足りません。\n\nBGM をミュートにします。";
    if (g_boxes.size() != 1 || g_boxes[0] != told) ::_exit(5);
    ::_exit(0);
  }
  EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "sound did not start"},
                                           {3, "the limit could not be set"},
                                           {4, "the sound played"},
                                           {5, "not one box that tells memory for the entry"}}));
}

TEST_F(SndPlayRig, AnUnregisteredBankSaysTheFileCouldNotBeOpened) {
  lwtest::TestSoundDevice dev({}, false);
  ASSERT_TRUE(SoundStartup(nullptr));
  CSndObject o;
  o.SetManager(&manager_);
  o.SetSoundId(0x05000001);
  o.SetId(0);
  EXPECT_EQ(o.Play(), hr::False);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], u"ファイル \"???\" を開けませんでした。\nBGM をミュートにします。");
}

}  // namespace
