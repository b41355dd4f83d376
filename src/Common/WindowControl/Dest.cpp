/*
 * Shows a list of choice bars and writes the index of the one the player decides on to the
 * caller's result. The work is a state machine: Move runs the step of state_ once a frame, through
 * loading the picture, building texts and bars, the opening motion, waiting, and the closing
 * motion, until the task ends itself. The wait in state 10 is left by an item notice, which
 * arrives through DestItemProc and RootEvent and sets state 11. Input reaches the bars only while
 * UpdateEnabled finds all its conditions met. Drawing reads what the steps and notices left in the
 * entries.
 */
#include "Common/WindowControl/Dest.h"

#include <cmath>
#include <cstring>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/WindowControl/SystemTray.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"

using namespace GsUIF;

namespace {

constexpr u32 kFastForward = 0x1000;  // held command bit
constexpr u32 kBlinkPeriodMs = 800;
constexpr i32 kMotionMs = 200, kMotionStaggerMs = 50;
constexpr u32 kJobBoostAfterMs = 1000;
constexpr u32 kTextChars = 60;

HRESULT DestRefused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// Passes the code through unchanged, so that a call can be logged and returned in one statement; a
// success logs nothing.
HRESULT Logged(const SourcePos* where, HRESULT code) {
  if (Failed(code)) LogHResultError(where, code);
  return code;
}

Result Logged(const SourcePos* where, const Result& r) { return LogResultError(where, r); }

// The frame's layouts: the normal and the highlight frame differ only in
// their rows; both decorations are the same band.
void FillLayout(PolyWindowLayout* l, bool decoration, i32 rowY, const Point* offsets, CVTexture* texture) {
  using namespace destimage;
  *l = PolyWindowLayout{};
  // Every part starts hidden and only the three of the top row are switched on below, so a bar is
  // a single band: left end, repeated middle, right end.
  for (PolyWindowPart& p : l->parts) p = {0, 0, polymode::Hidden};
  l->topHeight = kBandHeight;
  if (decoration) {
    l->leftWidth = kDecorationLeft, l->rightWidth = kDecorationRight, l->centerWidth = kDecorationMiddle;
    l->parts[polypart::TopLeft] = {0, rowY, 0};
    l->parts[polypart::TopRight] = {kDecorationRightX, rowY, 0};
    l->parts[polypart::Top] = {kDecorationLeft, rowY, polymode::Wrap | polymode::VWrap};
  } else {
    l->leftWidth = kFrameCap, l->rightWidth = kFrameCap, l->centerWidth = kFrameMiddle;
    l->parts[polypart::TopLeft] = {0, rowY, 0};
    l->parts[polypart::TopRight] = {kFrameMiddleX, rowY, 0};
    l->parts[polypart::Top] = {kFrameMiddleX, rowY, polymode::Wrap | polymode::VWrap};
  }
  l->stateOffsets = offsets;
  // Eight offsets are promised here, so the table passed in must hold at least that many. The
  // layout keeps only a pointer to it.
  l->stateCount = 8;
  l->texture = texture;
}

// The command bit of a navigation direction (0 for an unknown one).
u32 DirectionBit(u32 direction) {
  switch (direction) {
    case navdir::Up:
      return 0x8;
    case navdir::Down:
      return 0x10;
    case navdir::Left:
      return 0x20;
    case navdir::Right:
      return 0x40;
    default:
      return 0;
  }
}

// Text colour by entry status. A COLORREF holds blue, green, red from the high byte down, so
// 0xDCFFFF for a pressed bar is a pale yellow; a bar that is only shown gets grey, the rest white.
COLORREF StatusColour(u32 status) {
  switch (status) {
    case 2:
      return 0xDCFFFF;
    case 3:
      return 0x7F7F7F;
    default:
      return 0xFFFFFF;
  }
}

// One step of an entry's motion; whether it is done.
bool StepEntryMotion(CTWork_Dest::Entry& e, u32 dt, bool instant) {
  i32 t = 0;
  bool done = false;
  // Jumps to the end state whatever delay is left, so that an instant motion is complete after one
  // call.
  if (instant) {
    t = e.duration;
    e.delay = 0;
    done = true;
  } else if (e.delay > 0) {
    // While the delay runs, t stays 0 and the entry holds its start look. The overshoot is not
    // carried over: a delay of 50 with 16 ms frames goes 34, 18, 2, -14, and the motion itself
    // starts from 0 in the next frame.
    e.delay -= static_cast<i32>(dt);
  } else {
    t = e.elapsed + static_cast<i32>(dt);
    if (t >= e.duration) {
      t = e.duration;
      done = true;
    }
  }
  // A zero duration counts as finished and avoids the division.
  const float p = e.duration > 0 ? static_cast<float>(t) / static_cast<float>(e.duration) : 1.0f;
  float scale = 1.0f;
  switch (e.mode) {
    case 0:
      // The root makes the growth fast at first: at p = 0.25 the scale is already 0.9, half of the
      // way from 0.8 to 1, while alpha is only 64. Alpha runs to 256, not 255, and DrawEntry
      // converts it.
      scale = p < 1.0f ? 0.8f + 0.2f * std::sqrt(p) : 1.0f;
      e.alpha = static_cast<i32>(p * 256.0f);
      break;
    case 1: {
      const float q = 1.0f - p;
      scale = 0.8f + 0.2f * std::sqrt(q);
      e.alpha = static_cast<i32>(q * 256.0f);
      break;
    }
    default:
      // Fades out at full size; scale keeps its 1.0 from above.
      e.alpha = static_cast<i32>((1.0f - p) * 256.0f);
      break;
  }
  e.elapsed = t;
  e.scaleX = e.scaleY = scale;
  return done;
}

}  // namespace

