// The button row's system functions on a waiting command: each command by
// key and by click hands the adventure's steps to its function and freezes
// the script; the toggles, a scene replay's refusals, the nested flag, the
// auto-mode hold, hiding and showing the windows, the screen-mode switch,
// and the faults of the quick functions and of a refused screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "Common/BackLogControl/BackLog.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/TrayFixture.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace AdvPart;
using traytest::TrayTest;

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

// The waiting command: the script's stand-in asks the adventure every frame
// while it is not frozen.
struct Probe : ITaskWork {
  CTWork_Adventure* adv = nullptr;
  u32 calls = 0;
  bool lastTaken = false;
  bool everTaken = false;  // since the test last cleared it
  HRESULT lastStatus = hr::Ok;
  bool holdFunctions = false;  // note the function's first step and keep it from running
  TaskProc takenStep = nullptr;
};

Result WaitingCommand(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::Ok; }

TaskResult ProbeMove(CTaskInfo* task) {
  auto* p = static_cast<Probe*>(task->Work());
  bool advanced = false;
  p->lastStatus = hr::Ok;
  p->lastTaken = HandleSystemCommand(p->adv, nullptr, &p->lastStatus, &advanced, false, &WaitingCommand, 0);
  ++p->calls;
  p->everTaken |= p->lastTaken;
  CTaskInfo* adv = p->adv->task;
  if (p->holdFunctions && adv->MainProc() != &TaskProcContinue) {
    p->takenStep = adv->MainProc();
    adv->SetMainProc(&TaskProcContinue, nullptr);
  }
  return TASK_CONTINUE;
}

int AdvMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  auto* w = static_cast<CTWork_Adventure*>(task->Work());
  auto* r = reinterpret_cast<SystemTrayRequest*>(parameter);
  return r && r->task == w->trayTask ? TrayCommandNotice(w, r) : 0;
}

class AdvSystem : public TrayTest {
 public:
  void SetUp() override {
    TrayTest::SetUp();
    BindRowKeys();
    ResetAutoSkipModes();
    ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
    advTask_ = CreateTask(&advCell_, u"adventure");
    CTaskWorkAlloc<CTWork_Adventure> alloc;
    adv_ = dynamic_cast<CTWork_Adventure*>(TaskAllocWork(advTask_, &TaskReleaseWorkProc, alloc));
    ASSERT_NE(adv_, nullptr);
    adv_->task = advTask_;
    advTask_->SetMainProc(&TaskProcContinue, nullptr);
    advTask_->SetDrawProc(&TaskProcContinue, nullptr);
    advTask_->SetMessageProc(&AdvMessage);
    TaskAttach(nullptr, advTask_);
    TaskShow(advTask_);

    CTaskInfo* probe = CreateTask(&adv_->scenarioTask, u"script");
    CTaskWorkAlloc<Probe> probeAlloc;
    probe_ = dynamic_cast<Probe*>(TaskAllocWork(probe, &TaskReleaseWorkProc, probeAlloc));
    ASSERT_NE(probe_, nullptr);
    probe_->adv = adv_;
    probe->SetMainProc(&ProbeMove, nullptr);
    probe->SetDrawProc(&TaskProcContinue, nullptr);
    probe->SetMovePriority(100);  // before the row, which runs its input itself when nobody asked
    TaskAttach(advTask_, probe);
    TaskShow(probe);

    ASSERT_EQ(adv_->CreateSystemTray(), hr::Ok);
    ASSERT_EQ(adv_->ShowSystemTray(), hr::Ok);
    driver_.Frame();
  }
  void TearDown() override {
    ResetAutoSkipModes();
    TrayTest::TearDown();
  }

  CTWork_SystemTray* AdvRow() { return static_cast<CTWork_SystemTray*>(adv_->trayTask->Work()); }
  void ClickRowButton(i32 b) {
    const Rect r = AdvRow()->buttons[b].item->ScreenRect();
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver_.Move(x, y);
    driver_.Click(x, y);
  }
  // Puts the adventure back to a waiting script after a function was taken.
  void BackToWaiting() {
    advTask_->SetMainProc(&TaskProcContinue, nullptr);
    TaskSetFrozen(adv_->scenarioTask, false);
    SystemTraySetEnabled(adv_->trayTask, true);
    adv_->resumeStep = nullptr;
    driver_.Frame();
  }

