// Bust-ups shown, replaced, moved and hidden by the adventure's commands,
// directly and under their cross-fade; clearing them, their alignment, and
// the bust-up mode of any object.
#include "Game/AdvPart/ScriptHandlers/APS_Bustup.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Object.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/ExitError.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/ScriptHandlers/AdvCommandScene.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/JobWait.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace advtest {
namespace {

// What the reader answers for a set that ends before its header does: the
// set is broken, not the read.
constexpr HRESULT kShortSetCode = static_cast<HRESULT>(0x8007049Cu);

using namespace AdvObject;
namespace g = plat::gfx;

// op 160 with its entries: flags, buffer, image, priority, x, y each.
std::string Bustup(u32 fade, std::initializer_list<std::array<i64, 6>> entries) {
  std::string line = "op 160 value=" + std::to_string(entries.size()) + " i:" + std::to_string(fade);
  for (const auto& e : entries)
    for (i64 v : e) line += " i:" + std::to_string(v);
  return line + "\n";
}

class BustupCommands : public AdvCommandScene {
 protected:
  static Point Position(CObject* o) {
    Point p{};
    o->GetPosition(&p);
    return p;
  }
  static Point Origin(CObject* o) {
    Point p{};
    o->GetOrigin(&p);
    return p;
  }
};

TEST_F(BustupCommands, ShownAtOncePlacedByTheImageCentre) {
  Run(Bustup(0, {{1, 1, 1, 5, 640, 700}, {1, 100, 2, 0, 100, 400}}) + "op 200 i:1\n");
  Frame(16);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"})) << "on in the same frame";
  CObject* o = Obj(11);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetName(), u"bustup-1");
  EXPECT_EQ(o->GetImage(), 20000000u);
  EXPECT_FALSE(o->IsLoadPending());
  EXPECT_TRUE(o->IsVisible());
  EXPECT_EQ(o->GetAlign(), 15u);
  EXPECT_EQ(Origin(o), (Point{150, 500}));
  EXPECT_EQ(Position(o), (Point{640, 700}));
  EXPECT_EQ(o->GetDisplayFlags() & kBandMask, kBandMiddle);
  ASSERT_NE(Obj(110), nullptr);
  EXPECT_EQ(Obj(110)->GetImage(), 20000001u);
  EXPECT_EQ(Origin(Obj(110)), (Point{100, 400}));

  // Replaced without keeping: the reset state again; with keeping, only
  // image, priority and position change. A hidden entry goes.
  o->SetOpacity(90);
  o->SetBlendMode(2);
  Obj(110)->SetOpacity(70);
  Run(Bustup(0, {{1, 1, 2, 9, 10, 20}, {5, 100, 1, 3, 30, 40}}) + Bustup(0, {{0, 2, 0, 0, 0, 0}}) + "op 200 i:2\n");
  Frame(16);
  EXPECT_EQ(Log().back(), "0:2");
  o = Obj(11);
  EXPECT_EQ(o->GetOpacity(), 255);
  EXPECT_EQ(o->GetBlendMode(), 0u);
  EXPECT_EQ(o->GetImage(), 20000001u);
  EXPECT_EQ(o->GetDrawOrder(), 9u);
  EXPECT_EQ(Obj(110)->GetOpacity(), 70) << "kept";
  EXPECT_EQ(Obj(110)->GetImage(), 20000000u);
  EXPECT_EQ(Obj(110)->GetDrawOrder(), 3u);
  EXPECT_EQ(Position(Obj(110)), (Point{30, 40}));
  Run(Bustup(0, {{0, 100, 0, 0, 0, 0}}) + "op 200 i:3\n");
  Frame(16);
  EXPECT_EQ(Obj(110), nullptr);
  EXPECT_NE(Obj(11), nullptr);
}

