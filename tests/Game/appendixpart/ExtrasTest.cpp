// The extras on the title's fixture, played with the mouse, the keys and a
// pad on the virtual clock: the ways in from the title and back, switches
// between the gallery and the replay on one extras task, the gallery's
// categories, thumbnails and viewer against a global save written by
// lwfixture, the scene replay's start and return, the named replay, the
// looks, and the files whose absence ends the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/ExitError.h"
#include "Common/TraceCapture.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/UserInterface/LitFocusScript.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/appendixpart/ExtrasFixture.h"
#include "Game/appendixpart/util/SZMath.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"

namespace extrastest {
namespace {

using GsUIF::CItem;

constexpr u32 kSeCursor = 0, kSeDecide = 1, kSeCancel = 2;

// ---- ways in and out ----

TEST_F(ExtrasTest, TheTitleOpensTheGalleryAndItsButtonLeadsBack) {
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Mouse, 2);
  ASSERT_TRUE(GalleryReady(200));
  EXPECT_EQ(part_->MainProc(), &AppendixPartEnd);
  EXPECT_EQ(TaskGetMode(), 3u);
  ClickItem(Gallery()->CommonItems().BackButton().item);
  ASSERT_TRUE(RunToMenu());
  EXPECT_EQ(TaskGetMode(), 2u);
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(ExtrasTest, EveryCancelLeavesTheGalleryAndTheReplay) {
  struct Way {
    const char* name;
    std::function<void(uitest::UiDriver&)> act;
  };
  const Way ways[] = {
      {"right click", [](uitest::UiDriver& d) { d.Click(640, 700, vk::kRButton); }},
      {"escape", [](uitest::UiDriver& d) { d.Key(vk::kEscape); }},
      {"pad cancel", [](uitest::UiDriver& d) { d.Pad(uitest::PadInput::Cancel); }},
  };
  for (TaskProc start : {&AppendixPart::StartCgGallery, &AppendixPart::StartSceneReplay}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(w.name);
      Enter(start);
      ASSERT_TRUE(start == &AppendixPart::StartCgGallery ? GalleryReady() : ReplayReady());
      const size_t mark = sounds_.size();
      w.act(driver_);
      ASSERT_TRUE(BackAtTitle());
      EXPECT_EQ(SoundsSince(mark).front(), static_cast<i32>(kSeCancel));
      Park();
      driver_.Frame();
      EXPECT_EQ(part_->Work(), nullptr);
    }
  }
  EXPECT_FALSE(FatalErrorOccurred());
}

// One extras task and one set of common pictures across switches; the
// cross-fade only with window motion, and not when fast-forward is held.
TEST_F(ExtrasTest, SwitchesKeepOneTaskAndCrossFadeOnlyWithMotion) {
  for (bool motion : {true, false}) {
    SCOPED_TRACE(motion);
    g_SystemInf.SetWindowMotion(motion);
    Enter(&AppendixPart::StartCgGallery);
    ASSERT_TRUE(GalleryReady());
    CTaskInfo* extras = ExtrasTask();
    const CAppendixCommonRes* pictures = &Extras()->pictures;
    CVTexture* parts = Extras()->pictures.parts.Video();
    ClickItem(Gallery()->CommonItems().SwitchButton().item);
    bool faded = false;
    observer_ = [&] { faded = faded || (Extras() && IsTaskActive(Extras()->transitionTask)); };
    ASSERT_TRUE(ReplayReady());
    EXPECT_EQ(faded, motion);
    EXPECT_EQ(ExtrasTask(), extras);
    EXPECT_EQ(&Extras()->pictures, pictures);
    EXPECT_EQ(Extras()->pictures.parts.Video(), parts);
    faded = false;
    driver_.Hold(vk::kControl);  // fast-forward held: no cross-fade
    ClickItem(Replay()->CommonItems().SwitchButton().item);
    ASSERT_TRUE(GalleryReady());
    driver_.Hold(vk::kControl, false);
    EXPECT_FALSE(faded);
    EXPECT_EQ(ExtrasTask(), extras);
    observer_ = nullptr;
    driver_.Key(vk::kEscape);
    ASSERT_TRUE(BackAtTitle());
    Park();
    driver_.Frame();
  }
}

// ---- the gallery ----

TEST_F(ExtrasTest, PreviousAndNextWrapAcrossCategories) {
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  const struct {
    u32 key;
    u32 category;
  } steps[] = {{vk::kPrior, 2}, {vk::kNext, 0}, {vk::kNext, 1}, {vk::kNext, 2}, {vk::kNext, 0}};
  for (const auto& s : steps) {
    const size_t mark = sounds_.size();
    driver_.Key(s.key);
    ASSERT_TRUE(GalleryReady());
    EXPECT_EQ(Gallery()->CurrentCategory(), s.category);
    EXPECT_EQ(Gallery()->CurrentPage(), 0u);
    EXPECT_EQ(SoundsSince(mark), (std::vector<i32>{kSeDecide}));
  }
  EXPECT_EQ(Gallery()->Page()->thumbnailCount, 10);
  // The current category again only sounds the cursor.
  const size_t mark = sounds_.size();
  ClickItem(Gallery()->CategoryAt(0).item);
  EXPECT_EQ(Gallery()->State(), 6u);
  EXPECT_EQ(SoundsSince(mark).back(), static_cast<i32>(kSeCursor));
  ClickItem(Gallery()->CategoryAt(2).item);
  ASSERT_TRUE(GalleryReady());
  EXPECT_EQ(Gallery()->CurrentCategory(), 2u);
  EXPECT_EQ(Gallery()->Page()->thumbnailCount, 2);
}

TEST_F(ExtrasTest, ThumbnailsFollowTheGlobalSaveAndViewingMarksThem) {
  WriteGlobal({"--cg", "47", "--cg", "50"});
  WriteCgPictures({{47, {1280, 720}}, {50, {1280, 720}}});
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  EXPECT_TRUE(Gallery()->ThumbnailAt(0).unlocked);
  for (u32 j = 1; j < 10; ++j) EXPECT_FALSE(Gallery()->ThumbnailAt(j).unlocked) << j;
  // A locked thumbnail answers the cursor sound and opens nothing.
  size_t mark = sounds_.size();
  ClickItem(Gallery()->ThumbnailAt(1).item);
  EXPECT_EQ(SoundsSince(mark).back(), static_cast<i32>(kSeCursor));
  EXPECT_EQ(Gallery()->ViewerTask(), nullptr);
  EXPECT_FALSE(IsCgViewed(47));

  ClickItem(Gallery()->ThumbnailAt(0).item);
  ASSERT_TRUE(RunUntil([this] { return Viewer() && Viewer()->State() == 4; }));
  EXPECT_EQ(Viewer()->Entry(), 1u);  // the first seen entry: CG 47
  EXPECT_TRUE(IsCgViewed(47));
  EXPECT_FALSE(IsCgViewed(50));
  driver_.Key(vk::kNext);  // the next seen entry
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 4; }));
  EXPECT_EQ(Viewer()->Entry(), 4u);
  EXPECT_TRUE(IsCgViewed(50));
  driver_.Key(vk::kNext);  // round to the first again
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 4; }));
  EXPECT_EQ(Viewer()->Entry(), 1u);
  mark = sounds_.size();
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunUntil([this] { return Gallery()->State() == 6; }));
  EXPECT_EQ(Gallery()->ViewerTask(), nullptr);
  EXPECT_EQ(SoundsSince(mark).front(), 4);

  ASSERT_EQ(SaveGlobalData(), hr::Ok);
  ResetGlobalData();
  ASSERT_EQ(LoadGlobalData(), hr::Ok);
  EXPECT_TRUE(IsCgViewed(47));
  EXPECT_TRUE(IsCgViewed(50));
  EXPECT_FALSE(IsCgViewed(48));
}