  CTaskInfo* advCell_ = nullptr;
  CTaskInfo* advTask_ = nullptr;
  CTWork_Adventure* adv_ = nullptr;
  Probe* probe_ = nullptr;
};

struct CommandCase {
  const char* name;
  std::function<void(AdvSystem*)> act;
  TaskProc firstStep;
  u8 byClick;
};

const CommandCase kCommands[] = {
    {"save key (7)", [](AdvSystem* t) { t->driver_.Key(kSaveKey); }, &AdvStepSaveWindow, 0},
    {"save button (8)", [](AdvSystem* t) { t->ClickRowButton(traybutton::Save); }, &AdvStepSaveWindow, 1},
    {"load key (9)", [](AdvSystem* t) { t->driver_.Key(kLoadKey); }, &AdvStepLoadWindow, 0},
    {"load button (10)", [](AdvSystem* t) { t->ClickRowButton(traybutton::Load); }, &AdvStepLoadWindow, 1},
    {"quick save key (11)", [](AdvSystem* t) { t->driver_.Key(kQuickSaveKey); }, &AdvStepQuickSaveAsk, 0},
    {"quick save button (12)", [](AdvSystem* t) { t->ClickRowButton(traybutton::QuickSave); }, &AdvStepQuickSaveAsk, 1},
    {"quick load key (13)", [](AdvSystem* t) { t->driver_.Key(kQuickLoadKey); }, &AdvStepQuickLoadAsk, 0},
    {"quick load button (14)", [](AdvSystem* t) { t->ClickRowButton(traybutton::QuickLoad); }, &AdvStepQuickLoadAsk, 1},
    {"backlog key (15)", [](AdvSystem* t) { t->driver_.Key(kBacklogKey); }, &AdvStepBackLog, 0},
    {"backlog button (16)", [](AdvSystem* t) { t->ClickRowButton(traybutton::Backlog); }, &AdvStepBackLog, 1},
    {"settings key (19)", [](AdvSystem* t) { t->driver_.Key(kSettingsKey); }, &AdvStepSettings, 0},
    {"settings button (20)", [](AdvSystem* t) { t->ClickRowButton(traybutton::Settings); }, &AdvStepSettings, 1},
    {"show/hide key (4)", [](AdvSystem* t) { t->driver_.Key(kToggleKey); }, &AdvStepHideUi, 0},
    {"right click (4)", [](AdvSystem* t) { t->driver_.Click(200, 200, plat::vk::kRButton); }, &AdvStepHideUi, 0},
};

TEST_F(AdvSystem, EachCommandByKeyAndButtonTakesItsFunction) {
  probe_->holdFunctions = true;
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    probe_->takenStep = nullptr;
    probe_->everTaken = false;
    c.act(this);
    EXPECT_EQ(probe_->takenStep, c.firstStep);
    EXPECT_TRUE(adv_->scenarioTask->IsFrozen()) << "the script waits";
    EXPECT_TRUE(SystemTrayIsDisabled(adv_->trayTask));
    EXPECT_EQ(adv_->resumeStep, &WaitingCommand);
    EXPECT_EQ(adv_->openedByKey, c.byClick);
    EXPECT_TRUE(probe_->everTaken);
    EXPECT_EQ(probe_->lastStatus, hr::Ok);
    BackToWaiting();
  }
}

TEST_F(AdvSystem, WithoutInputTheCommandAdvancesAndAHiddenRowTakesNothing) {
  probe_->holdFunctions = true;
  driver_.Frame();
  EXPECT_FALSE(probe_->lastTaken);
  TaskHide(adv_->trayTask);
  driver_.Key(kSaveKey);
  EXPECT_EQ(probe_->takenStep, nullptr);
  EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
}

TEST_F(AdvSystem, TheTogglesSwitchTheModesAndKeepTheScriptWaiting) {
  g_SystemInf.SetAutoWaitBase(2000);
  driver_.Key(kAutoKey);
  EXPECT_TRUE(GetScenarioAutoMode());
  EXPECT_TRUE(probe_->everTaken);
  EXPECT_TRUE(SystemTrayIsAutoWaitRunning(adv_->trayTask));
  EXPECT_EQ(advTask_->MainProc(), &TaskProcContinue);
  driver_.Key(kSkipKey);
  EXPECT_TRUE(GetScenarioSkipMode());
  EXPECT_FALSE(GetScenarioAutoMode());
  driver_.Key(kSkipKey);
  EXPECT_FALSE(GetScenarioSkipMode());
  EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
}

