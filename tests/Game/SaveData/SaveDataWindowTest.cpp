// The save window opened as the game opens it, driven by scripted mouse,
// keys, wheel and pad on a running task controller: what the slots show,
// how pages and modes change, and every way out with its result.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Common/Tasks/EndConfirmation.h"
#include "Common/UserInterface/LitFocusScript.h"
#include "platform/posix/File.h"
#include "SaveWindowFixture.h"

namespace savewintest {
namespace {

using namespace savewin;

TEST_F(SaveWindowTest, LoadModeShowsTheSavesOfThePage) {
  ThreeSaves();
  Open(ModeLoad);
  W* w = Window();
  EXPECT_EQ(w->Mode(), ModeLoad);
  EXPECT_EQ(w->Page(), 0u);
  EXPECT_EQ(w->Panel(0).NameText(), u"no.01\n港の灯\nはじめての夜");
  EXPECT_EQ(w->Panel(0).PlayTimeText(), u"   1時間  2分  3秒");
  EXPECT_EQ(w->Panel(0).SaveTimeText(), u"2026年 12月  1日  10時  5分 30秒");
  EXPECT_EQ(w->Panel(1).NameText(), u"no.02\n霧の朝\n");
  EXPECT_EQ(w->Panel(1).PlayTimeText(), u"  23時間 59分 59秒");
  EXPECT_EQ(w->Panel(2).NameText(), u"no.03 - はじめから");
  EXPECT_EQ(w->Panel(2).PlayTimeText(), u"");
  EXPECT_EQ(w->Panel(2).SaveTimeText(), u"");
  EXPECT_EQ(w->Panel(3).PlayTimeText(), u" 100時間  0分  0秒");
  EXPECT_EQ(w->Panel(0).Colour(), 0xFFFFFFu);
  // Opened by key: the first slot has the focus and its help line shows.
  EXPECT_EQ(FocusedItem(), kFirstSlotItem);
  EXPECT_EQ(w->HelpLine(), u"データ no.01 からプレイを再開します。");
  EXPECT_EQ(w->ModeButtonTarget(), ModeSave);
  EXPECT_TRUE(w->HasModeButton());
}

// The cursor frame grows about the middle of the item it lights, whatever
// item, so that none of it stands off below and right of it (as a faint
// frame did beside the lit AUTO tab).
TEST_F(SaveWindowTest, TheCursorFrameGrowsAboutTheLitItemsMiddle) {
  Open(ModeLoad);
  for (const u16 id : {kAutoTabItem, u16(kFirstSlotItem + 6), kFirstTabItem, kCloseItem}) {
    SCOPED_TRACE(id);
    GsUIF::g_UIFControl.SetFocus(Window()->Item(id).item, false);
    driver_.Frames(15);  // 240 ms into its growth of 450
    const Rect r = savewin::ItemRect(id);
    const PolyWindowRectF b = Window()->CursorBounds();
    EXPECT_NEAR(b.left + b.right, static_cast<float>(r.left + r.right), 0.01f);
    EXPECT_NEAR(b.top + b.bottom, static_cast<float>(r.top + r.bottom), 0.01f);
    EXPECT_GT(b.right - b.left, static_cast<float>(r.Width()) + 2) << "the frame stands round the item";
  }
}

// Whatever the pointer left behind, the item a key lights is the one Enter
// acts on; with none lit Enter does nothing. The items are no group stops,
// so a key with no focus finds none of them.
TEST_F(SaveWindowTest, TheLitItemIsTheDecidedItem) {
  ThreeSaves();
  uitest::LitScreen s;
  s.centre = [this](i32 id) { return Centre(static_cast<u16>(id)); };
  s.lit = [this]() -> i32 {
    for (u16 id = 0; id < kItems; ++id) {
      if (Window()->Item(id).focus.Kind() != 0) return id;
    }
    return -1;
  };
  s.focused = [this] { return FocusedItem(); };
  s.decided = [this] { return Window() && Window()->StateIndex() != 11 ? Window()->CurrentItem() : -1; };
  s.visited = kFirstSlotItem;
  s.keysFindAnItem = false;
  std::vector<Rect> rects;
  for (u16 id = 0; id < kItems; ++id) rects.push_back(ItemRect(id));
  s.away = uitest::PointOnNone(rects);
  for (const uitest::LitRow& row : uitest::kLitRows) {
    Open(ModeLoad, 0, 1);
    ASSERT_EQ(FocusedItem(), -1) << "opened by the pointer, no item has the focus";
    uitest::PlayLitRow(driver_, s, row);
    if (Window() && Window()->StateIndex() != 11) Answer(false);
    ASSERT_TRUE(Idle());
    driver_.Key(vk::kEscape);
    ASSERT_TRUE(Closed());
  }
}

TEST_F(SaveWindowTest, TwoCallsInOneFrameMakeOneWindow) {
  SaveDataWindowRequest a, b;
  a.mode = b.mode = ModeLoad;
  ASSERT_EQ(StartSaveDataWindowInter(&a), hr::Ok);
  CTaskInfo* first = controller_.PendingRoot();
  EXPECT_EQ(StartSaveDataWindowInter(&b), hr::Busy);
  EXPECT_EQ(controller_.PendingRoot(), first);
  EXPECT_EQ(StartSaveDataWindowInter(nullptr), hr::InvalidArg);
}

TEST_F(SaveWindowTest, EscapeClosesWithoutAChoice) {
  Open(ModeLoad);
  request_.result = 0;
  driver_.Key(vk::kEscape);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(request_.result, -1);
  EXPECT_EQ(request_.mode, ModeLoad);
}

TEST_F(SaveWindowTest, PagesTurnByTabsArrowsWheelKeysAndEdges) {
  Open(ModeLoad);
  const auto page = [this] { return Window()->Page(); };
  ClickItem(kFirstTabItem + 3);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 3u);
  EXPECT_EQ(Window()->Panel(6).NameText(), u"no.37 - はじめから");
  ClickItem(kNextItem);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 4u);
  ClickItem(kPrevItem);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 3u);
  ClickItem(kFirstTabItem + 3);  // the page on show: nothing
  EXPECT_EQ(page(), 3u);
  // Three notches towards the player from page 8 reach page 11; one away goes back.
  ClickItem(kFirstTabItem + 8);
  ASSERT_TRUE(Idle());
  Wheel(-3);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 11u);
  EXPECT_EQ(Window()->Panel(0).NameText(), u"quick.01 - はじめから");
  EXPECT_EQ(Window()->MouseFlag(), 1);
  Wheel(1);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 10u);
  // The page keys wrap over the twelve pages of load mode.
  driver_.Key(vk::kNext);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 11u);
  driver_.Key(vk::kNext);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 0u);
  EXPECT_EQ(Window()->MouseFlag(), 0);
  driver_.Key(vk::kPrior);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 11u);
  // Left from a slot of the left column turns back, right from the right column on.
  GsUIF::g_UIFControl.SetFocus(Window()->Item(3).item, false);
  driver_.Key(vk::kLeft);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 10u);
  GsUIF::g_UIFControl.SetFocus(Window()->Item(8).item, false);
  driver_.Key(vk::kRight);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(page(), 11u);
  // Between the columns the focus moves and the page stays.
  GsUIF::g_UIFControl.SetFocus(Window()->Item(8).item, false);
  driver_.Key(vk::kLeft);
  EXPECT_EQ(FocusedItem(), 3);
  EXPECT_EQ(page(), 11u);
  EXPECT_EQ(Window()->HelpLine(), u"データ quick.03 からプレイを再開します。");
}

