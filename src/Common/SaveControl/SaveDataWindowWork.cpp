#include "Common/SaveControl/SaveDataWindowWork.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataWindowImage.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/ScreenProcs.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Lib/app/File.h"
#include "Lib/app/InputPlus.h"
#include "platform/base/Format.h"
#include "platform/ui/MessageBox.h"

using namespace GsUIF;
using namespace savewin;

namespace {

constexpr u32 kNextPageInput = 0x800, kPreviousPageInput = 0x400, kFastForward = 0x1000;
constexpr u32 kCancelActions = 0x100 | 0x2, kRightClick = 0x2;
constexpr u32 kToSaveInput = 0x100000, kToLoadInput = 0x200000;
constexpr u32 kQuestionDrawPriority = 0xFE00C738u;
constexpr u16 kQuestionRootId = 120;
constexpr u32 kBlinkPeriodMs = 800;
constexpr COLORREF kCursorColours[2] = {0xFFFFFF, 0xFFC080};
// The full rectangles of the two framed windows: the main window and the help window.
constexpr SaveWindowRect kFrameRects[2] = {
    {savewinimage::kMainFrame[0], savewinimage::kMainFrame[1], savewinimage::kMainFrame[2], savewinimage::kMainFrame[3]},
    {savewinimage::kHelpFrame[0], savewinimage::kHelpFrame[1], savewinimage::kHelpFrame[2], savewinimage::kHelpFrame[3]}};

HRESULT Refused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

Rect At(i32 x, i32 y, i32 w, i32 h) { return Rect{x, y, x + w, y + h}; }

// The looks of a plain button from the skin tables.
CSaveDataButtonB PlainLooks(u16 id, u32 modeTarget) {
  using namespace savewinimage;
  CSaveDataButtonB b;
  const auto wide = [&b](u32 label) {
    b.base[0] = At(0, kWideBaseY, kWideWidth, kWideHeight);
    b.base[1] = At(kWideWidth, kWideBaseY, kWideWidth, kWideHeight);
    for (i32 k = 0; k < 3; ++k) {
      b.label[k] = At(kWideWidth * k, kWideLabelY + kWideHeight * static_cast<i32>(label), kWideWidth, kWideHeight);
    }
  };
  const auto square = [&b](i32 labelX, i32 labelY, bool rowPerKind) {
    b.base[0] = At(kSquareBaseX, kSquareBaseY, kSquareSize, kSquareSize);
    b.base[1] = At(kSquareBaseX + kSquareSize, kSquareBaseY, kSquareSize, kSquareSize);
    for (i32 k = 0; k < 3; ++k) {
      b.label[k] = rowPerKind ? At(labelX, labelY + kSquareSize * k, kSquareSize, kSquareSize)
                              : At(labelX + kSquareSize * k, labelY, kSquareSize, kSquareSize);
    }
  };
  if (id == kModeItem) {
    wide(modeTarget == ModeSave ? LabelToSave : LabelToLoad);
  } else if (id >= kFirstTabItem && id < kAutoTabItem) {
    square(kSquareSize * (id - kFirstTabItem), kDigitLabelY, true);
  } else if (id == kAutoTabItem || id == kQuickTabItem) {
    b.base[0] = At(kRingBaseX, kRingBaseY, kRingWidth, kRingHeight);
    b.base[1] = At(kRingBaseX + kRingWidth, kRingBaseY, kRingWidth, kRingHeight);
    const i32 y = kRingLabelY + (id == kQuickTabItem ? kRingHeight : 0);
    for (i32 k = 0; k < 3; ++k) b.label[k] = At(kRingWidth * k, y, kRingWidth, kRingHeight);
  } else if (id == kQuitItem) {
    wide(LabelQuit);
  } else if (id == kTitleItem) {
    wide(LabelTitle);
  } else if (id == kCloseItem) {
    wide(LabelClose);
  } else if (id == kPrevItem || id == kNextItem) {
    square(kArrowLabelX, kArrowLabelY + (id == kNextItem ? kSquareSize : 0), false);
  }
  return b;
}

bool IsSlotItem(u16 id) { return id >= kFirstSlotItem && id <= kLastSlotItem; }

}  // namespace

const CTWork_SaveDataWindow::StateProc CTWork_SaveDataWindow::kStates[kStateCount] = {
    &CTWork_SaveDataWindow::StateClosed,         &CTWork_SaveDataWindow::StateOpen,
    &CTWork_SaveDataWindow::StateFadeIn,         &CTWork_SaveDataWindow::StateShown,
    &CTWork_SaveDataWindow::StateReady,          &CTWork_SaveDataWindow::StateClose,
    &CTWork_SaveDataWindow::StateFadeOut,        &CTWork_SaveDataWindow::StateFadedOut,
    &CTWork_SaveDataWindow::StateHide,           &CTWork_SaveDataWindow::StateCloseToBlack,
    &CTWork_SaveDataWindow::StateWaitBlack,      &CTWork_SaveDataWindow::StateInput,
    &CTWork_SaveDataWindow::StateResume,         &CTWork_SaveDataWindow::StateModeSwitchStart,
    &CTWork_SaveDataWindow::StateModeSwitch,     &CTWork_SaveDataWindow::StatePageChange,
    &CTWork_SaveDataWindow::StateSpare,          &CTWork_SaveDataWindow::StateSpareEnd,
    &CTWork_SaveDataWindow::StateSaveQuestion,   &CTWork_SaveDataWindow::StateSaveWait,
    &CTWork_SaveDataWindow::StateSave,           &CTWork_SaveDataWindow::StateLoadQuestion,
    &CTWork_SaveDataWindow::StateLoadWait,       &CTWork_SaveDataWindow::StateLoad,
    &CTWork_SaveDataWindow::StateDeleteQuestion, &CTWork_SaveDataWindow::StateDelete,
    &CTWork_SaveDataWindow::StateQuit,           &CTWork_SaveDataWindow::StateTitleQuestion,
    &CTWork_SaveDataWindow::StateTitleWait};

CTWork_SaveDataWindow::CTWork_SaveDataWindow() {
  std::fill(std::begin(visibleJobs_), std::end(visibleJobs_), kNoThreadJob);
  std::fill(std::begin(backgroundJobs_), std::end(backgroundJobs_), kNoThreadJob);
  for (u16 i = 0; i < kItems; ++i) items_[i].id = i, items_[i].work = this;
}

