#pragma once
// A controller with a recording graphics device and UI control, and tasks
// whose procedures write what happens into one event log.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TraceCapture.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"

namespace lwtest {

// The static inside an inline function is one object for the whole program, so this fixture and
// every test that includes it write to the same list. It outlives a test and has to be cleared
// between them.
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

inline std::string NameOf(const CTaskInfo* task) { return plat::Utf16ToUtf8(task->GetName()); }

// The events of one kind ("move", "draw", "release", ...) as a list of names.
inline std::vector<std::string> EventsOf(const std::string& kind) {
  // rfind with start 0 matches at the front of the string alone. With kind msg, the entry
  // msg:t:2:1 comes out as t:2:1, and the colon keeps a kind from matching a longer one that
  // begins with the same letters.
  std::vector<std::string> out;
  for (const auto& e : Events())
    if (e.rfind(kind + ":", 0) == 0) out.push_back(e.substr(kind.size() + 1));
  return out;
}

class RecordingGraphics : public ITaskGraphicsDevice {
 public:
  bool HasDevice() override { return hasDevice; }
  void SetFullViewport() override { calls.push_back("viewport"); }
  void RestoreDefaultStates() override { calls.push_back("states"); }
  void SetDefaultProjection() override { calls.push_back("projection"); }
  void Clear() override {
    calls.push_back("clear");
    // Logged here as well as in calls, so that a test can see where the clear falls among moves
    // and draws.
    Events().push_back("clear:");
  }
  HRESULT CopyBackBufferToTexture(CTexture* t) override {
    calls.push_back("copy-texture");
    // The pointer is stored and not followed, so a test may pass a made-up address.
    textureCopies.push_back(t);
    return copyResult;
  }
  HRESULT ResolveMultisample() override {
    calls.push_back("resolve");
    return hr::Ok;
  }
  HRESULT CopyBackBufferToSurface(CSSurface* s) override {
    calls.push_back("copy-surface");
    surfaceCopies.push_back(s);
    return copyResult;
  }
  HRESULT TestCooperativeLevel() override {
    calls.push_back("test");
    // With lostTests at 2, two calls report the loss and the third clears the flag and answers Ok.
    if (lostTests > 0) {
      --lostTests;
      lost = true;
      return kDeviceLost;
    }
    lost = false;
    return hr::Ok;
  }
  HRESULT CheckDevice(bool forced) override {
    EXPECT_TRUE(forced);
    ++checks;
    if (Failed(checkResult)) return checkResult;
    // A failing checkResult has already returned, so this countdown moves on successful checks
    // alone, while checks counts both. At 2, the second success clears the lost flag. Testing for
    // more than 0 first keeps 0 meaning that nothing recovers.
    if (checksUntilRecovered > 0 && --checksUntilRecovered == 0) lost = false;
    return hr::Ok;
  }
  bool IsLost() override { return lost; }
  void ClearWasReset() override { calls.push_back("clear-was-reset"); }
  bool HasPendingEvictions() override { return evictionsPending; }
  HRESULT ProcessPendingEvictions() override {
    calls.push_back("evict");
    // The flag drops even when evictResult is a failure, so a failed pass is not pending again.
    evictionsPending = false;
    return evictResult;
  }

  static constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868u);
  bool hasDevice = true;
  bool lost = false;
  int lostTests = 0;             // TestCooperativeLevel answers "lost" this often
  int checksUntilRecovered = 0;  // the lost flag clears at this check (0: never)
  HRESULT checkResult = hr::Ok;
  HRESULT copyResult = hr::Ok;
  HRESULT evictResult = hr::Ok;
  bool evictionsPending = false;
  int checks = 0;
  std::vector<std::string> calls;
  std::vector<CTexture*> textureCopies;
  std::vector<CSSurface*> surfaceCopies;
};

class RecordingInput : public ITaskInputControl {
 public:
  bool ProcessInput() override {
    ++inputSteps;
    return true;
  }
  // Back at 0 when locks and unlocks balance, and negative after one unlock too many.
  void LockInput() override { ++lockCount; }
  void UnlockInput() override { --lockCount; }
  int inputSteps = 0;
  int lockCount = 0;
};

