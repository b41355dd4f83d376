/*
 * Builds the global state that save code reaches through free accessor functions, and takes it
 * down again in an order that keeps every borrowed pointer valid. SaveEnv's SetUp creates the
 * device, then sets the clock and the box recorder, then calls BindSaveGame; TearDown unbinds
 * first and destroys the device last. Because the state is global, each bind needs its unbind
 * before another test starts. Populate, StateBytes and ReadState work on one save state alone, so
 * a test can fill it, turn it into bytes and read those back.
 */
#pragma once
// What the save tests share: a save folder in a temporary directory, the
// program's graphics object on a headless device (for thumbnails), the
// scenario variable names, the game object and the game's save data
// registered, a clock the test drives, and a recorder of message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/Game.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Lib/user/BitSwitch.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/Trace.h"
#include "Lib/app/MemoryRWFile.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/advobj/AdvStateWriter.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"

namespace savetest {

namespace g = plat::gfx;

// The save side of the game object.
class TestGame : public CGame {
 public:
  HRESULT Initialize() override { return hr::Ok; }
  HRESULT OnStartupTask() override { return hr::Ok; }
  HRESULT StartupJob(IThreadJobHandlerInterface*) override { return hr::Ok; }
  HRESULT PollStartup() override { return hr::Ok; }
  void OnShutdown() override {}
  // Registers the same state object that WriteGameSave and LoadGameSave use, so what a test puts
  // into State() is what a save writes.
  HRESULT RegisterSaveData() override { return RegisterLocalSaveData(&GetGameLocalSaveData()); }
  ILocalSaveData* GameLocalSaveData() override { return &GetGameLocalSaveData(); }
  HRESULT ReleaseSaveData() override {
    GetGameLocalSaveData().Release();
    return hr::Ok;
  }
  HRESULT LoadGameSave(u32 n) override { return LoadLocalSavePrivateData(n, &GetGameLocalSaveData().State(), 0); }
  Result WriteGameSave(u32 n) override {
    // Counted before the write, so an attempt that fails is counted too.
    ++writes;
    return WriteLocalSavePrivateData(n, &GetGameLocalSaveData().State());
  }
  bool IsMovieFlagSet() override { return GetGameLocalSaveData().State().IsMovieFlagSet(); }
  HRESULT InitSaveData() override { return GetGameLocalSaveData().Initialize(); }
  HRESULT MarkClearData(CTaskInfo*) override { return hr::Ok; }
  HRESULT ApplyPendingStart(u32) override { return hr::Ok; }
  HRESULT ClearPendingStart() override { return hr::Ok; }
  HRESULT OnAdventureEnd() override { return hr::Ok; }
  u32 writes = 0;
};

// Strings are held by value, so a record stays readable after the message box request is gone.
struct BoxSeen {
  u32 type;
  std::u16string text;
  std::u16string caption;
};

// One list for the whole program. It outlives a single test, which is why SetUp clears it.
inline std::vector<BoxSeen>& Boxes() {
  static std::vector<BoxSeen> boxes;
  return boxes;
}

// The save folder, the scenario variable names, the game object and its
// save data registered, the global save reset, a fresh header.
inline void BindSaveGame(TestGame* game, const std::u16string& folder) {
  SetSystemFileFolder(folder);
  CScenarioVariableNameList* locals = GetLocalScenarioVariableNames();
  // Names left by an earlier bind must go first. The numbers 1 and 7 given below are the indices
  // Populate fills with 42 and -5.
  locals->Clear();
  locals->Add(u"rv", 0);
  locals->Add(u"lFlag", 1);
  locals->Add(u"lCount", 7);
  ReleaseGlobalScenarioVariables();
  // A failing ASSERT returns from this helper only, and the caller carries on. In a SetUp, gtest
  // then skips the test body but still runs TearDown.
  ASSERT_EQ(CreateGlobalScenarioVariables(20), hr::Ok);
  AddGlobalScenarioVariableName(u"flgCleared", 0);
  AddGlobalScenarioVariableName(u"gRoute", 3);
  SetGameObject(game);
  SetGlobalSaveGameData(&GetGameGlobalSaveData());
  ASSERT_EQ(game->RegisterSaveData(), hr::Ok);
  ResetGlobalData();
  GetReadTextFlags().Clear();
  GetSecondReadTextFlags().Clear();
  GetLocalSaveHeader() = LocalSaveHeader{};
}

// Must run while the device still exists and before the TestGame is destroyed: thumbnails are
// released here, and the global pointer to the game object is dropped.
inline void UnbindSaveGame() {
  ReleaseSaveThumbnails();
  UnregisterLocalSaveData();
  SetGlobalSaveGameData(nullptr);
  SetGameObject(nullptr);
  ReleaseGlobalScenarioVariables();
  GetLocalScenarioVariableNames()->Clear();
  SetSystemFileFolder(u"");
}

// The game's 1280x720 windowed device on a new software system, presenting
// at once when `immediate` is set.
inline HRESULT CreateGameDevice(g::Ref<g::System>* system, bool immediate = false) {
  *system = g::CreateSoftSystem();
  g::PresentParams p;
  p.backBufferWidth = 1280;
  p.backBufferHeight = 720;
  p.windowed = true;
  if (immediate) p.presentationInterval = g::present::IntervalImmediate;
  // Only the address matters, as the window argument. Being static, it stays valid after this
  // function returns.
  static int window;
  return TheGraphics().CreateDevice(system->Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                    g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0, false);
}

class SaveEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    ASSERT_EQ(CreateGameDevice(&system_, true), hr::Ok);
    plat::SetClock(&clock_);
    Boxes().clear();
    // The caption may be null and is then recorded as an empty string. The handler answers at
    // once, so no test waits on a box.
    SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
      Boxes().push_back({r.type, r.text, r.caption ? r.caption : u""});
      return plat::ui::UnattendedAnswer(r.type);
    });
    BindSaveGame(&game_, dir_.Path());
  }
  void TearDown() override {
    UnbindSaveGame();
    // The clock and the game are members of this fixture, so the globals must stop pointing at
    // them before it is destroyed.
    SetMessageBoxHandler(nullptr);
    plat::SetClock(nullptr);
    TheGraphics().Destroy();
  }

  CLocalSavePrivateData& State() { return GetGameLocalSaveData().State(); }
  // The snapshot work files a save packs (the game writes them as it goes).
  void WriteSnapshots() {
    ASSERT_EQ(WriteSnapshotFile123(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile124(), hr::Ok);
    ASSERT_EQ(WriteSnapshotFile125(), hr::Ok);
  }
  std::vector<u8> FileBytes(u32 index) const { return lwfix::ReadWholeFile(LocalSavePath(index)); }

  // Two threads below the main one (one a child of the other), call stacks,
  // a title stack, variables, an argument frame, scene objects, a movie.
  static void Populate(CLocalSavePrivateData& s) {
    CLocalSceneParamList& list = s.SceneParams();
    // The push comes between two different titles, so a mix-up of the stacked title and the
    // current one would show.
    list.Main()->SetSaveTitle(u"港の灯", 36);
    list.Main()->PushSaveTitle();
    list.Main()->SetSaveTitle(u"第二章　霧の朝", 36);
    list.Main()->SetScriptName(u"chapter02");
    list.Main()->SetScriptOffset(0x120);
    list.Main()->SetLabel(u"harbour");
    // The braces zero the arrays. The copies below bring no terminator, for example four units for
    // "main", so the zero after them ends the text.
    SReturnPoint call{};
    std::u16string file = u"main", label = u"back";
    std::copy(file.begin(), file.end(), call.file);
    std::copy(label.begin(), label.end(), call.label);
    call.subPosition = 2;
    call.argumentFrame = 1;
    list.Main()->PushCallStack(&call);
    // The second path is the first plus one more step, which makes its thread the child; the
    // parent is created before it.
    const u16 p1[] = {0, 3}, p2[] = {0, 3, 1};
    CLocalSceneParam* r = nullptr;
    list.CreateEntry(p1, 2, &r);
    r->SetScriptName(u"side");
    list.CreateEntry(p2, 3, &r);
    r->PushCallStack(&call);
    *s.Variables().At(1) = 42;
    *s.Variables().At(7) = -5;
    // One integer cell and one string cell, so both kinds pass through writing and reading.
    auto frame = std::make_unique<SParamStackFactor>();
    frame->cells.resize(2);
    frame->cells[0].kind = paramkind::Integer;
    frame->cells[0].value = 77;
    frame->cells[1].kind = paramkind::String;
    frame->cells[1].text = "arg";
    s.CallStack().push_back(std::move(frame));
    lwfix::AdvObjectParams object;
    object.id = 5;
    object.name = u"bg";
    const std::vector<u8> block = lwfix::AdvStateImage::Of({}, {object}).Block();
    CRWFile f;
    OpenMemoryFile(&f, block);
    EXPECT_EQ(s.Objects().LoadState(f.GetHandle()), hr::Ok);
    s.SetMovie(3, 2);
    s.Status().Set(0, 4);
  }
  static std::vector<u8> StateBytes(CLocalSavePrivateData& s) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
    EXPECT_EQ(s.Write(&f), hr::Ok);
    std::vector<u8> b;
    ReadWholeFileObject(&f, &b);
    return b;
  }
  // Returns the result of the read instead of expecting success, so a test can pass damaged bytes
  // and check the failure.
  static HRESULT ReadState(CLocalSavePrivateData& s, const std::vector<u8>& bytes) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f, bytes), hr::Ok);
    return s.Read(&f);
  }

  lwfix::TempDir dir_;
  plat::FakeClock clock_;
  TestGame game_;
  g::Ref<g::System> system_;
};

}  // namespace savetest
