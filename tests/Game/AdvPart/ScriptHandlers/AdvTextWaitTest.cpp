// What ends the text's two waits (the reveal and the click), one situation
// per row, each in a fresh adventure screen with the game's sound on the
// frame-clocked sink: music plays, then a voiced text runs. Each frame the
// rig notes whether the window still reveals, whether the click wait is on,
// whether the voice's slot plays and whether the ducking holds a voice; a
// text still waiting after a long while gets one click.
#include <functional>

#include "AdvTextRig.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/AdvWindowFixture.h"
#include "Common/WindowControl/AdvWindowWork.h"
#include "lwfixture/lib/BrokenForms.h"

namespace {

using namespace AdvPart;
using advtext::gInput;

constexpr int kVoiceSlot = 1;  // voice=100001: bank 1, entry 1
constexpr int kPatience = 150;  // frames without input (2.4 s: the voice lasts 1 s)

struct Observed {
  int revealing = 0;       // frames in which the window revealed the text after its show motion
  int clickWaiting = 0;    // frames spent in the click wait
  int wentOn = -1;         // first frame after which the script had gone on without input, else -1
  int voiceFirst = -1, voiceLast = -1;  // frames the voice's slot played
  int duckFirst = -1, duckLast = -1;    // frames the ducking held a voice
  bool duckGaps = false;                // the ducking let go and took a voice again
  bool clickEnded = false;              // one click ended a text still waiting
  double voiceLevel = 0;                // the voice's tone in all that was heard
};

struct Situation {
  const char* name;
  std::function<void()> prepare;  // settings and modes before the run
  std::string before;             // script commands before the text
  std::string voice = "voice=100001";
  u32 held = 0;                   // input held in every frame
  bool revealTakesTime, passesByItself, voicePlayed;
};

class AdvTextWait : public advtext::AdvTextRig, public ::testing::WithParamInterface<Situation> {
 protected:
  void SetUp() override {
    AdvTextRig::SetUp();
    // A short auto countdown, so that the voice is what holds an auto text.
    g_SystemInf.SetAutoWaitBase(300);
    g_SystemInf.SetAutoWaitPerChar(0);
  }

  Observed Observe(const Situation& row) {
    Observed o;
    gInput.held = row.held;
    Run("op 86 i:1 i:0 i:256\n" + row.before + "\ntext number=9 " + row.voice + " \"こんにちは、またあした。\"");
    std::vector<i16> heard;
    // The frames go on after the script has: the voice is heard to its end.
    for (int frame = 0; frame < kPatience; ++frame) {
      driver_.Frame();
      const std::vector<i16> f = Heard();
      heard.insert(heard.end(), f.begin(), f.end());
      // The window's show motion comes before the reveal and is not counted.
      if (ApsTextIsRevealing(adv_) && !adv_->IsWindowMotionRunning()) ++o.revealing;
      if (ClickWaiting()) ++o.clickWaiting;
      if (AdvSound::IsVoicePlaying(kVoiceSlot, true)) {
        if (o.voiceFirst < 0) o.voiceFirst = frame;
        o.voiceLast = frame;
      }
      if (VoicePlaybackFadeCount() > 0) {
        if (o.duckFirst < 0) o.duckFirst = frame;
        if (o.duckLast >= 0 && o.duckLast != frame - 1) o.duckGaps = true;
        o.duckLast = frame;
      }
      if (Idle() && o.wentOn < 0) o.wentOn = frame;
    }
    o.voiceLevel = sndtest::ToneLevel(heard, sndtest::kVoiceHz);
    if (!Idle()) {
      Press(skipinput::LeftClick);
      Frames(2);
      o.clickEnded = Idle();
    }
    gInput = {};
    return o;
  }
};

TEST_P(AdvTextWait, EndsAsItsSituationRules) {
  const Situation& row = GetParam();
  if (row.prepare) row.prepare();
  lwtest::TraceCapture trace;
  const Observed o = Observe(row);
  EXPECT_FALSE(FatalErrorOccurred());
  if (row.revealTakesTime)
    EXPECT_GT(o.revealing, 2) << "the window types the text out";
  else
    EXPECT_LE(o.revealing, 1) << "the reveal is finished at once";
  if (row.passesByItself) {
    EXPECT_GE(o.wentOn, 0) << "the text passes without input";
  } else {
    EXPECT_LT(o.wentOn, 0) << "the text waits for the player";
    EXPECT_GT(o.clickWaiting, kPatience / 2);
    EXPECT_TRUE(o.clickEnded) << "a click ends it";
  }
  if (row.voicePlayed) {
    EXPECT_GE(o.voiceFirst, 0);
    EXPECT_GT(o.voiceLevel, sndtest::kToneAmplitude / 8.0) << "the voice was heard";
  } else {
    EXPECT_LT(o.voiceFirst, 0) << "no voice";
    EXPECT_LT(o.voiceLevel, sndtest::kToneAmplitude / 50.0);
  }
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"f", 9)) << "the text is read once it is left";
}