// One seen entry: stepping keeps it, a click only returns to the picture.
TEST_F(ExtrasTest, OneSeenEntryStaysOnEveryStep) {
  WriteGlobal({"--cg", "58"});
  WriteCgPictures({{58, {1280, 720}}});
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  ClickItem(Gallery()->ThumbnailAt(1).item);
  ASSERT_TRUE(RunUntil([this] { return Viewer() && Viewer()->State() == 4; }));
  for (u32 key : {vk::kNext, vk::kPrior}) {
    driver_.Key(key);
    EXPECT_EQ(Viewer()->State(), 4u);
    EXPECT_EQ(Viewer()->Entry(), 0u);
  }
  driver_.Click(100, 100);
  driver_.Frame();
  EXPECT_EQ(Viewer()->State(), 4u);
  EXPECT_EQ(Viewer()->Entry(), 0u);
}

// A picture taller than the screen scrolls down at 100 pixels a second and
// back up once; a skip input ends the scroll at the top.
TEST_F(ExtrasTest, ATallPictureScrollsDownAndBackOnce) {
  WriteGlobal({"--cg", "46"});
  WriteCgPictures({{46, {1280, 1440}}});
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  ClickItem(Gallery()->ThumbnailAt(0).item);
  ASSERT_TRUE(RunUntil([this] { return Viewer() && Viewer()->State() == 6; }));
  EXPECT_EQ(Viewer()->LowestY(), 720 - 1440);
  const float start = Viewer()->ScrollY();
  driver_.Frames(10);  // 1000 ms
  EXPECT_FLOAT_EQ(Viewer()->ScrollY(), start - 100.0f);
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 7; }, 120));
  EXPECT_FLOAT_EQ(Viewer()->ScrollY(), -720.0f);
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 4; }, 120));
  EXPECT_FLOAT_EQ(Viewer()->ScrollY(), 0.0f);
  // Opened again, a click ends the scroll at once.
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunUntil([this] { return Gallery()->State() == 6; }));
  ClickItem(Gallery()->ThumbnailAt(0).item);
  ASSERT_TRUE(RunUntil([this] { return Viewer() && Viewer()->State() == 6; }));
  driver_.Frames(3);
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 4; }, 3));
  EXPECT_FLOAT_EQ(Viewer()->ScrollY(), 0.0f);
}