CTWork_SaveDataWindow::~CTWork_SaveDataWindow() {
  CancelJobs();
  TaskKill(dialog_);
  TaskKill(prompt_);
  TaskKill(fade_);
  if (root_) control_->DestroyItem(root_);
  root_ = nullptr;
  if (helpAttached_) helpGlyphs_.Detach(&helpField_);
  for (CSaveDataButton& s : slotSkins_) s.Clear();
  for (CSaveDataContent& p : panels_) p.Release();
  for (CSaveDataInfo2& r : records_) r.Clear();
  cursor_.Release();
  for (CPolyWindow& f : frames_) f.Release();
  if (image_) TheGraphics().ReleaseVideoTexture(image_);
  image_ = nullptr;
  imageSource_.reset();
}

HRESULT GetSaveDataWindowWork(CTaskInfo* task, CTWork_SaveDataWindow** out) { return TaskGetWorkAs(task, out); }

const CSaveDataInfo2& CTWork_SaveDataWindow::SlotRecord(u32 slot) const {
  return records_[RecordIndex(page_, std::min(slot, kSlots - 1))];
}

u32 CTWork_SaveDataWindow::PendingJobs() const { return static_cast<u32>(JobIds().size()); }

std::vector<u32> CTWork_SaveDataWindow::JobIds() const {
  std::vector<u32> ids;
  for (u32 id : visibleJobs_)
    if (id != kNoThreadJob) ids.push_back(id);
  for (u32 id : backgroundJobs_)
    if (id != kNoThreadJob) ids.push_back(id);
  return ids;
}

// ---- set-up ----

Result CTWork_SaveDataWindow::Setup(CTaskInfo* task, SaveDataWindowRequest* request) {
  if (!task || !request) return Refused(LW_HERE, hr::InvalidArg);
  if (request->mode != ModeSave && request->mode != ModeLoad) return Refused(LW_HERE, hr::InvalidArg);
  if (request->mode == ModeSave && (request->flags & NoSave)) return Refused(LW_HERE, hr::InvalidArg);
  if (request->mode == ModeLoad && (request->flags & NoLoad)) return Refused(LW_HERE, hr::InvalidArg);
  request_ = request;
  task_ = task;
  mode_ = request->mode;
  mouse_ = request->mouse ? *request->mouse : 0;
  task->SetMainProc(&SaveDataWindowMainProc, nullptr);
  task->SetDrawProc(&SaveDataWindowDrawProc, nullptr);
  task->SetFlags(task->Flags() & ~TASK_FLAG_VISIBLE);
  task->SendMessage(TASK_MSG_VISIBLE, 0);
  task->NotifyParent(TASK_MSG_CHILD_VISIBLE, reinterpret_cast<uintptr_t>(task));
  if (Result r = LoadResources(); Failed(r)) return r;
  BuildModeButtons();
  if (HRESULT h = CreateItems(); Failed(h)) return h;
  if (HRESULT h = ResetRecords(); Failed(h)) return h;
  if (HRESULT h = SetupFrames(); Failed(h)) return h;
  if (HRESULT h = BuildSlotSkins(); Failed(h)) return h;
  page_ = targetPage_ = OpeningPage(g_SystemInf.GetSaveWindowPage(), mode_);
  blink_.SetPeriod(kBlinkPeriodMs);
  state_ = 1;
  return hr::Ok;
}

Result CTWork_SaveDataWindow::LoadResources() {
  CPartialFile file;
  u32 size[2] = {};
  imageSource_ = std::make_unique<CSTexture>();
  Result r = OpenArchiveEntry(&file, u"wnd.arc", u"SaveDataWindow.wag", nullptr);
  if (Succeeded(r)) {
    r = CTexture::CreateSystemTexture(imageSource_.get(), &TheGraphics(), savewinimage::kTextureSize, 0);
  }
  if (Succeeded(r)) {
    r = LoadWagToTexture(imageSource_.get(), size, file, 0, false, 0, 0, 0, u"SaveDataWindow.wag", nullptr, 0);
  }
  file.Close();
  if (Succeeded(r)) r = TheGraphics().CreateVideoTextureFor(&image_, imageSource_.get(), 1, false, u"", true);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  const u32 edge = 256;
  HRESULT h = helpGlyphs_.Create(&TheGraphics(), 1, &edge);
  if (Succeeded(h)) h = helpField_.Initialize(&TheGraphics(), nullptr, nullptr, 0);
  if (Succeeded(h)) h = helpGlyphs_.Attach(&helpField_);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  helpAttached_ = true;
  for (CSaveDataContent& p : panels_) {
    if (h = p.Create(); Failed(h)) return h;
  }
  return hr::Ok;
}

void CTWork_SaveDataWindow::BuildModeButtons() {
  // One button, to the other mode, unless that mode is not allowed.
  modeTarget_ = mode_ == ModeSave ? ModeLoad : ModeSave;
  const u32 refused = modeTarget_ == ModeSave ? NoSave : NoLoad;
  modeButtons_ = (request_->flags & refused) ? 0 : 1;
}

