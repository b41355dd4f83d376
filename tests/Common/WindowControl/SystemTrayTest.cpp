// The system button row driven by scripted clicks, keys and the wheel under
// a parent that takes some commands: what each input reports, the locks and
// permission bits, focus wrapping, the auto-wait countdown, the quit query,
// and goldens of the button looks.
#include "Common/WindowControl/TrayFixture.h"

namespace traytest {

namespace {

// Keys bound to the row's commands in these tests.
constexpr u32 kSaveKey = 'S', kLoadKey = 'L', kQuickSaveKey = 'Q', kQuickLoadKey = 'W', kAutoKey = 'A',
              kSkipKey = 'K', kBacklogKey = 'B', kSettingsKey = 'O', kToggleKey = 'H';

void BindRowKeys() {
  const struct {
    u32 action, key;
  } binds[] = {{0x100000, kSaveKey},     {0x200000, kLoadKey},  {0x400000, kQuickSaveKey},
               {0x800000, kQuickLoadKey}, {0x4000, kAutoKey},   {0x2000, kSkipKey},
               {0x8000, kBacklogKey},     {0x80000, kSettingsKey}, {0x10000, kToggleKey}};
  for (const auto& b : binds) g_InputPlus.AddKeyAssignPacked(b.action, 0, 0, static_cast<u8>(b.key));
}

CTaskInfo* g_modalCell = nullptr;
HRESULT SystemTrayOpenModal(CTaskInfo** cell, u32*) {
  CTaskInfo* t = CreateTask(cell, u"modal");
  t->SetMainProc(&TaskProcContinue, nullptr);
  t->SetDrawProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, t);
  TaskShow(t);
  g_modalCell = t;
  return hr::Ok;
}

}  // namespace

class SystemTray : public TrayTest {
 public:
  void SetUp() override {
    TrayTest::SetUp();
    BindRowKeys();
  }
  // A test's own task's cell: it outlives the task, which the fixture's
  // tear-down releases, clearing the cell.
  CTaskInfo* ownCell_ = nullptr;
};