// ---- the scene replay ----

// The adventure the replay made: held before its opening runs (the test
// has no windows for it), its start values checked, then its end reported.
AdvPart::CTWork_Adventure* HoldAdventure(CTaskInfo* task) {
  if (!task) return nullptr;
  task->SetMainProc(&TaskProcContinue, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  return dynamic_cast<AdvPart::CTWork_Adventure*>(task->Work());
}
void ReportEnd(CTaskInfo* adventure, u32 code) {
  ChildNotice n;
  n.task = adventure;
  n.code = code;
  adventure->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
}

TEST_F(ExtrasTest, AReplayPlaysItsSceneAndTheGridComesBack) {
  scntest::Bench bench;  // the scenario engine, and "rm" where it opens files
  bench.Add("rm", lwfix::ReplayScenarioSource());
  WriteGlobal({"--replay", "0", "--replay", "3"});
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  EXPECT_TRUE(Replay()->Item(0).unlocked && Replay()->Item(0).isNew);
  EXPECT_TRUE(Replay()->Item(3).unlocked && Replay()->Item(3).isNew);
  EXPECT_FALSE(Replay()->Item(1).unlocked || Replay()->Item(1).isNew);
  // A locked scene sounds a decision and nothing else.
  size_t mark = sounds_.size();
  ClickItem(Replay()->Item(1).item);
  EXPECT_EQ(Replay()->State(), 6u);
  EXPECT_EQ(SoundsSince(mark).back(), static_cast<i32>(kSeDecide));

  ClickItem(Replay()->Item(0).item);
  ASSERT_TRUE(RunUntil([this] { return Replay()->AdventureTask() != nullptr; }, 30));
  AdvPart::CTWork_Adventure* adv = HoldAdventure(Replay()->AdventureTask());
  ASSERT_NE(adv, nullptr);
  EXPECT_EQ(adv->kind, AdvPart::kAdvKindSceneReplay);
  EXPECT_EQ(std::u16string(Replay()->ChosenScene()->script), u"rm");
  EXPECT_EQ(std::u16string(Replay()->Scenes().GetScriptName()), u"rm");
  EXPECT_EQ(std::u16string(Replay()->ChosenScene()->label), u"rm_scene11");
  EXPECT_TRUE(IsReplayViewed(0));
  EXPECT_FALSE(Replay()->RootItem()->IsOperable());
  EXPECT_EQ(Replay()->State(), 9u);

  ReportEnd(Replay()->AdventureTask(), AdvPart::ADV_END_RETURN);
  ASSERT_TRUE(ReplayReady());
  EXPECT_EQ(Replay()->AdventureTask(), nullptr);
  EXPECT_FALSE(Replay()->Item(0).isNew);  // played once: no longer new
  EXPECT_TRUE(Replay()->Item(3).isNew);
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(ExtrasTest, TheTitleEndOfAReplayLeavesTheExtras) {
  scntest::Bench bench;  // the scenario engine, and "rm" where it opens files
  bench.Add("rm", lwfix::ReplayScenarioSource());
  WriteGlobal({"--replay", "2"});
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  driver_.Key(vk::kRight);
  driver_.Key(vk::kRight);
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunUntil([this] { return Replay()->AdventureTask() != nullptr; }, 30));
  HoldAdventure(Replay()->AdventureTask());
  EXPECT_EQ(std::u16string(Replay()->ChosenScene()->label), u"rm_scene13");
  ReportEnd(Replay()->AdventureTask(), AdvPart::ADV_END_TITLE);
  ASSERT_TRUE(BackAtTitle());
  EXPECT_FALSE(FatalErrorOccurred());
}

// Whatever the pointer left behind, the item a key lights on the replay's
// grid (a scene or a common button) is the one Enter decides.
TEST_F(ExtrasTest, TheLitItemOfTheReplayGridIsTheDecidedOne) {
  scntest::Bench bench;  // the scenario engine, and "rm" where it opens files
  bench.Add("rm", lwfix::ReplayScenarioSource());
  std::vector<std::string> unlocked;
  for (int i = 0; i < 12; ++i) unlocked.insert(unlocked.end(), {"--replay", std::to_string(i)});
  WriteGlobal(unlocked);
  using Common = CAppendixCommonItems;
  // Item ids: the common buttons' below the scenes'.
  const auto button = [this](u16 id) -> const Common::Button* {
    Common& c = Replay()->CommonItems();
    if (id == Common::kBackId) return &c.BackButton();
    if (id == Common::kSwitchId) return &c.SwitchButton();
    if (id >= Common::kFirstPageId && id < Common::kFirstPageId + Common::kMaxPages)
      return &c.PageButton(id - Common::kFirstPageId);
    return nullptr;
  };
  const auto items = [this] {
    std::vector<CItem*> all;
    for (u16 k = 0; k < Replay()->RootItem()->ChildCount(); ++k) all.push_back(Replay()->RootItem()->GetChildAt(k));
    return all;
  };
  uitest::LitScreen s;
  s.centre = [this](i32 id) {
    const Rect r = Replay()->Item(static_cast<u32>(id) - CTWork_AppendixRm::kFirstSceneId).item->ScreenRect();
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  s.lit = [&]() -> i32 {
    for (CItem* c : items()) {
      const u16 id = c->GetId();
      const bool scene = id >= CTWork_AppendixRm::kFirstSceneId;
      const Common::Button* b = scene ? nullptr : button(id);
      if (scene ? Replay()->Item(id - CTWork_AppendixRm::kFirstSceneId).state != 0 : b && b->look != Common::Normal)
        return id;
    }
    return -1;
  };
  s.focused = [&]() -> i32 {
    for (CItem* c : items()) {
      if (c->HasFocus()) return c->GetId();
    }
    return -1;
  };
  // A decided scene is seen; a decided common button would leave the grid,
  // and none is lit when Enter is pressed in these rows.
  s.decided = [this]() -> i32 {
    // The chosen scene stays named after its replay: only a grid that left its input state has decided.
    if (!Replay() || Replay()->State() == 6) return -1;
    for (u32 i = 0; Replay()->ChosenScene() && i < Replay()->SceneCount(); ++i) {
      if (Replay()->Item(i).entry == Replay()->ChosenScene()) return static_cast<i32>(i + CTWork_AppendixRm::kFirstSceneId);
    }
    return -1;
  };
  s.visited = CTWork_AppendixRm::kFirstSceneId + 1;
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  std::vector<Rect> rects;
  for (CItem* c : items()) rects.push_back(c->ScreenRect());
  s.away = uitest::PointOnNone(rects);
  for (const uitest::LitRow& row : uitest::kLitRows) {
    if (!Replay()) Enter(&AppendixPart::StartSceneReplay);
    ASSERT_TRUE(ReplayReady());
    driver_.Move(s.away.x, s.away.y);
    uitest::PlayLitRow(driver_, s, row);
    if (Replay() && Replay()->State() != 6) {
      ASSERT_TRUE(RunUntil([this] { return Replay()->AdventureTask() != nullptr; }, 30));
      HoldAdventure(Replay()->AdventureTask());
      ReportEnd(Replay()->AdventureTask(), AdvPart::ADV_END_RETURN);
    }
  }
  EXPECT_FALSE(FatalErrorOccurred());
}

// Up from the first row and down from the last reach the common buttons.
TEST_F(ExtrasTest, TheGridsEdgesLeadToTheCommonButtons) {
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  ASSERT_TRUE(Replay()->Item(0).item->HasFocus());
  driver_.Key(vk::kUp);
  EXPECT_TRUE(Replay()->CommonItems().SwitchButton().item->HasFocus());
  driver_.Key(vk::kDown);
  driver_.Key(vk::kDown);
  driver_.Key(vk::kDown);
  driver_.Key(vk::kDown);
  EXPECT_TRUE(Replay()->CommonItems().SwitchButton().item->HasFocus() ||
              Replay()->CommonItems().BackButton().item->HasFocus());
}

TEST_F(ExtrasTest, TheNamedReplayPlaysItsLabelAndLeaves) {
  scntest::Bench bench;  // the scenario engine, and "rm" where it opens files
  bench.Add("rm", lwfix::ReplayScenarioSource());
  Enter(&StartNamedReplayList);
  ASSERT_TRUE(RunUntil([this] { return Replay() && Replay()->AdventureTask() != nullptr; }, 30));
  AdvPart::CTWork_Adventure* adv = HoldAdventure(Replay()->AdventureTask());
  ASSERT_NE(adv, nullptr);
  EXPECT_EQ(adv->kind, AdvPart::kAdvKindSceneReplay);
  EXPECT_EQ(std::u16string(Replay()->Scenes().GetScriptName()), u"rm");
  EXPECT_EQ(Replay()->NamedLabel(), kNamedReplayLabel);
  EXPECT_EQ(Replay()->ChosenScene(), nullptr);
  ReportEnd(Replay()->AdventureTask(), AdvPart::ADV_END_RETURN);
  ASSERT_TRUE(BackAtTitle());
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(ExtrasTest, TheDefaultModeIsRefused) {
  lwtest::TraceCapture trace;
  Enter(&StartAppendixDefault);
  driver_.Frame();
  EXPECT_TRUE(HasFatalError());
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::InvalidArg));
}

// ---- the music room (nothing in the game opens it) ----

TEST_F(ExtrasTest, TheMusicRoomTurnsItsPagesAndShowsTheFocusedCredit) {
  ASSERT_NE(OpenMusicRoom(), nullptr);
  auto work = [this] { return Room(); };
  EXPECT_EQ(work()->ItemCount(), 10u);
  EXPECT_EQ(work()->CommonItems().PageCount(), 2u);
  ASSERT_TRUE(work()->Item(0).item->HasFocus());
  EXPECT_EQ(work()->FocusedCredit(), 9);
  std::string report;
  driver_.Frames(2);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "extras/music_room_focused.png", &report)) << report;

  // Next on page 1 and previous on page 0 do nothing; the page commands wrap.
  driver_.Key(vk::kPrior);
  EXPECT_EQ(work()->CurrentPage(), 0u);
  driver_.Key(vk::kNext);
  ASSERT_TRUE(RunUntil([&] { return work()->State() == 5; }));
  EXPECT_EQ(work()->CurrentPage(), 1u);
  EXPECT_EQ(work()->ItemCount(), 5u);
  driver_.Key(vk::kNext);
  EXPECT_EQ(work()->CurrentPage(), 1u);
  EXPECT_EQ(work()->CommonItems().GetTargetPage(0, CAppendixCommonItems::PreviousPage), 1u);
  EXPECT_EQ(work()->CommonItems().GetTargetPage(1, CAppendixCommonItems::NextPage), 0u);
  // The page buttons' own commands are not the room's: the page stays.
  ClickItem(work()->CommonItems().PageButton(0).item);
  driver_.Frame();
  EXPECT_EQ(work()->CurrentPage(), 1u);
  driver_.Key(vk::kPrior);
  ASSERT_TRUE(RunUntil([&] { return work()->State() == 5; }));
  EXPECT_EQ(work()->CurrentPage(), 0u);
  EXPECT_EQ(work()->ItemCount(), 10u);
  CloseMusicRoom();
}