TEST_F(SaveWindowTest, SaveModeHasTenPagesAndNoRingTabs) {
  g_SystemInf.SetSaveWindowPage(11);  // remembered from load mode: save mode opens on page 0
  Open(ModeSave);
  EXPECT_EQ(Window()->Page(), 0u);
  EXPECT_TRUE(Window()->Item(kAutoTabItem).disabled);
  EXPECT_TRUE(Window()->Item(kQuickTabItem).disabled);
  ClickItem(kFirstTabItem + 9);
  ASSERT_TRUE(Idle());
  ClickItem(kNextItem);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->Page(), 0u);
  ClickItem(kAutoTabItem);
  driver_.Frames(2);
  EXPECT_EQ(Window()->Page(), 0u);
  // Closing remembers the page.
  ClickItem(kFirstTabItem + 6);
  ASSERT_TRUE(Idle());
  ClickItem(kCloseItem);
  ASSERT_TRUE(Closed());
  EXPECT_EQ(g_SystemInf.GetSaveWindowPage(), 6);
  EXPECT_EQ(request_.result, -1);
}

TEST_F(SaveWindowTest, ModesSwitchByButtonAndKeys) {
  g_SystemInf.SetSaveWindowPage(11);
  Open(ModeLoad);
  EXPECT_EQ(Window()->Page(), 11u);
  driver_.Key(kToSaveKey);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->Mode(), ModeSave);
  EXPECT_EQ(request_.mode, ModeSave);
  EXPECT_EQ(Window()->Page(), 0u);  // no ring pages in save mode
  EXPECT_EQ(Window()->ModeButtonTarget(), ModeLoad);
  EXPECT_TRUE(Window()->Item(kAutoTabItem).disabled);
  driver_.Key(kToSaveKey);  // already saving: nothing
  driver_.Frames(2);
  EXPECT_EQ(Window()->Mode(), ModeSave);
  ClickItem(kFirstTabItem + 4);
  ASSERT_TRUE(Idle());
  driver_.Key(kToLoadKey);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->Mode(), ModeLoad);
  EXPECT_EQ(Window()->Page(), 4u);  // the page stays
  EXPECT_FALSE(Window()->Item(kAutoTabItem).disabled);
  ClickItem(kModeItem);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->Mode(), ModeSave);
  EXPECT_EQ(request_.mode, ModeSave);
}

