// What a save made in the middle of a scene brings back in a fresh
// adventure: the endless screen effects run again with the records they
// were saved with, and a command that was waiting when the state was
// stored runs again and waits as it did, until its wait ends.
#include <algorithm>
#include <cstring>

#include "AdvRunRig.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/Utilitys/ScriptedMovie.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/movie/MovieDecoder.h"

namespace {

using namespace AdvPart;
using namespace advrun;
using AdvSound::IsSePlaying;
using AdvSound::IsVoicePlaying;

ScenarioFrameInput gAdvCarryInput;
void AdvCarryFeedInput(ScenarioFrameInput* out) { *out = gAdvCarryInput; }

class AdvCarry : public AdvRun {
 protected:
  void SetUp() override {
    AdvRun::SetUp();
    // The effects draw from the shared copy of the screen.
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&screen_, 2048, 1, plat::gfx::fmt::X8R8G8B8, true, u"screen"), hr::Ok);
    SetSharedScreenTexture(screen_);
    g_SystemInf.SetTransitionFlags(1);
    g_SystemInf.SetScreenEffectFlags(1);
    InstallAdvEffectRecordCodecs();  // as the program does at its start
    gAdvCarryInput = {};
    SetScenarioFrameInputSource(&AdvCarryFeedInput);
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    controller.ReleaseAll();
    SetSharedScreenTexture(nullptr);
    if (screen_) TheGraphics().ReleaseVideoTexture(screen_);
    AdvRun::TearDown();
  }
  // The four saved effect records, byte for byte.
  static std::vector<u8> EffectRecords(const CTWork_Adventure* w) {
    std::vector<u8> all;
    for (const CAdvSaveData::Effect& e : w->saveData.effects) {
      all.push_back(e.active);
      all.insert(all.end(), e.state.begin(), e.state.end());
    }
    return all;
  }
  static bool AllEffectsRun(const CTWork_Adventure* w) {
    return IsTaskActive(w->vibrateTask) && IsTaskActive(w->shakeTask) && IsTaskActive(w->focusLineTask) &&
           IsTaskActive(w->smoothTask);
  }

  // The scenario with `command` between g1 = 1 and g1 = 2, started at
  // its label; once the command has waited a few frames, the save is made
  // and loaded into a fresh adventure, which runs until the thread is back
  // in the command (or, where `after` is 2, past it).
  void WaitAcrossALoad(const std::string& command, CTWork_Adventure** loaded, i32 after = 0) {
    const std::string file = "w" + std::to_string(++files_);
    bench.Add(file, "@A start\nop 32 v:g1 i:1\n" + command + "\nop 32 v:g1 i:2\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(State().SceneParams().SetScriptName(plat::Utf8ToUtf16(file).c_str()), hr::Ok);
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    Record().restoreMode = 3;
    bench.Global(1) = 0;
    CTWork_Adventure* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(FramesUntil(1, 1));
    Frames(3);
    ASSERT_EQ(bench.Global(1), 1) << "waiting";

    SaveEndAndLoad();
    bench.Global(1) = 0;
    *loaded = Start();
    ASSERT_NE(*loaded, nullptr);
    Frames(3);
    EXPECT_EQ(bench.Global(1), after) << "the thread goes on from the waiting command, not before it";
  }

  CVTexture* screen_ = nullptr;
  int files_ = 0;
};

