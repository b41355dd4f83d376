// The adventure's popup menu: both tables as menus (items, flags, label
// cells, checks, the screen-mode item under a lock), the router by command
// id, the label picture of the demo data, and the game-menu commands' rows.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdvMenu.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/advmenu/AdvMenuFixture.h"
#include "platform/posix/AppQueue.h"
#include "platform/base/Text.h"
#include "platform/posix/Thread.h"

namespace {

using namespace AdvPart;

CVTexture* FakeOwner() { return reinterpret_cast<CVTexture*>(0x1000); }

struct Row {
  u32 command, flags;
  i32 v;
};

std::vector<Row> Rows(const GsMenu::CMenu& menu) {
  std::vector<Row> rows;
  for (const GsMenu::MenuItem& i : menu.Items()) rows.push_back({i.command, i.flags, i.labelPos[0].y});
  return rows;
}

class AdvMenuModel : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetMainThreadId(plat::CurrentThreadId()); }
  void TearDown() override { g_SystemInf = saved_; Startup().fullScreenOnly = false; }
  CSystemInf saved_ = g_SystemInf;
};

TEST_F(AdvMenuModel, BothTablesBecomeTheirItems) {
  g_SystemInf.SetBgmEnabled(true);
  g_SystemInf.SetSeEnabled(false);
  g_SystemInf.SetVoiceEnabled(true);
  g_SystemInf.SetSystemSoundEnabled(false);
  constexpr u32 S = GsMenu::kMenuSeparator, C = GsMenu::kMenuCheckable, K = GsMenu::kMenuChecked;
  const std::vector<Row> full = {{1, 0, 16},   {2, 0, 32},     {0, S, 0},  {6, C | K, 64}, {7, C, 80},
                                 {8, C | K, 96}, {9, C, 112},  {0, S, 0},  {10, 0, 128},  {0, S, 0},
                                 {11, 0, 144}, {12, 0, 160},   {13, 0, 192}, {0, S, 0},    {14, 0, 176}};
  GsMenu::CMenu menu;
  ASSERT_EQ(BuildAdvMenu(&menu, FakeOwner(), 0), hr::Ok);
  auto rows = Rows(menu);
  ASSERT_EQ(rows.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(rows[i].command, full[i].command) << i;
    EXPECT_EQ(rows[i].flags, full[i].flags) << i;
    if (full[i].command) {
      EXPECT_EQ(rows[i].v, full[i].v) << i;
    }
  }
  // The short table: no save, no load, no separator after them. Rebuilding
  // empties the menu first.
  ASSERT_EQ(BuildAdvMenu(&menu, FakeOwner(), 2), hr::Ok);
  rows = Rows(menu);
  ASSERT_EQ(rows.size(), full.size() - 3);
  EXPECT_EQ(rows[0].command, 6u);
}

TEST_F(AdvMenuModel, AnItemCarriesFourCellsAndItsLabelPlace) {
  GsMenu::CMenu menu;
  const AdvMenuEntry entry{8, 0, 96, 111, 16, 1, nullptr};
  ASSERT_EQ(AddAdvMenuItem(&menu, &entry, FakeOwner()), hr::Ok);
  GsMenu::MenuItem item;
  ASSERT_EQ(menu.GetItem(0, &item), hr::Ok);
  EXPECT_EQ(item.labelTexture, FakeOwner());
  const Point cells[4] = {{0, 96}, {111, 96}, {222, 96}, {222, 96}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(item.labelPos[s].x, cells[s].x) << s;
    EXPECT_EQ(item.labelPos[s].y, cells[s].y) << s;
  }
  EXPECT_EQ(item.labelWidth, 111);
  EXPECT_EQ(item.labelHeight, 16);
  EXPECT_EQ(item.labelX, 17);
  EXPECT_EQ(item.labelY, 2);
  // A row with a sub-table becomes a sub-menu holding its rows.
  const AdvMenuEntry sub[] = {{10, 0, 128, 111, 16, 0, nullptr}, {-1, 0, 0, 0, 0, 0, nullptr}};
  const AdvMenuEntry parent{0, 0, 0, 111, 16, 0, sub};
  ASSERT_EQ(AddAdvMenuItem(&menu, &parent, FakeOwner()), hr::Ok);
  ASSERT_EQ(menu.GetItem(1, &item), hr::Ok);
  ASSERT_NE(item.subMenu, nullptr);
  EXPECT_EQ(item.subMenu->GetCount(), 1u);
}

TEST_F(AdvMenuModel, TheScreenModeItemIsOffUnderALock) {
  GsMenu::CMenu menu;
  Startup().fullScreenOnly = true;
  ASSERT_EQ(BuildAdvMenu(&menu, FakeOwner(), 0), hr::Ok);
  for (const GsMenu::MenuItem& i : menu.Items())
    EXPECT_EQ((i.flags & GsMenu::kMenuDisabled) != 0, i.command == 12u) << i.command;
  Startup().fullScreenOnly = false;
  ASSERT_EQ(BuildAdvMenu(&menu, FakeOwner(), 0), hr::Ok);
  for (const GsMenu::MenuItem& i : menu.Items()) EXPECT_EQ(i.flags & GsMenu::kMenuDisabled, 0u) << i.command;
}