// Indexed by state_, so the order here must agree with the numbers the steps assign. States 0 and
// 10 do nothing: 0 is at rest, and 10 waits until Notice sets 11.
const CTWork_Dest::Step CTWork_Dest::kSteps[17] = {
    &CTWork_Dest::StepNone,         &CTWork_Dest::StepOpen,      &CTWork_Dest::StepWaitJob,
    &CTWork_Dest::StepUpload,       &CTWork_Dest::StepText,      &CTWork_Dest::StepLayout,
    &CTWork_Dest::StepAppear,       &CTWork_Dest::StepAppearing, &CTWork_Dest::StepThumbnail,
    &CTWork_Dest::StepReady,        &CTWork_Dest::StepNone,      &CTWork_Dest::StepDecided,
    &CTWork_Dest::StepInstantCheck, &CTWork_Dest::StepVanish,    &CTWork_Dest::StepVanishing,
    &CTWork_Dest::StepPause,        &CTWork_Dest::StepEnd,
};

CTWork_Dest::CTWork_Dest() { blink_.SetPeriod(kBlinkPeriodMs); }

CTWork_Dest::~CTWork_Dest() {
  Release();
  // Release leaves the text fields alone, so they are ended here. StepText also ends each field
  // before it sets it up anew.
  for (Entry& e : entries_) e.field.Finalize();
}

HRESULT CTWork_Dest::Setup(CTaskInfo* task, u32 count, const DestChoiceRecord* records,
                           CTextFieldCharTextureBuffer* glyphs, i32* result, CSurface* thumbnail, bool instantOpen) {
  if (!task || count > kDestMaxChoices || !records || !glyphs || !result) return DestRefused(LW_HERE, hr::InvalidArg);
  // Has to come before the members are filled, since Release clears the task, the flags, the count
  // and the selection.
  Release();
  glyphs_ = glyphs;
  control_ = &g_UIFControl;
  result_ = result;
  thumbnail_ = thumbnail;
  task_ = task;
  selected_ = -1;
  bool selectable = false;
  for (u32 i = 0; i < count; ++i) {
    const DestChoiceRecord& r = records[i];
    if (r.kind > destkind::Omitted) return DestRefused(LW_HERE, hr::InvalidArg);
    if (r.kind == destkind::Omitted) continue;
    // Omitted records take no entry, so indexes count the kept ones: of Selectable, Omitted,
    // Selectable, the last becomes entry 1, and 1 is the result when it is decided on.
    Entry& e = entries_[count_++];
    e.kind = r.kind;
    std::memcpy(e.text, r.text, sizeof e.text);
    e.text[kDestTextUnits - 1] = 0;  // a caller that filled all 61 units still gets 60 characters
    if (r.kind == destkind::Selectable) selectable = true;
  }
  // Only a decision on a bar moves the list on from state 10, so a list with nothing to select
  // would never end.
  if (!selectable) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"選択可能な選択肢が１つもありません。");
    return DestRefused(LW_HERE, hr::Fail);
  }
  ItemLayout l;
  l.id = destlayout::kRootId;
  l.flags = ItemDisabled;
  l.width = kScreenWidth, l.height = kScreenHeight;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  l.owner10 = l.owner11 = reinterpret_cast<uintptr_t>(this);
  if (HRESULT h = control_->CreateItem(&root_, nullptr, u"Item", &l, nullptr); Failed(h)) return Logged(LW_HERE, h);
  root_->SetEventProc(&DestItemProc);
  root_->SetUserData(this);
  state_ = 1;
  task->SetMainProc(&DestMoveProc, nullptr);
  task->SetDrawProc(&DestDrawProc, nullptr);
  task->SetMessageProc(&DestMessageProc);
  TaskHide(task);
  // An instant opening starts with input held back until SetAcceptInput(true). The usual one
  // accepts it from the start, though the bars still stay disabled until StepThumbnail sets
  // InputPhase.
  flags_ = instantOpen ? destflag::InstantOpen : destflag::AcceptInput;
  UpdateEnabled();
  return hr::Ok;
}