// A save reopened over a picture set broken since it was made: a bust-up's
// set ends the load naming the set and what ails it, whether it fails
// before its picture's job starts (cut) or inside it (a picture that does
// not decode); a background's is told once and the scene comes back
// without that background, the script going on.
TEST_F(AdvCarry, ASaveReopenedOverABrokenSetNamesIt) {
  const lwfix::WagSet busts = advtest::CentredSet({{300, 500}, {200, 400}}, 11);
  const lwfix::WagSet backgrounds = advtest::CentredSet({{1280, 720}, {640, 360}}, 3);
  const auto cut = [](const lwfix::WagSet& set) {
    const std::vector<u8> whole = lwfix::BuildWag(set);
    return std::vector<u8>(whole.begin(), whole.begin() + 40);
  };
  struct Case {
    const char* name;
    const char16_t* file;
    std::vector<u8> bytes;
    bool ends;
  } cases[] = {
      {"a cut bust-up set", u"bu0000.wag", cut(busts), true},
      {"a bust-up picture that does not decode", u"bu0000.wag",
       lwfix::BuildWag(advtest::CentredSet({{300, 500}, {200, 400}}, 11, 0)), true},
      {"a cut background set", u"bg0000.wag", cut(backgrounds), false},
      {"a background picture that does not decode", u"bg0000.wag",
       lwfix::BuildWag(advtest::CentredSet({{1280, 720}, {640, 360}}, 3, 0)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string set = data_.Path() + c.file;
    ASSERT_TRUE(data_.WriteFile(u"bg0000.wag", lwfix::BuildWag(backgrounds)));
    ASSERT_TRUE(data_.WriteFile(u"bu0000.wag", lwfix::BuildWag(busts)));
    const std::string file = "w" + std::to_string(++files_);
    bench.Add(file, "@A start\nop 99 i:0 i:1 i:0\nop 160 value=1 i:0 i:1 i:1 i:1 i:0 i:640 i:720\n"
                    "op 32 v:g1 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(State().SceneParams().SetScriptName(plat::Utf8ToUtf16(file).c_str()), hr::Ok);
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    Record().restoreMode = 3;
    bench.Global(1) = 0;
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(FramesUntil(1, 1));
    ASSERT_NE(AdvObject::g_AdvObjectManager.FindObject(11), nullptr) << "the bust-up is shown";
    SaveEndAndLoad([&] { ASSERT_TRUE(data_.WriteFile(c.file, c.bytes)); });
    ForgetDataFaults();
    advrun::Boxes().clear();
    SetMessageBoxHandler(&advrun::KeepBox);
    bench.Global(1) = 0;
    const CTWork_Adventure* w = Start(!c.ends);
    const std::u16string named = u"\n" + set + u"\n" + DataFaultText(DataFaultKind::Broken);
    if (c.ends) {
      ASSERT_TRUE(HasFatalError());
      EXPECT_NE(ExitDialogText().find(u"【ファイル】" + named), std::u16string::npos)
          << plat::Utf16ToUtf8(ExitDialogText());
      EXPECT_TRUE(advrun::Boxes().empty());
      ResetFatalErrorState();
    } else {
      ASSERT_NE(w, nullptr);
      EXPECT_FALSE(FatalErrorOccurred());
      ASSERT_EQ(advrun::Boxes().size(), 1u);
      EXPECT_NE(advrun::Boxes()[0].text.find(named), std::u16string::npos) << plat::Utf16ToUtf8(advrun::Boxes()[0].text);
      ASSERT_NE(AdvObject::g_AdvObjectManager.FindObject(1), nullptr);
      EXPECT_FALSE(AdvObject::g_AdvObjectManager.FindObject(1)->HasBaseTexture()) << "no background";
      EXPECT_TRUE(AdvObject::g_AdvObjectManager.FindObject(11)->HasBaseTexture()) << "the bust-up is back";
      Frames(3);
      EXPECT_EQ(advrun::Boxes().size(), 1u) << "told once";
      EXPECT_FALSE(FatalErrorOccurred());
    }
    SetMessageBoxHandler(nullptr);
    End();
    AdvObject::g_AdvObjectManager.DeleteAllObjects();
    ASSERT_EQ(State().Reset(), hr::Ok);
  }
}

// The four endless effects started once, then the script idles (global 1
// counts its one pass).
constexpr const char* kEndlessEffects =
    "@A start\n"
    "op Vibrate i:0 i:1000 i:4 i:6\n"
    "op ShakeEx i:2 i:5 i:3 i:4 i:100 i:-1 i:0 i:1\n"
    "op FocusLine i:0 i:12 i:100 i:50 i:255 i:1 i:1\n"
    "op Smooth i:4 i:9 i:40000\n"
    "op 32 v:g1 i:1\n"
    "@A idle\nop 105\nop 14 s:\"idle\" i:0\n";

TEST_F(AdvCarry, EndlessEffectsRunAgainAfterALoad) {
  Script(kEndlessEffects);
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1));
  ASSERT_TRUE(AllEffectsRun(w));
  const std::vector<u8> before = EffectRecords(w);
  Frames(5);

  SaveEndAndLoad();
  w = Start();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(AllEffectsRun(w)) << "made again from the save";
  EXPECT_EQ(EffectRecords(w), before);
  Frames(5);
  EXPECT_TRUE(AllEffectsRun(w)) << "and they go on";
  EXPECT_EQ(bench.Global(1), 1) << "the script did not run its effects again";
}

// The endless effects come back as the script made them: each at the draw
// priority it was saved with, and those that follow the effects setting
// still follow it, so a load with the effects switched off shows none of
// them moving the screen.
TEST_F(AdvCarry, EndlessEffectsComeBackAtTheirPrioritiesUnderTheEffectsSetting) {
  Script(kEndlessEffects);
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1));
  ASSERT_TRUE(AllEffectsRun(w));
  CTaskInfo* CTWork_Adventure::* const cells[] = {&CTWork_Adventure::vibrateTask, &CTWork_Adventure::shakeTask,
                                                   &CTWork_Adventure::focusLineTask, &CTWork_Adventure::smoothTask};
  std::vector<u32> priorities;
  for (auto cell : cells) priorities.push_back((w->*cell)->DrawPriority());

  SaveEndAndLoad();
  g_SystemInf.SetScreenEffectFlags(0);
  w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(AllEffectsRun(w));
  for (size_t i = 0; i < std::size(cells); ++i)
    EXPECT_EQ((w->*cells[i])->DrawPriority(), priorities[i]) << "effect " << i;
  CTaskWork_VibrateB* vibrate = nullptr;
  CTaskWork_Shake* shake = nullptr;
  CTWork_FocusLine* focus = nullptr;
  ASSERT_EQ(GetVibrateBWork(w->vibrateTask, &vibrate), hr::Ok);
  ASSERT_EQ(GetShakeWork(w->shakeTask, &shake), hr::Ok);
  ASSERT_EQ(GetFocusLineWork(w->focusLineTask, &focus), hr::Ok);
  EXPECT_TRUE(vibrate->obeySetting);
  EXPECT_TRUE(shake->obeySetting);
  EXPECT_TRUE(focus->obeySetting);
}

