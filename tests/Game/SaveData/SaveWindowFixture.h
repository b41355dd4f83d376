#pragma once
// The save window on the dialog fixture's program: its picture in the data
// folder, a save folder with the game's save data registered, the worker
// running for the slot loads, a headless dialog host that answers (and
// records) the comment dialog and every message box, and the keys of the
// page and mode inputs. Saves are made through the real slot save with a
// title, a comment, a play time and a clock time of the test's choosing.
#include <functional>
#include <string>

#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/ThreadWorker.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/savewin/SaveWindowFixture.h"
#include "platform/ui/HeadlessHost.h"

namespace savewintest {

using namespace dialogtest;
using W = CTWork_SaveDataWindow;

constexpr u32 kToSaveKey = 'S', kToLoadKey = 'L';

struct SaveSpec {
  u32 index = 0;
  std::u16string title;
  std::u16string comment;
  u16 minute = 0;
  u64 playMs = 0;
  u32 thumbnail = 0x000000;  // COLORREF of the thumbnail
};

class SaveWindowTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(lwfix::WriteSaveWindowData(dir_.Path()));
    savetest::BindSaveGame(&game_, saves_.Path());
    ASSERT_EQ(WriteSnapshotFile123(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile124(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile125(), hr::Ok);
    plat::ui::SetCurrentHost(&host_);
    SetMessageBoxHandler(&ShowMainWindowMessageBox);
    g_InputPlus.AddKeyAssignPacked(0x400, 0, 0, vk::kPrior);
    g_InputPlus.AddKeyAssignPacked(0x800, 0, 0, vk::kNext);
    g_InputPlus.AddKeyAssignPacked(0x100000, 0, 0, static_cast<u8>(kToSaveKey));
    g_InputPlus.AddKeyAssignPacked(0x200000, 0, 0, static_cast<u8>(kToLoadKey));
    g_SystemInf.SetSaveCommentEnabled(false);
    for (u32 q = 0; q < kConfirmBitCount; ++q) g_SystemInf.SetConfirmEnabled(q, true);
    g_SystemInf.SetSaveWindowPage(0);
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    SetTitle(u"第一章　灯の街");
    // Each frame's first system sound is recorded and taken, as the main loop plays it.
    driver_.SetFrameRunner([this] {
      if (awaitWorker_) AwaitQueuedJobs();
      g_FrameTimer.cappedElapsed = frameMs_;
      ASSERT_TRUE(controller_.RunFrame());
      if (PendingSystemSe() >= 0) sounds_.push_back(PendingSystemSe());
      PlayPendingSystemSe();
    });
  }
  void TearDown() override {
    controller_.ReleaseAll();
    g_ThreadWorker.Stop();
    SetWheelNotches(0);
    GetAutoSaveRing().Clear();
    GetQuickSaveRing().Clear();
    SetMessageBoxHandler(nullptr);
    plat::ui::SetCurrentHost(nullptr);
    savetest::UnbindSaveGame();
    DialogTest::TearDown();
  }

  static void AwaitQueuedJobs() { lwtest::AwaitQueuedJobs(); }
  static void SetTitle(const std::u16string& title) {
    GetGameLocalSaveData().State().SceneParams().Main()->SetSaveTitle(title.c_str(), 36);
  }
  // A save made as the game makes one, at 2026-12-01 10:<minute>.
  void Save(const SaveSpec& s) {
    SetTitle(s.title);
    LocalSaveHeader& h = GetLocalSaveHeader();
    std::fill(std::begin(h.comment), std::end(h.comment), u'\0');
    std::copy(s.comment.begin(), s.comment.end(), h.comment);
    h.playTime = s.playMs;
    UpdateSaveHeaderTitle();
    const SystemTime t{2026, 12, 2, 1, 10, s.minute, 30, 0};
    driver_.Clock().SetLocalTime(t);
    driver_.Clock().SetUtcTime(t);
    CSurface* thumbnail = GetCurrentSaveThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->ColorFill(s.thumbnail, 255), hr::Ok);
    ASSERT_EQ(SaveLocalSlot(s.index, thumbnail), hr::Ok);
  }
  // Three saves on the first page: files 1, 2 and 4.
  void ThreeSaves() {
    Save({1, u"港の灯", u"はじめての夜", 5, 3723000, 0x3060C0});
    Save({2, u"霧の朝", u"", 6, 86399000, 0x30A060});
    Save({4, u"灯守りの家", u"三つ目", 7, 360000000, 0xA04080});
  }
  std::vector<u8> FileBytes(u32 index) const { return lwfix::ReadWholeFile(LocalSavePath(index)); }