TEST_F(AdvSystem, AutoModeHoldsTheTextWhileTheCountdownRuns) {
  SetScenarioAutoMode(true);
  ASSERT_EQ(SystemTraySetButtonMask(adv_->trayTask, 100), hr::Ok);
  driver_.Frame();
  EXPECT_TRUE(probe_->lastTaken) << "held";
  ASSERT_TRUE(RunUntil([&] { return !SystemTrayIsAutoWaitRunning(adv_->trayTask); }));
  driver_.Frame();
  EXPECT_FALSE(probe_->lastTaken) << "the text may go on";
}

TEST_F(AdvSystem, ASceneReplayRefusesSavingAndLoading) {
  probe_->holdFunctions = true;
  adv_->kind = kAdvKindSceneReplay;
  for (u32 key : {kSaveKey, kLoadKey, kQuickSaveKey, kQuickLoadKey}) {
    SetScenarioSkipMode(true);
    probe_->everTaken = false;
    driver_.Key(key);
    EXPECT_EQ(probe_->takenStep, nullptr) << char(key);
    EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
    EXPECT_TRUE(probe_->everTaken) << "the input is still taken";
  }
  // Backlog, settings and hiding still work.
  driver_.Key(kBacklogKey);
  EXPECT_EQ(probe_->takenStep, &AdvStepBackLog);
}

TEST_F(AdvSystem, NothingOpensUnderTheNestedFlag) {
  probe_->holdFunctions = true;
  adv_->saveData.nestedFlag = 1;
  for (u32 key : {kSaveKey, kLoadKey, kQuickSaveKey, kQuickLoadKey, kBacklogKey, kSettingsKey, kToggleKey}) {
    driver_.Key(key);
    EXPECT_EQ(probe_->takenStep, nullptr) << char(key);
    EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
  }
}

TEST_F(AdvSystem, HidingAndAClickBringBackExactlyWhatWasVisible) {
  // In the work's own cells, as the adventure makes them: a released task
  // clears its cell, so the work never resets a task that is gone.
  CreateTask(&adv_->waitIconTask, u"icon");
  CreateTask(&adv_->choiceTask, u"choice");
  for (CTaskInfo* t : {adv_->waitIconTask, adv_->choiceTask}) {
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(advTask_, t);
  }
  TaskShow(adv_->waitIconTask);
  adv_->choiceTask->SetFlags(TASK_FLAG_ACTIVE);
  driver_.Key(kToggleKey);
  ASSERT_TRUE(RunUntil([&] { return adv_->uiHiddenByPlayer == 1; }, 3));
  EXPECT_FALSE(adv_->trayTask->IsVisible());
  EXPECT_FALSE(adv_->waitIconTask->IsVisible());
  driver_.Frame();
  driver_.Frame();
  EXPECT_EQ(advTask_->MainProc(), &AdvStepHiddenUi) << "stays hidden without input";
  const u32 calls = probe_->calls;
  // A left click of the frame, as the scenario engine's input sees it.
  SetScenarioFrameInputSource([](ScenarioFrameInput* in) { in->pressed = skipinput::LeftClick; });
  driver_.Frame();
  SetScenarioFrameInputSource(nullptr);
  ASSERT_TRUE(RunUntil([&] { return !adv_->scenarioTask->IsFrozen(); }, 5));
  EXPECT_EQ(adv_->uiHiddenByPlayer, 0);
  EXPECT_TRUE(adv_->trayTask->IsVisible());
  EXPECT_TRUE(adv_->waitIconTask->IsVisible());
  EXPECT_FALSE(adv_->choiceTask->IsVisible()) << "was not visible before";
  EXPECT_FALSE(SystemTrayIsDisabled(adv_->trayTask));
  EXPECT_EQ(adv_->resumeStep, nullptr);
  driver_.Frame();
  EXPECT_GT(probe_->calls, calls) << "the waiting command runs again";
}