// ---- bad data ----

TEST_F(ExtrasTest, MissingPicturesEndTheProgram) {
  const struct {
    const char* file;
    TaskProc start;
  } cases[] = {
      {"gd/ApxCommon.wag", &AppendixPart::StartCgGallery},
      {"gd/ApxCg.wag", &AppendixPart::StartCgGallery},
      {"gd/ApxCgThumb.wag", &AppendixPart::StartCgGallery},
      {"gd/ApxRm.wag", &AppendixPart::StartSceneReplay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    RemoveData(c.file);
    lwtest::TraceCapture trace;
    Enter(c.start);
    driver_.Frames(3);
    EXPECT_TRUE(HasFatalError());
    EXPECT_FALSE(running_);
    EXPECT_FALSE(Extras() && Extras()->screenTask && IsTaskActive(Extras()->screenTask));
  }
}

// A background set without the picture the viewer opens on (another set in
// its place) is that set's broken data: told once as any break of the set,
// and the gallery stays.
TEST_F(ExtrasTest, AMissingPictureWhenTheViewerOpensIsToldAsItsSet) {
  WriteGlobal({"--cg", "47"});
  WriteCgPictures({{20, {64, 64}}});  // no image 47
  ForgetDataFaults();
  host_.ClearRecords();
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstPictureAndComeBack());
  EXPECT_FALSE(HasFatalError());
  EXPECT_TRUE(running_);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"CG画像ファイルを読み込めませんでした。\n\n" + dir_.Path() +
                                       u"bg0000.wag\nファイルが壊れています。\n\nCGを表示せずに一覧に戻ります。");
}

