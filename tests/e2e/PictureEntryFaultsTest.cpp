// The picture archive's entries broken one at a time (cut in half, their
// first 64 bytes zeroed, emptied; the archive packed anew around them), and
// some left whole with the index lying about their length or place: a
// screen that cannot be had without its entry ends the run with the exit
// dialog naming exactly that entry and what ails it under a code of broken
// data, and one the game lives through tells the player once in a box naming
// it while play goes on. A frame of the picture animation whose index lies
// is told as that frame, and the animation plays its other frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/AdvObject/Object.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";

enum class Form { Cut, Zeroed, Empty, LengthPastEnd, PlacePastEnd };

struct FormInfo {
  Form form;
  const char *name;
  const char *told;  // the line under the file's name
};

constexpr FormInfo kForms[] = {
    {Form::Cut, "Cut", "ファイルが壊れています。"},
    {Form::Zeroed, "Zeroed", "ファイルが壊れています。"},
    {Form::Empty, "Empty", "ファイルが空です。"},
};
void PrintTo(const FormInfo &f, std::ostream *os) { *os << f.name; }

// The index's lies, the entry itself whole.
constexpr FormInfo kIndexLies[] = {
    {Form::LengthPastEnd, "LengthPastTheEnd", "ファイルが壊れています。"},
    {Form::PlacePastEnd, "PlacePastTheEnd", "ファイルが壊れています。"},
};

// The entry of `archive` in the data folder put in `form`, the archive
// written anew whole around it.
bool BreakEntry(Install &install, const std::u16string &archive, const std::u16string &entry, Form form,
                std::string *error) {
  const std::u16string path = install.Data() + u"/" + archive;
  switch (form) {
    case Form::Cut: return lwfix::BreakArchiveEntry(path, entry, lwfix::ArcEntryBreak::Cut, error);
    case Form::Zeroed: return lwfix::BreakArchiveEntry(path, entry, lwfix::ArcEntryBreak::Zeroed, error);
    case Form::Empty: return lwfix::BreakArchiveEntry(path, entry, lwfix::ArcEntryBreak::Empty, error);
    case Form::LengthPastEnd: return lwfix::LieInArchiveIndex(path, entry, lwfix::ArcIndexLie::LengthPastEnd, {}, error);
    case Form::PlacePastEnd: return lwfix::LieInArchiveIndex(path, entry, lwfix::ArcIndexLie::PlacePastEnd, {}, error);
  }
  return false;
}

// Where a row's entry is read: at start-up, at the title, in the extras
// (the CG gallery or the scene replay from the title), or in a scene of the
// row's own that starts the staff roll, a mask transition or a movie at once.
enum class Road { Logo, Title, Gallery, Replay, StaffRoll, Scene };

struct Row {
  const char *name;
  const char16_t *entry;  // of gd.arc
  Road road;
  bool fatal;            // else told once, and play goes on
  const char16_t *box;   // a told row's headline and how the game goes on
  const char16_t *goingOn;
  bool cutRead = true;  // the first half of the entry holds what the road reads
  const char *scene = nullptr;  // the first scene of a new game, for the scene roads
};

const Row kRows[] = {
    {"Logo", u"logo.png", Road::Logo, true, nullptr, nullptr},
    {"TitlePicture", u"TitleParts.wag", Road::Title, true, nullptr, nullptr},
    {"ExtrasPictures", u"ApxCommon.wag", Road::Gallery, true, nullptr, nullptr},
    {"GalleryPictures", u"ApxCg.wag", Road::Gallery, true, nullptr, nullptr},
    // The gallery's first page reads the thumbnail sheet's first picture
    // only, which its first half holds whole.
    {"GalleryThumbnails", u"ApxCgThumb.wag", Road::Gallery, true, nullptr, nullptr, false},
    {"ReplayPictures", u"ApxRm.wag", Road::Replay, true, nullptr, nullptr},
    {"StaffRollPictures", u"StaffRole.wag", Road::StaffRoll, false, u"スタッフロールの画像を読み込めませんでした。",
     u"画像を表示せずにスタッフロールを続けます。", true, "@A _begin\nop StaffRoll i:0\n"},
    // The last of the four rules, which the second half of the set holds.
    {"TransitionRules", u"mask.wag", Road::Scene, false, u"画面切り替えの画像を読み込めませんでした。",
     u"画像を使わずに画面を切り替えます。", true,
     "@A _begin\nop Transition i:0 i:0 i:39 i:4 i:500\nop TransitionWait\nop WindowShow\ntext number=1 \"x\"\n"},
    {"MovieMask", u"mvmask.wag", Road::Scene, false, u"ムービーのマスク画像を読み込めませんでした。",
     u"マスクを使わずにムービーを再生します。", true, "@A _begin\nop MoviePlay i:1 i:1\n"},
};