// The row is optional: without an active one this returns hr::False and tray_ stays null. Once
// linked, the lock is given back through ForgetTray, unless the row goes first.
HRESULT CTWork_Dest::LinkTray(CTaskInfo* tray) {
  if (!IsTaskActive(tray)) return hr::False;
  if (HRESULT h = SystemTrayAddLock(tray, task_); Failed(h)) return Logged(LW_HERE, h);
  tray_ = tray;
  return hr::Ok;
}

void CTWork_Dest::ForgetTray() {
  // The row tells its lockers when its work goes, so a row still known here
  // has its work and may be called.
  if (tray_) Logged(LW_HERE, SystemTrayRemoveLock(tray_, task_));
  tray_ = nullptr;
}

// Undoes Setup and the loading steps, and a second call finds nothing left to free. The order
// matters: the job goes before system_, the texture it loads into, and the tray lock goes before
// task_ is cleared, because removing the lock needs the task.
void CTWork_Dest::Release() {
  if (jobId_ != kNoDestJob) {
    g_ThreadWorker.CancelJob(jobId_);
    g_ThreadWorker.Resume();
    jobId_ = kNoDestJob;
  }
  if (root_) {
    // The buttons' last notices find no window: its entries are going.
    root_->SetUserData(nullptr);
    control_->DestroyItem(root_);
    root_ = nullptr;
  }
  for (u32 i = 0; i < count_; ++i) entries_[i].item = nullptr;
  count_ = 0;
  selected_ = -1;
  flags_ = 0;
  pendingFocus_ = false;
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
  system_.Release();
  ForgetTray();
  task_ = nullptr;
}

// Runs exactly one step. The step is picked before it runs, so a state it sets takes effect in the
// next frame.
Result CTWork_Dest::Move(u32 ms) {
  blink_.Advance(ms);
  const Step step = kSteps[state_];
  return (this->*step)(ms);
}

// ---- states ----

Result CTWork_Dest::StepNone(u32) { return hr::Ok; }

Result CTWork_Dest::StepOpen(u32) {
  CPartialFile file;
  Result h = OpenArchiveEntry(&file, u"wnd.arc", u"Dest.wag", nullptr);
  if (Succeeded(h)) {
    h = LoadWagToTextureAsync(&system_, size_, file, 0, true, 0, 0, 0, u"Dest.wag", nullptr, 0, &jobId_,
                              kJobBoostAfterMs);
  }
  file.Close();
  if (Failed(h)) {
    // Without this reset, Release would try to cancel a job that was not started.
    jobId_ = kNoDestJob;
    return Logged(LW_HERE, h);
  }
  state_ = 2;
  return hr::Ok;
}

Result CTWork_Dest::StepWaitJob(u32) {
  // The job's failure comes with the file it failed on.
  const Result r = QueryThreadJob(jobId_);
  // hr::False means the job is still running; returning Ok leaves the state as it is, so the next
  // frame asks again.
  if (r == hr::False) return hr::Ok;
  jobId_ = kNoDestJob;  // the worker has handed back its entry
  if (Failed(r)) return Logged(LW_HERE, r);
  if (HRESULT h = TheGraphics().CreateVideoTexture(&video_, system_.Size(), 1, 0, false, u"Dest"); Failed(h)) {
    return Logged(LW_HERE, h);
  }
  textCount_ = 0;
  state_ = 3;
  return hr::Ok;
}

