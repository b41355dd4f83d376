/*
 * Runs the picture gallery as a task whose work steps a numbered state machine and draws the whole
 * screen. Init builds the root item, the category buttons and the first page; states 1 to 5 then
 * fade the screen in and wait for leave to appear. State 6 polls the keys, while button events
 * arrive through CgItemProc and ItemEvent. Both record a choice in currentCategory_, currentPage_,
 * chosen_ or nextMode_ and set state_, so that rebuilding, opening the viewer and leaving happen
 * in a later step.
 */
#include "Game/appendixpart/cg/CgGallery.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Game/PartTask.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/cg/CgViewer.h"
#include "Game/appendixpart/util/SZMath.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

using namespace GsUIF;
namespace al = ApxLayout;

constexpr u32 kScreenPriority = 10;
constexpr u32 kSprites = 1000;
constexpr u32 kCursorPeriodMs = 1200, kCategoryBlinkMs = 1000;
constexpr u32 kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr Rect kScreen{0, 0, al::kScreenWidth, al::kScreenHeight};

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT Refused(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Fills the grid row by row: k equal to kThumbColumns gives column 0 of the second row. BuildPage
// and both drawing passes share this function, so buttons and pictures stay aligned.
Point ThumbnailPlace(u32 j) {
  const i32 k = static_cast<i32>(j);
  return {(k % al::kThumbColumns) * al::kThumbDx + al::kThumbX0, (k / al::kThumbColumns) * al::kThumbDy + al::kThumbY0};
}

// The pulse of a highlighted picture: (cursor / 2 + 127) / 2.
u16 Pulse(u16 cursor) { return static_cast<u16>((cursor / 2 + 127) / 2); }

}  // namespace

// state_ indexes this table, so its order is tied to the numbers the handlers assign: 5
// StateOpened, 6 StateGallery, 7 StateOpenCategory, 8 StateBuildPage, 10 StateOpenViewer, 11
// StateViewer, 12 StateLeaving, 13 StateReport. StatePause stands at 1 to 3 and at 9 because it
// merely moves on to the next entry.
const CTWork_AppendixCg::StateProc CTWork_AppendixCg::kStateProcs[kStates] = {
    &CTWork_AppendixCg::StateIdle,       &CTWork_AppendixCg::StatePause,        &CTWork_AppendixCg::StatePause,
    &CTWork_AppendixCg::StatePause,      &CTWork_AppendixCg::StateFadeIn,       &CTWork_AppendixCg::StateOpened,
    &CTWork_AppendixCg::StateGallery,    &CTWork_AppendixCg::StateOpenCategory, &CTWork_AppendixCg::StateBuildPage,
    &CTWork_AppendixCg::StatePause,      &CTWork_AppendixCg::StateOpenViewer,   &CTWork_AppendixCg::StateViewer,
    &CTWork_AppendixCg::StateLeaving,    &CTWork_AppendixCg::StateReport,
};

// ---- the task ----