std::string RowName(const ::testing::TestParamInfo<Situation>& info) { return info.param.name; }

// A page without automatic feed: novel-like pages that fill over several texts.
void PageWithoutFeed() {
  ASSERT_TRUE(GetCurrentTextInfoPack()->SetMode(textmode::Extended | textmode::ShowName));
}

INSTANTIATE_TEST_SUITE_P(
    Situations, AdvTextWait,
    ::testing::Values(
        Situation{"Normal", nullptr, "", "voice=100001", 0, true, false, true},
        Situation{"FastForwardHeld", nullptr, "", "voice=100001", skipinput::FastForward, false, true, false},
        Situation{"AutoModeWithVoice", [] { SetScenarioAutoMode(true); }, "", "voice=100001", 0, true, true, true},
        Situation{"AdvanceModeOne", nullptr, "op 77 i:1", "voice=100001", 0, false, true, true},
        Situation{"TextSpeedZero", [] { g_SystemInf.SetTextSpeed(0); }, "", "voice=100001", 0, false, false, true},
        Situation{"PageWithoutAutomaticFeed", &PageWithoutFeed, "", "voice=100001", 0, true, true, true}),
    RowName);

// Auto mode holds the text while its voice plays; the music is lowered from
// the frame that registered the voice until one frame after its slot went
// quiet, without a gap.
TEST_F(AdvTextWait, AutoModeWaitsForTheVoiceWhileTheMusicIsLowered) {
  SetScenarioAutoMode(true);
  const Observed o = Observe(Situation{"", nullptr, "", "voice=100001", 0, true, true, true});
  ASSERT_GE(o.voiceFirst, 0);
  ASSERT_GE(o.wentOn, 0);
  EXPECT_GT(o.wentOn, o.voiceLast) << "held while the voice plays";
  EXPECT_LE(o.wentOn, o.voiceLast + 300 / 16 + 2) << "and at most the countdown longer";
  EXPECT_GE((o.voiceLast - o.voiceFirst + 1) * 16, 950) << "about the voice's one second";
  EXPECT_LE(o.duckFirst, 1) << "registered by the command in the script's first frame";
  EXPECT_LT(o.duckFirst, o.voiceFirst) << "the music starts to lower before the voice";
  EXPECT_FALSE(o.duckGaps);
  EXPECT_EQ(o.duckLast, o.voiceLast + 1);
  EXPECT_TRUE(GetScenarioAutoMode());
}

// A voice whose entry part is 0 names no slot: nothing plays, nothing
// lowers the music, and the run goes on in auto mode.
TEST_F(AdvTextWait, AVoiceOfEntryPartZeroPlaysNothingAndTheRunGoesOn) {
  SetScenarioAutoMode(true);
  lwtest::TraceCapture trace;
  const Observed o = Observe(Situation{"", nullptr, "", "voice=100000", 0, true, true, false});
  EXPECT_GE(o.wentOn, 0);
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_LT(o.voiceLevel, sndtest::kToneAmplitude / 50.0);
  EXPECT_FALSE(AdvSound::IsVoicePlaying(0, true));
  EXPECT_TRUE(trace.Has(u"音声番号 100000 は再生できません。"));
  EXPECT_LT(o.duckFirst, 0) << "the music never dipped for a voice that cannot play";
}