// Each waiting command with the state stored while it waits: the loaded
// adventure dispatches it again (a finite effect is not saved, so its
// command starts it again), it waits again, and its wait ends as the
// command's own wait ends.
TEST_F(AdvCarry, AWaitingCommandWaitsAgainAfterALoad) {
  struct Row {
    const char* name;
    const char* command;
    u32 pressed;                         // the input that ends the wait
    CTaskInfo* CTWork_Adventure::*cell;  // the effect waited for (null: none)
  };
  const Row rows[] = {
      {"click wait", "op ClickWait i:0", skipinput::Decide, nullptr},
      {"click wait, auto and skip allowed", "op ClickWait i:1", skipinput::LeftClick, nullptr},
      {"vibration wait", "op Vibrate i:5000 i:100 i:3 i:3", skipinput::LeftClick, &CTWork_Adventure::vibrateTask},
      {"flash wait", "op FlashEx i:0 i:0 i:0 i:5000 i:0 i:1 i:1 i:128 i:255", skipinput::Decide,
       &CTWork_Adventure::flashTask},
      {"surprise wait", "op Surprise i:5000 i:2", skipinput::LeftClick, &CTWork_Adventure::surpriseTask},
      {"shake wait", "op Shake i:3 i:3 i:100 i:30 i:0 i:0", skipinput::LeftClick, &CTWork_Adventure::shakeTask},
      {"focus-line wait", "op FocusLine i:5000 i:1 i:640 i:360 i:0 i:1 i:0", skipinput::LeftClick,
       &CTWork_Adventure::focusLineTask},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CTWork_Adventure* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad(row.command, &w));
    if (row.cell) {
      EXPECT_TRUE(IsTaskActive(w->*row.cell)) << "the command started its effect again";
    }
    gAdvCarryInput.pressed = row.pressed;
    Frame();
    gAdvCarryInput = {};
    EXPECT_TRUE(FramesUntil(1, 2)) << "the wait ends and the script goes on";
    if (row.cell) {
      EXPECT_FALSE(IsTaskActive(w->*row.cell));
    }
    End();
    SetSkipFlag(false);
  }
}