struct Case {
  const Row *row;
  FormInfo form;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row &row : kRows)
    for (const FormInfo &form : kForms)
      if (row.cutRead || form.form != Form::Cut) cases.push_back({&row, form});
  // The index's lies of an entry that ends the run, and of one the game
  // lives through, reading the rest of the archive on.
  for (const Row &row : kRows)
    if (row.road == Road::Logo || std::u16string_view(row.entry) == u"mask.wag")
      for (const FormInfo &form : kIndexLies) cases.push_back({&row, form});
  return cases;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.row->name << c.form.name; }

std::vector<Step> ScriptFor(Road road) {
  switch (road) {
    case Road::Logo:
    case Road::Title: {
      std::vector<Step> script = PastTheLogo();
      script.push_back({"the title's menu", &AtTitleMenu, {}});
      return script;
    }
    case Road::Gallery:
    case Road::Replay: {
      std::vector<Step> script = PastTheLogo();
      const u32 button = road == Road::Gallery ? kTitleCgGallery : kTitleSceneReplay;
      script.push_back({"the title's menu", &AtTitleMenu, [=] { ClickTitleButton(button); }});
      script.push_back({"the end", [] { return false; }, {}});
      return script;
    }
    case Road::StaffRoll: {
      std::vector<Step> script = ToNewGame();
      script.push_back(ReadOn("the staff roll", [] { return road::StaffRoll() != nullptr; }));
      script.push_back(WaitTrace(u"box : "));
      // The roll rolls on after the box: its time runs from where it stood.
      script.push_back({"the roll ten seconds in",
                        [] {
                          StaffRole::CTWork_StaffRole *roll = road::StaffRoll();
                          return roll && roll->State() == 2 && roll->Elapsed() >= 10000;
                        },
                        &SendTerminate});
      script.push_back({"the end", [] { return false; }, {}});
      return script;
    }
    case Road::Scene: {
      std::vector<Step> script = ToNewGame();
      script.push_back(WaitTrace(u"box : "));
      script.push_back(WaitFrames(60, &SendTerminate));
      script.push_back({"the end", [] { return false; }, {}});
      return script;
    }
  }
  return {};
}

class PictureEntryFaults : public ::testing::TestWithParam<Case> {};

TEST_P(PictureEntryFaults, EndTheRunOrAreToldOnceNamingTheEntry) {
  const Case &c = GetParam();
  Install install;
  std::string error;
  ASSERT_TRUE(BreakEntry(install, u"gd.arc", c.row->entry, c.form.form, &error)) << error;
  if (c.row->scene) {
    ASSERT_TRUE(install.UseScene(c.row->scene, &error)) << error;
  }
  const Outcome o = install.Play(ScriptFor(c.row->road), 3000);
  const std::string tail = o.output + o.TraceTail(30);
  const std::string file = plat::Utf16ToUtf8(install.Data()) + "/gd.arc (" + plat::Utf16ToUtf8(c.row->entry) + ")";
  const size_t shown = o.output.find(kExitText);
  if (c.row->fatal) {
    EXPECT_EQ(o.exitCode, 1) << o.failure << tail;
    ASSERT_NE(shown, std::string::npos) << tail;
    EXPECT_EQ(shown, o.output.rfind(kExitText)) << "one dialog\n" << o.output;
    const std::string dialog = o.output.substr(shown);
    // The installed data is broken, under a code that says it.
    EXPECT_NE(dialog.find("【エラー内容】\nインストールしたデータが破損している可能性があります。"), std::string::npos)
        << dialog;
    for (const char *general : {"hr80004005", "hr80070057", "00000000"})
      EXPECT_EQ(dialog.find(general), std::string::npos) << dialog;
    const std::string named = "\n【ファイル】\n" + file + "\n" + c.form.told + "\n";
    EXPECT_NE(dialog.find(named), std::string::npos) << "wanted:" << named << "\nshown:\n" << dialog;
    EXPECT_FALSE(o.Traced(u"box : ")) << tail;
    EXPECT_EQ(o.failure.rfind("the program ended waiting for", 0), 0u) << o.failure;
  } else {
    EXPECT_EQ(o.failure, "the program ended waiting for: the end") << tail;
    EXPECT_EQ(o.exitCode, 0) << tail;
    EXPECT_EQ(shown, std::string::npos) << tail;
    const std::u16string told = u"box : " + std::u16string(c.row->box) + u"\n\n" + plat::Utf8ToUtf16(file) + u"\n" +
                                plat::Utf8ToUtf16(c.form.told) + u"\n\n" + c.row->goingOn;
    EXPECT_EQ(o.Count(told), 1u) << plat::Utf16ToUtf8(told) << "\n" << tail;
    EXPECT_EQ(o.Count(u"box : "), 1u) << tail;
  }
}

