#include "Common/GameRes/SystemVoice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Common/SoundControl/SoundRig.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"

using namespace sndtest;

TEST_F(SoundGameRig, SystemVoicePlaysARandomVoiceOfItsEvent) {
  g_SystemInf.SetVolume(kVolumeSystemSound, 100);
  std::srand(7);
  const u32 pick = static_cast<u32>(std::rand()) % 5;
  std::srand(7);
  CSystemVoice voice;
  voice.Play(3);
  EXPECT_FALSE(voice.IsPlaying()) << "opened, not started";
  voice.Start();
  EXPECT_TRUE(voice.IsPlaying());
  const std::vector<i16> heard = Frames(6, 4);
  // The system-sound volume doubled: 200.
  EXPECT_NEAR(ToneLevel(heard, kTitleVoiceHz[pick]), kToneAmplitude * std::pow(10.0, VolumeToMillibel(200) / 2000.0),
              600);
  for (u32 i = 0; i < 5; ++i) {
    if (i == pick) continue;
    EXPECT_LT(ToneLevel(heard, kTitleVoiceHz[i]), 150) << i;
  }
  voice.Stop();
  EXPECT_FALSE(voice.IsPlaying());

  lwtest::TraceCapture trace;
  voice.Play(5);
  EXPECT_TRUE(trace.Has(u"error")) << "no event 5";
  // Event 2 has no voices; a missing file leaves the player closed.
  voice.Play(2);
  voice.Play(0);
  EXPECT_TRUE(trace.Has(u"hr=0x"));
  voice.Start();
  EXPECT_FALSE(voice.IsPlaying());
  // System sounds switched off: nothing plays.
  g_SystemInf.SetSystemSoundEnabled(false);
  voice.Play(3);
  voice.Start();
  EXPECT_FALSE(voice.IsPlaying());
}

// A system voice whose pack in "gd.arc" does not read is told once in a run,
// naming the pack as the archive's entry, or the voice in it where the pack
// reads, with what ails it; the voice stays silent and the game goes on.
TEST_F(SoundGameRig, ASystemVoiceThatDoesNotReadIsToldOnceForItsPack) {
  lwfix::TempDir data;
  SetDataRoot(data.Path().c_str());
  std::vector<std::vector<u8>> voices;
  for (u32 hz : kTitleVoiceHz) voices.push_back(ToneEntry(hz, 8820));
  const std::vector<u8> pack = TonePack(voices);
  std::vector<u8> zeroed = pack;
  std::fill_n(zeroed.begin(), 64, u8{0});
  lwfix::SoundEntryParams broken;
  broken.ogg = {1, 2, 3, 4};
  broken.length = 100;
  const std::vector<u8> brokenVoices = TonePack(std::vector<std::vector<u8>>(5, lwfix::BuildSoundEntry(broken)));
  const std::u16string arc = data.Path() + u"gd.arc";
  const std::u16string entry = arc + u" (TitleVoice.bin)";
  std::srand(7);
  const u32 pick = static_cast<u32>(std::rand()) % 5;
  struct Row {
    const char* name;
    std::vector<lwfix::ArcEntry> entries;
    std::u16string file;
    const char16_t* told;
  } rows[] = {
      {"not in the archive", {{u"other.bin", pack}}, entry, u"ファイルが見つかりません。"},
      {"empty", {{u"TitleVoice.bin", {}}}, entry, u"ファイルが空です。"},
      {"its header zeroed", {{u"TitleVoice.bin", zeroed}}, entry, u"ファイルが壊れています。"},
      {"its voices broken", {{u"TitleVoice.bin", brokenVoices}}, entry + u" (" + char16_t(u'0' + pick) + u")",
       u"ファイルが壊れています。"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(lwfix::WriteSingleArchive(arc, r.entries));
    ForgetDataFaults();
    Boxes().clear();
    CSystemVoice voice;
    std::srand(7);
    voice.Play(3);
    voice.Start();
    EXPECT_FALSE(voice.IsPlaying());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], u"システムボイスを開く事ができません。\n\n" + r.file + u"\n" + r.told +
                              u"\n\nシステムボイスを鳴らさずにゲームを続けます。");
    voice.Play(3);
    EXPECT_EQ(Boxes().size(), 1u) << "once in a run";
  }
  // Whole, it plays, and nobody is told.
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, {{u"TitleVoice.bin", pack}}));
  Boxes().clear();
  CSystemVoice voice;
  voice.Play(3);
  voice.Start();
  EXPECT_TRUE(voice.IsPlaying());
  EXPECT_TRUE(Boxes().empty());
}