// A set that cannot be read when the viewer opens on its picture is told
// once in a run, naming the file and what ails it, and the viewer goes back
// to the gallery without showing anything; a second try tells nothing. The
// run goes on.
TEST_F(ExtrasTest, ABrokenSetWhenTheViewerOpensIsToldOnceAndTheGalleryStays) {
  WriteCgPictures({{47, {256, 256}}});  // the set's last picture: cut in half, it runs past the end
  const std::u16string set = dir_.Path() + u"bg0000.wag";
  const std::vector<u8> whole = lwfix::ReadWholeFile(set);
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"bg0000.wag", whole));
  for (const lwfix::BrokenFormInfo& form : lwfix::BrokenForms()) {
    SCOPED_TRACE(form.name);
    TearDown();
    SetUp();
    WriteGlobal({"--cg", "47"});
    ASSERT_TRUE(lwfix::MakeBrokenForm(set, whole, form.form, outside.Path() + u"bg0000.wag"));
    ForgetDataFaults();  // a new run
    host_.ClearRecords();
    Enter(&AppendixPart::StartCgGallery);
    ASSERT_TRUE(GalleryReady());
    for (int attempt = 0; attempt < 2; ++attempt) ASSERT_NO_FATAL_FAILURE(ClickTheFirstPictureAndComeBack());
    EXPECT_FALSE(HasFatalError());
    EXPECT_TRUE(running_);
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, u"CG画像ファイルを読み込めませんでした。\n\n" + set + u"\n" + form.told +
                                         u"\n\nCGを表示せずに一覧に戻ります。");
  }
  std::error_code ec;
  std::filesystem::remove_all(plat::Utf16ToUtf8(set), ec);
}