TEST_F(AdvSystem, AQuickLoadWithAnEmptyRingAsksNothingAndTheScriptGoesOn) {
  ASSERT_EQ(GetQuickLoadFileIndex(), 0u);
  lwtest::TraceCapture trace;
  driver_.Key(kQuickLoadKey);
  ASSERT_TRUE(RunUntil([&] { return !adv_->scenarioTask->IsFrozen(); }, 3));
  EXPECT_EQ(adv_->resumeStep, nullptr);
  EXPECT_FALSE(TaskIsScenePending()) << "no question";
  EXPECT_TRUE(trace.Has(u"no quick save"));
  EXPECT_NE(adv_->saveRequest.mode, savewin::ModeLoad);
}

TEST_F(AdvSystem, ARefusedScreenIsDroppedAndTheScriptGoesOn) {
  lwtest::TraceCapture trace;
  CTaskInfo* otherCell = nullptr;
  CTaskInfo* other = CreateTask(&otherCell, u"other screen");
  for (TaskProc step : {&AdvStepSaveLoadOpen, &AdvStepQuickSaveAsk, &AdvStepBackLogOpen}) {
    adv_->resumeStep = &WaitingCommand;
    TaskSetFrozen(adv_->scenarioTask, true);
    TaskPushScene(other);  // another system screen is on its way
    EXPECT_EQ(step(advTask_), TASK_CONTINUE);
    EXPECT_EQ(advTask_->MainProc(), &TaskProcNext);
    EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
    EXPECT_EQ(adv_->resumeStep, nullptr);
    EXPECT_FALSE(HasFatalError());
    TaskPushScene(nullptr);
  }
  EXPECT_EQ(trace.Count(u"system screen refused"), 3u);
  TaskDelete(other, LW_HERE);
}

// The settings key runs the steps for real: configuration mode parks the
// adventure behind the settings dialog, a text speed changed there is
// dropped by Cancel, and the script goes on from where it waited.
TEST_F(AdvSystem, TheSettingsKeyOpensConfigurationModeAndCancelPutsTheRecordBack) {
  constexpr int kTextItem = 3, kTextPage = 141, kTextSpeed = 1034;
  plat::ui::HeadlessHost host;
  plat::ui::SetCurrentHost(&host);
  BindSettingsPages();
  RegisterSettingsDialogTemplates();
  g_SystemInf.SetConfirmEnabled(11, true);  // Cancel after a change asks first
  const CSystemInf opening = g_SystemInf;
  auto pumped = [&](const std::function<bool()>& done) {
    return RunUntil([&] {
      host.Pump();
      return done();
    });
  };

  driver_.Key(kSettingsKey);
  ASSERT_TRUE(pumped([] { return IsSettingsDialogOpen(); }));
  EXPECT_TRUE(adv_->scenarioTask->IsFrozen());
  const u32 calls = probe_->calls;
  driver_.Frame();
  EXPECT_EQ(probe_->calls, calls) << "the adventure's scene is parked";

  host.Select(kSettingsTreeId, kTextItem, kSettingsDialogTemplate)
      .Scroll(kTextSpeed, plat::ui::scroll::Top, 0, kTextPage)
      .Click(plat::ui::answer::Cancel, kSettingsDialogTemplate)
      .Answer(plat::ui::box::IdYes);
  ASSERT_TRUE(pumped([&] { return !adv_->scenarioTask->IsFrozen(); }));
  EXPECT_EQ(host.Boxes().size(), 1u) << "the change was seen, so Cancel asked";

  EXPECT_FALSE(IsSettingsDialogOpen());
  CSystemInf expected = opening;
  expected.SetLastSettingsPage(kSettingPageText);
  EXPECT_EQ(std::memcmp(&g_SystemInf, &expected, sizeof expected), 0) << "Cancel puts the record back";
  EXPECT_EQ(adv_->resumeStep, nullptr);
  EXPECT_FALSE(SystemTrayIsDisabled(adv_->trayTask));
  driver_.Frame();
  EXPECT_GT(probe_->calls, calls) << "the waiting command runs again";
  EXPECT_FALSE(HasFatalError());
  plat::ui::SetCurrentHost(nullptr);
}