// A name on a page that already holds text (a page without automatic feed
// after its first text) is not taken as a name: with the complaint, its line
// is shown as text where the page's last line ends.
TEST_F(AdvTextWait, ANameOnAPageThatHoldsTextIsShownAsText) {
  PageWithoutFeed();
  lwtest::TraceCapture trace;
  Run("text number=1 \"まえの行\"\ntext name number=2 \"アリス\" \"つぎの行\"");
  Frames(10);
  EXPECT_TRUE(Idle()) << "neither text waits on such a page";
  EXPECT_TRUE(trace.Has(u"テキストクリア直後でなければネームを表示することはできません。"));
  EXPECT_FALSE(TextPageShowsName(Pack()));
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"f", 1));
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"f", 2));
  // The second text continues the page's last line, as every text on
  // such a page does: the name that was not taken as one joins that line,
  // and the text's own line follows.
  ASSERT_EQ(Pack()->text.LineCount(), 2u);
  char line[64] = {};
  i32 n = Pack()->text.GetLine(0, 0, line, sizeof line);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), plat::Utf16ToCp932(u"まえの行アリス"));
  n = Pack()->text.GetLine(0, 1, line, sizeof line);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), plat::Utf16ToCp932(u"つぎの行"));
  auto* window = static_cast<CTWork_AdvWindow*>(adv_->GetCurrentWindow()->Work());
  EXPECT_EQ(window->MessageText().LineCount(), 2u) << "the window shows the page's two lines";
}


// A line break on a named page (a page without automatic feed) keeps the
// name on its plate: the break adds an empty line below the page's lines,
// and the name does not come down among them.
TEST_F(AdvTextWait, ALineBreakOnANamedPageKeepsItsPlate) {
  PageWithoutFeed();
  lwtest::TraceCapture trace;
  Run("text name number=1 \"アリス\" \"一行目\"\nop TextLineBreak\nop ClickWait i:0");
  FramesToClickWait();
  ASSERT_TRUE(adv_->clickWait);
  EXPECT_EQ(trace.Count(kTraceError, u""), 0u);
  ASSERT_TRUE(TextPageShowsName(Pack()));
  EXPECT_EQ(Pack()->text.LineCount(), 3u) << "the name, 一行目 and the new empty line";
  auto* window = static_cast<CTWork_AdvWindow*>(adv_->GetCurrentWindow()->Work());
  EXPECT_NE(window->Flags() & advwindowflag::Name, 0u) << "the name plate";
  EXPECT_EQ(window->NameText().LineCount(), 1u);
  ASSERT_EQ(window->MessageText().LineCount(), 2u);
  EXPECT_EQ(window->MessageText().LineLength(0), 3u) << "一行目";
  EXPECT_EQ(window->MessageText().LineLength(1), 0u);
}

// A named text with ruby as the player sees it: typed half out under its
// name plate, then complete with the wait icon.
TEST_F(AdvTextWait, GoldensOfATextRevealingAndComplete) {
  Run("text name number=4 \"アリス\" \"灯籠の路地で、星が降るのを待っています。\" ruby:1:1:2:1:\"とうろう\"");
  int frame = 0;
  for (; frame < 200 && !(ApsTextIsRevealing(adv_) && !adv_->IsWindowMotionRunning()); ++frame) driver_.Frame();
  // Twenty characters at 20 ms each, in frames of 16 ms: half of them.
  Frames(13);
  ASSERT_TRUE(ApsTextIsRevealing(adv_));
  ASSERT_TRUE(TextPageShowsName(Pack()));
  std::string report;
  EXPECT_TRUE(plat::gfx::MatchesGolden(Screen(), "advcmds/text_revealing.png", &report)) << report;
  FramesToClickWait();
  ASSERT_TRUE(ClickWaiting());
  Frames(2);
  EXPECT_TRUE(plat::gfx::MatchesGolden(Screen(), "advcmds/text_complete.png", &report)) << report;
  EXPECT_FALSE(FatalErrorOccurred());
}