TEST_F(BustupCommands, BadEntriesStopTheRunWithNothingShown) {
  struct Case {
    std::string line;
    std::vector<const char16_t*> messages;
    bool setNamed = false;  // the set lacks the picture asked: its broken data
  } cases[] = {
      {Bustup(0, {{1, 1, 1, 0, 0, 0}, {1, 101, 1, 0, 0, 0}}),
       {u"第 2 バストアップのバッファ番号の指定が間違っています。\nバッファ番号は 1 ～ 100 の範囲で指定してください。",
        u"ApsBustup : 1 of its 2 bust-ups refused"}},
      {Bustup(0, {{0, 0, 0, 0, 0, 0}}),
       {u"第 1 バストアップのバッファ番号の指定が間違っています。",
        u"ApsBustup : 1 of its 1 bust-ups refused"}},
      {Bustup(0, {{1, 3, 0, 0, 0, 0}}),
       {u"第 1 バストアップの画像番号の指定が間違っています。\nバッファ番号は 1 以上の範囲で指定してください。",
        u"ApsBustup : 1 of its 1 bust-ups refused"}},
      {Bustup(0, {{1, 3, 9, 0, 0, 0}}),
       {u"第 1 バストアップの画像番号 9 の画像が存在していないか、破損しています。",
        u"ApsBustup : 1 of its 1 bust-ups refused"},
       true},
      // A number past every set is the script's mistake, not a set file the data lacks.
      {Bustup(0, {{1, 3, -1, 0, 0, 0}}),
       {u"第 1 バストアップの画像番号 4294967295 の画像が存在していないか、破損しています。",
        u"ApsBustup : 1 of its 1 bust-ups refused"}},
      {"op 160 value=1 i:0 i:1 i:1 i:1\n", {u"ApsBustup : 4 cells where 1 bust-ups take 7"}},  // 6n + 1 cells
      {"op 160 value=11 " + std::string(67 * 4, ' ') + "\n",
       {u"ApsBustup : 11 bust-ups where at most 10 are taken"}},  // more than ten
  };
  // The eleven-entry line: 67 cells.
  cases[6].line = "op 160 value=11";
  for (int i = 0; i < 67; ++i) cases[6].line += " i:0";
  cases[6].line += "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lwtest::TraceCapture trace;
    Run(c.line + "op 200 i:1\n");
    // The scenario task's failure ends the run through the fatal path.
    EXPECT_FALSE(controller_.RunFrame());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Obj(11), nullptr);
    EXPECT_EQ(Obj(13), nullptr);
    for (const char16_t* m : c.messages) EXPECT_EQ(trace.Count(kTraceError, m), 1u);
    if (c.setNamed) {
      EXPECT_EQ(static_cast<HRESULT>(GetFatalError().code), kHrBrokenData) << std::hex << GetFatalError().code;
      EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + dir_.Path() + u"bu0000.wag\nファイルが壊れています。"),
                std::u16string::npos)
          << plat::Utf16ToUtf8(ExitDialogText());
    } else {
      EXPECT_TRUE(trace.Has(u"0x80004005"));
      EXPECT_EQ(ExitDialogText().find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(ExitDialogText());
    }
    ResetFatalErrorState();
    NewScenarioTask();
  }
}

// A bust-up set that cannot be read at all stops the run with the code its
// read failed with, not the bare failure of a bad entry, and the exit dialog
// names the set and what ails it.
TEST_F(BustupCommands, ASetThatCannotBeReadStopsTheRunWithItsCodeAndItsName) {
  const std::u16string set = dir_.Path() + u"bu0000.wag";
  const std::string native = plat::NativePath(set);
  const std::vector<u8> kept = lwfix::ReadWholeFile(set);
  struct Case {
    const char* name;
    std::function<bool()> make;
    HRESULT code;
    DataFaultKind kind;
  } cases[] = {
      {"missing", [&] { return plat::DeleteFile(set); }, hr::FileNotFound, DataFaultKind::Missing},
      {"a folder", [&] { return plat::DeleteFile(set) && plat::CreateDirectory(set); }, kHrBrokenData,
       DataFaultKind::NotAFile},
      {"empty", [&] { return dir_.WriteFile(u"bu0000.wag", std::vector<u8>{}); }, kShortSetCode, DataFaultKind::Empty},
      {"cut", [&] { return dir_.WriteFile(u"bu0000.wag", std::vector<u8>(kept.begin(), kept.begin() + 40)); },
       kShortSetCode, DataFaultKind::Broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    ForgetDataFaults();
    lwtest::TraceCapture trace;
    Run(Bustup(0, {{1, 1, 1, 0, 0, 0}, {1, 2, 2, 0, 0, 0}}) + "op 200 i:1\n");
    EXPECT_FALSE(controller_.RunFrame());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Obj(11), nullptr);
    EXPECT_EQ(trace.Count(kTraceError, u"第 2 バストアップの画像番号 2 の画像が存在していないか、破損しています。"), 1u);
    ASSERT_TRUE(HasFatalError());
    EXPECT_EQ(static_cast<HRESULT>(GetFatalError().code), c.code) << std::hex << GetFatalError().code;
    EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + set + u"\n" + DataFaultText(c.kind)), std::u16string::npos)
        << plat::Utf16ToUtf8(ExitDialogText());
    ResetFatalErrorState();
    NewScenarioTask();
    if (plat::DirectoryExists(set)) {
      ASSERT_EQ(::rmdir(native.c_str()), 0);
    }
    ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", kept));
  }
}