Result CTWork_Dest::StepUpload(u32) {
  HRESULT h = video_->AttachSystemTexture(&system_);
  if (Succeeded(h)) h = video_->UpdateFromSystemTexture(true);
  if (Failed(h)) return Logged(LW_HERE, h);
  state_ = 4;
  return hr::Ok;
}

// One text field a frame spreads the glyph work of ten entries over ten frames.
Result CTWork_Dest::StepText(u32) {
  // textCount_ remembers where to go on. With three entries, three frames handle 0, 1 and 2, and
  // the third also moves on to state 5.
  if (textCount_ < count_) {
    CTextField& f = entries_[textCount_].field;
    f.Finalize();
    HRESULT h = f.Initialize(&TheGraphics(), nullptr, nullptr, 0);
    if (Succeeded(h)) h = f.SetSize(800, 600);
    // Provisional; StepLayout moves the field once the place of its bar is known.
    if (Succeeded(h)) h = f.SetPosition(0, 0);
    if (Succeeded(h)) h = glyphs_->Attach(&f);
    if (Succeeded(h)) {
      TextFieldText t;
      InitTextFieldStyle(&t, 0);
      t.text = entries_[textCount_].text;
      t.size = destlayout::kTextSize;
      h = f.SetText(&t);
    }
    if (Failed(h)) return Logged(LW_HERE, h);
    ++textCount_;
  }
  if (textCount_ >= count_) state_ = 5;
  return hr::Ok;
}

Result CTWork_Dest::StepLayout(u32) {
  using namespace destimage;
  FillLayout(&layouts_[0], false, kFrameY, frameOffsets_, video_);
  FillLayout(&layouts_[1], true, kDecorationY, frameOffsets_, video_);
  FillLayout(&layouts_[2], false, kHighlightY, highlightOffsets_, video_);
  FillLayout(&layouts_[3], true, kDecorationY, highlightOffsets_, video_);
  // The same order as layouts_: normal frame and decoration, then the highlight pair, which
  // differs in its offsets and in the frame's row.
  CPolyWindow* windows[4] = {&frame_, &decoration_, &highlightFrame_, &highlightDecoration_};
  for (u32 k = 0; k < 4; ++k) {
    if (HRESULT h = windows[k]->Setup(&layouts_[k]); Failed(h)) return Logged(LW_HERE, h);
  }
  for (u32 i = 0; i < count_; ++i) {
    // A negative kind passed the setup but makes no bar.
    if (entries_[i].kind != destkind::Selectable && entries_[i].kind != destkind::Shown) {
      return DestRefused(LW_HERE, hr::Fail);
    }
  }
  const i32 top = destlayout::FirstTop(static_cast<i32>(count_));
  for (u32 i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    const bool shownOnly = e.kind == destkind::Shown;
    ItemLayout b;
    // Notice takes the item's id as the selected index, so the id must equal the position in
    // entries_.
    b.id = static_cast<u16>(i);
    b.flags = ItemFocusable | ItemGroupStop | (shownOnly ? ItemDisabled : 0);
    b.x = destlayout::kBarX;
    b.y = top + destlayout::kBarPitch * static_cast<i32>(i);
    b.width = destlayout::kBarWidth, b.height = destlayout::kBarHeight;
    b.navUp = kNavPrevSibling, b.navDown = kNavNextSibling, b.navLeft = kNavNone, b.navRight = kNavNone;
    // Notice gets back to the entry through this pointer, so the entries must not move while their
    // buttons exist.
    b.owner10 = reinterpret_cast<uintptr_t>(&e);
    b.owner11 = reinterpret_cast<uintptr_t>(this);
    if (HRESULT h = control_->CreateItem(&e.item, root_, u"Button", &b, nullptr); Failed(h)) return Logged(LW_HERE, h);
    e.status = shownOnly ? 3 : 0;
    e.chosen = 0;
    e.field.SetPosition(destlayout::kBarX + destlayout::kTextOffsetX, b.y + destlayout::kTextOffsetY);
  }
  state_ = 6;
  return hr::Ok;
}

