#pragma once
// The title part on the root task of a real task controller, over the save
// window's fixture (a save folder, the game's save data, the worker, a
// headless dialog host): the demo's logo and title picture in the data
// folder, the title part's entry filled, frames on the virtual clock that
// honour the frame timer's reset request, and helpers that find the
// screen, its questions and its windows and choose a button with the
// mouse, the keys or a pad.
#include <functional>
#include <string>

#include "Common/Game.h"
#include "Common/ScreenHooks.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/TraceCapture.h"
#include "Game/Main/StartupTask.h"
#include "Game/SaveData/SaveWindowFixture.h"
#include "Game/title/Title.h"
#include "Game/title/TitleMenu.h"
#include "Game/title/TitlePart.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/title/LogoFixture.h"
#include "lwfixture/lib/title/TitleFixture.h"
#include "platform/posix/FileSystem.h"
#include "platform/base/Text.h"

namespace titletest {

using namespace savewintest;
using TitlePart::CTWork_Title;
using TitlePart::CTWork_TitlePart;
namespace tl = TitleLayout;

constexpr u32 kSettingsKey = 'O';

enum class Via { Mouse, Keys, Pad };
inline const char* Name(Via v) { return v == Via::Mouse ? "mouse" : v == Via::Keys ? "keys" : "pad"; }

class TitleTest : public SaveWindowTest {
 public:
  void SetUp() override {
    SaveWindowTest::SetUp();
    // The save folder outlives a SetUp run again inside one test: no slot or global save is left over.
    ClearSaves();
    WriteTitlePictures();
    RegisterSettingsDialogTemplates();
    g_InputPlus.AddKeyAssignPacked(0x80000, 0, 0, static_cast<u8>(kSettingsKey));
    g_InputPlus.AddKeyAssignPacked(0x1000, 0, 0, vk::kControl);
    SetTitlePartStart(&TitlePart::TitlePartStart);
    SetExtrasStarts(nullptr, nullptr);
    ResetScreenHookTraces();
    PendingLoadIndex = 99;
    g_PendingStart = PendingStart{};
    // Long frames keep the runs short where the timing is not what is tested.
    frameMs_ = 100;
    running_ = true;
    // The title's picture is decoded on the worker: each frame waits for
    // the jobs queued before it, so the frames do not depend on the machine.
    awaitWorker_ = true;
    driver_.SetFrameRunner([this] {
      if (awaitWorker_) AwaitQueuedJobs();
      // As the frame timer does: a reset request makes the next frame count 0 ms.
      g_FrameTimer.cappedElapsed = g_FrameTimer.resetRequest ? 0 : frameMs_;
      g_FrameTimer.resetRequest = 0;
      ++frames_;
      if (running_) running_ = controller_.RunFrame();
      if (PendingSystemSe() >= 0) sounds_.push_back(PendingSystemSe());
      PlayPendingSystemSe();
      if (observer_) observer_();
    });
    part_ = controller_.DefaultRoot();
    part_->SetMainProc(&::TitlePartStart, nullptr);
  }
  void TearDown() override {
    CloseSettingsDialog();
    host_.Pump();
    controller_.ReleaseAll();
    SetTitlePartStart(nullptr);
    SetExtrasStarts(nullptr, nullptr);
    ResetScreenHookTraces();
    PendingLoadIndex = 0;
    g_PendingStart = PendingStart{};
    SaveWindowTest::TearDown();
  }

  // The logo and the title picture, drawn once per run of the tests.
  void WriteTitlePictures() {
    static const std::vector<u8> logo = lwfix::BuildLogoPng();
    static const std::vector<u8> parts = lwfix::BuildTitlePartsWag();
    ASSERT_FALSE(logo.empty() || parts.empty());
    const std::string gd = plat::Utf16ToUtf8(dir_.Path()) + "/gd";
    ASSERT_TRUE(plat::CreateDirectoryTree(plat::Utf8ToUtf16(gd)));
    ASSERT_TRUE(lwfix::WriteFileBytes(gd + "/logo.png", logo.data(), logo.size()));
    ASSERT_TRUE(lwfix::WriteFileBytes(gd + "/TitleParts.wag", parts.data(), parts.size()));
  }
  // No slot or global save in the folder, no global flag set.
  void ClearSaves() {
    for (u32 n = 0; n <= 100; ++n) std::remove(plat::Utf16ToUtf8(LocalSavePath(n)).c_str());
    SetGlobalTitleFlags(0);
    SetGlobalExtraFlags(0);
  }
  // The title part again on the root task (as when the extras are left),
  // with the pending start back at its marks.
  void Restart() {
    PendingLoadIndex = 99;
    g_PendingStart = PendingStart{};
    part_->SetMainProc(&::TitlePartStart, nullptr);
  }

