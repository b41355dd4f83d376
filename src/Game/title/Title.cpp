/*
 * Runs the title screen as a task whose work is a state machine: each step calls the procedure of
 * the current state, and that procedure picks the next state number. The opening loads the
 * picture, fades in and builds the menu, while a skip takes a shorter way through states 9 and 10
 * to the same menu. Button notices and child messages arrive outside the step and mostly just
 * store a state number for the next step to act on. Windows and questions write into members
 * (request_, answer_, mouseMode_) that the following state reads. A final choice is kept in
 * result_, and after the fade-out it is reported to the parent task.
 */
#include "Game/title/Title.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/GameRes/SystemVoice.h"
#include "Common/Menu/MenuWork.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/Tasks/EndConfirmation.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/PartTask.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "platform/posix/AppQueue.h"

namespace TitlePart {

namespace {

using namespace GsUIF;
namespace tl = TitleLayout;

// Input actions the screen reads.
constexpr u32 kLeftClick = 0x1, kRightClick = 0x2, kDecide = 0x80, kCancel = 0x100, kMenuBarClose = 0x200,
              kFastForward = 0x1000, kSettingsAction = 0x80000, kLoadAction = 0x200000;
// System sounds: the cursor, a decision, a cancel.
constexpr u32 kSeCursor = 0, kSeDecide = 1, kSeCancel = 2;
// Save-window requests of the title: load only, the close button off.
constexpr u32 kWindowFlags = savewin::NoSave | savewin::NoClose;
// The area around the held button that keeps it held.
constexpr i32 kHoldAreaWidth = 232, kHoldAreaHeight = 72;
constexpr u32 kBlack = 0x000000, kWhite = 0xFFFFFF;
constexpr i32 kFullVolume = 255;
// Save numbers run from 1 to this one inclusive.
constexpr u32 kLastSave = 100;
// The carry-over question: the style of a two-button question, asked always.
constexpr u32 kQuestionStyle = 0x10000210;
constexpr u32 kLeavingMs = 100;
// Header bits the save window's filters test.
constexpr u8 kSaveFlagClear = 0x1, kSaveFlagCleared = 0x2;
constexpr u32 kFourMarks = 0xF;
// The global title flag that offers the carry-over start, the extra flag
// that makes the extra button.
constexpr u32 kTitleFlagCarryOver = 2, kExtraFlagButton = 0;

constexpr const char16_t* kCarryOverQuestion =
    u"セーブデータを引き継いで、\nストーリーを最初からプレイできます。\n引き継ぎますか？";
constexpr const char16_t* kCarryOverPrompt = u"引き継ぐセーブデータを選んでください。";
constexpr const char16_t* kBonusPrompt = u"サムネイルに★マークが４つ付いたクリアデータを選んでください。";

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// Stops at the first slot that has a file, so the full run of 100 lookups happens only when the
// early slots are empty.
bool AnySaveExists() {
  for (u32 n = 1; n <= kLastSave; ++n) {
    if (GetLocalSaveAttributes(n) != kInvalidFileAttributes) return true;
  }
  return false;
}

void RequestFrameReset() { FullRedrawRequest = 1; }

}  // namespace

// The position in this table is the state number, and the code assigns those numbers as plain
// literals, so an entry added in the middle would shift every later one. 1 to 10 are the opening,
// 11 and 12 the menu, 13 to 16 the layout switch, 17 to 24 the save windows and the new game, 25
// to 27 the menu bar, 28 to 30 settings and quit, 31 and 32 the way out, 33 the return to a usable
// menu.
const CTWork_Title::StateProc CTWork_Title::kStateProcs[kStates] = {
    &CTWork_Title::StateIdle,          &CTWork_Title::StateStopMusic,      &CTWork_Title::StateLoadPicture,
    &CTWork_Title::StatePause,         &CTWork_Title::StatePause,          &CTWork_Title::StateFadeIn,
    &CTWork_Title::StateShow,          &CTWork_Title::StateWaitFade,       &CTWork_Title::StateMenuFade,
    &CTWork_Title::StateSkipMusic,     &CTWork_Title::StateSkipMenu,       &CTWork_Title::StateMenu,
    &CTWork_Title::StateBackToMenu,    &CTWork_Title::StateSwitchStart,    &CTWork_Title::StateSwitchOut,
    &CTWork_Title::StateSwitchBuild,   &CTWork_Title::StateSwitchIn,       &CTWork_Title::StateLoad,
    &CTWork_Title::StateLoadWindow,    &CTWork_Title::StateLoadPicked,     &CTWork_Title::StateBonusWindow,
    &CTWork_Title::StateBonusPicked,   &CTWork_Title::StateNewGame,        &CTWork_Title::StateCarryOverAnswer,
    &CTWork_Title::StateCarryOverPicked, &CTWork_Title::StateMenuBarOpen,  &CTWork_Title::StateMenuBar,
    &CTWork_Title::StateMenuBarCommand, &CTWork_Title::StateSettings,      &CTWork_Title::StateQuitQuestion,
    &CTWork_Title::StateQuitAnswer,    &CTWork_Title::StateFadeOut,        &CTWork_Title::StateReport,
    &CTWork_Title::StateMenuUsable,
};

// ---- the task ----

namespace {

// Releases nothing; it only answers whether the task still carries a title work.
bool TitleDeviceLost(CTaskInfo* task) {
  CTWork_Title* work = nullptr;
  return Succeeded(TaskGetWorkAs(task, &work));
}

bool TitleDeviceReset(CTaskInfo*) {
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  return true;
}

}  // namespace

HRESULT CreateTitleTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority) {
  return CreatePartScreenTask<CTWork_Title>(cell, parent, movePriority, drawPriority);
}