HRESULT CTWork_SaveDataWindow::CreateItems() {
  ItemLayout rl;
  rl.id = kFormItemId;
  rl.width = 1280, rl.height = 720;
  rl.navUp = rl.navDown = rl.navLeft = rl.navRight = kNavStay;
  if (HRESULT h = control_->CreateItem(&root_, nullptr, u"Item", &rl, nullptr); Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  root_->SetEventProc(&SaveDataWindowRootItemProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(control_->GetLockCount(false));
  root_->Enable(false);
  for (u16 id = 0; id < kItems; ++id) {
    const Rect r = ItemRect(id);
    ItemLayout l;
    l.id = id;
    l.flags = ItemFocusable;
    l.x = r.left, l.y = r.top, l.width = r.Width(), l.height = r.Height();
    l.navUp = l.navDown = l.navLeft = l.navRight = kNavStay;
    ItemRecord& rec = items_[id];
    if (HRESULT h = control_->CreateItem(&rec.item, root_, u"Button", &l, nullptr); Failed(h)) {
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
    rec.classProc = rec.item->GetEventProc();
    rec.classData = rec.item->GetUserData();
    rec.item->SetEventProc(&SaveDataWindowItemProc);
    rec.item->SetUserData(&rec);
    if (!IsSlotItem(id)) rec.looks = PlainLooks(id, modeTarget_);
  }
  ApplyDisabledFlags();
  return hr::Ok;
}

void CTWork_SaveDataWindow::ApplyDisabledFlags() {
  const u32 f = request_->flags;
  for (ItemRecord& r : items_) r.disabled = false;
  items_[kAutoTabItem].disabled = items_[kQuickTabItem].disabled = mode_ == ModeSave;
  items_[kQuitItem].disabled = (f & NoQuit) != 0;
  items_[kTitleItem].disabled = (f & NoTitle) != 0;
  items_[kCloseItem].disabled = (f & NoClose) != 0;
  items_[kModeItem].looks = PlainLooks(kModeItem, modeTarget_);
  for (ItemRecord& r : items_) {
    if (r.item) r.item->Enable(!r.disabled);
  }
  if (items_[kModeItem].item) items_[kModeItem].item->SetHidden(modeButtons_ == 0);
}

HRESULT CTWork_SaveDataWindow::SetupFrames() {
  const u32 kinds[2] = {savewinimage::FrameMain, savewinimage::FrameHelp};
  for (u32 i = 0; i < 2; ++i) {
    const PolyWindowLayout l = SaveWindowFrameLayout(kinds[i], image_);
    if (HRESULT h = frames_[i].Setup(&l); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    motions_[i].SetFull(kFrameRects[i]);
  }
  const PolyWindowLayout c = SaveWindowFrameLayout(savewinimage::FrameCursor, image_);
  if (HRESULT h = cursor_.Setup(&c); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::BuildSlotSkins() {
  for (CSaveDataButton& s : slotSkins_) {
    if (HRESULT h = s.Build(SlotSkinOf(mode_), image_); Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::ResetRecords() {
  for (u32 i = 0; i < kNumberedRecords; ++i) {
    if (HRESULT h = records_[i].Reset(i + 1, request_->filter); Failed(h)) return h;
    records_[i].needsLoad = 1;
    records_[i].jobPending = 0;
  }
  // The rings are in memory already: their pages fill at once, newest first.
  CLocalSaveDeque* rings[2] = {&GetAutoSaveRing(), &GetQuickSaveRing()};
  for (u32 k = 0; k < 2; ++k) {
    for (u32 s = 0; s < kSlots; ++s) {
      CSaveDataInfo2& r = records_[kNumberedRecords + k * kSlots + s];
      // Unused entries stand for no file (index 0): an empty slot.
      if (HRESULT h = r.Reset(0, request_->filter); Failed(h)) return h;
      r.needsLoad = r.jobPending = 0;
      const CLocalSaveInfo* e = s < rings[k]->GetUsedCount() ? rings[k]->GetEntry(s) : nullptr;
      if (!e) {
        r.selectable = r.filter ? r.filter(nullptr) : 1;
        continue;
      }
      r.fileIndex = e->fileIndex;
      r.header = e->header;
      r.exists = r.headerLoaded = 1;
      r.selectable = r.filter ? r.filter(&r.header) : 1;
      CSSurface& from = const_cast<CSSurface&>(e->thumbnail);
      if (from.DeviceSurface() && r.thumbnail.DeviceSurface()) {
        if (HRESULT h = CopySurfaceRect(r.thumbnail.DeviceSurface(), 0, 0, from.DeviceSurface(), nullptr); Failed(h)) {
          LogHResultError(LW_HERE, h);
        }
      }
    }
  }
  return hr::Ok;
}

// ---- pages and jobs ----

u32 CTWork_SaveDataWindow::SlotFileIndex(u32 slot) const { return SlotRecord(slot).fileIndex; }

HRESULT CTWork_SaveDataWindow::ShowSlot(u32 slot) {
  return panels_[slot].Show(records_[RecordIndex(page_, slot)], page_, slot);
}

HRESULT CTWork_SaveDataWindow::BuildPage() {
  for (CSaveDataContent& p : panels_) p.ClearTexts();
  for (u32 s = 0; s < kSlots; ++s) {
    if (Record(page_, s).needsLoad) continue;
    if (HRESULT h = ShowSlot(s); Failed(h)) return h;
  }
  return StartJobs();
}

HRESULT CTWork_SaveDataWindow::StartJobs() {
  // The page on screen first, then every other numbered slot behind it.
  if (page_ < kNumberedPages) {
    for (u32 s = 0; s < kSlots; ++s) {
      CSaveDataInfo2& r = Record(page_, s);
      if (!r.needsLoad || r.jobPending) continue;
      if (HRESULT h = AddSaveDataInfoLoadJob(&visibleJobs_[s], &r); Failed(h)) return h;
      r.jobPending = 1;
    }
  }
  for (u32 i = 0; i < kNumberedRecords; ++i) {
    CSaveDataInfo2& r = records_[i];
    if (!r.needsLoad || r.jobPending) continue;
    if (HRESULT h = AddSaveDataInfoLoadJob(&backgroundJobs_[i], &r); Failed(h)) return h;
    r.jobPending = 1;
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::PollJobs() {
  const auto poll = [this](u32* id, CSaveDataInfo2& r, i32 slotOnPage) -> HRESULT {
    if (*id == kNoThreadJob) return hr::Ok;
    const HRESULT h = QueryThreadJob(*id).Code();
    if (h == hr::False) return hr::Ok;
    *id = kNoThreadJob;
    r.jobPending = 0;
    if (h == hr::Cancelled) return hr::Ok;
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    r.needsLoad = 0;
    return slotOnPage >= 0 ? ShowSlot(static_cast<u32>(slotOnPage)) : hr::Ok;
  };
  for (u32 s = 0; s < kSlots; ++s) {
    if (HRESULT h = poll(&visibleJobs_[s], Record(page_, s), static_cast<i32>(s)); Failed(h)) return h;
  }
  for (u32 i = 0; i < kNumberedRecords; ++i) {
    const bool onPage = page_ < kNumberedPages && i / kSlots == page_;
    if (HRESULT h = poll(&backgroundJobs_[i], records_[i], onPage ? static_cast<i32>(i % kSlots) : -1); Failed(h)) {
      return h;
    }
  }
  return hr::Ok;
}

void CTWork_SaveDataWindow::CancelJobs() {
  // Visible jobs first, then the background ones; the records are then free.
  CancelSaveDataInfoLoadJobs(visibleJobs_, kSlots);
  CancelSaveDataInfoLoadJobs(backgroundJobs_, kNumberedRecords);
  std::fill(std::begin(visibleJobs_), std::end(visibleJobs_), kNoThreadJob);
  std::fill(std::begin(backgroundJobs_), std::end(backgroundJobs_), kNoThreadJob);
  for (CSaveDataInfo2& r : records_) r.jobPending = 0;
}

HRESULT CTWork_SaveDataWindow::ChangePage() {
  CancelJobs();
  page_ = targetPage_;
  if (HRESULT h = BuildPage(); Failed(h)) return h;
  RefreshNavigation();
  ShowHelp(cursorItem_);
  return hr::Ok;
}

void CTWork_SaveDataWindow::RefreshNavigation() {
  const u32 M = modeButtons_ ? kModeItem : kNavNone;
  const u32 T = kFirstTabItem + page_;
  const auto set = [this](u16 id, u32 up, u32 down, u32 left, u32 right) {
    CItem* i = items_[id].item;
    if (!i) return;
    i->SetLayoutParam0(up), i->SetLayoutParam1(down), i->SetLayoutParam2(left), i->SetLayoutParam3(right);
  };
  set(kModeItem, 5, 1, kQuitItem, kCloseItem);
  // The slots as a grid of two columns of five: index = column * 5 + row.
  for (u32 s = 0; s < kSlots; ++s) {
    const u32 column = s / 5, row = s % 5;
    const u32 up = GridMoveLeftRows(kSlots, 2, 5, s) + 1, down = GridMoveRightRows(kSlots, 2, 5, s) + 1;
    // No slot beyond the outer columns: left and right there turn the page.
    const u32 left = column == 0 ? kNavNone : GridMoveUpRows(kSlots, 2, 5, s) + 1;
    const u32 right = column == 1 ? kNavNone : GridMoveDownRows(kSlots, 2, 5, s) + 1;
    u32 u = up, d = down;
    if (row == 0) u = kTitleItem;
    if (s == 4) d = M;
    if (s == 9) d = T;
    set(static_cast<u16>(kFirstSlotItem + s), u, d, left, right);
  }
  for (u16 t = kFirstTabItem; t <= kQuickTabItem; ++t) {
    set(t, kLastSlotItem, kTitleItem, t == kFirstTabItem ? M : t - 1u, t == kQuickTabItem ? M : t + 1u);
  }
  set(kQuitItem, T, 6, kTitleItem, M);
  set(kTitleItem, T, 6, kCloseItem, kQuitItem);
  set(kCloseItem, T, 6, M, kTitleItem);
  set(kPrevItem, 3, 3, 3, 3);
  set(kNextItem, 8, 8, 8, 8);
}

// ---- frame ----

bool CTWork_SaveDataWindow::MotionsJump() const {
  return !g_SystemInf.IsWindowMotionEnabled() || IsSkipRequested();
}

HRESULT CTWork_SaveDataWindow::Move(u32 ms) {
  if (HRESULT h = PollJobs(); Failed(h)) return h;
  for (ItemRecord& r : items_) r.focus.Advance(ms);
  blink_.Advance(ms);
  for (CSaveDataWindowMotion& m : motions_) m.Advance(ms, MotionsJump());
  // A handler that moves on to a state that runs at once is followed by it.
  for (u32 guard = 0; guard < kStateCount; ++guard) {
    const u32 before = state_;
    if (before >= kStateCount) return Refused(LW_HERE, hr::Unexpected);
    const StateProc proc = kStates[before];
    if (HRESULT h = (this->*proc)(ms); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    if (state_ == before) break;
    // Waiting and input states run from the next frame on.
    if (state_ == 0 || state_ == 2 || state_ == 6 || state_ == 10 || state_ == 11 || state_ == 19 || state_ == 22 ||
        state_ == 28 || state_ == 4) {
      break;
    }
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::SetState(u32 state) {
  if (state >= kStateCount) return Refused(LW_HERE, hr::InvalidArg);
  state_ = state;
  return hr::Ok;
}

// ---- states ----

HRESULT CTWork_SaveDataWindow::StateClosed(u32) { return hr::Ok; }

HRESULT CTWork_SaveDataWindow::StateOpen(u32) {
  task_->Show();
  if (HRESULT h = BuildPage(); Failed(h)) return h;
  progress_ = 0;
  const bool motions = g_SystemInf.IsWindowMotionEnabled();
  alpha_ = motions ? 0 : 255;
  state_ = motions ? 2 : 4;
  for (CSaveDataWindowMotion& m : motions_) {
    m.StartOpen();
    m.Advance(0, MotionsJump());
  }
  if (request_->prompt) {
    if (HRESULT h = ShowMessageDialogOx(&prompt_, task_, 0, task_->DrawPriority() + 1, &mouse_, request_->prompt, 23,
                                        0, 0);
        Failed(h)) {
      return h;
    }
  }
  RefreshNavigation();
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateFadeIn(u32 ms) {
  progress_ = MotionsJump() ? kFadeMs : std::min(progress_ + ms, kFadeMs);
  alpha_ = static_cast<u8>(progress_ * 255 / kFadeMs);
  if (progress_ >= kFadeMs) state_ = 3;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateShown(u32) {
  state_ = 4;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateReady(u32) {
  if (IsTaskActive(prompt_)) return hr::Ok;
  root_->Enable(true);
  if (!mouse_) control_->SetFocus(items_[kFirstSlotItem].item, false);
  state_ = 11;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateClose(u32) {
  g_SystemInf.SetSaveWindowPage(static_cast<i32>(page_));
  progress_ = 0;
  for (CSaveDataWindowMotion& m : motions_) m.StartClose();
  state_ = 6;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateFadeOut(u32 ms) {
  progress_ = MotionsJump() ? kFadeMs : std::min(progress_ + ms, kFadeMs);
  alpha_ = static_cast<u8>(255 - progress_ * 255 / kFadeMs);
  if (progress_ >= kFadeMs) state_ = 7;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateFadedOut(u32) {
  state_ = 8;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateHide(u32) {
  task_->End();
  state_ = 0;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateCloseToBlack(u32) {
  g_SystemInf.SetSaveWindowPage(static_cast<i32>(page_));
  if (HRESULT h = CreateFadeTask(&fade_, task_, kFadeMs, 0x000000, false, 0, 0, 0x7FFFFFFF); Failed(h)) return h;
  state_ = 10;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateWaitBlack(u32) {
  if (MotionsJump()) TaskEnd(fade_);
  if (IsFadeRunning(fade_)) return hr::Ok;
  Notify(0);
  task_->End();
  state_ = 0;
  return hr::Ok;
}

void CTWork_SaveDataWindow::Notify(u32 kind) {
  SaveDataWindowNotice n{task_, kind};
  task_->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
}

HRESULT CTWork_SaveDataWindow::StateInput(u32 ms) {
  if (TaskIsModalActive()) return hr::Ok;
  if (HRESULT h = AdvanceCursor(g_InputPlus.IsActionHeld(kFastForward, 0) ? ms * 2 : ms); Failed(h)) return h;
  const i32 notches = GetWheelNotches();
  if (notches < 0 || g_InputPlus.IsActionTriggered(kNextPageInput, 0)) {
    TurnPage(notches < 0 ? -notches : 1, notches < 0);
    return hr::Ok;
  }
  if (notches > 0 || g_InputPlus.IsActionTriggered(kPreviousPageInput, 0)) {
    TurnPage(notches > 0 ? -notches : -1, notches > 0);
    return hr::Ok;
  }
  if (g_InputPlus.IsActionPressed(kCancelActions, 0)) {
    mouse_ = g_InputPlus.IsActionPressed(kRightClick, 0) ? 1 : 0;
    request_->result = -1;
    RequestSystemSe(4);
    root_->Enable(false);
    state_ = 5;
    return hr::Ok;
  }
  if (modeButtons_ && modeTarget_ == ModeSave && g_InputPlus.IsActionPressed(kToSaveInput, 0)) {
    targetMode_ = ModeSave;
  } else if (modeButtons_ && modeTarget_ == ModeLoad && g_InputPlus.IsActionPressed(kToLoadInput, 0)) {
    targetMode_ = ModeLoad;
  } else {
    return hr::Ok;
  }
  RequestSystemSe(1);
  root_->Enable(false);
  state_ = 13;
  return hr::Ok;
}

void CTWork_SaveDataWindow::TurnPage(i32 delta, bool byWheel) {
  mouse_ = byWheel ? 1 : 0;
  RequestSystemSe(1);
  const i32 pages = static_cast<i32>(PageCount(mode_));
  targetPage_ = static_cast<u32>(((static_cast<i32>(page_) + delta) % pages + pages) % pages);
  root_->Enable(false);
  state_ = 15;
}

HRESULT CTWork_SaveDataWindow::StateResume(u32) {
  root_->Enable(true);
  // The focus comes back where it was when keys or a pad are in use.
  if (!mouse_ && current_ >= 0 && !control_->GetFocusedItem()) {
    restoringFocus_ = true;
    control_->SetFocus(items_[current_].item, false);
    restoringFocus_ = false;
  }
  ShowHelp(cursorItem_);
  state_ = 11;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateModeSwitchStart(u32) {
  state_ = 14;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateModeSwitch(u32) {
  mode_ = request_->mode = targetMode_;
  targetPage_ = page_;
  if (mode_ == ModeSave && page_ >= kNumberedPages) targetPage_ = 0;
  BuildModeButtons();
  ApplyDisabledFlags();
  if (HRESULT h = BuildSlotSkins(); Failed(h)) return h;
  if (targetPage_ == page_) {
    RefreshNavigation();
    state_ = 12;
  } else {
    state_ = 15;
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StatePageChange(u32) {
  if (HRESULT h = ChangePage(); Failed(h)) return h;
  state_ = 12;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateSpare(u32) {
  state_ = 17;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateSpareEnd(u32) {
  state_ = 12;
  return hr::Ok;
}

// ---- questions ----

u32 CTWork_SaveDataWindow::QuestionFlags(u32 base) const {
  u32 f = base | 0x10000000;
  if (!mouse_ && g_SystemInf.IsAlwaysTrue()) f |= 0x20;
  return f;
}

HRESULT CTWork_SaveDataWindow::AskOx(const char16_t* message, u32 confirm, u32 flags) {
  question_ = message;
  const HRESULT h = ShowQueryDialogOx(&dialog_, task_, 10, kQuestionDrawPriority, &answer_, &mouse_, message,
                                      u"はい", u"キャンセル", nullptr, nullptr, flags, nullptr, confirm,
                                      kQuestionRootId, nullptr);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Switched off meanwhile: nothing was shown, the answer is yes.
  if (h == hr::False) answer_ = kAnswerYes;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::ShowNotice(const std::u16string& text) {
  question_ = text;
  const HRESULT h = ShowMessageDialogInter(&dialog_, &mouse_, text.c_str(), 23, 0);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateSaveQuestion(u32) {
  answer_ = kAnswerNo;
  control_->SetFocus(nullptr, false);
  const u32 index = SlotFileIndex(slot_);
  const u32 attributes = GetLocalSaveAttributes(index);
  const std::u16string name = SlotName(page_, slot_);
  state_ = 19;
  if (attributes & kFileAttributeDirectory) {
    answer_ = kAnswerYes;
  } else if (attributes & kFileAttributeReadOnly) {
    return ShowNotice(plat::FormatString(u"%s のデータは上書きが禁止されています。\nセーブすることはできません。",
                                         name.c_str()));
  } else if (!g_SystemInf.IsConfirmEnabled(1)) {
    answer_ = kAnswerYes;
  } else {
    const std::u16string q = plat::FormatString(u"%s のデータに上書きします。よろしいですか？", name.c_str());
    return AskOx(q.c_str(), 1, QuestionFlags(0x101));
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateSaveWait(u32) {
  if (IsTaskActive(dialog_)) return hr::Ok;
  state_ = answer_ == kAnswerYes ? 20 : 12;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateSave(u32) {
  state_ = 12;
  const u32 index = SlotFileIndex(slot_);
  const u32 attributes = GetLocalSaveAttributes(index);
  const std::u16string name = SlotName(page_, slot_);
  if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory)) {
    MessageBoxOnMainWindow(LW_HERE, nullptr, plat::ui::box::IconError, kMainWindowTitle,
                           u"%s のデータと同名のフォルダが存在している為、セーブファイルを作成できませんでした。\n",
                           name.c_str());
    return hr::Ok;
  }
  if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeReadOnly)) {
    return ShowNotice(plat::FormatString(u"%s のデータは上書きが禁止されています。", name.c_str()));
  }
  return SaveSlot();
}

// The slot save: title, comment, thumbnails, flag byte, the file, then the
// settings and the global save. A failed write keeps the earlier file.
HRESULT CTWork_SaveDataWindow::SaveSlot() {
  const u32 index = SlotFileIndex(slot_);
  LocalSaveHeader& header = GetLocalSaveHeader();
  UpdateSaveHeaderTitle();
  if (g_SystemInf.IsSaveCommentEnabled()) {
    const CSaveDataInfo2& r = SlotRecord(slot_);
    std::u16string comment = (r.exists && r.headerLoaded) ? std::u16string(r.header.comment) : std::u16string();
    bool dontAsk = false;
    const HRESULT h = ShowSaveCommentDialog(slot_ + 1, header.title, &comment, &dontAsk);
    if (h == hr::Cancelled) return hr::Ok;
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    std::fill(std::begin(header.comment), std::end(header.comment), u'\0');
    std::copy_n(comment.begin(), std::min<size_t>(comment.size(), kSaveCommentChars - 1), header.comment);
    if (dontAsk) g_SystemInf.SetSaveCommentEnabled(false);
  }
  CSurface* thumbnail = GetCurrentSaveThumbnail();
  MakeSaveThumbnails(thumbnail, IsGameMovieFlagSet());
  if (request_->flags & ClearSave) {
    header.flagBits |= 0x3;
  } else {
    header.flagBits &= ~0x1;
  }
  const HRESULT saved = SaveLocalSlot(index, thumbnail);
  header.flagBits &= ~0x1;
  CSaveDataInfo2& r = records_[RecordIndex(page_, slot_)];
  r.needsLoad = 1;
  if (Failed(saved)) {
    ShowSaveWriteError(nullptr, saved, static_cast<i32>(index) - 1);
    return BuildPage();
  }
  if (HRESULT h = BuildPage(); Failed(h)) return h;
  g_SystemInf.SetLastSaveSlot(static_cast<i32>(index));
  g_SystemInf.SetSaveWindowCursorSlot(static_cast<i32>(index));
  SaveSystemSettings();
  SaveGlobalData();
  RequestSystemSe(6);
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateLoadQuestion(u32) {
  answer_ = kAnswerNo;
  control_->SetFocus(nullptr, false);
  state_ = 22;
  const CSaveDataInfo2& r = SlotRecord(slot_);
  if (!r.selectable) return hr::Ok;
  const std::u16string name = SlotName(page_, slot_);
  // A slot has no data only where nothing stands at its place: a folder or
  // a link there is a file the load then tells as it is.
  const bool missing =
      r.fileIndex == 0 || ClassifySaveFolderFile(LocalSavePath(r.fileIndex)) == DataFaultKind::Missing;
  if (!g_SystemInf.IsConfirmEnabled(2)) {
    answer_ = kAnswerYes;
    return hr::Ok;
  }
  const std::u16string q =
      missing ? plat::FormatString(u"%s のデータは存在していません。\n初めから始めます。よろしいですか？", name.c_str())
              : plat::FormatString(u"%s のデータをロードします。よろしいですか？", name.c_str());
  return AskOx(q.c_str(), 2, QuestionFlags(0x101));
}

HRESULT CTWork_SaveDataWindow::StateLoadWait(u32) {
  if (IsTaskActive(dialog_)) return hr::Ok;
  state_ = answer_ == kAnswerYes ? 23 : 12;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateLoad(u32) {
  CSaveDataInfo2& r = records_[RecordIndex(page_, slot_)];
  g_SystemInf.SetLastSaveSlot(static_cast<i32>(r.fileIndex));
  if (r.exists) {
    if (!CheckSaveBeforeLoad(r.fileIndex)) {
      if (page_ < kNumberedPages) r.needsLoad = 1;
      state_ = 12;
      return BuildPage();
    }
    request_->result = static_cast<i32>(r.fileIndex);
  } else {
    request_->result = 0;
  }
  state_ = (request_->flags & FadeBlack) ? 9 : 5;
  Notify(1);
  RequestSystemSe(7);
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateDeleteQuestion(u32) {
  answer_ = kAnswerNo;
  control_->SetFocus(nullptr, false);
  state_ = 25;
  const u32 index = SlotFileIndex(slot_);
  const u32 attributes = GetLocalSaveAttributes(index);
  const std::u16string name = SlotName(page_, slot_);
  if (attributes & kFileAttributeDirectory) {
    MessageBoxOnMainWindow(LW_HERE, nullptr, plat::ui::box::IconError, kMainWindowTitle, u"%s のデータは存在していません。",
                           name.c_str());
    return hr::Ok;
  }
  if (attributes & kFileAttributeReadOnly) {
    return ShowNotice(
        plat::FormatString(u"%s のデータは上書きが禁止されています。\n削除することはできません。", name.c_str()));
  }
  if (!g_SystemInf.IsConfirmEnabled(7)) {
    answer_ = kAnswerYes;
    RequestSystemSe(1);
    return hr::Ok;
  }
  const std::u16string q = plat::FormatString(u"%s のデータを削除します。よろしいですか？", name.c_str());
  return AskOx(q.c_str(), 7, QuestionFlags(0x1));
}

HRESULT CTWork_SaveDataWindow::StateDelete(u32) {
  if (IsTaskActive(dialog_)) return hr::Ok;
  state_ = 12;
  if (answer_ != kAnswerYes) return hr::Ok;
  const u32 index = SlotFileIndex(slot_);
  if (!DeleteLocalSave(index)) {
    MessageBoxOnMainWindow(LW_HERE, nullptr, plat::ui::box::IconError, kMainWindowTitle, u"ファイル \"%s\" の削除に失敗しました。",
                           LocalSavePath(index).c_str());
  }
  records_[RecordIndex(page_, slot_)].needsLoad = page_ < kNumberedPages ? 1 : 0;
  return BuildPage();
}

HRESULT CTWork_SaveDataWindow::StateQuit(u32) {
  if (CTaskController* c = GetTaskController()) c->RequestQuit();
  state_ = 12;
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::StateTitleQuestion(u32) {
  answer_ = kAnswerNo;
  state_ = 28;
  if (!g_SystemInf.IsConfirmEnabled(8)) {
    answer_ = kAnswerYes;
    return hr::Ok;
  }
  return AskOx(u"タイトルに戻ります。よろしいですか？", 8, QuestionFlags(0x101));
}

HRESULT CTWork_SaveDataWindow::StateTitleWait(u32) {
  if (IsTaskActive(dialog_)) return hr::Ok;
  if (answer_ == kAnswerYes) {
    request_->mode = ModeTitle;
    state_ = (request_->flags & FadeBlack) ? 9 : 5;
  } else {
    state_ = 12;
  }
  return hr::Ok;
}

// ---- items ----

void CTWork_SaveDataWindow::ShowHelp(i32 id) {
  if (id < 0 || id >= static_cast<i32>(kItems)) {
    help_.clear();
  } else {
    const u16 item = static_cast<u16>(id);
    bool hasSave = false;
    if (IsSlotItem(item)) {
      const u32 index = SlotFileIndex(item - kFirstSlotItem);
      hasSave = index != 0 && !(GetLocalSaveAttributes(index) & kFileAttributeDirectory);
    }
    help_ = HelpText(item, mode_, page_, modeTarget_, hasSave);
  }
  helpField_.Clear();
  if (help_.empty()) return;
  const TextFieldText t = SaveWindowLineStyle(help_.c_str(), 0xFFFFFF, 0x39);
  HRESULT h = helpField_.SetSize(savewinimage::kHelpWidth, savewinimage::kHelpHeight);
  if (Succeeded(h)) h = helpField_.SetPosition(savewinimage::kHelpX, savewinimage::kHelpY);
  if (Succeeded(h)) h = helpField_.SetFlags(0x201);
  if (Succeeded(h)) h = helpField_.SetText(&t);
  if (Succeeded(h)) h = helpGlyphs_.Update();
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

void CTWork_SaveDataWindow::MoveCursor(u16 id) {
  const Rect r = ItemRect(id);
  cursorItem_ = id;
  const float w = static_cast<float>(std::max(r.Width(), 1)), h = static_cast<float>(std::max(r.Height(), 1));
  cursorX_.StartMsU(kCursorMs, cursorX_.GetValue() > 0 ? cursorX_.GetValue() : 1.0f, (w + 10) / w, -1);
  cursorY_.StartMsU(kCursorMs, cursorY_.GetValue() > 0 ? cursorY_.GetValue() : 1.0f, (h + 10) / h, -1);
  cursorStep_ = 0;
  cursorColourMs_ = 0;
}

HRESULT CTWork_SaveDataWindow::AdvanceCursor(u32 ms) {
  cursorX_.StepMs(ms);
  cursorY_.StepMs(ms);
  cursorColourMs_ += ms;
  if (cursorColourMs_ >= kCursorMs) {
    cursorColourMs_ = 0;
    cursorStep_ = (cursorStep_ + 1) % 2;
    // After the second step the frame breathes again from its resting size.
    if (cursorStep_ == 0 && cursorItem_ >= 0) {
      cursorX_.StartMsU(kCursorMs, 1.0f, cursorX_.GetEnd(), -1);
      cursorY_.StartMsU(kCursorMs, 1.0f, cursorY_.GetEnd(), -1);
    }
  }
  return hr::Ok;
}

void CTWork_SaveDataWindow::FocusGained(ItemRecord& r) {
  r.focus.SetKind(1);
  MoveCursor(r.id);
  ShowHelp(r.id);
  current_ = r.id;
  blink_.SetPhase(0.5f);
  if (!restoringFocus_) RequestSystemSe(0);
}

void CTWork_SaveDataWindow::OnItemNotice(const ItemNotice* n) {
  const u16 id = n->item->GetId();
  if (id >= kItems) return;
  ItemRecord& r = items_[id];
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      FocusGained(r);
      break;
    case notice::Pressed:
      r.focus.SetKind(2);
      MoveCursor(id);
      break;
    case notice::PressedLeft:
      r.focus.SetKind(0);
      break;
    case notice::FocusLost:
      r.focus.SetKind(0);
      if (cursorItem_ == id) cursorItem_ = -1;
      ShowHelp(-1);
      break;
    case notice::Clicked:
    case notice::Decided: {
      r.focus.SetKind(1);
      mouse_ = n->code == notice::Clicked ? 1 : 0;
      if (r.disabled || state_ != 11) break;
      root_->Enable(false);
      const u32 before = state_;
      if (HRESULT h = Act(id); Failed(h)) {
        LogHResultError(LW_HERE, h);
        ReportFatalError(LW_HERE, h);
      }
      if (state_ == before) {
        root_->Enable(true);
        ShowHelp(cursorItem_);
      }
      break;
    }
    default:
      break;
  }
}

HRESULT CTWork_SaveDataWindow::Act(u16 id) {
  const u32 pages = PageCount(mode_);
  if (id == kModeItem) {
    targetMode_ = modeTarget_;
    if (targetMode_ == mode_) return hr::Ok;
    RequestSystemSe(1);
    state_ = 13;
  } else if (IsSlotItem(id)) {
    slot_ = id - kFirstSlotItem;
    const CSaveDataInfo2& r = SlotRecord(slot_);
    if (r.needsLoad || r.jobPending) return hr::Ok;
    RequestSystemSe(1);
    state_ = mode_ == ModeSave ? 18 : 21;
  } else if (id >= kFirstTabItem && id <= kQuickTabItem) {
    targetPage_ = id - kFirstTabItem;
    if (targetPage_ == page_) return hr::Ok;
    RequestSystemSe(1);
    state_ = 15;
  } else if (id == kQuitItem) {
    state_ = 26;
  } else if (id == kTitleItem) {
    RequestSystemSe(1);
    state_ = 27;
  } else if (id == kCloseItem) {
    RequestSystemSe(1);
    request_->result = -1;
    state_ = 5;
  } else if (id == kPrevItem || id == kNextItem) {
    RequestSystemSe(1);
    targetPage_ = (page_ + (id == kPrevItem ? pages - 1 : 1)) % pages;
    state_ = 15;
  }
  return hr::Ok;
}

bool CTWork_SaveDataWindow::OnSlotInput(u16 id, const InputWords* in) {
  if (!in || state_ != 11 || !IsSlotItem(id)) return false;
  const u32 s = id - kFirstSlotItem;
  const bool left = (in->repeat & action::Left) && s < 5, right = (in->repeat & action::Right) && s >= 5;
  if (!left && !right) return false;
  // No slot further out: the page turns instead.
  TurnPage(left ? -1 : 1, false);
  return true;
}

i32 SaveDataWindowRootItemProc(CItem* item, u32 message, void* param, void* userData) {
  auto* w = static_cast<CTWork_SaveDataWindow*>(userData);
  if (!w) return DefaultItemProc(item, message, param, userData);
  switch (message) {
    case kMsgNotice: {
      const auto* n = static_cast<const ItemNotice*>(param);
      if (n && n->item && n->item->GetParent() == item) w->OnItemNotice(n);
      return 0;
    }
    default:
      return DefaultItemProc(item, message, param, userData);
  }
}

i32 SaveDataWindowItemProc(CItem* item, u32 message, void* param, void* userData) {
  auto* r = static_cast<CTWork_SaveDataWindow::ItemRecord*>(userData);
  if (!r) return DefaultItemProc(item, message, param, userData);
  if (message == kMsgInput && item->HasFocus() &&
      r->work->OnSlotInput(item->GetId(), static_cast<const InputWords*>(param))) {
    return 0;
  }
  const ItemProc proc = r->classProc ? r->classProc : &DefaultItemProc;
  return proc(item, message, param, r->classData);
}

// ---- drawing ----

bool CTWork_SaveDataWindow::SlotDimmed(u32 slot) const {
  // The slot's job writes the filter's answer while it runs: it is read
  // once the job is done.
  const CSaveDataInfo2& rec = SlotRecord(slot);
  return mode_ == ModeLoad && !rec.jobPending && !rec.selectable;
}

HRESULT CTWork_SaveDataWindow::DrawItems() {
  const auto plain = [this](u16 id) -> HRESULT {
    const ItemRecord& r = items_[id];
    return r.looks.Draw(image_, ItemRect(id), r.focus, r.disabled, alpha_, id == kFirstTabItem + page_);
  };
  if (modeButtons_) {
    if (HRESULT h = plain(kModeItem); Failed(h)) return h;
  }
  for (u16 id = kFirstTabItem; id <= kQuickTabItem; ++id) {
    if (HRESULT h = plain(id); Failed(h)) return h;
  }
  for (u16 id = kQuitItem; id <= kNextItem; ++id) {
    if (HRESULT h = plain(id); Failed(h)) return h;
  }
  for (u32 s = 0; s < kSlots; ++s) {
    const Rect place = ItemRect(static_cast<u16>(kFirstSlotItem + s));
    const CSaveDataInfo2& rec = SlotRecord(s);
    const u8 a = SlotDimmed(s) ? static_cast<u8>(alpha_ / 3) : alpha_;
    const u32 kind = items_[kFirstSlotItem + s].focus.Kind();
    if (HRESULT h = slotSkins_[s].Draw(place.left, place.top, kind, blink_.value, a); Failed(h)) return h;
    if (rec.jobPending) continue;
    if (HRESULT h = panels_[s].Draw(place.left, place.top, a, rec.exists && !rec.needsLoad && rec.headerLoaded);
        Failed(h)) {
      return h;
    }
  }
  return hr::Ok;
}

HRESULT CTWork_SaveDataWindow::Draw() {
  using namespace savewinimage;
  CGraphics& g = TheGraphics();
  for (u32 i = 0; i < 2; ++i) {
    const SaveWindowRect& r = motions_[i].Current();
    if (r.width <= 0 || r.height <= 0) continue;
    frames_[i].SetPosition(r.x, r.y);
    frames_[i].SetSize(r.width, r.height);
    frames_[i].SetAlpha(alpha_);
    if (HRESULT h = frames_[i].Draw(&g, nullptr); Failed(h)) return h;
  }
  const Rect plate = At(mode_ == ModeSave ? kPlateSaveX : kPlateLoadX, kPlateY, kPlateWidth, kPlateHeight);
  HRESULT h = DrawTextureSprite(&g, nullptr, kPlateScreenX, kPlateScreenY, image_, &plate, 0, 0, 1, 1, 0, 0xFFFFFF,
                                alpha_, 0, 0);
  const Rect strip = At(kStripX, kStripY, kStripWidth, kStripHeight);
  if (Succeeded(h)) {
    h = DrawTextureSprite(&g, nullptr, kStripScreenX, kStripScreenY, image_, &strip, 0, 0, 1, 1, 0, 0xFFFFFF, alpha_,
                          0, 0);
  }
  if (Failed(h)) return h;
  // Linear filtering for the scaled looks, where the device offers it.
  const u32 caps = g.GetDeviceCaps().textureFilterCaps;
  if ((caps & plat::gfx::caps::FilterMagLinear) && (caps & plat::gfx::caps::FilterMinLinear)) {
    for (u32 stage = 0; stage < 2; ++stage) {
      g.GetDevice()->SetSamplerState(stage, plat::gfx::SS::MagFilter, plat::gfx::filter::Linear);
      g.GetDevice()->SetSamplerState(stage, plat::gfx::SS::MinFilter, plat::gfx::filter::Linear);
    }
  }
  if (h = DrawItems(); Failed(h)) return h;
  if (cursorItem_ >= 0 && root_ && !root_->IsDisabled()) {
    const Rect r = ItemRect(static_cast<u16>(cursorItem_));
    const float t = static_cast<float>(cursorColourMs_) / kCursorMs;
    const COLORREF a = kCursorColours[cursorStep_], b = kCursorColours[(cursorStep_ + 1) % 2];
    const auto mix = [t](u32 x, u32 y) { return static_cast<u32>(static_cast<float>(x) + (static_cast<float>(y) - x) * t); };
    const COLORREF c = mix(a & 0xFF, b & 0xFF) | mix(a >> 8 & 0xFF, b >> 8 & 0xFF) << 8 |
                       mix(a >> 16 & 0xFF, b >> 16 & 0xFF) << 16;
    // The frame grows about the item's centre: its pivot is a point of the
    // frame in whole pixels, the middle of the item's size.
    cursor_.SetPosition(r.left + r.Width() / 2, r.top + r.Height() / 2);
    cursor_.SetSize(r.Width(), r.Height());
    cursor_.SetOrigin(static_cast<float>(r.Width() / 2), static_cast<float>(r.Height() / 2));
    cursor_.SetScale(cursorX_.GetValue() > 0 ? cursorX_.GetValue() : 1, cursorY_.GetValue() > 0 ? cursorY_.GetValue() : 1);
    cursor_.SetColorRef(c);
    cursor_.SetAlpha(static_cast<u8>(alpha_ * std::min<u32>(blink_.value / 4u, 255) / 255));
    if (h = cursor_.Draw(&g, nullptr); Failed(h)) return h;
  }
  if (!help_.empty()) {
    if (h = helpField_.Draw(alpha_); Failed(h)) return h;
  }
  for (u32 stage = 0; stage < 2; ++stage) {
    h = g.SetMipFilter(stage, true);
    if (Succeeded(h)) h = g.RestoreSamplerFilters(stage);
    if (Failed(h)) {
      TraceLog(LW_HERE, kTraceError, u"g_Graphics.SetMipmapEnable() の実行に失敗。");
      return h;
    }
  }
  return hr::Ok;
}

// ---- procedures ----

TaskResult SaveDataWindowMainProc(CTaskInfo* task) {
  return ScreenMainProc<CTWork_SaveDataWindow, &CTWork_SaveDataWindow::Move>(task);
}

TaskResult SaveDataWindowDrawProc(CTaskInfo* task) {
  return ScreenDrawProc<CTWork_SaveDataWindow, &CTWork_SaveDataWindow::Draw>(task);
}

Result CreateSaveDataWindowTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                                SaveDataWindowRequest* request) {
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_SaveDataWindow> alloc;
  auto* w = task ? static_cast<CTWork_SaveDataWindow*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TaskDelete(task, LW_HERE);
    return Refused(LW_HERE, hr::Fail);
  }
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  if (const Result r = w->Setup(task, request); Failed(r)) {
    TaskDelete(task, LW_HERE);
    return LogResultError(LW_HERE, r);
  }
  TaskAttach(parent, task);
  return hr::Ok;
}