// The work of every test task: what its procedures do.
struct TestWork : ITaskWork {
  // Logging from the destructor ties the release event to the work really being deleted, whichever
  // procedure did it.
  ~TestWork() override { Events().push_back("release:" + name); }
  std::string name;
  std::function<TaskResult(CTaskInfo*)> onMove;
  std::function<TaskResult(CTaskInfo*)> onDraw;
  std::function<int(CTaskInfo*, u32, uintptr_t)> onMessage;
  int moves = 0;
};

struct OtherWork : ITaskWork {};

// The move and draw procedures use the result without a null test, so they suit tasks that carry a
// TestWork.
inline TestWork* WorkOf(CTaskInfo* task) {
  TestWork* w = nullptr;
  EXPECT_EQ(TaskGetWorkAs(task, &w), hr::Ok);
  return w;
}

inline TaskResult TestMoveProc(CTaskInfo* task) {
  TestWork* w = WorkOf(task);
  // Logged and counted before the hook runs, so whatever the hook causes comes later in the log.
  Events().push_back("move:" + w->name);
  ++w->moves;
  return w->onMove ? w->onMove(task) : TASK_CONTINUE;
}

inline TaskResult TestDrawProc(CTaskInfo* task) {
  TestWork* w = WorkOf(task);
  Events().push_back("draw:" + w->name);
  return w->onDraw ? w->onDraw(task) : TASK_CONTINUE;
}

// Messages 3, 4 and 5 carry a task, the others a number.
inline int TestMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter) {
  // Nodes without a work use this procedure too, so a missing work is no failure here and the
  // task's own name is logged instead.
  TestWork* w = dynamic_cast<TestWork*>(task->Work());
  const std::string name = w ? w->name : NameOf(task);
  std::string p = (message >= 3 && message <= 5) ? NameOf(reinterpret_cast<CTaskInfo*>(parameter))
                                                   : std::to_string(parameter);
  Events().push_back("msg:" + name + ":" + std::to_string(message) + ":" + p);
  return w && w->onMessage ? w->onMessage(task, message, parameter) : 0;
}

class TaskSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The task functions refuse calls from other threads, so the test's thread is registered
    // before any of them is used.
    plat::SetMainThreadId(plat::CurrentThreadId());
    ResetFatalErrorState();
    Events().clear();
    ASSERT_TRUE(controller.Initialize(&input, &graphics));
    SetTaskController(&controller);
  }
  void TearDown() override {
    controller.ReleaseAll();
    // The controller is a member of this fixture, and the global pointer would dangle once the
    // fixture is gone.
    SetTaskController(nullptr);
    ResetFatalErrorState();
  }

  // A task named `name` in its own cell, with a work, both procedures and the
  // logging message procedure; attached under `parent` (null: top level)
  // unless told otherwise.
  CTaskInfo* Make(const std::string& name, CTaskInfo* parent, u32 move, u32 draw, bool visible = true,
                  bool attach = true) {
    // A reference into a std::map stays valid when more names are added. The task keeps this
    // address and writes null there when it is forgotten, which a vector that grows would break.
    CTaskInfo*& cell = cells[name];
    CTaskInfo* t = CreateTask(&cell, plat::Utf8ToUtf16(name).c_str());
    CTaskWorkAlloc<TestWork> alloc;
    auto* w = dynamic_cast<TestWork*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc));
    w->name = name;
    t->SetMainProc(&TestMoveProc, nullptr);
    t->SetDrawProc(&TestDrawProc, nullptr);
    t->SetMessageProc(&TestMessageProc);
    t->SetMovePriority(move);
    t->SetDrawPriority(draw);
    if (attach) TaskAttach(parent, t);
    if (visible) TaskShow(t);
    return t;
  }
  // An unknown name is inserted as null, so it reads the same as a cell that has been cleared.
  CTaskInfo* Cell(const std::string& name) { return cells[name]; }

  bool Frame() {
    Events().clear();
    return controller.RunFrame();
  }

  plat::FakeClock clock;
  // Members are built in this order and destroyed in reverse: the clock has to exist before
  // scopedClock takes its address, and the graphics and input objects have to outlive the
  // controller that was given them.
  plat::ScopedClock scopedClock{&clock};
  RecordingGraphics graphics;
  RecordingInput input;
  CTaskController controller;
  std::map<std::string, CTaskInfo*> cells;
  TraceCapture trace;
};

using Names = std::vector<std::string>;

}  // namespace lwtest