// The row's screen-mode button (commands 21 by key on the focused button,
// 22 by click) switches between window and full screen at once: the main
// loop is told, the script keeps waiting at its command and nothing else
// starts.
TEST_F(AdvSystem, TheScreenModeButtonSwitchesAtOnce) {
  probe_->holdFunctions = true;
  int window = 0;
  SetMainWindow(reinterpret_cast<plat::Window*>(&window));
  plat::AppMessage m{};
  while (plat::ProgramQueue().Peek(&m)) {
  }
  const Rect r = AdvRow()->buttons[traybutton::Hide].item->ScreenRect();
  const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  const struct {
    const char* name;
    std::function<void()> act;
    u8 byClick;
  } cases[] = {
      {"click (22)", [&] { ClickRowButton(traybutton::Hide); }, 1},
      {"decide on the focused button (21)",
       [&] {
         driver_.Move(x, y);
         driver_.Key(plat::vk::kReturn);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    probe_->everTaken = false;
    probe_->takenStep = nullptr;
    c.act();
    EXPECT_TRUE(probe_->everTaken);
    EXPECT_EQ(probe_->lastStatus, hr::Ok);
    EXPECT_EQ(probe_->takenStep, nullptr) << "no function's steps";
    EXPECT_FALSE(adv_->scenarioTask->IsFrozen());
    EXPECT_EQ(adv_->openedByKey, c.byClick);
    ASSERT_TRUE(plat::ProgramQueue().Peek(&m));
    EXPECT_EQ(m.message, plat::appmsg::kToggleFullScreen);
    EXPECT_FALSE(plat::ProgramQueue().Peek(&m)) << "once";
    driver_.Move(0, 0);
    driver_.Frame();
  }
  SetMainWindow(nullptr);
}

// The quick functions on a game state saved into the test's folder, with
// the boxes the player would see recorded.
class AdvSystemSaves : public AdvSystem {
 public:
  void SetUp() override {
    AdvSystem::SetUp();
    savetest::BindSaveGame(&game_, saves_.Path());
    ASSERT_EQ(WriteSnapshotFile123(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile124(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile125(), hr::Ok);
    ASSERT_EQ(InitSaveRings(), hr::Ok);
    savetest::Boxes().clear();
    SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
      savetest::Boxes().push_back({r.type, r.text, r.caption ? r.caption : u""});
      return plat::ui::UnattendedAnswer(r.type);
    });
    // No questions before the quick functions; the "done" notice is shown.
    g_SystemInf.SetConfirmEnabled(3, false);
    g_SystemInf.SetConfirmEnabled(5, false);
    g_SystemInf.SetConfirmEnabled(4, true);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    ReleaseBackLogImages();
    GetQuickSaveRing().Clear();
    GetAutoSaveRing().Clear();
    SetMessageBoxHandler(nullptr);
    savetest::UnbindSaveGame();
    AdvSystem::TearDown();
  }
  // Frames until the script waits at its command again.
  bool Resumed() { return RunUntil([&] { return !adv_->scenarioTask->IsFrozen() && !adv_->resumeStep; }, 10); }

  savetest::TestGame game_;
  lwfix::TempDir saves_;
};

// A quick save that cannot be written (a full disk, a folder in the way of
// every file of the ring) shows its own box and no "done" notice; the
// script goes on at its command and the ring stays empty. Once the files
// can be written the notice follows the save.
TEST_F(AdvSystemSaves, AFailedQuickSaveTellsThePlayerAndShowsNoNotice) {
  for (u32 i = 111; i < 121; ++i) ASSERT_TRUE(plat::CreateDirectoryTree(LocalSavePath(i)));
  lwtest::TraceCapture trace;
  driver_.Key(kQuickSaveKey);
  ASSERT_TRUE(Resumed());
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text.rfind(u"クイックセーブできませんでした。", 0), 0u);
  EXPECT_EQ(controller_.PendingRoot(), nullptr) << "no notice";
  EXPECT_EQ(TaskGetSceneDepth(), 0u);
  EXPECT_EQ(GetQuickLoadFileIndex(), 0u);
  EXPECT_FALSE(HasFatalError());
  const u32 calls = probe_->calls;
  driver_.Frame();
  EXPECT_GT(probe_->calls, calls) << "the waiting command runs again";

  for (u32 i = 111; i < 121; ++i) ASSERT_TRUE(std::filesystem::remove(plat::Utf16ToUtf8(LocalSavePath(i))));
  savetest::Boxes().clear();
  driver_.Key(kQuickSaveKey);
  ASSERT_TRUE(RunUntil([&] { return controller_.PendingRoot() != nullptr || TaskGetSceneDepth() > 0; }, 10));
  EXPECT_TRUE(savetest::Boxes().empty());
  EXPECT_EQ(GetQuickLoadFileIndex(), 111u);
}

// A quick save whose file was damaged is checked before anything fades: the
// player is told which file, nothing is loaded or removed, and the script
// goes on at its command.
TEST_F(AdvSystemSaves, ABrokenQuickSaveIsToldAndPlayGoesOn) {
  ASSERT_EQ(QuickSave(nullptr), hr::Ok);
  const u32 index = GetQuickLoadFileIndex();
  ASSERT_NE(index, 0u);
  std::vector<u8> bytes = lwfix::ReadWholeFile(LocalSavePath(index));
  ASSERT_GT(bytes.size(), 100u);
  bytes[bytes.size() / 2] ^= 0x5A;
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(index)), bytes.data(), bytes.size()));
  savetest::Boxes().clear();
  driver_.Key(kQuickLoadKey);
  ASSERT_TRUE(Resumed());
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text,
            u"セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=" +
                plat::Utf8ToUtf16(std::to_string(index)) + u"\n");
  EXPECT_NE(adv_->saveRequest.mode, savewin::ModeLoad);
  EXPECT_EQ(adv_->fadeTask, nullptr) << "nothing faded";
  EXPECT_EQ(lwfix::ReadWholeFile(LocalSavePath(index)), bytes) << "the file is kept as it was";
  EXPECT_EQ(GetQuickLoadFileIndex(), index);
  EXPECT_FALSE(HasFatalError());
}