// The same with the game's sound on the frame-clocked sink, the dialogs and
// the movies: the sound waits, a question and the movie waits.
class AdvCarryHeard : public AdvCarry {
 protected:
  AdvCarryHeard() { withSound_ = withDialogs_ = true; }
  void SetUp() override {
    AdvCarry::SetUp();
    g_SystemInf.SetWindowMotion(false);
    ASSERT_NO_FATAL_FAILURE(PrepareMovies());
    lwtest::ScriptedMovie::Calls() = {};
    lwtest::ScriptedMovie::NextScript() = {};
  }
  void TearDown() override {
    controller.ReleaseAll();
    plat::movie::SetMovieStepMode(false);
    AdvCarry::TearDown();
  }
  // The question the script's thread waits on, once it takes input.
  CTWork_QueryDialog* OpenQuestion(CTWork_Adventure* w) {
    for (int i = 0; i < 60; ++i) {
      CScenarioThread* root = IsTaskActive(w->scenarioTask) ? GetScenarioRootThread(w->scenarioTask) : nullptr;
      auto* wait = root ? dynamic_cast<CQelWork_Dialog*>(root->GetWork()) : nullptr;
      if (wait && IsTaskActive(wait->dialogTask)) {
        CTaskInfo* front = wait->dialogTask;
        CTWork_QueryDialog* q = dynamic_cast<CTWork_QueryDialog*>(front->Work());
        for (CTaskInfo* t = front->FirstChild(); t && !q; t = front->NextChild(t))
          q = dynamic_cast<CTWork_QueryDialog*>(t->Work());
        if (q && q->State() == 4) return q;
      }
      Frame();
    }
    return nullptr;
  }
  static bool MoviePlays(const CTWork_Adventure* w) { return IsTaskActive(w->movieTask); }
};

// The effect wait on a looping effect: the effect is part of the saved
// sound and heard again after the load, the wait runs again until a skip
// stops the effect. The voice wait runs again too, but a voice is not part
// of a save: nothing plays in the loaded game and the wait is over at once.
TEST_F(AdvCarryHeard, AWaitingSoundCommandRunsAgainAfterALoad) {
  CTWork_Adventure* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad("op 91 i:1 i:0 i:256 i:1\nop 108", &w));
  EXPECT_GT(sndtest::ToneLevel(dev_->Sink().TakeRecording(), sndtest::kSeHz), 1000) << "heard again after the load";
  EXPECT_TRUE(IsSePlaying(0));
  Frames(5);
  EXPECT_EQ(bench.Global(1), 0) << "still waiting";
  gAdvCarryInput.pressed = skipinput::LeftClick;
  Frame();
  gAdvCarryInput = {};
  EXPECT_TRUE(FramesUntil(1, 2)) << "the skip ends the wait";
  EXPECT_FALSE(IsSePlaying(0)) << "the skip stopped the effect";
  dev_->Sink().TakeRecording();
  Frames(3);
  EXPECT_LT(sndtest::ToneLevel(dev_->Sink().TakeRecording(), sndtest::kSeHz), 100);
  End();
  g_SndManager.DeleteAllObjects();
  SetSkipFlag(false);

  ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad("op 94 value=1\nop 109", &w, 2));
  EXPECT_FALSE(IsVoicePlaying(0, true));
  EXPECT_LT(sndtest::ToneLevel(dev_->Sink().TakeRecording(), sndtest::kVoiceHz), 100);
  EXPECT_FALSE(FatalErrorOccurred());
}

// Without a skip the effect wait lasts as long as the effect is heard.
TEST_F(AdvCarryHeard, TheEffectWaitEndsWithTheEffect) {
  Script("@A start\nop 91 i:1 i:0 i:256 i:0\nop 108\nop 32 v:g1 i:1\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  ASSERT_NE(Start(), nullptr);
  int frames = 0;
  double loudest = 0;
  for (; frames < 100 && IsSePlaying(0); ++frames) {
    Frame();
    loudest = std::max(loudest, sndtest::ToneLevel(dev_->Sink().TakeRecording(), sndtest::kSeHz));
    if (IsSePlaying(0)) {
      EXPECT_EQ(bench.Global(1), 0) << frames;
    }
  }
  EXPECT_GT(loudest, 1000) << "the effect was heard";
  EXPECT_GE(frames * 16, 150) << "about the effect's 200 ms";
  EXPECT_TRUE(FramesUntil(1, 1)) << "the wait ends with the effect";
  EXPECT_LE(frames, 20);
}

TEST_F(AdvCarryHeard, AWaitingQuestionOpensAgainAfterALoad) {
  i32* rv = FindScenarioVariable(u"rv");
  ASSERT_NE(rv, nullptr);
  *rv = 9;
  CTWork_Adventure* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad("op QueryDialog s:\"Keep the lamp lit?\" s:\"Keep\" s:\"Leave\"", &w));
  CTWork_QueryDialog* q = OpenQuestion(w);
  ASSERT_NE(q, nullptr) << "the question is asked again";
  EXPECT_EQ(q->ButtonCount(), 2u);
  EXPECT_EQ(bench.Global(1), 0);
  driver_->Key(plat::vk::kRight);
  driver_->Key(plat::vk::kReturn);
  EXPECT_TRUE(FramesUntil(1, 2)) << "answered, the script goes on";
  EXPECT_EQ(*FindScenarioVariable(u"rv"), 0) << "the second button";
  EXPECT_FALSE(FatalErrorOccurred());
}