TEST_F(SystemTray, EachInputReportsItsCommand) {
  // A click reports 1 on its press frame (the button holds the pointer),
  // then its command on the release frame.
  using C = std::vector<SystemTrayCommand>;
  const struct {
    const char* name;
    std::set<SystemTrayCommand> take;
    std::function<void(SystemTray*)> act;
    C reported, offered;
  } cases[] = {
      {"click auto", {}, [](SystemTray* t) { t->ClickButton(traybutton::Auto); }, {1, 2}, {2}},
      {"click skip", {}, [](SystemTray* t) { t->ClickButton(traybutton::Skip); }, {1, 3}, {3}},
      {"click backlog", {}, [](SystemTray* t) { t->ClickButton(traybutton::Backlog); }, {1, 16}, {16}},
      {"click save", {}, [](SystemTray* t) { t->ClickButton(traybutton::Save); }, {1, 8}, {8}},
      {"click load", {}, [](SystemTray* t) { t->ClickButton(traybutton::Load); }, {1, 10}, {10}},
      {"click quick save", {}, [](SystemTray* t) { t->ClickButton(traybutton::QuickSave); }, {1, 12}, {12}},
      {"click quick load", {}, [](SystemTray* t) { t->ClickButton(traybutton::QuickLoad); }, {1, 14}, {14}},
      {"click settings", {}, [](SystemTray* t) { t->ClickButton(traybutton::Settings); }, {1, 20}, {20}},
      {"click hide: not offered", {}, [](SystemTray* t) { t->ClickButton(traybutton::Hide); }, {1, 22}, {}},
      {"save key", {}, [](SystemTray* t) { t->driver_.Key(kSaveKey); }, {7}, {7}},
      {"load key", {}, [](SystemTray* t) { t->driver_.Key(kLoadKey); }, {9}, {9}},
      {"quick save key", {}, [](SystemTray* t) { t->driver_.Key(kQuickSaveKey); }, {11}, {11}},
      {"quick load key", {}, [](SystemTray* t) { t->driver_.Key(kQuickLoadKey); }, {13}, {13}},
      {"auto key", {}, [](SystemTray* t) { t->driver_.Key(kAutoKey); }, {2}, {2}},
      {"skip key", {}, [](SystemTray* t) { t->driver_.Key(kSkipKey); }, {3}, {3}},
      {"backlog key", {}, [](SystemTray* t) { t->driver_.Key(kBacklogKey); }, {15}, {15}},
      {"settings key", {}, [](SystemTray* t) { t->driver_.Key(kSettingsKey); }, {19}, {19}},
      {"show/hide key", {}, [](SystemTray* t) { t->driver_.Key(kToggleKey); }, {4}, {4}},
      {"right click", {}, [](SystemTray* t) { t->driver_.Click(40, 40, vk::kRButton); }, {4}, {4}},
      {"wheel up", {}, [](SystemTray* t) { t->Wheel(1); }, {16}, {16}},
      {"wheel down: nothing", {}, [](SystemTray* t) { t->Wheel(-1); }, {}, {}},
      {"keyed decide on the focused load button",
       {},
       [](SystemTray* t) {
         GsUIF::g_UIFControl.SetFocus(t->Row()->buttons[traybutton::Load].item, false);
         t->driver_.Key(vk::kReturn);
       },
       {9},
       {9}},
      {"the parent takes save", {7, 8}, [](SystemTray* t) { t->ClickButton(traybutton::Save); }, {1, 1}, {8}},
      {"the parent takes the save key", {7}, [](SystemTray* t) { t->driver_.Key(kSaveKey); }, {1}, {7}},
  };
  CreateRow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Adv()->take = c.take;
    driver_.Move(20, 20);
    GsUIF::g_UIFControl.SetFocus(nullptr, false);
    driver_.Frame();
    ClearLogs();
    c.act(this);
    EXPECT_EQ(Adv()->reported, c.reported);
    EXPECT_EQ(Adv()->offered, c.offered);
    EXPECT_EQ(Adv()->last, hr::Ok);
  }
  // A keyed decide takes the focus from the row; a click leaves it there.
  EXPECT_FALSE(SystemTrayHasFocus(rowCell_));
  ClickButton(traybutton::Load);
  EXPECT_TRUE(SystemTrayHasFocus(rowCell_));
  // With the wheel setting off the wheel opens nothing.
  g_SystemInf.SetWheelOpensBacklog(false);
  ClearLogs();
  Wheel(1);
  EXPECT_TRUE(Adv()->reported.empty());
}

TEST_F(SystemTray, ModesEndAsTheSettingsSay) {
  CreateRow();
  g_SystemInf.SetAutoStopOnClick(true);
  // A command the parent leaves ends auto mode, but not skip mode (its setting is off).
  SetScenarioAutoMode(true);
  SetScenarioSkipMode(true);
  ClickButton(traybutton::Skip);  // the press frame: the button holds the pointer
  EXPECT_EQ(Adv()->reported, (std::vector<SystemTrayCommand>{1, 3}));
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_TRUE(GetScenarioSkipMode());
  // The auto command itself keeps auto mode.
  SetScenarioAutoMode(true);
  ClearLogs();
  driver_.Key('A');
  EXPECT_TRUE(GetScenarioAutoMode());
  // A taken command is reported as 1 and ends no mode.
  Adv()->take = {8};
  ClearLogs();
  ClickButton(traybutton::Save);
  EXPECT_EQ(Adv()->reported, (std::vector<SystemTrayCommand>{1, 1}));
  EXPECT_TRUE(GetScenarioAutoMode());
  // With the skip setting on, a command ends skip mode too.
  g_SystemInf.SetSkipStopOnClick(true);
  Adv()->take.clear();
  ClickButton(traybutton::Load);
  EXPECT_FALSE(GetScenarioSkipMode());
  EXPECT_FALSE(GetScenarioAutoMode());
}

