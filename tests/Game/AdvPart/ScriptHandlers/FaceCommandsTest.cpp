// The face commands through the adventure's command table: the face
// commands they append to the message window's text state, word for word;
// the list replayed into the face window as the next text does it (pictures
// at fixed frames), the same after the game state went through a save; the
// show command making the window it needs, and the others refusing without one.
#include <unistd.h>

#include <cstring>
#include <functional>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/AdvWindowFixture.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvRealTable.h"
#include "Game/AdvPart/ScriptHandlers/FaceCommands.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/MemoryRWFile.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

// What the reader answers for a set that ends before its header does: the
// set is broken, not the read.
constexpr HRESULT kShortSetCode = static_cast<HRESULT>(0x8007049Cu);

using AdvFaceWindow::FaceCommand;
using Words = std::array<u32, 6>;

Words WordsOf(const FaceCommand& c) {
  Words w;
  static_assert(sizeof(w) == sizeof(c));
  std::memcpy(w.data(), &c, sizeof(c));
  return w;
}

class FaceScript : public advwintest::AdvWindowTest {
 protected:
  void SetUp() override {
    advwintest::AdvWindowTest::SetUp();
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
    ASSERT_EQ(GetGameLocalSaveData().Initialize(), hr::Ok);
    ASSERT_EQ(RegisterLocalSaveData(&GetGameLocalSaveData()), hr::Ok);
    advtest::InstallRealAdvTable(bench.Table(), scntest::Bench::kRows);
    locals_.Create(500, &localNames_);
    adv.sceneList = &sceneList;
    adv.task = CreateTask(&advCell_, u"adventure");
    ASSERT_NE(adv.task, nullptr);
    adv.task->SetMainProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, adv.task);
    TaskShow(adv.task);
    ASSERT_EQ(CreateScenarioTask(&adv.scenarioTask, adv.task, 100, &sceneList, GetGlobalScenarioVariables(), &locals_,
                                 0x8000, bench.Table(), scntest::Bench::kRows, ScenarioStdSkip, AdvPart::AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(&adv))),
              hr::Ok);
    Frame(0);
    // The scene list has its main record once a script runs.
    ASSERT_TRUE(RunScript(""));
  }
  void TearDown() override {
    UnregisterLocalSaveData();
    GetGameLocalSaveData().Release();
    advwintest::AdvWindowTest::TearDown();
    GsUIF::g_UIFControl.Release();
  }
  // Runs the script to its end (it idles there); false when the run broke.
  bool RunScript(const std::string& source) {
    const std::string name = "f" + std::to_string(++runs_);
    bench.Add(name, source + "\n@A idle\nop 201\nop 14 s:\"idle\" i:0\n");
    EXPECT_EQ(ScenarioStartFile(adv.scenarioTask, &sceneList, plat::Utf8ToUtf16(name).c_str(), u"", false), hr::Ok);
    g_FrameTimer.cappedElapsed = 0;
    return controller_.RunFrame() && controller_.RunFrame();
  }
  // The window the adventure uses, as the adventure makes it.
  CTaskInfo* Window() {
    if (!adv.GetCurrentWindow()) {
      GetCurrentTextInfoPack()->windowX = 320;  // room for the faces at its left
      EXPECT_EQ(adv.EnsureWindow(), hr::Ok);
    }
    Frame(0);
    return adv.GetCurrentWindow();
  }
  // The list replayed into the window and played; the window at `shots` ms.
  void ReplayAndShoot(CTaskInfo* w, const AdvFaceWindow::CFaceSaveData* list, const char* tag) {
    ASSERT_EQ(AdvWindowApplyFaceCommands(w, list), hr::Ok);
    ASSERT_EQ(AdvWindowStartFaceMotions(w), hr::Ok);
    ASSERT_EQ(AdvWindowShow(w, false), hr::Ok);
    u32 at = 0;
    for (u32 shot : {16u, 200u, 560u, 1200u}) {
      for (; at < shot; at += 8) Frame(8);
      std::string report;
      EXPECT_TRUE(plat::gfx::MatchesGolden(Screen(), "faces/replay_" + std::to_string(shot) + ".png", &report))
          << tag << ": " << report;
    }
  }

  scntest::Bench bench;
  CLocalSceneParamList sceneList;
  AdvPart::CTWork_Adventure adv;

 private:
  CTaskInfo* advCell_ = nullptr;
  int runs_ = 0;
  CScenarioVariableNameList localNames_;
  CScenarioVariable locals_;
};