// A movie the script waits for plays again from its start after the load
// (the loaded state names it, and the command starts it once more); it ends
// by itself or, when skippable, by a key.
TEST_F(AdvCarryHeard, AWaitingMovieCommandPlaysAgainAfterALoad) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  struct Row {
    const char* name;
    const char* command;
    bool skipped;
  };
  const Row rows[] = {
      {"to its end", "op 200 i:3 i:0", false},
      {"skippable", "op 200 i:3 i:1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lwtest::ScriptedMovie::NextScript().frames = row.skipped ? 1000 : 4;
    CTWork_Adventure* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad(row.command, &w));
    EXPECT_TRUE(MoviePlays(w));
    EXPECT_EQ(w->movieFlag, 1);
    EXPECT_EQ(State().GetMovieNumber(), 3u);
    EXPECT_EQ(State().GetMovieMode(), row.skipped ? 1u : 0u);
    if (row.skipped) {
      Frames(30);
      EXPECT_EQ(bench.Global(1), 0) << "a long movie still plays";
      driver_->Key(plat::vk::kReturn);
    }
    EXPECT_TRUE(FramesUntil(1, 2)) << "the movie ended and the script goes on";
    EXPECT_FALSE(MoviePlays(w));
    EXPECT_EQ(w->movieFlag, 0);
    EXPECT_EQ(State().GetMovieNumber(), 0u);
    End();
  }
  EXPECT_TRUE(advrun::Boxes().empty());
}

#if LW_HAVE_FFMPEG
// The demo's movie, decoded: a looping one started before a click wait is
// playing again in the loaded adventure, its sound heard through the sink,
// and the stop after the click ends it. (Each frame decodes and draws the
// real movie, which makes this the slowest of these tests.)
TEST_F(AdvCarryHeard, TheDemoMovieLoopsAgainAfterALoadUntilTheStop) {
  lwfix::DemoTree tree(data_.Path(), "demo/");
  ASSERT_EQ(lwfix::WriteMovieRow(tree), lwfix::RowStatus::Written);
  const std::vector<u8>* movie = tree.FindFile("mv/mv0001.dat");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(data_.WriteFile(u"mv\\mv0001.dat", *movie));
  plat::movie::SetMovieStepMode(true);
  ASSERT_EQ(LoadMovieLibrary(data_.Path().c_str()), hr::Ok);

  CTWork_Adventure* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(WaitAcrossALoad("op 200 i:1 i:2\nop ClickWait i:0\nop 201", &w));
  EXPECT_TRUE(MoviePlays(w)) << "the loaded state plays the looping movie again";
  EXPECT_EQ(State().GetMovieNumber(), 1u);
  EXPECT_EQ(State().GetMovieMode(), 2u);
  EXPECT_EQ(w->movieFlag, 0) << "a looping movie leaves the windows as they are";
  const std::vector<i16> heard = dev_->Sink().TakeRecording();
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](i16 v) { return v > 1000 || v < -1000; })) << "its sound";
  gAdvCarryInput.pressed = skipinput::Decide;
  Frame();
  gAdvCarryInput = {};
  EXPECT_TRUE(FramesUntil(1, 2));
  Frames(2);
  EXPECT_FALSE(MoviePlays(w)) << "stopped";
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_TRUE(advrun::Boxes().empty()) << "the movie opened";
}
#endif

}  // namespace