// A bust-up whose picture does not decode (its set reads) ends the run
// naming the set and what ails it, shown at once or under a cross-fade, as
// a set that cannot be read at all does: nothing of it is shown. Under a
// skip the cross-fade's load step waits for the picture itself, so the
// failure comes to the command, not to the object's frame.
TEST_F(BustupCommands, APictureThatDoesNotDecodeEndsTheRunNamingTheSet) {
  const std::u16string set = dir_.Path() + u"bu0000.wag";
  ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", lwfix::BuildWag(advtest::CentredSet({{300, 500}, {200, 400}}, 11, 1))));
  struct Case {
    u32 fade;
    bool skip;
  } cases[] = {{0, false}, {300, false}, {300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << (c.skip ? ", skipping" : ""));
    ForgetDataFaults();
    SetSkipFlag(c.skip);
    Run("op 99 i:0 i:1 i:0\n" + Bustup(c.fade, {{1, 1, 2, 0, 640, 720}}) + "op 200 i:1\n");
    bool ran = true;
    for (int i = 0; i < 100 && ran && Log().empty(); ++i) {
      lwtest::WaitQueuedJobs();
      ran = controller_.RunFrame();
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Obj(11) == nullptr || !Obj(11)->IsVisible());
    EXPECT_TRUE(HasFatalError());
    EXPECT_EQ(static_cast<HRESULT>(GetFatalError().code), kHrBrokenData) << std::hex << GetFatalError().code;
    EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + set + u"\n" + DataFaultText(DataFaultKind::Broken)),
              std::u16string::npos)
        << plat::Utf16ToUtf8(ExitDialogText());
    ResetFatalErrorState();
    SetSkipFlag(false);
    TaskKill(adv.transitionTask);
    g_AdvObjectManager.DeleteObject(11);
    NewScenarioTask();
  }
}

TEST_F(BustupCommands, TheCrossFadeShowsTheNewScreenOverTheOld) {
  Run("op 99 i:0 i:1 i:0\n" + Bustup(300, {{1, 1, 1, 0, 640, 720}}) + "op 200 i:1\n");
  Frame(16);  // the background; the bust-up's picture loads
  CObject* o = Obj(11);
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->IsVisible()) << "not before the cross-fade has the old screen";
  for (int i = 0; i < 200000 && adv.transitionTask == nullptr; ++i) Frame(0);
  ASSERT_NE(adv.transitionTask, nullptr);
  EXPECT_EQ(adv.transitionTask->DrawPriority(), kBustupCrossFadePriority);
  Frame(0);  // the bust-up is placed; the capture is taken
  EXPECT_TRUE(Obj(11)->IsVisible());
  std::string report;
  Frame(0);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "advcmds/bustup_fade_000.png", &report)) << report;
  Frame(150);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "advcmds/bustup_fade_050.png", &report)) << report;
  EXPECT_TRUE(Log().empty());
  Frame(150);
  EXPECT_TRUE(FramesUntilLogged(1, 0, 3)) << "the script goes on once the cross-fade has ended";
  EXPECT_TRUE(g::MatchesGolden(Screen(), "advcmds/bustup_fade_100.png", &report)) << report;
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
}