Result CreateCgGalleryTask(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures) {
  CTaskWorkAlloc<CTWork_AppendixCg> alloc;
  CTaskInfo* task = nullptr;
  auto* work =
      static_cast<CTWork_AppendixCg*>(NewPartScreenTask(cell, parent, kScreenPriority, kScreenPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Init(task, pictures));
}

TaskResult CgTaskMain(CTaskInfo* task) { return ScreenTaskMain<CTWork_AppendixCg>(task); }

TaskResult CgTaskDraw(CTaskInfo* task) {
  // A failed BeginScene skips the frame; a failed drawing is fatal.
  HRESULT begin = hr::Ok;
  if (HRESULT h = DrawScreenWork<CTWork_AppendixCg>(task, &begin); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// userData is the work pointer that Init hands to CreateAppendixRootItem; without one the event
// gets the default handling.
i32 CgItemProc(CItem* item, u32 kind, void* event, void* userData) {
  auto* work = static_cast<CTWork_AppendixCg*>(userData);
  return work ? work->ItemEvent(item, kind, event) : DefaultItemProc(item, kind, event, userData);
}

// ---- the work ----

CTWork_AppendixCg::CTWork_AppendixCg() {
  cursor_.SetPeriod(kCursorPeriodMs);
  categoryBlink_.SetPeriod(kCategoryBlinkMs);
}

// The viewer goes first because it keeps a plain pointer to this work, and the items under root_
// go before root_ itself.
CTWork_AppendixCg::~CTWork_AppendixCg() {
  TaskReset(viewer_);
  common_.Reset();
  DeleteThumbnails();
  for (Category& c : categories_) {
    if (c.item) g_UIFControl.DestroyItem(c.item);
    c.item = nullptr;
  }
  if (root_) g_UIFControl.DestroyItem(root_);
  root_ = nullptr;
  sprites_.Release();
}

// The steps depend on each other: the buttons need root_, and OpenCategory needs common_ for the
// page count and gallery_ loaded, since BuildPage puts the page's sheet into that texture. After a
// failure, what was already made is left for the destructor.
Result CTWork_AppendixCg::Init(CTaskInfo* task, CAppendixCommonRes* pictures) {
  if (!task || !pictures) return Refused(LW_HERE, hr::InvalidArg);
  task_ = task;
  pictures_ = pictures;
  task->SetMainProc(&CgTaskMain, nullptr);
  task->SetDrawProc(&CgTaskDraw, nullptr);
  task->SetMessageProc(nullptr);
  if (HRESULT h = CreateAppendixRootItem(&g_UIFControl, &root_, &CgItemProc, this); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  // No input is taken until StateOpened calls Resume.
  root_->Enable(false);
  if (HRESULT h = common_.Init(pictures, 0, &g_UIFControl, root_); Failed(h)) return Traced(LW_HERE, h);
  if (Result r = gallery_.Load(al::kArchive, al::kCgEntry, 0, u"", this); Failed(r)) return LogResultError(LW_HERE, r);
  currentCategory_ = 0;
  currentPage_ = 0;
  // Without the side picture the category buttons are only not drawn. It is
  // the picture just read: only memory can fail it now, and that ends the run.
  if (Result r = side_.Load(al::kArchive, al::kCgEntry, 0, u"BG_Char", this); OutOfMemory(r))
    return LogResultError(LW_HERE, r);
  if (HRESULT h = BuildCategories(); Failed(h)) return Traced(LW_HERE, h);
  if (Result r = OpenCategory(); Failed(r)) return LogResultError(LW_HERE, r);
  if (HRESULT h = sprites_.Create(kSprites); Failed(h)) return Traced(LW_HERE, h);
  // State 0 only idles; 1 starts the pauses that lead to the fade, and overlay_ at 255 keeps the
  // screen black until then.
  state_ = 1;
  overlay_ = 255;
  frames_ = 0.0f;
  return hr::Ok;
}

// Gives the buttons the ids 9, 10 and 11. The two parts of a button share place and size and
// differ only in the source row, so the selected look covers the normal one exactly. An item left
// from an earlier call is destroyed before its pointer is replaced.
HRESULT CTWork_AppendixCg::BuildCategories() {
  for (u32 i = 0; i < categoryCount_; ++i) {
    Category& c = categories_[i];
    c.category = GetCgCategory(i);
    if (!c.category || c.category->pageCount == 0) return Refused(LW_HERE, hr::Fail);
    const i32 x = al::kCategoryButtonX, y = al::kCategoryButtonY[i];
    c.normal = {x, y, al::kCategoryPartX[i], al::kCategoryNormalY, al::kCategoryWidth, al::kCategoryHeight};
    c.selected = {x, y, al::kCategoryPartX[i], al::kCategorySelectedY, al::kCategoryWidth, al::kCategoryHeight};
    ItemLayout l;
    l.id = static_cast<u16>(kFirstCategoryId + i);
    l.flags = ItemFocusable;
    l.x = x, l.y = y, l.width = al::kCategoryButtonWidth, l.height = al::kCategoryButtonHeight;
    l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavStay, l.navRight = kNavStay;
    l.owner10 = reinterpret_cast<uintptr_t>(&c);
    if (c.item) g_UIFControl.DestroyItem(c.item);
    c.item = nullptr;
    if (HRESULT h = g_UIFControl.CreateItem(&c.item, root_, u"Button", &l, nullptr); Failed(h)) {
      c.item = nullptr;
      return Traced(LW_HERE, h);
    }
  }
  return hr::Ok;
}

// Works on currentCategory_ and currentPage_ as the caller set them. The page is clamped only
// after pageCount_ is known to be above 0, since pageCount_ - 1 would otherwise wrap; with one
// page, a request for page 3 becomes page 0.
Result CTWork_AppendixCg::OpenCategory() {
  const CgCategory* c = currentCategory_ < categoryCount_ ? GetCgCategory(currentCategory_) : nullptr;
  if (!c) return Refused(LW_HERE, hr::Fail);
  pageCount_ = static_cast<u32>(std::max(c->pageCount, 0));
  if (pageCount_ == 0) return Refused(LW_HERE, hr::Fail);
  currentPage_ = std::min(currentPage_, pageCount_ - 1);
  if (HRESULT h = common_.SetPageCount(pageCount_); Failed(h)) return h;
  return BuildPage();
}

void CTWork_AppendixCg::DeleteThumbnails() {
  for (Thumbnail& t : thumbnails_) {
    if (t.item) g_UIFControl.DestroyItem(t.item);
    t = Thumbnail{};
  }
}

// Rebuilds the thumbnails of currentPage_ from nothing; the viewer calls it too when it closes.
// The count is checked first because it bounds the index into thumbnails_. The buttons become new
// items, so the focus must be set again afterwards, which Resume does.
Result CTWork_AppendixCg::BuildPage() {
  const CgCategory* c = GetCgCategory(currentCategory_);
  if (!c || c->pageCount <= 0) return Refused(LW_HERE, hr::Fail);
  currentPage_ = std::min<u32>(currentPage_, static_cast<u32>(c->pageCount) - 1);
  page_ = &c->pages[currentPage_];
  if (page_->thumbnailCount < 0 || page_->thumbnailCount > static_cast<i32>(kCgThumbnailsPerPage)) {
    return Refused(LW_HERE, hr::Fail);
  }
  DeleteThumbnails();
  const u32 count = static_cast<u32>(page_->thumbnailCount);
  // Up from the first row leads to the switch button, down from the last to the back button.
  const GridNav grid{count, al::kThumbColumns, (count + al::kThumbColumns - 1) / al::kThumbColumns, kFirstThumbnailId,
                     CAppendixCommonItems::kSwitchId, CAppendixCommonItems::kBackId};
  for (u32 j = 0; j < count; ++j) {
    Thumbnail& t = thumbnails_[j];
    // The lock is read once per build, so a change to the seen marks shows only after the next
    // BuildPage.
    t.unlocked = IsCgThumbnailUnlocked(page_->thumbnails[j]);
    const Point p = ThumbnailPlace(j);
    t.source = al::SheetCell(static_cast<i32>(j));
    if (HRESULT h = CreateGridButton(&t.item, root_, grid, j, {p.x, p.y, p.x + al::kThumbWidth, p.y + al::kThumbHeight},
                                     ItemFocusable | ItemGroupStop, &t);
        Failed(h)) {
      return h;
    }
  }
  if (HRESULT h = common_.SetCurrentPage(currentPage_); Failed(h)) return h;
  // Thumbnail ids start at 12, so count + 11 is the id of the last one: 10 thumbnails give 21.
  // With none it is 11, the last category button.
  common_.SetNavigation(count + 11, kFirstThumbnailId);
  // The sheet goes into the gallery picture's own texture, so DrawThumbnails takes frames and
  // thumbnails from a single texture.
  return gallery_.LoadInto(al::kArchive, al::kCgThumbEntry, 0, al::kSheetY, page_->sheet);
}

// ---- states ----

Result CTWork_AppendixCg::Step(u32 ms) {
  if (state_ >= kStates) return Refused(LW_HERE, hr::Fail);
  const StateProc proc = kStateProcs[state_];
  if (Result r = (this->*proc)(ms); Failed(r)) return LogResultError(LW_HERE, r);
  cursor_.Advance(ms);
  categoryBlink_.Advance(ms);
  common_.Advance(ms);
  return hr::Ok;
}

Result CTWork_AppendixCg::StateIdle(u32) { return hr::Ok; }

Result CTWork_AppendixCg::StatePause(u32) {
  ++state_;
  return hr::Ok;
}

Result CTWork_AppendixCg::StateFadeIn(u32) {
  if (StepOpeningFade(task_, kFadeFrames, &frames_, &overlay_)) state_ = 5;
  return hr::Ok;
}

void CTWork_AppendixCg::Resume() {
  if (root_) root_->Enable(true);
  RestoreFocus(kFirstCategoryId);
  focus_.ClearResult();
}

Result CTWork_AppendixCg::StateOpened(u32) {
  // An answer other than 0 means not yet, and the notice is sent again at the next step.
  if (NotifyAppendix(task_, apxnotice::MayAppear) != 0) return hr::Ok;
  Resume();
  state_ = 6;
  return hr::Ok;
}

// The caller must have set the new category, page or thumbnail already, as the state given in next
// reads them. root_ stays disabled until Resume, so the buttons take no input while the choice is
// carried out.
void CTWork_AppendixCg::Suspend(u32 next) {
  focus_.SetHandled();
  if (root_) root_->Enable(false);
  RequestSystemSe(se::Decide);
  state_ = next;
}

// The tests form one else-if chain, so leaving wins over paging when both are pressed in the same
// frame. Paging runs past the ends of a category into its neighbour.
Result CTWork_AppendixCg::StateGallery(u32) {
  if (g_InputPlus.IsActionPressed(input::RightClick | input::Cancel, 0)) {
    if (root_) root_->Enable(false);
    nextMode_ = mode::Leave;
    RequestSystemSe(se::Cancel);
    state_ = 12;
  } else if (g_InputPlus.IsActionPressed(input::Previous, 0)) {
    if (currentPage_ == 0) {
      // Adding categoryCount_ first keeps the unsigned difference from wrapping: from 0 it gives
      // (0 + 3 - 1) % 3 = 2. The page then becomes that category's last.
      currentCategory_ = (currentCategory_ + categoryCount_ - 1) % categoryCount_;
      const CgCategory* c = GetCgCategory(currentCategory_);
      currentPage_ = c && c->pageCount > 0 ? static_cast<u32>(c->pageCount) - 1 : 0;
      Suspend(7);
    } else {
      --currentPage_;
      Suspend(8);
    }
  } else if (g_InputPlus.IsActionPressed(input::Next, 0)) {
    if (currentPage_ + 1 >= pageCount_) {
      currentCategory_ = (currentCategory_ + 1) % categoryCount_;
      currentPage_ = 0;
      Suspend(7);
    } else {
      ++currentPage_;
      Suspend(8);
    }
  }
  return hr::Ok;
}

Result CTWork_AppendixCg::StateOpenCategory(u32) {
  if (Result r = OpenCategory(); Failed(r)) return r;
  // Comes after the rebuild because it sets the focus on the items just created.
  Resume();
  state_ = 6;
  return hr::Ok;
}

Result CTWork_AppendixCg::StateBuildPage(u32) {
  if (Result r = BuildPage(); Failed(r)) return r;
  Resume();
  state_ = 6;
  return hr::Ok;
}

Result CTWork_AppendixCg::StateOpenViewer(u32) {
  // Pairs with the UnlockInput in StateViewer, which runs once the viewer task is no longer
  // active.
  g_UIFControl.LockInput(nullptr);
  if (Result r = CreateCgViewerTask(&viewer_, task_, this, chosen_); Failed(r)) return LogResultError(LW_HERE, r);
  state_ = 11;
  return hr::Ok;
}

// Polls the child task rather than waiting for a call from it. By now the viewer's StateClose may
// have replaced the thumbnail items, so the focus is set anew.
Result CTWork_AppendixCg::StateViewer(u32) {
  if (IsTaskActive(viewer_)) return hr::Ok;
  g_UIFControl.UnlockInput(nullptr);
  Resume();
  state_ = 6;
  return hr::Ok;
}

// Reached from StateGallery and from ItemEvent; the latter leaves root_ enabled, so it is switched
// off here for both.
Result CTWork_AppendixCg::StateLeaving(u32) {
  focus_.SetHandled();
  if (root_) root_->Enable(false);
  AnnounceChange(task_);
  state_ = 13;
  return hr::Ok;
}

Result CTWork_AppendixCg::StateReport(u32) {
  // Set before the notice, so no member of this work is touched after that call.
  state_ = 0;
  NotifyAppendix(task_, apxnotice::Done, nextMode_);
  return hr::Ok;
}

// ---- focus and events ----

void CTWork_AppendixCg::RestoreFocus(u16 fallback) {
  const u32 count = page_ ? static_cast<u32>(page_->thumbnailCount) : 0;
  if (RestoreExtrasFocus(pictures_, &focus_, fallback, common_, kFirstThumbnailId, kCgThumbnailsPerPage, count,
                         [this](u32 j) { return thumbnails_[j].item; })) {
    return;
  }
  // The categories are the gallery's own.
  const u16 id = focus_.IsSimple() ? focus_.GetKey() : fallback;
  if (id >= kFirstCategoryId && id < kFirstCategoryId + kCgCategoryCount) {
    if (categories_[id - kFirstCategoryId].item) categories_[id - kFirstCategoryId].item->SetFocus(false);
  }
}

// The common buttons see each event first; a command taken from them becomes either a mode to
// leave for or a page change. After that come the focus entering the screen, which is sent to the
// first category, and button notices, which go to ButtonEvent. Anything else gets the default
// handling.
i32 CTWork_AppendixCg::ItemEvent(CItem* item, u32 kind, void* event) {
  i32 result = 0;
  if (common_.HandleItemEvent(item, kind, event, nullptr, &result)) {
    const i32 command = common_.TakeCommand();
    if (const i32 next = ModeOfCommand(command); next != mode::Default) {
      nextMode_ = next;
      state_ = 12;
      return result;
    }
    switch (command) {
      case CAppendixCommonItems::PreviousPage:
      case CAppendixCommonItems::NextPage:
        // The target is not checked here, because BuildPage clamps it in state 8.
        currentPage_ = common_.GetTargetPage(currentPage_, command);
        state_ = 8;
        break;
      default:
        break;  // page buttons: every category has one page
    }
    return result;
  }
  if (kind == kMsgFocusEnter) {
    if (auto* p = static_cast<FocusEnterParam*>(event)) p->target = categories_[0].item;
    return DefaultItemProc(item, kind, event, this);
  }
  const ItemNotice* n = ButtonNotice(kind, event, item);
  if (!n) return DefaultItemProc(item, kind, event, this);
  ButtonEvent(n->item, n->code);
  return 0;
}

// Maps an id to the look field that the drawing reads: 9 to 11 are categories, 12 to 27
// thumbnails, and other ids are ignored. Focus changes are also recorded in focus_, from which
// RestoreFocus finds the button again.
void CTWork_AppendixCg::ButtonEvent(CItem* button, u32 type) {
  const u16 id = button->GetId();
  u32* look = nullptr;
  if (id >= kFirstCategoryId && id < kFirstCategoryId + kCgCategoryCount) {
    look = &categories_[id - kFirstCategoryId].look;
  } else if (id >= kFirstThumbnailId && id < kFirstThumbnailId + kCgThumbnailsPerPage) {
    look = &thumbnails_[id - kFirstThumbnailId].look;
  }
  if (!look) return;
  switch (TakeButtonStep(type, pictures_, &cursor_)) {
    case ButtonStep::Released:
      *look = Normal;
      break;
    case ButtonStep::Focused:
      *look = Highlighted;
      focus_.Set(id);
      categoryBlink_.Reset();
      break;
    case ButtonStep::Pressed:
      *look = Pressed;
      break;
    case ButtonStep::Unfocused:
      focus_.Reset();
      *look = Normal;
      break;
    case ButtonStep::Decided:
      *look = Pressed;
      categoryBlink_.Reset();
      DecideItem(id);
      break;
    case ButtonStep::None:
      break;
  }
}

// ButtonEvent passes only category and thumbnail ids, so an id below 12 is a category and the
// subtraction cannot wrap. Choosing the open category or a locked thumbnail gives just the cursor
// sound and leaves state_ alone.
void CTWork_AppendixCg::DecideItem(u16 id) {
  if (id < kFirstThumbnailId) {
    const u32 category = id - kFirstCategoryId;
    if (category == currentCategory_) {
      RequestSystemSe(se::Cursor);
      return;
    }
    currentCategory_ = category;
    currentPage_ = 0;
    Suspend(7);
    return;
  }
  const u32 j = id - kFirstThumbnailId;
  if (!thumbnails_[j].unlocked) {
    RequestSystemSe(se::Cursor);
    return;
  }
  chosen_ = j;
  // State 9 lets one step pass before state 10 creates the viewer from chosen_.
  Suspend(9);
}

// ---- drawing ----

HRESULT CTWork_AppendixCg::DrawThumbnails() {
  if (!page_) return hr::Ok;
  const u32 count = static_cast<u32>(page_->thumbnailCount);
  const u16 pulse = Pulse(cursor_.GetValue());
  const Rect frame = al::kThumbFrame, lit = al::kThumbHighlight;
  CGraphics& g = TheGraphics();
  sprites_.SetTexture(gallery_.Video());
  sprites_.Clear();
  sprites_.SetBlendMode(blendslot::Normal);
  for (u32 j = 0; j < count; ++j) {
    const Point p = ThumbnailPlace(j);
    sprites_.AddSimple(p.x + al::kFrameDx, p.y + al::kFrameDy, &frame, 255);
    if (thumbnails_[j].unlocked) sprites_.AddSimple(p.x, p.y, &thumbnails_[j].source, 255);
  }
  HRESULT first = sprites_.Draw(&g, &kScreen);
  // The draw let go of the batch's texture: without it the highlight would
  // be a plain white box.
  sprites_.Clear();
  sprites_.SetTexture(gallery_.Video());
  sprites_.SetBlendMode(blendslot::Add);
  for (u32 j = 0; j < count; ++j) {
    if (!thumbnails_[j].unlocked) continue;
    const Point p = ThumbnailPlace(j);
    sprites_.AddSimple(p.x, p.y, &thumbnails_[j].source, thumbnails_[j].look == Highlighted ? pulse : 0);
  }
  for (u32 j = 0; j < count; ++j) {
    if (thumbnails_[j].look != Highlighted) continue;
    const Point p = ThumbnailPlace(j);
    sprites_.AddSimple(p.x + al::kFrameDx, p.y + al::kFrameDy, &lit, pulse);
  }
  if (HRESULT h = sprites_.Draw(&g, &kScreen); Succeeded(first)) first = h;
  sprites_.Clear();
  return Failed(first) ? Traced(LW_HERE, first) : hr::Ok;
}

// The current category is tested first, so it shows neither highlight nor press. A failed part
// does not stop the others; keep holds on to the first failure.
HRESULT CTWork_AppendixCg::DrawCategories() {
  if (!side_.Video()) return hr::Ok;
  HRESULT first = hr::Ok;
  auto keep = [&first](HRESULT h) {
    if (Succeeded(first)) first = h;
  };
  for (u32 i = 0; i < categoryCount_; ++i) {
    const Category& c = categories_[i];
    keep(side_.DrawPart(c.normal, 0, 0, 255, 0.0f, 1.0f, kWhite, blendslot::Normal));
    if (i == currentCategory_) {
      keep(side_.DrawPart(c.selected, 0, 0, 255, 0.0f, 1.0f, kWhite, blendslot::Normal));
    } else if (c.look == Highlighted) {
      // Only half the blink value is added: 200 gives an alpha of 100.
      keep(side_.DrawPart(c.normal, 0, 0, categoryBlink_.GetValue() / 2, 0.0f, 1.0f, kWhite, blendslot::Add));
    } else if (c.look == Pressed) {
      keep(side_.DrawPart(c.normal, 0, 0, 255, 0.0f, 1.0f, kWhite, blendslot::Add));
    }
  }
  return first;
}

// Paints back to front, so the order matters: the black overlay comes last to hide everything else
// while the screen fades in, and is left out once overlay_ has reached 0.
HRESULT CTWork_AppendixCg::Draw() {
  CGraphics& g = TheGraphics();
  g.SetFullViewport();
  g.SetDefaultProjection();
  g.RestoreDefaultStates();
  if (HRESULT h = pictures_->DrawBackground(); Failed(h)) return h;
  if (HRESULT h = pictures_->parts.Draw(al::kTitleX, al::kTitleY, 255, al::kGalleryTitle, blendslot::Normal);
      Failed(h)) {
    return h;
  }
  if (HRESULT h = DrawThumbnails(); Failed(h)) return h;
  if (HRESULT h = DrawCategories(); Failed(h)) return h;
  if (HRESULT h = common_.Draw(); Failed(h)) return h;
  if (overlay_ <= 0) return hr::Ok;
  return gallery_.FillRect(0, 0, al::kScreenWidth, al::kScreenHeight, overlay_, 1.0f, 1.0f, 0.0f, kBlack,
                           blendslot::Normal);
}

}  // namespace AppendixPart