// An error from a state ends the run here: it is reported as fatal and the task returns
// TASK_ERROR.
TaskResult TitleTaskMain(CTaskInfo* task) {
  CTWork_Title* work = nullptr;
  Result r = TaskGetWorkAs(task, &work);
  if (Succeeded(r)) r = work->Step(g_FrameTimer.cappedElapsed);
  if (Failed(r)) {
    ReportFatalError(LW_HERE, r);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

TaskResult TitleTaskDraw(CTaskInfo* task) {
  CTWork_Title* work = nullptr;
  if (Failed(TaskGetWorkAs(task, &work))) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  // The result is dropped: unlike a failed step, a failed drawing does not end the run, and the
  // scene is closed either way.
  work->Draw();
  g.EndScene();
  return TASK_CONTINUE;
}

int TitleTaskMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  // The checked cast gives null for no work or a work of another type, and the message is then
  // answered with 0.
  auto* work = dynamic_cast<CTWork_Title*>(task->Work());
  return work ? work->Message(message, parameter) : 0;
}

// The event procedure of the root item, with the title work as its user data. It receives the
// notices of the buttons and passes them to ButtonEvent; other kinds of event keep the default
// handling.
i32 TitleItemProc(CItem* item, u32 kind, void* event, void* userData) {
  auto* work = static_cast<CTWork_Title*>(userData);
  if (!work) return DefaultItemProc(item, kind, event, userData);
  if (kind == kMsgFocusEnter) {
    // Focus that enters the root is directed to button 0.
    if (auto* p = static_cast<FocusEnterParam*>(event)) p->target = work->ButtonAt(0).item;
    return DefaultItemProc(item, kind, event, userData);
  }
  if (kind != kMsgNotice) return DefaultItemProc(item, kind, event, userData);
  const auto* n = static_cast<const ItemNotice*>(event);
  // Only notices from direct children count, because only their owner value is known to hold a
  // Button address.
  if (!n || !n->item || n->item->GetParent() != item) return 0;
  if (auto* button = reinterpret_cast<CTWork_Title::Button*>(n->item->Layout().owner10)) {
    work->ButtonEvent(button, n->code);
  }
  return 0;
}

// ---- the work ----

CTWork_Title::CTWork_Title() : current_(std::make_unique<i32>(0)) {}

// The items hold raw pointers to this work (the root's user data, the buttons' owner values), so
// the tree must be destroyed before the work's memory goes.
CTWork_Title::~CTWork_Title() {
  TaskReset(question_);
  if (root_) g_UIFControl.DestroyItem(root_);
  root_ = nullptr;
}

HRESULT CTWork_Title::Init(CTaskInfo* task) {
  task_ = task;
  task->SetMainProc(&TitleTaskMain, nullptr);
  task->SetDrawProc(&TitleTaskDraw, nullptr);
  task->SetMessageProc(&TitleTaskMessage);
  task->SetDeviceLostProc(&TitleDeviceLost);
  task->SetDeviceResetProc(&TitleDeviceReset);
  elapsed_ = 0;
  menuAlpha_ = 0;
  answer_ = 0;
  result_ = 0;
  *current_ = 0;
  music_ = kMusic;
  // State 0 would idle for good; 1 starts the opening.
  state_ = 1;
  return hr::Ok;
}

HRESULT CTWork_Title::SetState(u32 state) {
  if (state >= kStates) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  state_ = state;
  return hr::Ok;
}

Result CTWork_Title::Step(u32 ms) {
  // Guards the table access below against a number outside it.
  if (state_ >= kStates) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const StateProc proc = kStateProcs[state_];
  return LogResultError(LW_HERE, (this->*proc)(ms));
}

// Asks whether the running animation should be cut short, and notes as a side effect which device
// asked: 0 for keys, 1 for the mouse. Keys are tested first and win when both are pressed. With
// window motion switched off the answer is yes each time, and the noted device stays as it was.
bool CTWork_Title::SkipRequested() {
  if (!g_SystemInf.IsWindowMotionEnabled()) return true;
  if (g_InputPlus.IsActionPressed(kDecide | kCancel, 0) || g_InputPlus.IsActionHeld(kFastForward, 0)) {
    mouseMode_ = 0;
    return true;
  }
  if (g_InputPlus.IsActionPressed(kLeftClick | kRightClick, 0)) {
    mouseMode_ = 1;
    return true;
  }
  return false;
}

void CTWork_Title::EnableRoot(bool on) {
  // There is no root until the menu is built for the first time.
  if (root_) root_->Enable(on);
}

void CTWork_Title::PlayMusic() {
  // A missing or broken title music mutes the music for the session and the title goes on.
  if (HRESULT h = AdvSound::BgmCommand(AdvSound::kSoundOpPlay, music_, true, 0, kFullVolume); Failed(h)) {
    LogHResultError(LW_HERE, h);
  }
}

// ---- the buttons ----

HRESULT CTWork_Title::BuildRoot() {
  // The old tree goes first, and the button slots are cleared with it, so that no slot keeps a
  // pointer to a destroyed item.
  if (root_) g_UIFControl.DestroyItem(root_);
  root_ = nullptr;
  for (Button& b : buttons_) b = Button{};
  buttonCount_ = 0;
  ItemLayout l;
  l.id = kRootItemId;
  l.width = tl::kScreenWidth, l.height = tl::kScreenHeight;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  if (HRESULT h = g_UIFControl.CreateItem(&root_, nullptr, u"Item", &l, nullptr); Failed(h)) return Traced(LW_HERE, h);
  root_->SetEventProc(&TitleItemProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(g_UIFControl.GetLockCount(false));
  // The root starts disabled, so the new buttons take no input until a state calls
  // EnableRoot(true).
  root_->Enable(false);
  return hr::Ok;
}

// The id is used three ways: as index into buttons_, as the item's own id that Decide switches on,
// and through the slot's address as the owner value that leads a notice back to its Button. Up and
// down move between the buttons, left and right stay.
HRESULT CTWork_Title::CreateButton(u32 id, const tl::ButtonPlace& place, u32 flags) {
  ItemLayout b;
  b.id = static_cast<u16>(id);
  b.flags = flags;
  b.x = place.x, b.y = place.y;
  b.width = tl::kButtonWidth, b.height = tl::kButtonHeight;
  b.navUp = kNavPrevSibling, b.navDown = kNavNextSibling, b.navLeft = kNavStay, b.navRight = kNavStay;
  b.owner10 = reinterpret_cast<uintptr_t>(&buttons_[id]);
  if (HRESULT h = g_UIFControl.CreateItem(&buttons_[id].item, root_, u"Button", &b, nullptr); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  ++buttonCount_;
  return hr::Ok;
}

HRESULT CTWork_Title::BuildMenu() {
  if (HRESULT h = BuildRoot(); Failed(h)) return h;
  const u32 count = IsGlobalExtraFlagSet(kExtraFlagButton) ? tl::kMaxButtons : tl::kMenuButtons;
  // The extra button lies under button 4 and is never drawn: a click on
  // its rectangle finds button 4 first (the lower id), and the keys pass it by.
  for (u32 id = 0; id < count; ++id) {
    const u32 flags = ItemFocusable | ItemGroupStop | (id == 5 ? ItemNavSkip : 0);
    if (HRESULT h = CreateButton(id, tl::kButtons[id], flags); Failed(h)) return h;
  }
  // Set only once every button exists; after a failure the old layout value remains and the error
  // goes up to the step.
  layout_ = FiveButtons;
  return hr::Ok;
}

// Builds the other layout, one button at the place of button 4 but with id 0. Decide tells it from
// the first menu button by layout_, not by the id.
HRESULT CTWork_Title::BuildSingleButton() {
  if (HRESULT h = BuildRoot(); Failed(h)) return h;
  if (HRESULT h = CreateButton(0, tl::kButtons[4], ItemFocusable | ItemGroupStop); Failed(h)) return h;
  buttons_[0].item->SetLayoutParam2(kNavPrevSibling);
  buttons_[0].item->SetLayoutParam3(kNavNextSibling);
  layout_ = SingleButton;
  return hr::Ok;
}

void CTWork_Title::ButtonEvent(Button* button, u32 type) {
  switch (type) {
    case 1:
    case notice::FocusLost:
      // Losing the focus resets the look but not `held`, and DrawButton goes on showing the
      // highlighted label while `held` is set.
      button->look = Normal;
      break;
    case notice::FocusByPointer:
    case notice::FocusByKey:
      button->look = Highlighted;
      mouseMode_ = 1;
      RequestSystemSe(kSeCursor);
      break;
    case notice::Pressed:
      button->look = Pressed;
      button->held = true;
      break;
    case notice::PressedLeft:
      button->look = Normal;
      button->held = false;
      break;
    case notice::Clicked:
    case notice::Decided:
      // A click notes the mouse, a decision by key notes the keyboard; StateBackToMenu uses this
      // to choose whether to set the focus.
      mouseMode_ = type == notice::Clicked ? 1 : 0;
      button->look = Pressed;
      // Keeps the chosen button lit while its window or question is open; StateBackToMenu clears
      // it.
      button->held = true;
      Decide(button);
      break;
    default:
      break;
  }
}

void CTWork_Title::Decide(Button* button) {
  // Disabled before anything else, so that no second decision can arrive while the first is
  // carried out. States 12 and 33 enable the root again.
  EnableRoot(false);
  if (layout_ != FiveButtons || !button->item) return;
  switch (button->item->GetId()) {
    case 0:
      *current_ = 0;
      RequestSystemSe(kSeDecide);
      state_ = 22;
      break;
    case 1:
      *current_ = 1;
      RequestSystemSe(kSeDecide);
      state_ = 17;
      break;
    case 2:
      result_ = result::CgGallery;
      RequestSystemSe(kSeDecide);
      state_ = 31;
      break;
    case 3:
      result_ = result::SceneReplay;
      RequestSystemSe(kSeDecide);
      state_ = 31;
      break;
    case 4:
      // Set ahead of the question. A refusal can leave it standing, because the other choices that
      // reach state 31 set their own result first.
      result_ = result::Quit;
      RequestSystemSe(kSeDecide);
      state_ = 29;
      break;
    default:
      // The extra button has no action of its own; the menu must stay usable.
      state_ = 33;
      break;
  }
}

// ---- the opening ----

Result CTWork_Title::StateIdle(u32) { return hr::Ok; }

Result CTWork_Title::StateStopMusic(u32) {
  AdvSound::StopOtherBgm(music_, kMusicFadeMs);
  // The picture is decoded on the worker from here, so that no frame of the
  // opening spends its time in the decoder; the next state takes it.
  picture_.Release();
  // The worker is handed the address of picture_, so state 2 leaves the picture alone until Done
  // reports true.
  pictureRead_.Start(&picture_, tl::kArchive, tl::kPictureEntry, tl::kPictureImage);
  state_ = 2;
  return hr::Ok;
}

Result CTWork_Title::StateLoadPicture(u32) {
  // The screen stays black and waits while the worker decodes.
  if (pictureRead_.Started() && !pictureRead_.Done()) return hr::Ok;
  // The picture is the whole screen, its background and its buttons'
  // labels: a title the player cannot see cannot be played, so a picture
  // that cannot be had ends the run (naming its entry where it could not be
  // read).
  u32 size[2] = {};
  // The exact codes matter here: hr::False is a success code, so a test with Failed would not
  // notice that no read took place. An error code skips both branches and is handled at the end.
  Result r = pictureRead_.Started() ? pictureRead_.Take(size) : Result(hr::False);
  if (r == hr::Ok) {
    r = picture_.FinishLoad(tl::kArchive, tl::kPictureEntry, u"title_parts", pictureRead_.ShownAs());
  } else if (r == hr::False) {
    // No read on the worker (or a lost one): the picture is loaded here.
    r = picture_.Load(tl::kArchive, tl::kPictureEntry, tl::kPictureImage, u"title_parts", task_, size);
  }
  // A readable set of another shape in the picture's place holds no labels
  // where the menu reads them: not a title to be drawn as something else.
  if (Succeeded(r) && (size[0] < static_cast<u32>(tl::kLabelsRight) || size[1] < static_cast<u32>(tl::kLabelsBottom))) {
    TraceLog(LW_HERE, kTraceError, u"error : the title's picture is %ux%u", size[0], size[1]);
    // The error names the source the picture was shown as, when it has one, and the archive entry
    // otherwise.
    r = picture_.ShownAs().empty() ? BrokenDataEntry(tl::kArchive, tl::kPictureEntry, kHrBrokenData)
                                   : DataFailure(picture_.ShownAs(), DataFaultKind::Broken, kHrBrokenData);
  }
  if (Failed(r)) {
    picture_.Release();
    return LogResultError(LW_HERE, r);
  }
  state_ = 3;
  return hr::Ok;
}

Result CTWork_Title::StatePause(u32) {
  // Serves states 3 and 4 alike by counting up, so two steps pass between the loaded picture and
  // the fade in state 5.
  ++state_;
  return hr::Ok;
}

Result CTWork_Title::StateFadeIn(u32) {
  const HRESULT h = CreateFadeTask(&fade_, task_, kFadeInMs, kBlack, true, 0, 0, task_->DrawPriority() + 100);
  if (Failed(h)) return Traced(LW_HERE, h);
  state_ = 6;
  return hr::Ok;
}

Result CTWork_Title::StateShow(u32) {
  // Tested before the task is shown; on the skipping way state 10 shows it instead.
  if (SkipRequested()) {
    state_ = 9;
    return hr::Ok;
  }
  TaskShow(task_);
  state_ = 7;
  return hr::Ok;
}

// Holds the menu back until the fade is over. The buttons are then built with menuAlpha_ still 0,
// so state 8 can bring them in gradually.
Result CTWork_Title::StateWaitFade(u32) {
  if (SkipRequested()) {
    state_ = 9;
    return hr::Ok;
  }
  if (IsFadeRunning(fade_)) return hr::Ok;
  elapsed_ = 0;
  if (HRESULT h = BuildMenu(); Failed(h)) return h;
  EnableRoot(true);
  root_->InvalidateControl();
  state_ = 8;
  return hr::Ok;
}

Result CTWork_Title::StateMenuFade(u32 ms) {
  if (SkipRequested()) {
    state_ = 9;
    return hr::Ok;
  }
  elapsed_ += ms;
  if (elapsed_ >= kMenuFadeMs) {
    menuAlpha_ = 255;
    // Goes to 12 rather than straight to 11, because 12 starts the music and resets the buttons.
    state_ = 12;
    return hr::Ok;
  }
  // Rises linearly with the time; halfway through kMenuFadeMs the alpha is 127. The branch above
  // catches the end, so the value never passes 255.
  menuAlpha_ = static_cast<u16>(elapsed_ * 255 / kMenuFadeMs);
  return hr::Ok;
}

Result CTWork_Title::StateSkipMusic(u32) {
  // The unskipped opening first starts the music in state 12, so after a skip it normally has to
  // be started here.
  if (!AdvSound::IsBgmPlaying(music_)) PlayMusic();
  state_ = 10;
  return hr::Ok;
}

// Does in one step what states 6 to 8 spread over time: full alpha, menu built, task shown. The
// root is still disabled afterwards, and state 12 enables it.
Result CTWork_Title::StateSkipMenu(u32) {
  menuAlpha_ = 255;
  if (HRESULT h = BuildMenu(); Failed(h)) return h;
  TaskShow(task_);
  state_ = 12;
  return hr::Ok;
}

// ---- the menu ----

Result CTWork_Title::StateMenu(u32 ms) {
  // Runs before the modal test, so the picture keeps blinking while a modal task blocks the input
  // below.
  picture_.UpdateBlink(static_cast<i32>(ms));
  if (TaskIsModalActive()) return hr::Ok;
  const i32 cur = *current_;
  // The value is used as an index into buttons_, so anything outside 0 to kMaxButtons - 1 is left
  // out.
  if (cur >= 0 && cur < static_cast<i32>(tl::kMaxButtons)) {
    Button& b = buttons_[cur];
    if (b.held && b.item) {
      const i32 x = g_InputPlus.MouseX(), y = g_InputPlus.MouseY();
      const i32 left = b.item->AbsoluteX(), top = b.item->AbsoluteY();
      // The area includes its left and top edge and excludes the far ones: with the button at x =
      // 100 the pointer holds it from 100 to 331 and lets go at 332.
      if (x < left || x >= left + kHoldAreaWidth || y < top || y >= top + kHoldAreaHeight) {
        b.held = false;
        b.look = Normal;
      }
    }
  }
  if (layout_ == FiveButtons) {
    // The shortcuts do what Decide does for a button: disable the root, play the sound, set the
    // state. When both are pressed in one frame, loading wins.
    if (g_InputPlus.IsActionPressed(kLoadAction, 0)) {
      mouseMode_ = 0;
      EnableRoot(false);
      RequestSystemSe(kSeDecide);
      state_ = 17;
    } else if (g_InputPlus.IsActionPressed(kSettingsAction, 0)) {
      mouseMode_ = 0;
      EnableRoot(false);
      RequestFrameReset();
      RequestSystemSe(kSeDecide);
      state_ = 28;
    }
  } else if (g_InputPlus.IsActionPressed(kRightClick | kCancel, 0)) {
    mouseMode_ = g_InputPlus.IsActionPressed(kRightClick, 0) ? 1 : 0;
    EnableRoot(false);
    RequestSystemSe(kSeCancel);
    state_ = 13;
  }
  return hr::Ok;
}

// The common way back into the menu from the opening, from cancelled windows and from settings. It
// enables the root at once but stays in this state while a system voice plays, so the music does
// not start over it.
Result CTWork_Title::StateBackToMenu(u32) {
  EnableRoot(true);
  if (g_SystemVoice.IsPlaying()) return hr::Ok;
  TaskShow(task_);
  PlayMusic();
  for (Button& b : buttons_) {
    b.look = Normal;
    b.held = false;
  }
  // Puts a keyboard player on the load button when there is something to load; a mouse user's
  // focus is not moved. The order of the tests spares the search through the save files when it is
  // not needed.
  if (!mouseMode_ && layout_ == FiveButtons && AnySaveExists() && buttons_[1].item) {
    buttons_[1].item->SetFocus(false);
    *current_ = 1;
  }
  state_ = 11;
  return hr::Ok;
}

// The switch between the two layouts (nothing in the game starts it).
Result CTWork_Title::StateSwitchStart(u32) {
  elapsed_ = 0;
  state_ = 14;
  return hr::Ok;
}

Result CTWork_Title::StateSwitchOut(u32 ms) {
  elapsed_ += ms;
  // With steps of 40 ms the time reads 40, 80, 120, so the third step moves on.
  if (elapsed_ >= kLeavingMs) state_ = 15;
  return hr::Ok;
}

Result CTWork_Title::StateSwitchBuild(u32) {
  // Builds whichever layout is not shown now, so the same four states switch in both directions.
  const HRESULT h = layout_ == FiveButtons ? BuildSingleButton() : BuildMenu();
  if (Failed(h)) return h;
  elapsed_ = 0;
  state_ = 16;
  return hr::Ok;
}

Result CTWork_Title::StateSwitchIn(u32 ms) {
  elapsed_ += ms;
  if (elapsed_ >= kMenuFadeMs) state_ = 12;
  return hr::Ok;
}

// ---- load, carry-over and bonus windows ----

HRESULT CTWork_Title::OpenSaveWindow(SaveSlotFilter filter, const char16_t* prompt) {
  // The whole request is reset, so nothing of an earlier window carries over. It is a member
  // because the states after this one, and finally StateReport, still read the result from it.
  request_ = SaveDataWindowRequest{};
  request_.mode = savewin::ModeLoad;
  // -1 stands for no pick; SavePicked compares against it.
  request_.result = -1;
  request_.flags = kWindowFlags;
  request_.mouse = &mouseMode_;
  request_.filter = filter;
  request_.prompt = prompt;
  if (HRESULT h = StartSaveDataWindowInter(&request_); Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

// A request whose mode is no longer ModeLoad counts as no pick, whatever its result holds.
bool CTWork_Title::SavePicked() const { return request_.mode == savewin::ModeLoad && request_.result != -1; }

Result CTWork_Title::StateLoad(u32) {
  state_ = 18;
  return hr::Ok;
}

Result CTWork_Title::StateLoadWindow(u32) {
  // No filter and no prompt: this is the plain load window.
  if (HRESULT h = OpenSaveWindow(nullptr, nullptr); Failed(h)) return h;
  state_ = 19;
  return hr::Ok;
}

Result CTWork_Title::StateLoadPicked(u32) {
  if (!SavePicked()) {
    state_ = 12;
    return hr::Ok;
  }
  TaskHide(task_);
  // Only the kind of result is kept here; the save's number stays in request_.result until
  // StateReport reads it.
  result_ = result::Load;
  state_ = 31;
  return hr::Ok;
}

Result CTWork_Title::StateBonusWindow(u32) {
  if (HRESULT h = OpenSaveWindow(&FourMarksFilter, kBonusPrompt); Failed(h)) return h;
  state_ = 21;
  return hr::Ok;
}

Result CTWork_Title::StateBonusPicked(u32) {
  if (!SavePicked()) {
    state_ = 12;
    return hr::Ok;
  }
  result_ = result::Bonus;
  state_ = 31;
  return hr::Ok;
}

// Any readable save with the cleared bit means yes. Readable saves without it mean no, even when
// the global flag is set. The flag decides only when no save could be read: with the flag set and
// no files the answer is true, with one uncleared save in slot 3 it is false, and a cleared one in
// slot 7 makes it true again.
bool CTWork_Title::ShouldOfferCarryOver() {
  bool offer = IsGlobalTitleFlagSet(kTitleFlagCarryOver);
  for (u32 n = 1; n <= kLastSave; ++n) {
    // A missing file has every attribute bit, the folder bit among them.
    if (GetLocalSaveAttributes(n) & kFileAttributeDirectory) continue;
    CRWFile file;
    LocalSaveHeader header;
    HRESULT h = OpenLocalSaveFile(&file, n);
    if (Succeeded(h)) h = ReadLocalSaveHeader(&file, &header, false, nullptr, nullptr);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      // An unreadable save is logged and passed over; it neither makes nor withdraws the offer.
      continue;
    }
    if (header.flagBits & kSaveFlagCleared) return true;
    offer = false;
  }
  return offer;
}

bool CTWork_Title::ClearedFilter(const LocalSaveHeader* header) {
  return header && (header->flagBits & kSaveFlagCleared) != 0;
}

bool CTWork_Title::FourMarksFilter(const LocalSaveHeader* header) {
  // All four low bits must be set: marks of 0x7 are refused, 0xF passes, and higher bits are
  // masked out. A null header is refused before it is read.
  return header && (header->flagBits & kSaveFlagClear) != 0 && (header->markBits & kFourMarks) == kFourMarks;
}

Result CTWork_Title::StateNewGame(u32) {
  if (!ShouldOfferCarryOver()) {
    // Stands for a no that was never asked, so state 23 takes its new-game branch without a
    // question.
    answer_ = 2;
    state_ = 23;
    return hr::Ok;
  }
  const HRESULT h =
      ShowQueryDialogOx(&question_, task_, task_->MovePriority(), task_->DrawPriority() + 1, &answer_, &mouseMode_,
                        kCarryOverQuestion, u"はい", u"いいえ", nullptr, nullptr, kQuestionStyle, nullptr,
                        kConfirmAlwaysAsked, kQuestionRootId, nullptr);
  if (Failed(h)) return Traced(LW_HERE, h);
  state_ = 23;
  return hr::Ok;
}

Result CTWork_Title::StateCarryOverAnswer(u32) {
  // answer_ is read only after the question's task has ended.
  if (IsTaskActive(question_)) return hr::Ok;
  // Anything but 1, the first button, starts a plain new game; only a yes opens the save window.
  if (answer_ != 1) {
    result_ = result::NewGame;
    state_ = 31;
    return hr::Ok;
  }
  if (HRESULT h = OpenSaveWindow(&ClearedFilter, kCarryOverPrompt); Failed(h)) return h;
  state_ = 24;
  return hr::Ok;
}

Result CTWork_Title::StateCarryOverPicked(u32) {
  // Leaving the window without a pick returns to the menu and does not start a new game.
  if (!SavePicked()) {
    state_ = 12;
    return hr::Ok;
  }
  result_ = result::CarryOver;
  state_ = 31;
  return hr::Ok;
}

// ---- the menu bar (nothing in the game opens it) ----

Result CTWork_Title::StateMenuBarOpen(u32) {
  state_ = 26;
  return hr::Ok;
}

Result CTWork_Title::StateMenuBar(u32) {
  const bool closeKey = g_InputPlus.IsActionPressed(kMenuBarClose, 0);
  // The close key closes the popup at once; a right click does so only when the popup reports that
  // it is done. The state does not leave by itself: Message moves on to 27 when the popup's result
  // arrives.
  if ((g_InputPlus.IsActionPressed(kRightClick, 0) || closeKey) && GsMenu::IsPopupMenuTask(menuBar_) &&
      (GsMenu::IsPopupMenuDone(menuBar_) || closeKey)) {
    mouseMode_ = 0;
    GsMenu::ClosePopupMenu(menuBar_);
  }
  return hr::Ok;
}

Result CTWork_Title::StateMenuBarCommand(u32) {
  // The default way back, set first so that the settings command can replace it with 28.
  state_ = 12;
  switch (answer_) {
    case 1:
      g_SystemInf.SetBgmEnabled(!g_SystemInf.IsBgmEnabled());
      // Follows both the music and the effects switch; the voice and system sound switches do
      // without it.
      g_SndManager.ResumeAll();
      break;
    case 2:
      g_SystemInf.SetSeEnabled(!g_SystemInf.IsSeEnabled());
      g_SndManager.ResumeAll();
      break;
    case 3:
      g_SystemInf.SetVoiceEnabled(!g_SystemInf.IsVoiceEnabled());
      break;
    case 4:
      g_SystemInf.SetSystemSoundEnabled(!g_SystemInf.IsSystemSoundEnabled());
      break;
    case 5:
      EnableRoot(false);
      RequestFrameReset();
      state_ = 28;
      break;
    case 6:
      // Only posted: the program's queue carries out the change, not this step.
      plat::ProgramQueue().Post(plat::appmsg::kToggleFullScreen);
      break;
    default:
      break;
  }
  return hr::Ok;
}

// ---- settings and quit ----

Result CTWork_Title::StateSettings(u32) {
  if (HRESULT h = StartConfigMode(&mouseMode_); Failed(h)) return Traced(LW_HERE, h);
  // Asked for again on the way back; the callers have already requested it once before the
  // settings open.
  RequestFrameReset();
  state_ = 12;
  return hr::Ok;
}

Result CTWork_Title::StateQuitQuestion(u32) {
  if (HRESULT h = CreateQuitQueryTask(&question_, &answer_, task_); Failed(h)) return Traced(LW_HERE, h);
  state_ = 30;
  return hr::Ok;
}

Result CTWork_Title::StateQuitAnswer(u32) {
  if (IsTaskActive(question_)) return hr::Ok;
  if (answer_ == 1) {
    TaskHide(task_);
    state_ = 31;
    return hr::Ok;
  }
  // Message hid the title when the question closed, so a refusal has to show it again.
  TaskShow(task_);
  state_ = 12;
  return hr::Ok;
}

// ---- the way out ----

Result CTWork_Title::StateFadeOut(u32) {
  if (HRESULT h = AdvSound::BgmCommand(AdvSound::kSoundOpStop, music_, false, kMusicFadeMs, 0); Failed(h)) {
    // A failing stop is only logged, so sound trouble does not keep the player from leaving; a
    // fade that cannot be created is an error.
    LogHResultError(LW_HERE, h);
  }
  const HRESULT h = CreateFadeTask(&fade_, task_, kFadeOutMs, kBlack, false, 0, 0, task_->DrawPriority() + 100);
  if (Failed(h)) return Traced(LW_HERE, h);
  state_ = 32;
  return hr::Ok;
}

Result CTWork_Title::StateReport(u32) {
  // A key, a click or switched-off window motion cuts the fade-out short, and the report goes out
  // without waiting for its end.
  if (SkipRequested()) TaskKill(fade_);
  if (IsFadeRunning(fade_)) return hr::Ok;
  TaskHide(task_);
  TaskEnd(task_);
  const bool withSave = result_ == result::Load || result_ == result::CarryOver || result_ == result::Bonus;
  // The save number counts only for results that use one; the others report 0, because request_
  // may hold a leftover. After a cancelled load window it is -1, and a new game must not pass that
  // on. The report is a member because the parent receives its address.
  report_ = {task_, result_, withSave ? request_.result : 0};
  // Back to idle before the parent is told, so that the report is sent once.
  state_ = 0;
  task_->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&report_));
  return hr::Ok;
}

Result CTWork_Title::StateMenuUsable(u32) {
  RequestFrameReset();
  // Undoes the disabling at the start of Decide for a button that leads nowhere.
  EnableRoot(true);
  state_ = 12;
  return hr::Ok;
}

// ---- messages ----

int CTWork_Title::Message(u32 message, uintptr_t parameter) {
  if (message == TASK_MSG_CHILD_ACTIVE) {
    const auto* child = reinterpret_cast<const CTaskInfo*>(parameter);
    // Hides the title as soon as the quit question closes, before state 30 has read the answer; on
    // a refusal that state shows it again.
    if (child && child == question_ && !child->IsActive() && state_ == 30) TaskHide(task_);
    return 0;
  }
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  if (!parameter) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  const auto* r = reinterpret_cast<const GsMenu::PopupMenuResult*>(parameter);
  // Takes only a result of kind 0 from the title's own popup and lets state 27 carry the command
  // out in the next step.
  if (menuBar_ && r->task == menuBar_ && r->kind == 0) {
    answer_ = static_cast<i32>(r->value);
    state_ = 27;
  }
  return 0;
}

// ---- drawing ----

HRESULT CTWork_Title::DrawButton(u32 i) {
  const Button& b = buttons_[i];
  if (!b.item) return hr::Ok;
  // A held button keeps the lit label even after its look went back to normal. Highlighted and
  // pressed share that label.
  const bool plain = b.look == Normal && !b.held;
  SZPart part;
  part.x = b.item->AbsoluteX();
  part.y = b.item->AbsoluteY();
  // Both labels of a button lie in the same row of the picture; the look chooses only the column.
  part.left = plain ? tl::kNormalLabelX : tl::kHighlightLabelX;
  part.top = tl::kButtons[i].labelY;
  part.width = tl::kButtonWidth;
  part.height = tl::kButtonHeight;
  return picture_.DrawPart(part, 0, 0, std::min<i32>(menuAlpha_, 255), 0.0f, 1.0f, kWhite, blendslot::Normal);
}

HRESULT CTWork_Title::Draw() {
  // Without the picture there is nothing of the screen's own to draw.
  if (!picture_.Video()) return hr::Ok;
  HRESULT first = picture_.Draw(0, 0, 255, {0, 0, tl::kScreenWidth, tl::kScreenHeight}, blendslot::Normal);
  // Before the menu has begun to fade in, the background is all there is to draw.
  if (menuAlpha_ == 0) return first;
  for (u32 i = 0; i < tl::kMenuButtons; ++i) {
    const HRESULT h = DrawButton(i);
    // Keeps the first failure and still draws the remaining buttons.
    if (Succeeded(first)) first = h;
  }
  return first;
}

}  // namespace TitlePart