TEST_F(FaceScript, EachCommandAppendsItsFaceCommandWordForWord) {
  struct Case {
    const char* line;
    Words words;
  };
  const Case cases[] = {
      {"op FaceCreate i:4 i:1 i:7", {0, 4, 1, 7, 0, 0}},
      {"op FaceWait i:4 i:250", {1, 4, 250, 0, 0, 0}},
      {"op FaceMove i:4 i:-40 i:12 i:500", {3, 4, 500, 0xC2200000u, 0x41400000u, 0}},
      {"op FaceMoveWait i:4", {2, 4, 3, 0, 0, 0}},
      {"op FaceScale i:4 i:150 i:50 i:400", {4, 4, 400, 0x3FC00000u, 0x3F000000u, 0}},  // 1.5, 0.5
      {"op FaceScaleWait i:4", {2, 4, 4, 0, 0, 0}},
      {"op FaceRotate i:4 i:90 i:300", {5, 4, 300, 0x3FC90FDBu, 0, 0}},  // 1.5707964 radians
      {"op FaceRotate i:4 i:-45 i:0", {5, 4, 0, 0xBF490FDBu, 0, 0}},
      {"op FaceRotateWait i:4", {2, 4, 5, 0, 0, 0}},
      {"op FaceOpacity i:4 i:0x12345 i:200", {6, 4, 200, 0x2345, 0, 0}},  // the low 16 bits
      {"op FaceOpacityWait i:4", {2, 4, 6, 0, 0, 0}},
      {"op FaceVibrate i:4 i:30 i:5 i:6 i:600", {7, 4, 600, 30, 5, 6}},
      {"op FaceVibrateWait i:4", {2, 4, 7, 0, 0, 0}},
      {"op FaceShow i:3", {0, 0, 0, 3, 0, 0}},
      // A face id the window takes as it is.
      {"op FaceCreate i:-1 i:0 i:0", {0, 0xFFFFFFFFu, 0, 0, 0, 0}},
  };
  PutFaces({0xE04040, 0x40E040, 0x4040E0});
  CTaskInfo* w = Window();
  ASSERT_NE(w, nullptr);
  CAdvTextInfoPack* pack = AdvWindowGetTextInfoPack(w);
  ASSERT_NE(pack, nullptr);
  std::string script;
  for (const Case& c : cases) script += std::string(c.line) + "\n";
  ASSERT_TRUE(RunScript(script));
  ASSERT_EQ(pack->face.Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(WordsOf(pack->face.Commands()[i]), cases[i].words) << cases[i].line;
}

TEST_F(FaceScript, TheNextTextReplaysTheListAndASaveKeepsIt) {
  PutFaces({0xE04040, 0x40E040});
  CTaskInfo* w = Window();
  ASSERT_NE(w, nullptr);
  // Face 1 grows while it fades; face 2 moves, then turns once its move is done.
  ASSERT_TRUE(RunScript(
      "op FaceCreate i:1 i:0 i:1\n"
      "op FaceCreate i:2 i:0 i:2\n"
      "op FaceScale i:1 i:150 i:50 i:400\n"
      "op FaceOpacity i:1 i:0x10080 i:400\n"
      "op FaceMove i:2 i:160 i:-40 i:400\n"
      "op FaceMoveWait i:2\n"
      "op FaceRotate i:2 i:90 i:400\n"));
  CAdvTextInfoPack* pack = AdvWindowGetTextInfoPack(w);
  ASSERT_NE(pack, nullptr);
  ASSERT_EQ(pack->face.Count(), 7u);
  ReplayAndShoot(w, nullptr, "before the save");

  // The text window's member of the game state through a save and back:
  // the same list, the same pictures.
  CRWFile file;
  ASSERT_EQ(OpenMemoryFile(&file), hr::Ok);
  ASSERT_EQ(GetGameLocalSaveData().State().Member(SaveStateSlot::TextWindow)->Write(file.GetHandle()), hr::Ok);
  std::vector<u8> bytes;
  ASSERT_EQ(ReadWholeFileObject(&file, &bytes), hr::Ok);
  CLocalSavePrivateData loaded;
  ASSERT_EQ(loaded.Initialize(), hr::Ok);
  CRWFile in;
  ASSERT_EQ(OpenMemoryFile(&in, bytes), hr::Ok);
  ASSERT_EQ(loaded.Member(SaveStateSlot::TextWindow)->Read(in.GetHandle()), hr::Ok);
  const AdvFaceWindow::CFaceSaveData& kept = loaded.TextInfoPack()->face;
  ASSERT_EQ(kept.Count(), pack->face.Count());
  for (u32 i = 0; i < kept.Count(); ++i) EXPECT_EQ(WordsOf(kept.Commands()[i]), WordsOf(pack->face.Commands()[i]));
  ReplayAndShoot(w, &kept, "after the load");
}

// A picture kind the window does not know is refused where the script
// names it: the window would fail on it with the next text and end the
// game. A picture number past every set (-1, the largest) is the script's
// mistake, refused the same way, not a set file the data lacks. (A face the
// readable set does not hold is the set's, below.)
TEST_F(FaceScript, APictureTheWindowCannotShowIsRefusedAtItsCommand) {
  PutFaces({0xE04040});
  CTaskInfo* w = Window();
  ASSERT_NE(w, nullptr);
  CAdvTextInfoPack* pack = AdvWindowGetTextInfoPack(w);
  ASSERT_NE(pack, nullptr);
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunScript("op FaceCreate i:1 i:9 i:1\n"
                        "op FaceShow i:-1\n"
                        "op FaceCreate i:1 i:0 i:2147483647\n"
                        "op FaceShow i:1\n"));
  EXPECT_FALSE(HasFatalError());
  EXPECT_TRUE(trace.Has(u"ApsFaceShow : 画像がありません。: id=-1"));
  EXPECT_TRUE(trace.Has(u"ApsFaceCreate : 画像がありません。: id=2147483647"));
  EXPECT_TRUE(trace.Has(u"ApsFaceCreate : 画像の種類が不正です。: val=9 (0 ～ 1)"));
  ASSERT_EQ(pack->face.Count(), 1u);
  EXPECT_EQ(WordsOf(pack->face.Commands()[0]), (Words{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(AdvWindowApplyFaceCommands(w, nullptr), hr::Ok) << "the next text shows what was kept";
}

// A face picture set that cannot be read at all, or a readable one without
// the face the command names (another set in its place), ends the run at
// the face command, as the next text would on the list, with the code its
// read failed with; the exit dialog names the set and what ails it.
struct SetFault {
  const char* name;
  const char* line;
  const char16_t* file;
  HRESULT code;
  DataFaultKind kind;
};
void PrintTo(const SetFault& f, std::ostream* os) { *os << f.name; }

class FaceSetFaults : public FaceScript, public ::testing::WithParamInterface<SetFault> {};

TEST_P(FaceSetFaults, EndTheRunAtTheCommandNamingTheSet) {
  const SetFault& f = GetParam();
  PutFaces({0xE04040});
  const std::u16string set = dir_.Path() + u"fa0000.wag";
  const std::string name = f.name;
  if (name == "missing") {
    ASSERT_TRUE(plat::DeleteFile(set));
  } else if (name == "folder") {
    ASSERT_TRUE(plat::DeleteFile(set) && plat::CreateDirectory(set));
  } else if (name == "empty") {
    ASSERT_TRUE(dir_.WriteFile(u"fa0000.wag", std::vector<u8>{}));
  }
  ForgetDataFaults();
  ASSERT_NE(Window(), nullptr);
  EXPECT_FALSE(RunScript(f.line));
  ASSERT_TRUE(HasFatalError());
  EXPECT_EQ(static_cast<HRESULT>(GetFatalError().code), f.code) << std::hex << GetFatalError().code;
  const std::u16string named = u"【ファイル】\n" + dir_.Path() + f.file + u"\n" + DataFaultText(f.kind);
  EXPECT_NE(ExitDialogText().find(named), std::u16string::npos) << plat::Utf16ToUtf8(ExitDialogText());
  EXPECT_EQ(AdvWindowGetTextInfoPack(adv.GetCurrentWindow())->face.Count(), 0u);
  ResetFatalErrorState();
  if (name == "folder") {
    ASSERT_EQ(::rmdir(plat::NativePath(set).c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceSetFaults,
    ::testing::Values(SetFault{"missing", "op FaceShow i:1", u"fa0000.wag", hr::FileNotFound, DataFaultKind::Missing},
                      SetFault{"folder", "op FaceCreate i:2 i:0 i:1", u"fa0000.wag", kHrBrokenData,
                               DataFaultKind::NotAFile},
                      SetFault{"empty", "op FaceShow i:1", u"fa0000.wag", kShortSetCode, DataFaultKind::Empty},
                      SetFault{"withoutTheFaceShown", "op FaceShow i:3", u"fa0000.wag", kHrBrokenData,
                               DataFaultKind::Broken},
                      SetFault{"withoutTheFaceMade", "op FaceCreate i:1 i:0 i:2", u"fa0000.wag", kHrBrokenData,
                               DataFaultKind::Broken}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceScript, OnlyTheShowCommandMakesTheWindowItNeeds) {
  PutFaces({0xE04040, 0x40E040});
  ASSERT_EQ(adv.GetCurrentWindow(), nullptr);
  ASSERT_TRUE(RunScript("op FaceShow i:2"));
  CTaskInfo* w = adv.GetCurrentWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(adv.waitIconTask, nullptr);
  CAdvTextInfoPack* pack = AdvWindowGetTextInfoPack(w);
  ASSERT_NE(pack, nullptr);
  ASSERT_EQ(pack->face.Count(), 1u);
  EXPECT_EQ(WordsOf(pack->face.Commands()[0]), (Words{0, 0, 0, 2, 0, 0}));

  // Without a window every other face command breaks the run.
  adv.currentWindow = -1;
  lwtest::TraceCapture trace;
  EXPECT_FALSE(RunScript("op FaceWait i:0 i:100"));
  EXPECT_TRUE(HasFatalError());
  EXPECT_EQ(trace.Count(kTraceError, u"ApsFaceWait : there is no message window whose faces it could change"), 1u);
  EXPECT_EQ(pack->face.Count(), 1u);
  ResetFatalErrorState();
}

}  // namespace