TEST_F(SystemTray, TheInputRunsOnceAFrame) {
  CreateRow();
  Adv()->hitTest = false;
  driver_.Hold(kSaveKey);
  driver_.Frame();
  driver_.Hold(kSaveKey, false);
  // Between frames the row has processed its input and dropped the command.
  EXPECT_EQ(Adv()->offered, std::vector<SystemTrayCommand>{7});
  ClearLogs();
  // Two hit tests in one frame: the second reports 1, nothing is offered twice.
  struct Twice {
    static TaskResult Move(CTaskInfo* task) {
      AdvWork* w = AdvOf(task);
      for (int i = 0; i < 2; ++i) {
        SystemTrayCommand c = -1;
        w->last = SystemTrayHitTest(w->row, &c, false);
        w->reported.push_back(c);
      }
      return TASK_CONTINUE;
    }
  };
  adv_->SetMainProc(&Twice::Move, nullptr);
  driver_.Key(kLoadKey);
  EXPECT_EQ(Adv()->offered, std::vector<SystemTrayCommand>{9});
  EXPECT_EQ(Adv()->reported, (std::vector<SystemTrayCommand>{9, 1, 0, 0}));
  SystemTrayCommand c = -1;
  EXPECT_EQ(SystemTrayHitTest(nullptr, &c, false), static_cast<HRESULT>(0x80040201u));
}