// Once met, the condition stays latched: letting go of fast-forward halfway does not slow the
// motion down again. StepReady clears the latch, so the closing motion is judged afresh.
bool CTWork_Dest::InstantCondition() {
  if (!g_SystemInf.IsWindowMotionEnabled() || (g_InputPlus.HeldActions() & kFastForward) != 0) {
    flags_ |= destflag::Instant;
  }
  return (flags_ & destflag::Instant) != 0;
}

bool CTWork_Dest::StepMotions(u32 ms, bool instant) {
  bool all = true;
  for (u32 i = 0; i < count_; ++i) {
    // No early exit here: entries after an unfinished one still have to receive their time.
    if (!StepEntryMotion(entries_[i], ms, instant)) all = false;
  }
  return all;
}

Result CTWork_Dest::StepAppear(u32) {
  for (u32 i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    // Bars start 50 ms apart, so the third one waits 100 ms before its own 200 ms begin.
    e.delay = kMotionStaggerMs * static_cast<i32>(i);
    e.duration = kMotionMs;
    e.elapsed = 0;
    e.mode = 0;
    e.pivotX = static_cast<float>(e.item->Layout().width) * 0.5f;
    e.pivotY = static_cast<float>(e.item->Layout().height) * 0.5f;
  }
  // Run with 0 ms before the task is shown, so that the first drawn frame has the start look, or
  // the finished one when instant, and not stale values.
  StepMotions(0, InstantCondition() || (flags_ & destflag::InstantOpen) != 0);
  TaskShow(task_);
  state_ = 7;
  return hr::Ok;
}

Result CTWork_Dest::StepAppearing(u32 ms) {
  if (!StepMotions(ms, InstantCondition() || (flags_ & destflag::InstantOpen) != 0)) return hr::Ok;
  // The screen is captured once all bars are fully open, and the thumbnails are made from it in
  // the next frame. Without a thumbnail surface both are skipped.
  if (thumbnail_) {
    if (HRESULT h = CaptureSaveScreen(); Failed(h)) return Logged(LW_HERE, h);
  }
  state_ = 8;
  return hr::Ok;
}

Result CTWork_Dest::StepThumbnail(u32) {
  if (thumbnail_) {
    if (HRESULT h = MakeSaveThumbnails(thumbnail_, IsGameMovieFlagSet()); Failed(h)) return Logged(LW_HERE, h);
  }
  // From here on the bars can take input, provided the other conditions in UpdateEnabled hold.
  flags_ |= destflag::InputPhase;
  UpdateEnabled();
  state_ = 9;
  return hr::Ok;
}

Result CTWork_Dest::StepReady(u32) {
  TaskShow(task_);
  if ((flags_ & destflag::InstantOpen) && g_SystemInf.IsAlwaysTrue() && count_ > 0) {
    // With input held back the first bar cannot take the focus yet; it takes
    // it as soon as input is accepted.
    if (!entries_[0].item->SetFocus(false) || !entries_[0].item->HasFocus()) pendingFocus_ = true;
  }
  if (IsTaskActive(tray_)) Logged(LW_HERE, SystemTraySetLockMask(tray_, task_, traybit::All));
  flags_ &= ~destflag::Instant;
  state_ = 10;
  return hr::Ok;
}

Result CTWork_Dest::StepDecided(u32) {
  // Input goes off first, so that no later click can change the selection or restart this state
  // during the closing motion. The caller's result is written right after, so it must stay valid
  // until then.
  flags_ &= ~destflag::InputPhase;
  UpdateEnabled();
  *result_ = selected_;
  if (IsTaskActive(tray_)) Logged(LW_HERE, SystemTraySetLockMask(tray_, task_, traybit::Auto | traybit::Skip));
  if (selected_ >= 0 && static_cast<u32>(selected_) < count_) entries_[selected_].chosen = 1;
  state_ = 12;
  return hr::Ok;
}

Result CTWork_Dest::StepInstantCheck(u32) {
  InstantCondition();
  if (selected_ >= 0 && static_cast<u32>(selected_) < count_) entries_[selected_].chosen = 1;
  state_ = 13;
  return hr::Ok;
}