// A bust-up whose picture is replaced under the cross-fade keeps its old
// picture on screen until the cross-fade has taken the old screen: the new
// one comes only under the fade.
TEST_F(BustupCommands, AReplacedPictureWaitsForTheCrossFade) {
  Run("op 99 i:0 i:1 i:0\n" + Bustup(0, {{1, 1, 1, 0, 640, 720}}) + "op 200 i:1\n");
  Frame(16);
  Frame(0);
  const g::Image before = Screen();
  Run(Bustup(300, {{1, 1, 2, 0, 640, 720}}) + "op 200 i:2\n");
  for (int i = 0; i < 200000 && adv.transitionTask == nullptr; ++i) {
    Frame(0);
    ASSERT_TRUE(Screen() == before) << "the new picture shown before the cross-fade, frame " << i;
  }
  ASSERT_NE(adv.transitionTask, nullptr);
  Frame(0);  // the new picture is placed under the cross-fade
  Frame(0);
  EXPECT_TRUE(Screen() == before) << "the cross-fade starts on the old picture";
  Frame(150);
  const g::Image halfway = Screen();
  Frame(150);
  EXPECT_TRUE(FramesUntilLogged(2, 0, 3));
  const g::Image after = Screen();
  EXPECT_FALSE(after == before);
  EXPECT_FALSE(halfway == before);
  EXPECT_FALSE(halfway == after);
}