TEST_F(AdvMenuModel, RefusalsWithoutMenuOwnerOrCells) {
  lwtest::TraceCapture trace;
  GsMenu::CMenu menu;
  EXPECT_EQ(BuildAdvMenu(nullptr, FakeOwner(), 0), hr::InvalidArg);
  EXPECT_EQ(BuildAdvMenu(&menu, nullptr, 0), hr::InvalidArg);
  CSTexture image;
  CVTexture* texture = nullptr;
  EXPECT_EQ(LoadAdvMenuImage(nullptr, &image), hr::InvalidArg);
  EXPECT_EQ(LoadAdvMenuImage(&texture, nullptr), hr::InvalidArg);
  EXPECT_EQ(menu.GetCount(), 0u);
}

// The demo's label picture read as the menu reads it: a texture large enough
// for it with the picture as its source, and a label in every state cell of
// every item of both tables; a second load replaces the first, and an
// archive without the picture leaves no texture.
TEST(AdvMenuImage, TheDemoPictureHoldsEveryItemsCells) {
  plat::SetMainThreadId(plat::CurrentThreadId());
  auto system = dgtest::g::CreateSoftSystem({});
  dgtest::g::PresentParams p = dgtest::ShellParams();
  ASSERT_EQ(TheGraphics().CreateDevice(system.Get(), 0, dgtest::g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                       dgtest::g::fmt::X8R8G8B8, dgtest::g::fmt::X8R8G8B8, 1280, 720,
                                       dgtest::g::fmt::A8R8G8B8, 1, true, 0, false),
            hr::Ok);
  lwfix::TempDir dir;
  std::string error;
  const std::vector<u8> png = lwfix::BuildMenuItemAdvPng(&error);
  ASSERT_FALSE(png.empty()) << error;
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"wnd.arc", {{u"MenuItemAdv.png", png, 0}}));
  SetDataRoot(dir.Path().c_str());

  CSTexture image;
  CVTexture* texture = nullptr;
  for (int load = 0; load < 2; ++load) {
    ASSERT_EQ(LoadAdvMenuImage(&texture, &image), hr::Ok) << load;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Source(), &image);
    EXPECT_EQ(texture->Size(), image.Size());
  }
  ASSERT_GE(image.Size(), static_cast<u32>(3 * advmenu::kCellWidth));
  auto inked = [&](i32 x0, i32 y0) {
    for (i32 y = y0; y < y0 + advmenu::kCellHeight; ++y)
      for (i32 x = x0; x < x0 + advmenu::kCellWidth; ++x)
        if (image.GetAlphaAt(static_cast<u32>(x), static_cast<u32>(y)) > 128) return true;
    return false;
  };
  for (bool shortTable : {false, true})
    for (const AdvMenuEntry* e = GetAdvMenuTable(shortTable); e->id != -1; ++e) {
      if (e->id == 0) continue;
      for (i32 s = 0; s < 3; ++s) EXPECT_TRUE(inked(e->u + s * e->width, e->v)) << "item " << e->id << " state " << s;
    }
  EXPECT_FALSE(inked(0, 0)) << "no item lies on the first row";

  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"wnd.arc", {{u"Other.png", png, 0}}));
  {
    lwtest::TraceCapture trace;
    EXPECT_TRUE(Failed(LoadAdvMenuImage(&texture, &image)));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(trace.Has(u"error"));
  }
  // A picture that is there but cannot be read names its entry and what
  // ails it.
  const struct {
    const char* name;
    std::vector<u8> bytes;
    DataFaultKind kind;
  } broken[] = {
      {"cut in half", std::vector<u8>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
       DataFaultKind::Broken},
      {"first 64 bytes zeroed",
       [&] {
         std::vector<u8> z = png;
         std::fill_n(z.begin(), 64, u8{0});
         return z;
       }(),
       DataFaultKind::Broken},
      {"empty", {}, DataFaultKind::Empty},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"wnd.arc", {{u"MenuItemAdv.png", c.bytes, 0}}));
    const Result r = LoadAdvMenuImage(&texture, &image);
    EXPECT_TRUE(Failed(r));
    EXPECT_EQ(texture, nullptr);
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_TRUE(r.Fault()->file.ends_with(u"wnd.arc (MenuItemAdv.png)")) << plat::Utf16ToUtf8(r.Fault()->file);
    EXPECT_EQ(r.Fault()->kind, c.kind);
  }
  SetDataRoot(nullptr);
  image.Release();
  TheGraphics().Destroy();
}

Result Continuation(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::Ok; }