Result CTWork_Dest::StepVanish(u32) {
  i32 others = 0;
  for (u32 i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    e.duration = kMotionMs;
    e.elapsed = 0;
    if (static_cast<i32>(i) == selected_) {
      // The chosen bar outlasts the others. With three bars the other two start at 0 and 50 ms and
      // are done by about 250, while the chosen one starts to fade at (3 + 4) * 50 = 350 ms.
      e.delay = (static_cast<i32>(count_) + 4) * kMotionStaggerMs;
      e.mode = 2;
    } else {
      // Counts only the bars not chosen, so their stagger has no gap where the chosen bar stands.
      e.delay = kMotionStaggerMs * others++;
      e.mode = 1;
    }
  }
  StepMotions(0, InstantCondition());
  state_ = 14;
  return hr::Ok;
}

Result CTWork_Dest::StepVanishing(u32 ms) {
  if (StepMotions(ms, InstantCondition())) state_ = 15;
  return hr::Ok;
}

Result CTWork_Dest::StepPause(u32) {
  state_ = 16;
  return hr::Ok;
}

Result CTWork_Dest::StepEnd(u32) {
  // Set before the task ends, so that a further Move does nothing and Draw, which needs state 6 or
  // later, paints nothing.
  state_ = 0;
  TaskEnd(task_);
  return hr::Ok;
}

// ---- input ----

void CTWork_Dest::UpdateEnabled() {
  if (!root_) return;
  // This must be called again whenever one of these conditions changes, as Setup, SetAcceptInput,
  // the steps and Message do.
  const bool on = (flags_ & destflag::InputPhase) && (flags_ & destflag::AcceptInput) && task_ &&
                  task_->IsVisible() && task_->IsActive();
  root_->Enable(on);
  if (on && pendingFocus_ && count_ > 0 && entries_[0].item) {
    // A postponed focus is handed out once, and only after the root has been enabled above.
    pendingFocus_ = false;
    entries_[0].item->SetFocus(false);
  }
}

HRESULT CTWork_Dest::SetAcceptInput(bool on) {
  if (on) {
    flags_ |= destflag::AcceptInput;
  } else {
    flags_ &= ~destflag::AcceptInput;
  }
  UpdateEnabled();
  return hr::Ok;
}

// The first operable bar from either end, or null if there is none. For Shown, Selectable,
// Selectable with input on, that is entry 1 from the front and entry 2 from the back.
CItem* CTWork_Dest::ChoiceItem(bool fromFirst) const {
  for (u32 k = 0; k < count_; ++k) {
    const u32 i = fromFirst ? k : count_ - 1 - k;
    if (entries_[i].item && entries_[i].item->IsOperable()) return entries_[i].item;
  }
  return nullptr;
}

i32 CTWork_Dest::Notice(const ItemNotice* n) {
  // Only the bars pass: owner10 of the root holds the window itself and must not be read as an
  // Entry.
  if (!n || !n->item || n->item->GetParent() != root_) return 0;
  auto* e = reinterpret_cast<Entry*>(n->item->Layout().owner10);
  if (!e) return 0;
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      e->status = 1;
      // Restarts the blink at a fixed phase, so that a newly focused bar does not begin at a
      // random brightness.
      blink_.SetPhase(0.5f);
      RequestSystemSe(0);
      break;
    case notice::Pressed:
      e->status = 2;
      break;
    case notice::PressedLeft:
    case notice::FocusLost:
      e->status = 0;
      break;
    case notice::Clicked:
    case notice::Decided:
      selected_ = n->item->GetId();
      e->status = 2;
      // Only the state is switched here; StepDecided does the rest in the next Move.
      state_ = 11;
      RequestSystemSe(1);
      break;
    case notice::Cancelled:
      // Cancelling only plays a sound, since the list cannot be left without a choice. The 1 sets
      // it apart from the other notices, which return 0.
      RequestSystemSe(2);
      return 1;
    default:
      break;
  }
  return 0;
}

void CTWork_Dest::AskParent(NavTargetParam* p) {
  SystemTrayRequest r;
  r.task = task_;
  r.command = traycmd::None;
  r.direction = DirectionBit(p->direction);
  // The request lives on the stack, so the parent has to put its item in before this call returns
  // and must not keep the address.
  if (task_) task_->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&r));
  p->target = r.item;
}