  // Starts the window for the request kept in request_ (no frame run).
  void Start() {
    root_ = TaskGetRoot();
    depth_ = TaskGetSceneDepth();
    ASSERT_EQ(StartSaveDataWindowInter(&request_), hr::Ok);
    inter_ = controller_.PendingRoot();
    ASSERT_NE(inter_, nullptr);
  }
  // Opens the window and runs it until it takes input.
  void Open(u32 mode, u32 flags = 0, u8 mouse = 0) {
    request_ = SaveDataWindowRequest{};
    request_.mode = mode;
    request_.flags = flags;
    mouse_ = mouse;
    request_.mouse = &mouse_;
    Start();
    ASSERT_TRUE(Idle());
  }
  // The save window that `open` leads to (a screen that starts it), once it takes input.
  bool SaveWindowOpensAfter(const std::function<void()>& open) {
    root_ = TaskGetRoot();
    depth_ = TaskGetSceneDepth();
    open();
    const auto windowOnTop = [this] {
      return TaskGetSceneDepth() > depth_ && TaskGetRoot() &&
             dynamic_cast<CTWork_SaveDataWindowInter*>(TaskGetRoot()->Work()) != nullptr;
    };
    if (!RunUntil(windowOnTop, 60)) return false;
    inter_ = TaskGetRoot();
    return Idle();
  }
  // The entry task has no cell: it lives while its scene is on the stack.
  bool InterAlive() const { return inter_ && (TaskGetSceneDepth() > depth_ || controller_.PendingRoot() == inter_); }
  CTWork_SaveDataWindowInter* Inter() {
    return InterAlive() && IsTaskActive(inter_) ? dynamic_cast<CTWork_SaveDataWindowInter*>(inter_->Work()) : nullptr;
  }
  W* Window() {
    CTWork_SaveDataWindowInter* i = Inter();
    return i && i->window ? dynamic_cast<W*>(i->window->Work()) : nullptr;
  }
  // Frames until the window's scene is gone.
  bool Closed(u32 limit = 60) {
    return RunUntil([this] { return !InterAlive() && TaskGetRoot() == root_; }, limit);
  }
  bool Idle(u32 limit = 600) {
    return RunUntil([this] { return Window() && Window()->StateIndex() == 11 && Window()->PendingJobs() == 0; },
                    limit);
  }
  Point Centre(u16 id) const {
    const Rect r = savewin::ItemRect(id);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickItem(u16 id) {
    const Point p = Centre(id);
    driver_.Move(p.x, p.y);
    driver_.Click(p.x, p.y);
  }
  // The window's question dialog (the query under its front end), once it waits for an answer.
  CTWork_QueryDialog* Question() {
    CTaskInfo* front = Window() ? Window()->DialogTask() : nullptr;
    if (!IsTaskActive(front)) return nullptr;
    for (CTaskInfo* t = front->FirstChild(); t; t = front->NextChild(t)) {
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work())) return q->State() == 4 ? q : nullptr;
    }
    return nullptr;
  }
  // Answers the window's question with "はい" (button 0) or "キャンセル" (button 1).
  void Answer(bool yes) {
    ASSERT_TRUE(RunUntil([this] { return Question() != nullptr; }));
    const Rect r = Question()->Button(yes ? 0 : 1).item->ScreenRect();
    driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(RunUntil([this] { return !Window() || !IsTaskActive(Window()->DialogTask()); }));
  }
  // Closes the notice a window's message dialog shows (a scene over the window).
  void DismissNotice() {
    ASSERT_TRUE(RunUntil([this] { return TaskGetSceneDepth() > depth_ + 1; }));
    for (u32 i = 0; i < 60 && TaskGetSceneDepth() > depth_ + 1; ++i) driver_.Key(vk::kReturn);
    ASSERT_EQ(TaskGetSceneDepth(), depth_ + 1);
  }
  i32 FocusedItem() {
    for (u16 id = 0; id < savewin::kItems; ++id)
      if (Window()->Item(id).item->HasFocus()) return id;
    return -1;
  }

  savetest::TestGame game_;
  lwfix::TempDir saves_;
  plat::ui::HeadlessHost host_;
  SaveDataWindowRequest request_;
  u8 mouse_ = 0;
  CTaskInfo* inter_ = nullptr;
  CTaskInfo* root_ = nullptr;
  u32 depth_ = 0;
  u32 frameMs_ = 16;
  // Each frame first waits for the jobs queued on the worker, as the
  // whole-game runs do: a load queued in a frame is done by the next one
  // however busy the machine is, so the frames counted do not depend on it.
  bool awaitWorker_ = false;
  std::vector<i32> sounds_;
};

}  // namespace savewintest