TEST_F(SystemTray, LocksAndPermissions) {
  CreateRow(traypermit::Load | traypermit::QuickSave | traypermit::QuickLoad);  // save forbidden
  CTWork_SystemTray* row = Row();
  const auto enabled = [&] {
    std::string s;
    for (const auto& b : row->buttons) s += b.item->IsDisabled() ? '-' : '+';
    return s;
  };
  // Creation enables by bits only when buttons change: the permission applies at the first change.
  EXPECT_EQ(SystemTraySetButtons(rowCell_, traybit::All), hr::Ok);
  EXPECT_EQ(enabled(), "+++-+++++");
  EXPECT_EQ(row->buttonState & 0x7F, 0x77u);

  // A lock blocks nothing until its mask is set; then only auto, skip, settings and hide act.
  CTaskInfo* chooser = CreateTask(&ownCell_, u"choice");
  chooser->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, chooser);
  EXPECT_EQ(SystemTrayAddLock(rowCell_, nullptr), hr::InvalidArg);
  EXPECT_EQ(SystemTrayRemoveLock(rowCell_, chooser), GsUIF::kHrNotFound);
  EXPECT_EQ(SystemTraySetLockMask(rowCell_, chooser, 3), GsUIF::kHrNotFound);
  EXPECT_EQ(SystemTrayAddLock(rowCell_, chooser), hr::Ok);
  EXPECT_EQ(SystemTrayAddLock(rowCell_, chooser), hr::Ok);
  EXPECT_EQ(enabled(), "+++-+++++");
  EXPECT_EQ(SystemTraySetLockMask(rowCell_, chooser, 3), hr::Ok);
  EXPECT_EQ(enabled(), "++-----++");
  const struct {
    u32 key;
    SystemTrayCommand expected;
  } keys[] = {{kAutoKey, 2}, {kSkipKey, 3}, {kSettingsKey, 19}, {kToggleKey, 4},
              {kSaveKey, 0}, {kLoadKey, 0}, {kQuickSaveKey, 0}, {kBacklogKey, 0}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    ClearLogs();
    driver_.Key(k.key);
    EXPECT_EQ(Adv()->reported, k.expected ? std::vector<SystemTrayCommand>{k.expected} : std::vector<SystemTrayCommand>{});
  }
  ClearLogs();
  ClickButton(traybutton::Hide);
  EXPECT_EQ(Adv()->reported, (std::vector<SystemTrayCommand>{1, 22}));
  // Removing the lock gives back what the permission allows.
  EXPECT_EQ(SystemTrayRemoveLock(rowCell_, chooser), hr::Ok);
  EXPECT_EQ(enabled(), "+++-+++++");
  ClearLogs();
  driver_.Key(kSaveKey);  // the save bit stays clear
  EXPECT_TRUE(Adv()->reported.empty());
  driver_.Key(kQuickSaveKey);
  EXPECT_EQ(Adv()->reported, std::vector<SystemTrayCommand>{11});
  // Permission changes take effect at the next change of buttons.
  EXPECT_EQ(SystemTraySetValue(rowCell_, traypermit::All), hr::Ok);
  EXPECT_EQ(enabled(), "+++-+++++");
  EXPECT_EQ(SystemTraySetButtons(rowCell_, traybit::All), hr::Ok);
  EXPECT_EQ(enabled(), "+++++++++");

  // Skip off: the bit, the button and the key.
  EXPECT_EQ(SystemTraySetSkipEnabled(rowCell_, false), hr::Ok);
  EXPECT_FALSE(SystemTrayIsSkipEnabled(rowCell_));
  EXPECT_TRUE(row->buttons[traybutton::Skip].item->IsDisabled());
  ClearLogs();
  driver_.Key(kSkipKey);
  EXPECT_TRUE(Adv()->reported.empty());
  EXPECT_EQ(SystemTraySetSkipEnabled(rowCell_, true), hr::Ok);
  EXPECT_TRUE(SystemTrayIsSkipEnabled(rowCell_));
  // Null tasks: setters answer 1, queries their neutral answers.
  EXPECT_EQ(SystemTraySetSkipEnabled(nullptr, false), hr::False);
  EXPECT_EQ(SystemTraySetButtons(nullptr, 0), hr::False);
  EXPECT_EQ(SystemTraySetEnabled(nullptr, false), hr::False);
  EXPECT_EQ(SystemTraySetButtonMask(nullptr, 10), hr::False);
  EXPECT_FALSE(SystemTrayIsSkipEnabled(nullptr));
  EXPECT_EQ(SystemTrayTakeClickedButton(nullptr), -1);
  EXPECT_EQ(SystemTrayGetEdgeButton(nullptr, true), nullptr);
  // A disabled row reports nothing.
  EXPECT_EQ(SystemTraySetEnabled(rowCell_, false), hr::Ok);
  EXPECT_TRUE(SystemTrayIsDisabled(rowCell_));
  ClearLogs();
  driver_.Key(kSaveKey);
  EXPECT_TRUE(Adv()->reported.empty());
  EXPECT_EQ(SystemTraySetEnabled(rowCell_, true), hr::Ok);
  driver_.Key(kSaveKey);
  EXPECT_EQ(Adv()->reported, std::vector<SystemTrayCommand>{7});
}

TEST_F(SystemTray, FocusWrapsAlongTheRow) {
  CreateRow();
  CTWork_SystemTray* row = Row();
  const struct {
    i32 from;
    u32 key;
    i32 to;
  } moves[] = {{traybutton::Auto, vk::kLeft, traybutton::Settings},
               {traybutton::Hide, vk::kRight, traybutton::Auto},
               {traybutton::Save, vk::kRight, traybutton::Load},
               {traybutton::Save, vk::kUp, traybutton::Save}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.from);
    GsUIF::g_UIFControl.SetFocus(row->buttons[m.from].item, false);
    driver_.Key(m.key);
    EXPECT_EQ(row->focusedButton, m.to);
    EXPECT_TRUE(row->buttons[m.to].item->HasFocus());
  }
  // The edge buttons skip disabled ones.
  EXPECT_EQ(SystemTrayGetEdgeButton(rowCell_, true), row->buttons[0].item);
  EXPECT_EQ(SystemTrayGetEdgeButton(rowCell_, false), row->buttons[8].item);
  SystemTraySetButtons(rowCell_, ~traybit::Auto);
  EXPECT_EQ(SystemTrayGetEdgeButton(rowCell_, true), row->buttons[1].item);
}