// Hiding the windows and bringing them back by a click: the screen before,
// hidden and shown again (goldens), the last the same as the first.
TEST_F(AdvSystem, HiddenAndShownWindowsGoldens) {
  TaskShow(game_);
  driver_.Frames(2);
  std::string report;
  const dialogtest::g::Image shown = Screen();
  EXPECT_TRUE(dialogtest::g::MatchesGolden(shown, "adv/windows_shown.png", &report)) << report;
  driver_.Key(kToggleKey);
  ASSERT_TRUE(RunUntil([&] { return adv_->uiHiddenByPlayer == 1 && !adv_->trayTask->IsVisible(); }, 5));
  driver_.Frames(2);
  EXPECT_TRUE(dialogtest::g::MatchesGolden(Screen(), "adv/windows_hidden.png", &report)) << report;
  SetScenarioFrameInputSource([](ScenarioFrameInput* in) { in->pressed = skipinput::LeftClick; });
  driver_.Frame();
  SetScenarioFrameInputSource(nullptr);
  ASSERT_TRUE(RunUntil([&] { return !adv_->scenarioTask->IsFrozen(); }, 5));
  driver_.Frames(2);
  EXPECT_TRUE(Screen() == shown) << "exactly what was visible";
}

// A round trip from the waiting command through a system screen and back:
// the backlog opens as a scene over the adventure, which is suspended and
// whose script waits; closing it resumes the adventure and the command
// runs again.
TEST_F(AdvSystemSaves, ABacklogRoundTripComesBackToTheWaitingCommand) {
  ASSERT_EQ(LoadBackLogImages(), hr::Ok);
  const u32 depth = TaskGetSceneDepth();
  driver_.Key(kBacklogKey);
  ASSERT_TRUE(RunUntil([&] { return TaskGetSceneDepth() == depth + 1; }, 10));
  EXPECT_EQ(adv_->suspended, 1);
  EXPECT_TRUE(adv_->scenarioTask->IsFrozen());
  EXPECT_EQ(adv_->resumeStep, &WaitingCommand);
  const u32 calls = probe_->calls;
  driver_.Frames(5);
  EXPECT_EQ(probe_->calls, calls) << "the adventure stands still under the backlog";
  // Cancel, as often as it takes the backlog to be ready for it.
  for (u32 i = 0; i < 60 && TaskGetSceneDepth() > depth; ++i) driver_.Key(plat::vk::kEscape);
  ASSERT_TRUE(RunUntil([&] { return TaskGetSceneDepth() == depth; }, 60));
  ASSERT_TRUE(Resumed());
  EXPECT_EQ(adv_->suspended, 0);
  EXPECT_TRUE(adv_->trayTask->IsVisible());
  EXPECT_FALSE(SystemTrayIsDisabled(adv_->trayTask));
  driver_.Frames(2);
  EXPECT_GT(probe_->calls, calls) << "the waiting command runs again";
  EXPECT_FALSE(HasFatalError());
}

}  // namespace