// ---- looks ----

TEST_F(ExtrasTest, Goldens) {
  std::string report;
  WriteGlobal({"--cg", "46", "--cg", "58", "--replay", "0", "--replay", "1", "--replay-viewed", "1"});
  WriteCgPictures({{46, {1280, 1440}}, {58, {1280, 720}}});
  frameMs_ = 100;
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  for (int i = 0; i < 3; ++i) driver_.Key(vk::kDown);  // from the categories down to the thumbnails
  ASSERT_TRUE(Gallery()->ThumbnailAt(0).item->HasFocus());
  driver_.Frames(2);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "extras/gallery_focused.png", &report)) << report;

  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunUntil([this] { return Viewer() && Viewer()->State() == 6; }));
  // 2000 ms into the scroll.
  while (Viewer()->ScrollY() > -200.0f) driver_.Frame();
  EXPECT_FLOAT_EQ(Viewer()->ScrollY(), -200.0f);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "extras/viewer_scroll_2000.png", &report)) << report;
  driver_.Key(vk::kReturn);  // ends the scroll
  ASSERT_TRUE(RunUntil([this] { return Viewer()->State() == 4; }, 3));
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunUntil([this] { return Gallery()->State() == 6; }));

  ClickItem(Gallery()->CommonItems().SwitchButton().item);
  ASSERT_TRUE(ReplayReady());
  Replay()->Item(1).item->SetFocus(false);  // scene 1 (unlocked, played) focused; scene 0 new; the rest locked
  ASSERT_EQ(Replay()->Item(1).state, 1u);
  driver_.Frames(2);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "extras/replay_grid.png", &report)) << report;
}