class AdvMenuRouter : public AdvMenuModel {
 protected:
  void SetUp() override {
    AdvMenuModel::SetUp();
    task_ = CreateTask(&cell_, u"adventure");
    CTaskWorkAlloc<CTWork_Adventure> alloc;
    w_ = dynamic_cast<CTWork_Adventure*>(TaskAllocWork(task_, &TaskReleaseWorkProc, alloc));
    ASSERT_NE(w_, nullptr);
    w_->task = task_;
  }
  void TearDown() override {
    TaskDelete(task_, LW_HERE);
    AdvMenuModel::TearDown();
  }
  TaskResult Route(i32 command) {
    w_->dialogResult = command;
    w_->resumeStep = &Continuation;
    task_->SetMainProc(&AdvStepMenuCommand, nullptr);
    return AdvStepMenuCommand(task_);
  }
  CTaskInfo* cell_ = nullptr;
  CTaskInfo* task_ = nullptr;
  CTWork_Adventure* w_ = nullptr;
};

TEST_F(AdvMenuRouter, EachCommandGoesToItsStep) {
  const struct {
    i32 command;
    TaskProc next;
    TaskResult result;
  } cases[] = {
      {1, &AdvStepSaveWindow, TASK_CONTINUE}, {2, &AdvStepLoadWindow, TASK_CONTINUE},
      {3, &AdvStepMenuPage, TASK_CONTINUE},   {5, &AdvStepMenuPage, TASK_CONTINUE},
      {10, &AdvStepSettings, TASK_CONTINUE},  {11, &AdvStepTitleQuery, TASK_CONTINUE},
      {13, &AdvStepHideUi, TASK_CONTINUE},    {14, &AdvStepBackLog, TASK_REPEAT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Route(c.command), c.result) << c.command;
    EXPECT_EQ(task_->MainProc(), c.next) << c.command;
  }
  EXPECT_EQ(GetAdvMenuPage(), 2u);
}

TEST_F(AdvMenuRouter, SettingTogglesAndTheScreenSwitchResumeTheScript) {
  g_SystemInf.SetBgmEnabled(true);
  g_SystemInf.SetSeEnabled(true);
  g_SystemInf.SetVoiceEnabled(false);
  g_SystemInf.SetSystemSoundEnabled(true);
  for (i32 c : {6, 7, 8, 9, 99}) {
    EXPECT_EQ(Route(c), TASK_CONTINUE) << c;
    EXPECT_EQ(task_->MainProc(), &TaskProcNext) << c;
    EXPECT_EQ(w_->resumeStep, nullptr) << c;
  }
  EXPECT_FALSE(g_SystemInf.IsBgmEnabled());
  EXPECT_FALSE(g_SystemInf.IsSeEnabled());
  EXPECT_TRUE(g_SystemInf.IsVoiceEnabled());
  EXPECT_FALSE(g_SystemInf.IsSystemSoundEnabled());
  // Item 12 posts the switch to the main loop.
  plat::AppMessage m{};
  while (plat::ProgramQueue().Peek(&m)) {
  }
  EXPECT_EQ(Route(12), TASK_CONTINUE);
  ASSERT_TRUE(plat::ProgramQueue().Peek(&m));
  EXPECT_EQ(m.message, plat::appmsg::kToggleFullScreen);
}

TEST_F(AdvMenuRouter, MenuPagesIdleOnYesAndResumeOtherwise) {
  w_->resumeStep = &Continuation;
  w_->dialogResult = 1;
  AdvStepMenuPageWait(task_);
  EXPECT_EQ(task_->MainProc(), &AdvStepMenuPageIdle);
  EXPECT_EQ(AdvStepMenuPageIdle(task_), TASK_CONTINUE);
  w_->dialogResult = 0;
  AdvStepMenuPageWait(task_);
  EXPECT_EQ(task_->MainProc(), &TaskProcNext);
}

TEST(AdvGameMenuCommands, RowsAndTheirRefusalWithoutAnAdventure) {
  const ScenarioStep* table = GetAdvCommandTable();
  EXPECT_EQ(table[236], &ApsGameMenuOff);
  EXPECT_EQ(table[237], &ApsGameMenuSet);
  ScenarioStep shortTable[200] = {};
  EXPECT_FALSE(InstallAdvMenuCommands(shortTable, 200));
  lwtest::TraceCapture trace;
  SetScenarioAutoMode(true);
  bool advanced = false;
  EXPECT_EQ(ApsGameMenuOff(nullptr, nullptr, nullptr, &advanced), hr::Fail);
  EXPECT_EQ(ApsGameMenuSet(nullptr, nullptr, nullptr, &advanced), hr::Fail);
  EXPECT_TRUE(GetScenarioAutoMode()) << "nothing switched without an adventure";
  EXPECT_FALSE(advanced);
  ResetAutoSkipModes();
}

}  // namespace