  CTWork_TitlePart* Part() const { return dynamic_cast<CTWork_TitlePart*>(part_->Work()); }
  CTaskInfo* TitleTask() const { return Part() ? Part()->titleTask : nullptr; }
  CTWork_Title* Title() const {
    CTaskInfo* t = TitleTask();
    return t && t->IsActive() ? dynamic_cast<CTWork_Title*>(t->Work()) : nullptr;
  }
  u32 State() const { return Title() ? Title()->State() : 0xFFFFFFFFu; }
  bool AtMenu() const { return State() == 11; }
  // Frames until the menu takes input.
  bool RunToMenu(u32 limit = 400) { return RunUntil([this] { return AtMenu(); }, limit); }
  // Frames until the root task has left the title part; its next procedure.
  TaskProc RunToNext(u32 limit = 200) {
    auto inTitle = [this] {
      const TaskProc p = part_->MainProc();
      return p == &TitlePart::TitlePartStart || p == &TitlePart::TitlePartEnd || p == &TitlePart::TitlePartSwitch ||
             p == &::TitlePartStart;
    };
    for (u32 i = 0; i < limit && running_ && inTitle(); ++i) driver_.Frame();
    return inTitle() ? nullptr : part_->MainProc();
  }
  // Stops the root before it runs the procedure the title left it.
  void Park() { part_->SetMainProc(&TaskProcContinue, nullptr); }

  Point Centre(u32 button) const {
    return {tl::kButtons[button].x + tl::kButtonWidth / 2, tl::kButtons[button].y + tl::kButtonHeight / 2};
  }
  i32 Focused() const {
    for (u32 i = 0; i < tl::kMaxButtons; ++i) {
      const CTWork_Title::Button& b = Title()->ButtonAt(i);
      if (b.item && b.item->HasFocus()) return static_cast<i32>(i);
    }
    return -1;
  }
  // Moves the focus to the button and decides it.
  void Choose(Via via, u32 button) {
    ASSERT_TRUE(AtMenu());
    if (via == Via::Mouse) {
      const Point p = Centre(button);
      driver_.Move(p.x, p.y);
      driver_.Click(p.x, p.y);
      return;
    }
    for (u32 i = 0; i < 8 && Focused() != static_cast<i32>(button); ++i) {
      if (via == Via::Keys) {
        driver_.Key(vk::kDown);
      } else {
        driver_.Pad(PadInput::Down);
      }
    }
    ASSERT_EQ(Focused(), static_cast<i32>(button));
    if (via == Via::Keys) {
      driver_.Key(vk::kReturn);
    } else {
      driver_.Pad(PadInput::Decide);
    }
  }

  // The query dialog below a question task once it waits for an answer.
  static CTWork_QueryDialog* FindQuery(CTaskInfo* t) {
    if (!IsTaskActive(t)) return nullptr;
    if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work())) return q->State() == 4 ? q : nullptr;
    for (CTaskInfo* c = t->FirstChild(); c; c = t->NextChild(c)) {
      if (CTWork_QueryDialog* q = FindQuery(c)) return q;
    }
    return nullptr;
  }
  CTWork_QueryDialog* TitleQuestion() const { return Title() ? FindQuery(Title()->QuestionTask()) : nullptr; }
  // Clicks the question's first ("はい") or second button.
  void AnswerTitle(bool yes) {
    ASSERT_TRUE(RunUntil([this] { return TitleQuestion() != nullptr; }));
    const Rect r = TitleQuestion()->Button(yes ? 0 : 1).item->ScreenRect();
    driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The save window the title opened (its scene is the current one).
  W* TitleWindow() const {
    auto* inter = dynamic_cast<CTWork_SaveDataWindowInter*>(TaskGetRoot() ? TaskGetRoot()->Work() : nullptr);
    return inter && inter->window ? dynamic_cast<W*>(inter->window->Work()) : nullptr;
  }
  // Frames until the window takes input; a prompt it shows first is answered.
  bool WindowIdle(u32 limit = 600) {
    for (u32 i = 0; i < limit; ++i) {
      W* w = TitleWindow();
      if (w && w->StateIndex() == 11 && w->PendingJobs() == 0) return true;
      if (w && w->StateIndex() == 4 && i % 8 == 7) {
        driver_.Key(vk::kReturn);
      } else {
        driver_.Frame();
      }
    }
    return false;
  }
  // Picks a slot of the open window and confirms the load.
  void PickSlot(u16 slot) {
    ASSERT_TRUE(WindowIdle());
    inter_ = TaskGetRoot();
    depth_ = TaskGetSceneDepth() - 1;
    ClickItem(slot);
    Answer(true);
  }

  // Saves written as the fixture writes them: flag byte and marks chosen.
  void WriteSave(u32 slot, u8 flags, u32 marks = 0) {
    lwfix::LocalSaveParams p;
    p.flagBits = flags;
    p.markBits = marks;
    p.title = u"灯の街";
    p.thumbnail = lwfix::MakeTestPng({160, 90, 2, 8, false, 1, true});
    p.blobs[0] = p.blobs[1] = p.blobs[2] = p.blobs[3] = lwfix::GameStateImage::Of(lwfix::GameStateParams{}).Bytes();
    ASSERT_TRUE(lwfix::LocalSaveImage::Of(p).Image().Save(LocalSavePath(slot)));
  }
  // The global save written by the fixture's command with the given knobs, then read.
  void WriteGlobal(std::vector<std::string> knobs) {
    knobs.insert(knobs.begin(), "global");
    knobs.push_back(plat::Utf16ToUtf8(saves_.Path()));
    ASSERT_EQ(lwfix::RunSaveCommand(knobs), 0);
    ASSERT_EQ(LoadGlobalData(), hr::Ok);
  }

  CTaskInfo* part_ = nullptr;
  bool running_ = true;
  u32 frames_ = 0;
  std::function<void()> observer_;
};

}  // namespace titletest