i32 CTWork_Dest::RootEvent(CItem* item, u32 message, void* param) {
  switch (message) {
    case kMsgNotice:
      return Notice(static_cast<const ItemNotice*>(param));
    case kMsgNavTarget: {
      auto* p = static_cast<NavTargetParam*>(param);
      // The parent is asked only if no target has been found among the bars.
      if (p && !p->target) AskParent(p);
      return 0;
    }
    default:
      return DefaultItemProc(item, message, param, this);
  }
}

int CTWork_Dest::Message(u32 message, uintptr_t parameter) {
  switch (message) {
    case TASK_MSG_ACTIVE:
    case TASK_MSG_VISIBLE:
      // Turning off disables the root at once, without looking at the task's own state; turning on
      // has to meet all conditions of UpdateEnabled.
      if (parameter == 0) {
        if (root_) root_->Enable(false);
      } else {
        UpdateEnabled();
      }
      break;
    case TASK_MSG_PARENT_STATE:
      // The parent ends: the row may end in the same pass, so the link goes now.
      if (parameter == 0) ForgetTray();
      break;
    case kTrayMsgRowReleased:
      // The row is already going, so the link is dropped without a call to remove the lock.
      if (parameter == reinterpret_cast<uintptr_t>(tray_)) tray_ = nullptr;
      break;
    default:
      break;
  }
  return 0;
}

// ---- drawing ----

HRESULT CTWork_Dest::DrawEntry(CGraphics* g, Entry& e, u32 cursor) {
  // The pivot is added here and set as the origin below, which cancels out at scale 1. A bar 100
  // wide at x 200 is placed at 250 with origin 50: its left edge is at 200 in full size and at 210
  // at scale 0.8.
  const i32 x = e.item->AbsoluteX() + static_cast<i32>(e.pivotX);
  const i32 y = e.item->AbsoluteY() + static_cast<i32>(e.pivotY);
  const u8 alpha = static_cast<u8>(255 * e.alpha / 256);
  // Sets everything on each call, because all bars share the same four windows and the last bar's
  // values would remain.
  const auto place = [&](CPolyWindow* w, u8 a) {
    w->SetPosition(x, y);
    w->SetOrigin(e.pivotX, e.pivotY);
    w->SetScale(e.scaleX, e.scaleY);
    w->SetSize(e.item->Layout().width, e.item->Layout().height);
    w->SetAlpha(a);
    w->SetBlendMode(0);
    w->SetStatus(e.status);
    return w->Draw(g, nullptr);
  };
  const std::pair<CPolyWindow*, CPolyWindow*> pairs[2] = {{&frame_, &highlightFrame_},
                                                          {&decoration_, &highlightDecoration_}};
  for (const auto& [normal, highlight] : pairs) {
    if (HRESULT h = place(normal, alpha); Failed(h)) return h;
    if (cursor != 0) {
      // The highlight fades with the bar as well as with the blink: alpha 127 and cursor 128 give
      // 63.
      if (HRESULT h = place(highlight, static_cast<u8>(alpha * cursor / 255)); Failed(h)) return h;
    }
  }
  const COLORREF colour = StatusColour(e.status);
  // The text is restyled only when its colour changes, not in each frame. The count of 60 covers
  // the longest text Setup lets through.
  if (colour != e.colour) {
    CharAttributes a;
    a.count = kTextChars;
    a.style.colour = colour;
    a.mask = charattr::Colour;
    if (HRESULT h = e.field.SetCharAttributes(&a); Failed(h)) return h;
    e.colour = colour;
  }
  return e.field.Draw(static_cast<u32>(e.alpha > 255 ? 255 : e.alpha));
}

HRESULT CTWork_Dest::Draw() {
  // Before state 6 the windows and buttons are not ready yet.
  if (!video_ || state_ < 6) return hr::Ok;
  CGraphics& g = TheGraphics();
  Entry* emphasised = nullptr;
  for (u32 i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    if (!e.item) continue;
    if (e.item->HasFocus()) {
      // The focused bar is held back and drawn after the others, with its highlight.
      emphasised = &e;
      continue;
    }
    if (HRESULT h = DrawEntry(&g, e, 0); Failed(h)) return h;
  }
  // When no bar has the focus, as can happen after the decision, the selected one is emphasised
  // instead.
  if (!emphasised && selected_ >= 0 && static_cast<u32>(selected_) < count_) emphasised = &entries_[selected_];
  if (!emphasised || !emphasised->item) return hr::Ok;
  const u32 kept = emphasised->status;
  u32 cursor = kept == 2 ? 255u : blink_.value;
  // A chosen bar gets a steady full highlight and the look of status 1, whatever the notices made
  // of its status. The change is for this draw only and is undone before any error is returned.
  if (emphasised->chosen) {
    emphasised->status = 1;
    cursor = 255;
  }
  const HRESULT h = DrawEntry(&g, *emphasised, cursor > 255 ? 255 : cursor);
  emphasised->status = kept;
  return h;
}