TEST_F(SaveWindowTest, RequestFlagsDisableItemsAndTheModeButton) {
  const struct {
    u32 mode, flags;
    bool modeButton, quit, title, close;  // enabled
  } cases[] = {
      {ModeLoad, 0, true, true, true, true},
      {ModeLoad, NoTitle, true, true, false, true},
      {ModeSave, NoQuit, true, false, true, true},
      {ModeSave, NoClose, true, true, true, false},
      {ModeLoad, NoSave, false, true, true, true},
      {ModeSave, NoLoad, false, true, true, true},
      {ModeSave, NoQuit | NoTitle | NoClose | NoLoad, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags 0x" << std::hex << c.flags);
    Open(c.mode, c.flags);
    W* w = Window();
    EXPECT_EQ(w->HasModeButton(), c.modeButton);
    EXPECT_EQ(!w->Item(kQuitItem).disabled, c.quit);
    EXPECT_EQ(!w->Item(kTitleItem).disabled, c.title);
    EXPECT_EQ(!w->Item(kCloseItem).disabled, c.close);
    // A disabled close button does not close; Esc always does.
    ClickItem(kCloseItem);
    driver_.Frames(2);
    EXPECT_EQ(Window() != nullptr && Window()->StateIndex() == 11, !c.close);
    if (Window() && Window()->StateIndex() == 11) driver_.Key(vk::kEscape);
    ASSERT_TRUE(Closed());
  }
}

TEST_F(SaveWindowTest, EveryCancelClosesWithoutAChoice) {
  const struct {
    const char* name;
    std::function<void(SaveWindowTest*)> act;
    u8 mouse;
  } cases[] = {
      {"escape", [](SaveWindowTest* t) { t->driver_.Key(vk::kEscape); }, 0},
      {"right click", [](SaveWindowTest* t) { t->driver_.Click(640, 360, vk::kRButton); }, 1},
      {"pad cancel", [](SaveWindowTest* t) { t->driver_.Pad(PadInput::Cancel); }, 0},
      {"close button", [](SaveWindowTest* t) { t->ClickItem(kCloseItem); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(ModeLoad);
    request_.result = 5;
    sounds_.clear();
    c.act(this);
    EXPECT_EQ(Window()->MouseFlag(), c.mouse);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(request_.result, -1);
    EXPECT_EQ(request_.mode, ModeLoad);
    // The cancel sound, or the decide sound of the close button.
    const i32 sound = std::string(c.name) == "close button" ? 1 : 4;
    EXPECT_NE(std::find(sounds_.begin(), sounds_.end(), sound), sounds_.end());
  }
}

TEST_F(SaveWindowTest, LoadingASaveReportsItsFile) {
  ThreeSaves();
  Open(ModeLoad);
  sounds_.clear();
  ClickItem(2);
  Answer(true);
  EXPECT_EQ(Window() ? Window()->LastQuestion() : u"", u"no.02 のデータをロードします。よろしいですか？");
  ASSERT_TRUE(Closed());
  EXPECT_EQ(request_.result, 2);
  EXPECT_EQ(g_SystemInf.GetLastSaveSlot(), 2);
  EXPECT_NE(std::find(sounds_.begin(), sounds_.end(), 7), sounds_.end());
}

TEST_F(SaveWindowTest, AnEmptySlotStartsAfresh) {
  Open(ModeLoad);
  ClickItem(5);
  ASSERT_TRUE(RunUntil([this] { return Question() != nullptr; }));
  EXPECT_EQ(Window()->LastQuestion(), u"no.05 のデータは存在していません。\n初めから始めます。よろしいですか？");
  Answer(true);
  ASSERT_TRUE(Closed());
  EXPECT_EQ(request_.result, 0);
}

// Something at a slot's place that is no save file is no empty slot: the
// load asks as for a file, is refused with what stands there, and the
// window stays where it was instead of starting a new game.
TEST_F(SaveWindowTest, ASlotWhoseFileDoesNotReadIsToldAsItIsAndStartsNothing) {
  const struct Case {
    const char* name;
    void (*plant)(const std::string& at);
    const char16_t* cause;
  } cases[] = {
      {"a folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); },
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {"a link to nothing", [](const std::string& at) { ASSERT_EQ(::symlink("lanternwake099.bin", at.c_str()), 0); },
       u"ファイルを読み取れません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = plat::NativePath(LocalSavePath(5));
    c.plant(at);
    host_.ClearRecords();
    Open(ModeLoad);
    EXPECT_EQ(Window()->Panel(4).NameText(), u"no.05 - はじめから");
    ClickItem(5);
    Answer(true);
    EXPECT_EQ(Window() ? Window()->LastQuestion() : u"", u"no.05 のデータをロードします。よろしいですか？");
    ASSERT_TRUE(Idle());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text,
              u"セーブファイルの読み込みに失敗しました。\n" + std::u16string(c.cause) + u"\nfile=5\n");
    driver_.Key(vk::kEscape);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(request_.result, -1) << "closed with no choice: no new game in its place";
    std::remove(at.c_str());
  }
}

TEST_F(SaveWindowTest, BackToTheTitleOnceConfirmed) {
  Open(ModeLoad);
  ClickItem(kTitleItem);
  Answer(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->LastQuestion(), u"タイトルに戻ります。よろしいですか？");
  ClickItem(kTitleItem);
  Answer(true);
  ASSERT_TRUE(Closed());
  EXPECT_EQ(request_.mode, ModeTitle);
}

TEST_F(SaveWindowTest, QuitOpensTheQuitQuestion) {
  controller_.SetQuitHook(&QuitQueryHook);
  Open(ModeSave);
  ClickItem(kQuitItem);
  ASSERT_TRUE(RunUntil([] { return TaskIsModalActive(); }));
  ASSERT_TRUE(Idle());  // the window stays under it
}

TEST_F(SaveWindowTest, FadeToBlackAfterALoadHidesTheFrozenPicture) {
  ThreeSaves();
  Open(ModeLoad, FadeBlack);
  ClickItem(1);
  Answer(true);
  ASSERT_TRUE(RunUntil([this] { return Window() && Window()->StateIndex() == 10; }));
  ASSERT_NE(Inter(), nullptr);
  EXPECT_FALSE(Inter()->background->IsVisible());
  ASSERT_TRUE(Closed());
  EXPECT_EQ(request_.result, 1);
}

}  // namespace
}  // namespace savewintest