INSTANTIATE_TEST_SUITE_P(GdArc, PictureEntryFaults, ::testing::ValuesIn(Cases()), [](const auto &info) {
  return std::string(info.param.row->name) + info.param.form.name;
});

// The close-up of the demo (six frames of 100 ms), started at once so that
// it loads its frames as it plays.
constexpr const char *kCloseUpScene = R"(@A _begin
op WindowShow
op AnimationStart i:200 i:3 i:0x200 s:"lantern" i:1 i:6 i:100 i:0
text number=1 "一頁目です。"
op EndAdventure
)";

AdvObject::CModule_Animation_PictAnim *CloseUp() {
  auto *o = FindWorkOf<AdvObject::CObject>([](AdvObject::CObject *x) { return x->GetId() == 200; });
  return o ? dynamic_cast<AdvObject::CModule_Animation_PictAnim *>(o->FindModule(AdvObject::kAnimationSlot))
           : nullptr;
}

class FrameEntryIndexLies : public ::testing::TestWithParam<FormInfo> {};

// The third frame's entry whole, its index lying: the box names that frame
// and says the animation goes on without it, and the close-up shows every
// other frame and never the third.
TEST_P(FrameEntryIndexLies, SkipThatFrameOnly) {
  Install install;
  std::string error;
  ASSERT_TRUE(install.UseScene(kCloseUpScene, &error)) << error;
  ASSERT_TRUE(BreakEntry(install, u"ef.arc", u"lantern003.jpg", GetParam().form, &error)) << error;
  auto shown = std::make_shared<std::set<i32>>();
  std::vector<Step> script = ToNewGame();
  script.push_back({"the close-up", [] { return CloseUp() != nullptr; }, [shown] {
                      OnFrameEnd([shown] {
                        if (const auto *m = CloseUp()) shown->insert(static_cast<i32>(m->Params().current));
                      });
                    }});
  script.push_back({"the close-up's last frame", [] { return CloseUp() && CloseUp()->Params().current == 5; }, {}});
  script.push_back(WaitFrames(10, [shown] {
    if (*shown != std::set<i32>{0, 1, 3, 4, 5}) {
      std::string seen;
      for (i32 f : *shown) seen += " " + std::to_string(f + 1);
      FailRun("the close-up showed its frames" + seen + ", not every one but the third");
    }
    SendTerminate();
  }));
  script.push_back({"the end", [] { return false; }, {}});
  const Outcome o = install.Play(script, 3000);
  const std::string tail = o.output + o.TraceTail(30);
  EXPECT_EQ(o.failure, "the program ended waiting for: the end") << tail;
  EXPECT_EQ(o.output.find(kExitText), std::string::npos) << tail;
  const std::u16string told = u"box : アニメーション画像ファイルを読み込めませんでした。\n\n" + install.Data() +
                              u"/ef.arc (lantern003.jpg)\nファイルが壊れています。\n\n"
                              u"読み込めなかった画像を飛ばしてアニメーションを続けます。";
  EXPECT_EQ(o.Count(told), 1u) << plat::Utf16ToUtf8(told) << "\n" << tail;
  EXPECT_EQ(o.Count(u"box : "), 1u) << tail;
}

INSTANTIATE_TEST_SUITE_P(EfArc, FrameEntryIndexLies, ::testing::ValuesIn(kIndexLies),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