// A focused thumbnail is lit by its own picture added over it, so that its
// dark parts stay dark: below the highlight's glow, each colour of it is at
// least what it was unfocused and at most twice that.
void ExpectLitByItsOwnPicture(const g::Image& before, const g::Image& after, const Rect& cell) {
  ASSERT_EQ(cell.Width(), 200);
  ASSERT_EQ(cell.Height(), 113);
  u32 wrong = 0, lit = 0;
  for (i32 y = cell.top + 40; y < cell.bottom - 8; ++y) {
    for (i32 x = cell.left + 8; x < cell.right - 8; ++x) {
      for (u32 shift : {0u, 8u, 16u}) {
        const u32 was = (before.At(x, y) >> shift) & 0xFF, is = (after.At(x, y) >> shift) & 0xFF;
        wrong += is < was || is > 2 * was + 2;
        lit += is > was;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(lit, 0u) << "the focus lit nothing";
}

TEST_F(ExtrasTest, AFocusedThumbnailIsLitByItsOwnPicture) {
  WriteGlobal({"--cg", "46", "--cg", "58", "--replay", "0", "--replay", "1"});
  WriteCgPictures({{46, {1280, 1440}}, {58, {1280, 720}}});
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(GalleryReady());
  driver_.Frames(2);
  const g::Image gallery = Screen();
  for (int i = 0; i < 3; ++i) driver_.Key(vk::kDown);  // from the categories down to the thumbnails
  ASSERT_TRUE(Gallery()->ThumbnailAt(0).item->HasFocus());
  driver_.Frames(2);
  {
    SCOPED_TRACE("gallery");
    ExpectLitByItsOwnPicture(gallery, Screen(), Gallery()->ThumbnailAt(0).item->ScreenRect());
  }

  ClickItem(Gallery()->CommonItems().SwitchButton().item);
  ASSERT_TRUE(ReplayReady());
  driver_.Frames(2);
  ASSERT_EQ(Replay()->Item(1).state, 0u);
  const g::Image grid = Screen();
  Replay()->Item(1).item->SetFocus(false);
  ASSERT_EQ(Replay()->Item(1).state, 1u);
  driver_.Frames(2);
  SCOPED_TRACE("replay");
  ExpectLitByItsOwnPicture(grid, Screen(), Replay()->Item(1).item->ScreenRect());
}

// With window motion off no cross-fade runs first: the gallery shows itself
// at once and lifts its black cover over 15 frames, whatever their length;
// a golden halfway.
TEST_F(ExtrasTest, TheGalleryFadesInOverFifteenFrames) {
  g_SystemInf.SetWindowMotion(false);
  WriteGlobal({"--cg", "46", "--cg", "96"});
  frameMs_ = 16;
  Enter(&AppendixPart::StartCgGallery);
  ASSERT_TRUE(RunUntil([this] { return Gallery() && Gallery()->State() == 4; }));
  std::vector<i32> overlays;
  std::string report;
  while (Gallery()->State() == 4 && overlays.size() < 20) {
    driver_.Frame();
    overlays.push_back(Gallery()->Overlay());
    if (overlays.size() == 7) {
      EXPECT_TRUE(g::MatchesGolden(Screen(), "extras/gallery_fade_in_7.png", &report)) << report;
    }
  }
  ASSERT_EQ(overlays.size(), 15u);
  for (u32 f = 1; f <= 15; ++f) EXPECT_EQ(overlays[f - 1], LerpInt(255, 0, static_cast<float>(f) / 15.0f)) << f;
  EXPECT_EQ(overlays.back(), 0);
  EXPECT_TRUE(GalleryReady(2));
}

}  // namespace
}  // namespace extrastest