// ---- entry points ----

HRESULT GetDestWork(CTaskInfo* task, CTWork_Dest** out) { return TaskGetWorkAs(task, out); }

// Treats a task without work as a success with a null result, so callers must test the pointer as
// well as the code.
HRESULT GetDestWorkOrNull(CTaskInfo* task, CTWork_Dest** out) {
  if (task && out && !task->Work()) {
    *out = nullptr;
    return hr::Ok;
  }
  return TaskGetWorkAs(task, out);
}

HRESULT CreateDestTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u32 count,
                       const DestChoiceRecord* records, CTextFieldCharTextureBuffer* glyphs, i32* result,
                       CTaskInfo* tray, CSurface* thumbnail, bool instantOpen) {
  // Checked before CreateTask, so that a bad call leaves the caller's cell untouched.
  if (count > kDestMaxChoices || !records || !glyphs || !result) return DestRefused(LW_HERE, hr::InvalidArg);
  CTaskInfo* task = CreateTask(cell, u"Dest");
  CTaskWorkAlloc<CTWork_Dest> alloc;
  auto* w = task ? static_cast<CTWork_Dest*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  if (HRESULT h = w->Setup(task, count, records, glyphs, result, thumbnail, instantOpen); Failed(h)) {
    LogHResultError(LW_HERE, h);
    TaskDelete(task, LW_HERE);
    return h;
  }
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  TaskAttach(parent, task);
  // The result is ignored: the list also works without a row.
  w->LinkTray(tray);
  return hr::Ok;
}

// True in every state but 10, so also while the bars are still opening; false without a task or
// its work.
bool DestIsDecided(CTaskInfo* task) {
  if (!task) return false;
  CTWork_Dest* w = nullptr;
  if (HRESULT h = GetDestWork(task, &w); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return w->State() != 10;
}

HRESULT DestSetCursorVisible(CTaskInfo* task, bool visible) {
  if (!task) return hr::False;
  CTWork_Dest* w = nullptr;
  if (HRESULT h = GetDestWork(task, &w); Failed(h)) return Logged(LW_HERE, h);
  return w->SetAcceptInput(visible);
}

CItem* DestGetChoiceItem(CTaskInfo* task, bool fromFirst) {
  if (!task) return nullptr;
  CTWork_Dest* w = nullptr;
  if (HRESULT h = GetDestWorkOrNull(task, &w); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return nullptr;
  }
  return w ? w->ChoiceItem(fromFirst) : nullptr;
}

// ---- procedures ----

TaskResult DestMoveProc(CTaskInfo* task) {
  CTWork_Dest* w = nullptr;
  Result h = GetDestWorkOrNull(task, &w);
  if (Succeeded(h) && w) h = w->Move(g_FrameTimer.cappedElapsed);
  // An error in any step is fatal and stops the task, whereas drawing errors are only logged. A
  // task without work simply carries on.
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

TaskResult DestDrawProc(CTaskInfo* task) {
  CTWork_Dest* w = nullptr;
  if (Failed(GetDestWorkOrNull(task, &w)) || !w) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  const bool began = Succeeded(g.BeginScene());
  if (HRESULT h = w->Draw(); Failed(h)) LogHResultError(LW_HERE, h);
  // Ends only a scene that was begun here; the drawing itself is tried either way.
  if (began) g.EndScene();
  return TASK_CONTINUE;
}

int DestMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter) {
  CTWork_Dest* w = nullptr;
  if (HRESULT h = GetDestWork(task, &w); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return 0;
  }
  return w->Message(message, parameter);
}

i32 DestItemProc(CItem* item, u32 message, void* param, void* userData) {
  // Release clears the user data before it destroys the items, so their last messages end up here
  // and do not reach the window.
  if (!userData) return DefaultItemProc(item, message, param, userData);
  return static_cast<CTWork_Dest*>(userData)->RootEvent(item, message, param);
}
