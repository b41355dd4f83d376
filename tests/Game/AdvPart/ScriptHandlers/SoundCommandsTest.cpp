// The script's sound commands through the adventure's command table, heard
// through the frame-clocked sink: the time rules, the volume clamps, fast
// mode, the sound stack, the voice with its ducking and the waits.
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"

#include <sstream>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "Common/SoundControl/SoundRig.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvCommandTable.h"

namespace {

using namespace sndtest;
using AdvPart::FormatSoundPopFlags;

ScenarioFrameInput gInput;
void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

// An object as the tables show it: name, volume, loop and play state, and
// its fade (target/time, and whether it stops the sound).
std::string Describe(CSndObject* o) {
  std::ostringstream s;
  s << plat::Utf16ToUtf8(o->GetName()) << " vol=" << o->GetVolume();
  if (o->IsLoop()) s << " loop";
  if (o->IsPlaying()) s << " play";
  if (auto* fade = static_cast<CSndModule_FX_Fade*>(o->FindModule(kSndFadeKey))) {
    SndFadeParameters p;
    fade->GetParameters(&p);
    s << " fade>" << p.end << "/" << p.timeMs << (p.flags & kSndFadeStopAtEnd ? " stop" : "");
  }
  return s.str();
}
std::vector<std::string> Listing() {
  std::vector<std::string> out;
  for (CSndObject* o : g_SndManager.Objects()) out.push_back(Describe(o));
  return out;
}
using Listed = std::vector<std::string>;

class SoundScript : public SoundGameRig {
 protected:
  void SetUp() override {
    SoundGameRig::SetUp();
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    bench.Work().SetCommandTable(AdvPart::GetAdvCommandTable(), AdvPart::GetAdvCommandCount(), ScenarioStdSkip);
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    SoundGameRig::TearDown();
  }
  // Starts the script; it counts its frames in g1 while it idles at its end.
  void Run(const std::string& body) {
    const std::string name = "s" + std::to_string(++runs_);
    bench.Global(1) = 0;
    bench.Add(name, body + "\n@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(bench.Start(plat::Utf8ToUtf16(name).c_str()), hr::Ok);
  }
  // One frame: the script, then the sound of the frame.
  std::vector<i16> Tick(u32 ms = 16) {
    EXPECT_EQ(bench.Frame(), hr::Ok);
    return Frame(ms);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  bool Idle() { return bench.Global(1) > 0; }

  scntest::Bench bench;
  int runs_ = 0;
};

// Each command once from silence (one music and one effect playing where a
// row needs them), with the objects after the frame that ran it.
TEST_F(SoundScript, CommandsPassTheirTimesAndVolumes) {
  struct Row {
    const char* before;
    const char* line;
    bool skipMode, fastForward;
    Listed objects;
  };
  const Row rows[] = {
      {"", "op 86 i:1 i:-1 i:300", false, false, {"BGM-0 vol=0 loop play fade>256/30000"}},
      {"", "op 86 i:1 i:500 i:-5", false, false, {"BGM-0 vol=0 loop play fade>0/500"}},
      {"", "op 86 i:2 i:500 i:128", true, false, {"BGM-1 vol=128 loop play"}},
      {"", "op 87 i:1 i:0 i:256", false, false, {"BGM-0 vol=256 play"}},
      {"op 86 i:1 i:0 i:256", "op 88 i:1 i:700", false, false, {"BGM-0 vol=256 loop play fade>0/700 stop"}},
      {"op 86 i:1 i:0 i:256", "op 88 i:0 i:700", false, true, {"BGM-0 vol=256 loop"}},
      {"op 86 i:1 i:0 i:256", "op 89 i:1 i:2 i:-1", false, false, {"BGM-0 vol=256 loop", "BGM-1 vol=256 loop play"}},
      {"op 86 i:1 i:0 i:256", "op 89 i:1 i:2 i:400", false, false,
       {"BGM-0 vol=256 loop play fade>0/400 stop", "BGM-1 vol=0 loop play fade>256/400"}},
      {"op 86 i:1 i:0 i:256\nop 86 i:3 i:0 i:256", "op 89 i:0 i:2 i:40000", false, false,
       {"BGM-0 vol=256 loop play fade>0/30000 stop", "BGM-2 vol=256 loop play fade>0/30000 stop",
        "BGM-1 vol=0 loop play fade>256/30000"}},
      {"op 86 i:1 i:0 i:256", "op 90 i:1 i:300 i:999", false, false, {"BGM-0 vol=256 loop play fade>256/300"}},
      {"op 86 i:1 i:0 i:256", "op 90 i:1 i:300 i:64", false, true, {"BGM-0 vol=64 loop play"}},
      {"", "op 91 i:2 i:-1 i:100 i:1", false, false, {"SE-1 vol=0 loop play fade>100/30000"}},
      {"", "op 91 i:2 i:100 i:100 i:0", false, true, {}},
      {"", "op 91 i:2 i:100 i:100 i:1", false, true, {"SE-1 vol=100 loop play"}},
      {"", "op 91 i:0 i:100 i:100 i:1", false, false, {"SE-0 vol=0 play"}},
      {"op 91 i:1 i:0 i:256 i:1", "op 92 i:0 i:250", true, false, {"SE-0 vol=256 loop play fade>0/250 stop"}},
      {"op 91 i:1 i:0 i:256 i:1", "op 93 i:1 i:-1 i:-20", false, false, {"SE-0 vol=256 loop play fade>0/30000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    g_SndManager.DeleteAllObjects();
    Run(r.before);
    Tick();
    SetScenarioSkipMode(r.skipMode);
    gInput.held = r.fastForward ? skipinput::FastForward : 0;
    Run(r.line);
    EXPECT_EQ(bench.Frame(), hr::Ok);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Listing(), r.objects);
    SetScenarioSkipMode(false);
    gInput = {};
  }
}

TEST_F(SoundScript, AZeroEffectNumberIsNamedAndPlaysQuietly) {
  lwtest::TraceCapture trace;
  Run("op 91 i:0 i:100 i:200 i:1");
  Tick();
  EXPECT_TRUE(trace.Has(u"ＳＥの番号には１以上の値を指定してください。"));
  EXPECT_TRUE(Idle());
  ASSERT_NE(Se(1), nullptr);
  EXPECT_FALSE(Se(1)->IsLoop());
  EXPECT_EQ(Se(1)->GetVolume(), 0);
  // A negative number is refused by the sound system: the run ends.
  Run("op 91 i:-3 i:0 i:200 i:0");
  EXPECT_EQ(bench.Frame(), static_cast<HRESULT>(0x80070057));
}

TEST_F(SoundScript, TheStackStoresTenStatesAndSaysSoOnce) {
  lwtest::TraceCapture trace;
  std::string pushes;
  for (int i = 0; i < 11; ++i) pushes += "op 96\n";
  Run(pushes);
  Tick();
  EXPECT_EQ(g_SoundStack.Depth(), kSoundStackLevels);
  EXPECT_EQ(trace.Count(u"サウンドスタックが満杯です。これ以上サウンドを退避することはできません。"), 1u);
  Run("op 98\nop 97 i:0 i:7");
  Tick();
  EXPECT_EQ(g_SoundStack.Depth(), 0u);
  EXPECT_EQ(trace.Count(u"サウンドスタックが空です。これ以上サウンドを戻すことはできません。"), 1u);
  EXPECT_TRUE(Idle());
}

TEST_F(SoundScript, APopBringsBackWhatItsFlagsSelect) {
  // Stored: silence. Music 1 and a looping effect then play; the pop of
  // both kinds that keeps effects fades the music out and leaves the effect.
  Run("op 96\nop 86 i:1 i:0 i:256\nop 91 i:1 i:0 i:256 i:1\nop 97 i:200 i:0x24");
  Tick();
  EXPECT_EQ(g_SoundStack.Depth(), 0u);
  EXPECT_EQ(Listing(), (Listed{"BGM-0 vol=256 loop play fade>0/200 stop", "SE-0 vol=256 loop play"}));
  std::vector<i16> heard = Frames(20, 5);
  EXPECT_LT(ToneLevel(heard, kBgmHz[0]), 100);
  EXPECT_GT(ToneLevel(heard, kSeHz), 1000);
  // Stored: music 1. Music 2 joins it; the pop of music fades music 2 out
  // and keeps music 1, which both states hold.
  g_SndManager.DeleteAllObjects();
  Run("op 86 i:1 i:0 i:256\nop 96\nop 86 i:2 i:0 i:256\nop 97 i:-1 i:1");
  Tick();
  EXPECT_EQ(Listing(), (Listed{"BGM-0 vol=256 loop play", "BGM-1 vol=256 loop play fade>0/30000 stop"}));
  heard = Frames(5);
  EXPECT_GT(ToneLevel(heard, kBgmHz[0]), 1000);
}

TEST(SoundPopFlags, Text) {
  const std::pair<u32, const char16_t*> cases[] = {
      {0, u"{none}"},         {1, u"{bgm}"},   {2, u"{se}"},           {3, u"{bgm,se}"},
      {4, u"{all}"},          {7, u"{bgm,se,all}"}, {6, u"{se,all}"}, {0x70, u"{none}"},
      {0x11, u"{bgm}"},
  };
  for (auto [flags, text] : cases) EXPECT_EQ(FormatSoundPopFlags(flags), text) << flags;
}

TEST_F(SoundScript, AVoiceDucksTheMusicWhileItsSlotPlays) {
  g_SystemInf.SetBgmDuckingEnabled(true);
  VoicePlaybackFadeReloadSettings();
  Run("op 86 i:1 i:0 i:256\nop 94 value=2");
  Tick();
  ASSERT_NE(Voice(2), nullptr) << "entry 2 of bank 0 plays in slot 2";
  EXPECT_TRUE(Voice(2)->IsPlaying());
  EXPECT_EQ(VoicePlaybackFadeGetVoiceState(2), kDuckVoicePlaying);
  Frames(10);
  EXPECT_NE(VoicePlaybackFadeGetState(), kDuckingIdle);
  EXPECT_GT(VoicePlaybackFadeLevel(), 0);
  // Once the voice is over the music comes back up.
  for (int i = 0; i < 400 && VoicePlaybackFadeGetState() != kDuckingIdle; ++i) Frame();
  EXPECT_FALSE(IsVoicePlaying(0, true));
  EXPECT_EQ(VoicePlaybackFadeGetState(), kDuckingIdle);
  EXPECT_EQ(VoicePlaybackFadeLevel(), 0);
}

TEST_F(SoundScript, VoicesThatAreNotPlayed) {
  struct Case {
    const char* line;
    bool skipMode, fastForward, logged;
  } cases[] = {
      {"op 94 value=0", false, false, false},
      {"op 94 value=2", true, false, false},
      {"op 94 value=2", false, true, false},
      {"op 94 value=100000", false, false, true},  // entry 0 names no slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lwtest::TraceCapture trace;
    SetScenarioSkipMode(c.skipMode);
    gInput.held = c.fastForward ? skipinput::FastForward : 0;
    Run(c.line);
    EXPECT_EQ(bench.Frame(), hr::Ok);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(IsVoicePlaying(0, true));
    EXPECT_EQ(VoicePlaybackFadeCount(), 0u);
    EXPECT_EQ(trace.Has(u"ボイス番号が不正です。"), c.logged);
    SetScenarioSkipMode(false);
    gInput = {};
  }
}

TEST_F(SoundScript, TheVoiceWaitEndsWithTheVoiceOrOnASkip) {
  Run("op 94 value=1\nop 109");
  int frames = 0;
  for (; frames < 200; ++frames) {
    Tick();
    if (!IsVoicePlaying(0, true)) break;
    EXPECT_FALSE(Idle()) << frames;
  }
  EXPECT_GT(frames, 10) << "the voice plays for a while";
  Tick();  // the wait sees the end and moves on; the next command runs a frame later
  Tick();
  EXPECT_TRUE(Idle());
  // A click stops every voice and the wait ends in the next frame.
  Run("op 94 value=1\nop 95\nop 94 value=2\nop 109");
  Tick();
  EXPECT_FALSE(Idle());
  gInput.pressed = skipinput::LeftClick;
  Tick();
  gInput = {};
  EXPECT_FALSE(IsVoicePlaying(0, true));
  Ticks(2);
  EXPECT_TRUE(Idle());
}

}  // namespace