TEST_F(BustupCommands, AFadeIsLeftOutWhenItCannotRun) {
  struct Case {
    const char* name;
    bool skipping, transitionRunning, fadeRunning;
    const char16_t* message;
  } cases[] = {
      {"skipping", true, false, false, nullptr},
      {"a transition runs", false, true, false, u"既にトランジションが動作中の為、フェードを行いません。"},
      {"a fade runs", false, false, true, u"既にフェードが動作中の為、フェードを行いません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwtest::TraceCapture trace;
    scntest::gLog.clear();
    SetScenarioSkipMode(c.skipping);
    if (c.transitionRunning) {
      ASSERT_EQ(CreateTransCrossFadeTask(&adv.transitionTask, adv.task, 5000, 0), hr::Ok);
    }
    if (c.fadeRunning) {
      ASSERT_EQ(CreateFadeTask(&adv.fadeTask, adv.task, 5000, 0, false, 0, 0, 0), hr::Ok);
    }
    CTaskInfo* before = adv.transitionTask;
    Run(Bustup(300, {{1, 4, 1, 0, 0, 0}}) + "op 200 i:1\n");
    Frame(16);
    EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"})) << "shown at once";
    ASSERT_NE(Obj(14), nullptr);
    EXPECT_TRUE(Obj(14)->IsVisible());
    EXPECT_EQ(adv.transitionTask, before);
    if (c.message) {
      EXPECT_EQ(trace.Count(c.message), 1u);
    }
    SetScenarioSkipMode(false);
    TaskKill(adv.transitionTask);
    TaskKill(adv.fadeTask);
    Frame(0);
    g_AdvObjectManager.DeleteObject(14);
  }
}

TEST_F(BustupCommands, ALongFadeIsCutAndASkipEndsIt) {
  lwtest::TraceCapture trace;
  Run(Bustup(40000, {{1, 2, 1, 0, 0, 0}}) + "op 200 i:1\n");
  for (int i = 0; i < 200000 && adv.transitionTask == nullptr; ++i) Frame(0);
  EXPECT_EQ(trace.Count(kTraceWarning, u"warning"), 1u);
  Frame(16);
  Frame(29000);
  EXPECT_TRUE(IsTaskActive(adv.transitionTask)) << "30000 ms, not 40000";
  static u32 pressed;
  pressed = skipinput::LeftClick;
  SetScenarioFrameInputSource([](ScenarioFrameInput* in) { in->pressed = in->held = pressed; });
  Frame(16);
  Frame(16);
  EXPECT_FALSE(IsTaskActive(adv.transitionTask));
  EXPECT_TRUE(GetSkipFlag());
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
}

TEST_F(BustupCommands, ClearAllAtOnceOrUnderACrossFade) {
  Run(Bustup(0, {{1, 1, 1, 0, 0, 0}, {1, 50, 2, 0, 0, 0}}) + "op 161 i:0\nop 200 i:1\n");
  Frame(16);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
  EXPECT_EQ(Obj(11), nullptr);
  EXPECT_EQ(Obj(60), nullptr);

  Run(Bustup(0, {{1, 1, 1, 0, 0, 0}}) + "op 161 i:200\nop 200 i:2\n");
  Frame(16);
  ASSERT_NE(adv.transitionTask, nullptr);
  EXPECT_NE(Obj(11), nullptr) << "deleted in the next frame, after the capture";
  Frame(16);
  EXPECT_EQ(Obj(11), nullptr);
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(FramesUntilLogged(2, 50));
  EXPECT_EQ(Log().back(), "0:2");
}

TEST_F(BustupCommands, AlignmentGoesIntoThePositionRecord) {
  struct Case {
    const char* params;
    u32 bits;
  } cases[] = {{"i:0 i:0", 0}, {"i:1 i:1", 5}, {"i:2 i:2", 10}, {"i:3 i:2", 8}, {"i:258 i:1", 6}};
  for (const Case& c : cases) {
    Run(std::string("op 162 ") + c.params + "\nop 200 i:1\n");
    Frame(16);
    EXPECT_EQ(sceneList.Main()->GetPictureAlign(), c.bits) << c.params;
  }
}

TEST_F(BustupCommands, BustupModeTurnsABustupPictureAround) {
  ASSERT_EQ(CreateBgObject(&g_AdvObjectManager, 2, 1, 0, kBgImage, 0), hr::Ok);
  CObject* plain = g_AdvObjectManager.CreateObject(MakeAdvObjectId(3, 4), 0, 0x10, u"other-4");
  ASSERT_NE(plain, nullptr);
  plain->SetImage(20000001, false);
  lwtest::TraceCapture trace;
  Run("op 154 i:0 i:2\nop 154 i:3 i:0\nop 154 i:3 i:4\nop 154 i:3 i:9\nop 200 i:1\n");
  Frame(16);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
  EXPECT_EQ(trace.Count(u"オブジェクト 2( 0, 2 ) の画像はバストアップ用ではありません。"), 1u);
  EXPECT_EQ(trace.Count(u"ID に 0 を指定することはできません。"), 1u);
  EXPECT_EQ(plain->GetAlign(), 15u);
  EXPECT_EQ(Origin(plain), (Point{100, 400}));
  EXPECT_TRUE(plain->IsEdgeTrimH());
  EXPECT_TRUE(plain->IsEdgeTrimV());
  EXPECT_FALSE(Obj(2)->IsEdgeTrimH());
}

// The bust-up mode reads the picture's centre from its set: a set that no
// longer reads ends the run naming it, as a bust-up's picture does.
TEST_F(BustupCommands, BustupModeOverASetThatCannotBeReadEndsTheRunNamingIt) {
  CObject* plain = g_AdvObjectManager.CreateObject(MakeAdvObjectId(3, 4), 0, 0x10, u"other-4");
  ASSERT_NE(plain, nullptr);
  plain->SetImage(20000001, false);
  const std::u16string set = dir_.Path() + u"bu0000.wag";
  std::vector<u8> zeroed = lwfix::ReadWholeFile(set);
  ASSERT_GT(zeroed.size(), 64u);
  std::fill_n(zeroed.begin(), 64, u8{0});
  ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", zeroed));
  ForgetDataFaults();
  Run("op 154 i:3 i:4\nop 200 i:1\n");
  bool ran = true;
  for (int i = 0; i < 20 && ran && Log().empty(); ++i) ran = controller_.RunFrame();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(Log().empty());
  ASSERT_TRUE(HasFatalError());
  EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + set + u"\n" + DataFaultText(DataFaultKind::Broken)),
            std::u16string::npos)
      << plat::Utf16ToUtf8(ExitDialogText());
  ResetFatalErrorState();
}

TEST_F(BustupCommands, TheEmoteHasNoModuleToStart) {
  CObject* o = g_AdvObjectManager.CreateObject(11, 0, 0x10, u"bustup-1");
  ASSERT_NE(o, nullptr);
  lwtest::TraceCapture trace;
  EXPECT_EQ(StartBustupEmote(o), hr::Fail);
  EXPECT_EQ(o->FindModule(kBustupEmoteSlot), nullptr);
}

}  // namespace
}  // namespace advtest