TEST_F(SystemTray, TheCountdownTicksAndStops) {
  CreateRow();
  EXPECT_FALSE(SystemTrayIsAutoWaitRunning(rowCell_));
  EXPECT_EQ(SystemTraySetButtonMask(rowCell_, 40), hr::Ok);
  EXPECT_TRUE(SystemTrayIsAutoWaitRunning(rowCell_));
  ClearLogs();
  driver_.Frame();  // 40 -> 24: tick
  EXPECT_EQ(SystemTrayGetAutoWaitTime(rowCell_), 24u);
  driver_.Frame();  // 24 -> 8: tick
  driver_.Frame();  // 8 <= 16: stops without a tick
  driver_.Frame();
  EXPECT_EQ(Adv()->ticks, 2u);
  EXPECT_FALSE(SystemTrayIsAutoWaitRunning(rowCell_));
  EXPECT_EQ(SystemTrayGetAutoWaitTime(rowCell_), 0u);
  EXPECT_TRUE(Adv()->offered.empty());
  EXPECT_TRUE(Adv()->reported.empty());
  EXPECT_EQ(SystemTrayGetAutoWaitTime(nullptr), 0u);
}

TEST_F(SystemTray, NothingWhileTheQuitQueryRuns) {
  CreateRow();
  controller_.SetQuitHook(&SystemTrayOpenModal);
  controller_.RequestQuit();
  driver_.Frame();
  ASSERT_TRUE(TaskIsModalActive());
  SystemTraySetButtonMask(rowCell_, 1000);
  ClearLogs();
  driver_.Key(kSaveKey);
  ClickButton(traybutton::Load);
  EXPECT_TRUE(Adv()->reported.empty());
  EXPECT_TRUE(Adv()->offered.empty());
  EXPECT_EQ(Adv()->ticks, 0u);
  EXPECT_EQ(SystemTrayGetAutoWaitTime(rowCell_), 1000u);
  TaskKill(g_modalCell);
  driver_.Frame();
  ClearLogs();
  driver_.Key(kSaveKey);
  EXPECT_EQ(Adv()->reported, std::vector<SystemTrayCommand>{7});
  EXPECT_GT(Adv()->ticks, 0u);
}

TEST_F(SystemTray, ButtonLooks) {
  // Save forbidden (disabled look), auto mode on (its on mark), skip mode on
  // and focused (on mark while focused: the normal picture), load pressed.
  CreateRow(traypermit::Load | traypermit::QuickSave | traypermit::QuickLoad);
  SystemTraySetButtons(rowCell_, traybit::All);
  driver_.Frame();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/tray_normal.png", &report)) << report;
  SetScenarioAutoMode(true);
  SetScenarioSkipMode(true);
  GsUIF::g_UIFControl.SetFocus(Row()->buttons[traybutton::Skip].item, false);
  driver_.Frame();
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/tray_marked.png", &report)) << report;
  SetScenarioSkipMode(false);
  const Point p = ButtonCentre(traybutton::Load);
  driver_.Move(p.x, p.y);
  driver_.Press(vk::kLButton);
  EXPECT_EQ(Row()->buttons[traybutton::Load].state & 3u, 2u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/tray_pressed.png", &report)) << report;
  driver_.Release(vk::kLButton);
  // A lock leaves a permitted button in its normal look; focus is shown.
  CTaskInfo* locker = CreateTask(&ownCell_, u"choice");
  locker->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, locker);
  SystemTrayAddLock(rowCell_, locker);
  SystemTraySetLockMask(rowCell_, locker, 3);
  GsUIF::g_UIFControl.SetFocus(Row()->buttons[traybutton::Settings].item, false);
  driver_.Frame();
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/tray_locked.png", &report)) << report;
}

}  // namespace traytest