// Skip mode passes a text the player has read without typing it out or
// playing its voice; at an unread one it stops with the notice in front of
// the game, and the text is typed out and waits for the player once the
// notice is closed.
TEST_F(AdvTextWait, SkipModePassesReadTextAndStopsAtUnreadText) {
  g_SystemInf.SetConfirmEnabled(0, true);
  g_SystemInf.SetSkipUnread(false);
  ASSERT_EQ(GetReadTextFlags().Set(u"f", 8), hr::Ok);
  SetScenarioSkipMode(true);
  Run("text number=8 voice=100001 \"もう読んだ行。\"\nop 33 v:g2 i:1\ntext number=9 \"まだ読んでいない行。\"");
  GetGlobalScenarioVariables()->GetValues()[2] = 0;
  int frame = 0;
  for (; frame < 10 && controller_.SceneDepth() == 0; ++frame) driver_.Frame();
  ASSERT_EQ(controller_.SceneDepth(), 1u) << "the notice is in front of the game";
  EXPECT_EQ(GetGlobalScenarioVariables()->GetValues()[2], 1) << "the read text was passed";
  EXPECT_LE(frame, 3);
  EXPECT_FALSE(GetScenarioSkipMode()) << "skipping has stopped";
  EXPECT_FALSE(AdvSound::IsVoicePlaying(kVoiceSlot, true)) << "the read text's voice is left out";
  Frames(20);
  EXPECT_EQ(controller_.SceneDepth(), 1u) << "the notice waits for the player";
  EXPECT_FALSE(ClickWaiting());
  driver_.Click(640, 600);
  for (frame = 0; frame < 60 && controller_.SceneDepth() != 0; ++frame) driver_.Frame();
  ASSERT_EQ(controller_.SceneDepth(), 0u) << "the notice closes on a click";
  int revealing = 0;
  for (frame = 0; frame < 200 && !ClickWaiting(); ++frame) {
    driver_.Frame();
    if (ApsTextIsRevealing(adv_) && !adv_->IsWindowMotionRunning()) ++revealing;
  }
  EXPECT_TRUE(ClickWaiting()) << "the unread text waits for the player";
  EXPECT_GT(revealing, 2) << "typed out";
  Frames(30);
  EXPECT_FALSE(Idle());
  EXPECT_FALSE(GetReadTextFlags().IsSet(u"f", 9));
  Press(skipinput::LeftClick);
  Frames(2);
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"f", 9));
  EXPECT_FALSE(FatalErrorOccurred());
}

// A face of the page's list whose set no longer reads when the text replays
// the list (cut in half since its command) ends the run at the text: the
// exit dialog names the set and what ails it, with the code of its read.
TEST_F(AdvTextWait, AFaceSetTheTextCannotReadEndsTheRunNamingTheSet) {
  lwfix::WagSet set;
  set.images.push_back(advwintest::RgbaWagImage(advwintest::FacePicture(96, 120, 0xE04040), 96, 120, nullptr));
  const std::u16string path = dir_.Path() + u"fa0000.wag";
  ASSERT_TRUE(lwfix::MakeBrokenForm(path, lwfix::BuildWag(set), lwfix::BrokenForm::Cut, {}));
  AdvFaceWindow::FaceCommand face;
  face.a0 = 1;  // face 1, a face picture, picture 1
  face.a2 = 1;
  ASSERT_EQ(Pack()->face.Add(&face), hr::Ok);
  runMayStop_ = true;
  Run("text number=1 \"一行目\"\nop ClickWait i:0");
  Frames(5);
  ASSERT_TRUE(HasFatalError());
  const HRESULT code = static_cast<HRESULT>(GetFatalError().code);
  EXPECT_TRUE(code != hr::Fail && code != hr::InvalidArg && Failed(code)) << std::hex << code;
  const std::u16string named = u"【ファイル】\n" + path + u"\n" + DataFaultText(DataFaultKind::Broken);
  EXPECT_NE(ExitDialogText().find(named), std::u16string::npos) << plat::Utf16ToUtf8(ExitDialogText());
  ResetFatalErrorState();
}

}  // namespace
