/*
 * Shows the pictures of one chosen thumbnail over the dimmed gallery, as a child task with its own
 * table of states. Init finds the first seen entry and loads its first picture; the states then
 * fade in, load the second picture of a pair, scroll tall pictures down and up, and wait in state
 * 4 for input. Stepping loads another entry into the same textures and returns to state 4. Closing
 * rebuilds the gallery's page, fades out and ends the task, which the gallery notices by polling.
 * Draw reads level_, pictureCount_ and the scroll position.
 */
#include "Game/appendixpart/cg/CgViewer.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/FaultNotice.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/Utilitys/WagUtility.h"
#include "Game/PartTask.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/cg/CgGallery.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

namespace al = ApxLayout;

constexpr u32 kViewerMovePriority = 10;
constexpr u32 kCgViewerWhite = 0xFFFFFF, kCgViewerBlack = 0x000000;
constexpr u32 kSkipPressed = input::LeftClick | input::RightClick | input::Decide | input::Cancel | input::Previous |
                             input::Next;
constexpr u32 kDimAlpha = 160;

// A picture whose set cannot be read is told once in a run (the story tells
// the same set once as a background, and either telling stands for both),
// and the viewer goes back to the gallery without it.
constexpr FaultNotice kCgNotice = {u"CG画像ファイルを読み込めませんでした。", u"CGを表示せずに一覧に戻ります。",
                                   mb::IconWarning};

HRESULT CgViewerTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT CgViewerRefused(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

}  // namespace

// state_ is an index into this table, and the handlers assign it as plain numbers: 4 is
// StatePicture, 8 StateScrollEnd, 14 StateLoad, 15 StateClose, 17 StateEnd. Moving an entry means
// changing those numbers too.
const CTWork_AppendixCgViewer::StateProc CTWork_AppendixCgViewer::kStateProcs[kStates] = {
    &CTWork_AppendixCgViewer::StateIdle,       &CTWork_AppendixCgViewer::StateOpen,
    &CTWork_AppendixCgViewer::StateFadeIn,     &CTWork_AppendixCgViewer::StateShown,
    &CTWork_AppendixCgViewer::StatePicture,    &CTWork_AppendixCgViewer::StateScrollStart,
    &CTWork_AppendixCgViewer::StateScrollDown, &CTWork_AppendixCgViewer::StateScrollUp,
    &CTWork_AppendixCgViewer::StateScrollEnd,  &CTWork_AppendixCgViewer::StateClick,
    &CTWork_AppendixCgViewer::StateDrag,       &CTWork_AppendixCgViewer::StateNext,
    &CTWork_AppendixCgViewer::StatePrevious,   &CTWork_AppendixCgViewer::StatePause,
    &CTWork_AppendixCgViewer::StateLoad,       &CTWork_AppendixCgViewer::StateClose,
    &CTWork_AppendixCgViewer::StateFadeOut,    &CTWork_AppendixCgViewer::StateEnd,
};

// ---- the task ----

Result CreateCgViewerTask(CTaskInfo** cell, CTaskInfo* parent, CTWork_AppendixCg* gallery, u32 thumbnail) {
  if (!gallery) return CgViewerRefused(LW_HERE, hr::InvalidArg);
  CTaskWorkAlloc<CTWork_AppendixCgViewer> alloc;
  CTaskInfo* task = nullptr;
  const u32 drawPriority = (parent ? parent->DrawPriority() : 0) + 10;
  auto* work = static_cast<CTWork_AppendixCgViewer*>(
      NewPartScreenTask(cell, parent, kViewerMovePriority, drawPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Init(task, gallery, thumbnail));
}

TaskResult ViewerTaskMain(CTaskInfo* task) { return ScreenTaskMain<CTWork_AppendixCgViewer>(task); }

// Unlike in the gallery, a failed drawing is dropped here and the task goes on with the next
// frame.
TaskResult ViewerTaskDraw(CTaskInfo* task) {
  HRESULT begin = hr::Ok;
  DrawScreenWork<CTWork_AppendixCgViewer>(task, &begin);
  return TASK_CONTINUE;
}

// ---- the work ----

Result CTWork_AppendixCgViewer::Init(CTaskInfo* task, CTWork_AppendixCg* gallery, u32 thumbnail) {
  if (!task || !gallery) return CgViewerRefused(LW_HERE, hr::InvalidArg);
  task_ = task;
  gallery_ = gallery;
  task->SetMainProc(&ViewerTaskMain, nullptr);
  task->SetDrawProc(&ViewerTaskDraw, nullptr);
  for (CSZTexture& p : pictures_) {
    if (HRESULT h = CTexture::CreateSystemTexture(&p, &TheGraphics(), kPictureSize, 0); Failed(h)) {
      return CgViewerTraced(LW_HERE, h);
    }
    if (HRESULT h = p.MakeVideoTexture(u""); Failed(h)) return CgViewerTraced(LW_HERE, h);
  }
  const CgPage* page = gallery->Page();
  if (!page || thumbnail >= static_cast<u32>(page->thumbnailCount)) return CgViewerRefused(LW_HERE, hr::InvalidArg);
  thumbnailIndex_ = thumbnail;
  thumbnail_ = &page->thumbnails[thumbnail];
  entryCount_ = CgEntryCount(*thumbnail_);
  entry_ = 0;
  for (u32 e = 0; e < entryCount_; ++e) {
    if (IsCgEntrySeen(*thumbnail_, e)) {
      entry_ = e;
      break;
    }
  }
  severalSeen_ = CountSeenCgEntries(*thumbnail_) > 1;
  clickPending_ = false;
  voiceOn_ = false;
  state_ = 1;
  if (Result r = LoadEntry(); Failed(r)) {
    if (!r.Fault()) return LogResultError(LW_HERE, r);
    // Nothing was shown yet: the viewer ends without opening.
    TellFaultOnce(kCgNotice, r);
    pictureCount_ = 0;
    state_ = 17;
  }
  return hr::Ok;
}

// Turns a failure that carries a Fault into a normal close by way of state 15; others go back to
// the caller as failures.
Result CTWork_AppendixCgViewer::CloseAfterFault(const Result& r) {
  if (!r.Fault()) return LogResultError(LW_HERE, r);
  TellFaultOnce(kCgNotice, r);
  // What the failed read left in the textures is not shown: only the dim
  // fades out.
  pictureCount_ = 0;
  state_ = 15;
  return hr::Ok;
}

// The size is kept only after a successful read, since Draw uses it as the source rectangle and
// LoadEntry as the base of total_.
Result CTWork_AppendixCgViewer::LoadPicture(u32 slot, u32 cg) {
  u32 size[2] = {};
  if (Result r = LoadBgWagToTexture(&pictures_[slot], cg, false, size, nullptr, nullptr); Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  sizes_[slot] = {static_cast<i32>(size[0]), static_cast<i32>(size[1])};
  return pictures_[slot].Upload();
}

// Loads only the first picture of the entry, so that the opening fade can begin before
// LoadEntryRest reads the second. The count check must come before the clamp, where 0 - 1 would
// wrap. The viewed marks are set last, so an entry whose first picture failed to load is not
// marked.
Result CTWork_AppendixCgViewer::LoadEntry() {
  if (entryCount_ == 0) return CgViewerRefused(LW_HERE, hr::Fail);
  entry_ = std::min(entry_, entryCount_ - 1);
  const u32 size = CgEntrySize(*thumbnail_);
  // In a thumbnail of pairs, entry 3 starts at index 3 * 2 = 6, and LoadEntryRest takes index 7.
  if (Result r = LoadPicture(0, static_cast<u32>(thumbnail_->pictures[entry_ * size])); Failed(r)) return r;
  pictureCount_ = size;
  total_ = sizes_[0];
  // The total comes from the first picture alone, so it holds only if both pictures of a pair have
  // one size: a height of 720 becomes 1440 when stacked.
  if (size == 2 && thumbnail_->kind == 1) total_.y *= 2;
  if (size == 2 && thumbnail_->kind == 2) total_.x *= 2;
  ViewCgEntry(*thumbnail_, entry_);
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::LoadEntryRest() {
  if (pictureCount_ < 2 || entryCount_ == 0) return hr::Ok;
  return LoadPicture(1, static_cast<u32>(thumbnail_->pictures[entry_ * pictureCount_ + 1]));
}

// Walks forward with wrap-around, trying each other entry once. With 5 entries, entry_ at 3 and
// only 1 and 3 seen, it tries 4, 0 and 1 and returns 1. If no other entry is seen, it returns
// entry_.
u32 CTWork_AppendixCgViewer::NextSeenEntry() const {
  for (u32 k = 1; k < entryCount_; ++k) {
    const u32 e = (entry_ + k) % entryCount_;
    if (IsCgEntrySeen(*thumbnail_, e)) return e;
  }
  return entry_;
}

u32 CTWork_AppendixCgViewer::PreviousSeenEntry() const {
  for (u32 k = 1; k < entryCount_; ++k) {
    // Adding entryCount_ first keeps the unsigned value from wrapping: from 0 of 5 the first try
    // is (0 + 5 - 1) % 5 = 4.
    const u32 e = (entry_ + entryCount_ - k) % entryCount_;
    if (IsCgEntrySeen(*thumbnail_, e)) return e;
  }
  return entry_;
}

bool CTWork_AppendixCgViewer::SkipInput() const {
  return g_InputPlus.IsActionPressed(kSkipPressed, 0) || g_InputPlus.IsActionHeld(input::FastForward, 0);
}

Result CTWork_AppendixCgViewer::Step(u32 ms) {
  if (AdvSound::GetSoundState(0, AdvSound::kSndTypeCgVoice, false) != AdvSound::kSoundStatePlaying) voiceOn_ = false;
  if (state_ >= kStates) return CgViewerRefused(LW_HERE, hr::Fail);
  const StateProc proc = kStateProcs[state_];
  if (Result r = (this->*proc)(ms); Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}

// ---- states ----

Result CTWork_AppendixCgViewer::StateIdle(u32) { return hr::Ok; }

Result CTWork_AppendixCgViewer::StateOpen(u32) {
  TaskShow(task_);
  elapsed_ = 0;
  if (SkipInput() || !g_SystemInf.IsWindowMotionEnabled()) {
    level_ = 255;
    state_ = 3;
  } else {
    level_ = 0;
    state_ = 2;
  }
  return hr::Ok;
}

// Skip input jumps to the end of the fade. elapsed_ is capped before level_ is worked out, so
// level_ does not pass 255.
Result CTWork_AppendixCgViewer::StateFadeIn(u32 ms) {
  elapsed_ = SkipInput() ? kFadeMs : elapsed_ + ms;
  if (elapsed_ >= kFadeMs) {
    elapsed_ = kFadeMs;
    state_ = 3;
  }
  level_ = static_cast<u16>(elapsed_ * 255 / kFadeMs);
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateShown(u32) {
  level_ = 255;
  // A second picture the device could not take leaves the first shown; one
  // whose file cannot be read closes the viewer, as the first would.
  if (Result r = LoadEntryRest(); Failed(r) && r.Fault()) return CloseAfterFault(r);
  // Voice number 0 is valid, as only negative ones mean none; the sound command gets the number
  // plus one, so 0 is sent as 1.
  if (g_SystemInf.IsOptionDB() && thumbnail_->voice >= 0) {
    voiceOn_ = true;
    const HRESULT h =
        AdvSound::SoundCommand(AdvSound::kSoundOpPlay, thumbnail_->voice + 1, 0, false, 0, 256, AdvSound::kSndTypeCgVoice);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  lowestX_ = lowestY_ = 0;
  g_FrameTimer.resetRequest = 1;
  // Only the first showing scrolls by itself, because StateLoad goes straight to state 4.
  state_ = thumbnail_->kind == 1 || total_.y > al::kScreenHeight ? 5 : 4;
  return hr::Ok;
}

// Cancel is tested first and so wins over the other keys. Stepping needs a second seen entry. A
// left click strictly inside the quiet area is ignored; elsewhere it only records the press, and
// StateClick acts on the release.
Result CTWork_AppendixCgViewer::StatePicture(u32) {
  const bool several = severalSeen_;
  if (g_InputPlus.IsActionPressed(input::RightClick | input::Cancel, 0)) {
    RequestSystemSe(se::Close);
    state_ = 15;
  } else if (g_InputPlus.IsActionPressed(input::Previous, 0)) {
    if (several) {
      clickPending_ = false;
      RequestSystemSe(se::Decide);
      state_ = 12;
    }
  } else if (g_InputPlus.IsActionPressed(input::Next, 0)) {
    if (several) {
      clickPending_ = false;
      RequestSystemSe(se::Decide);
      state_ = 11;
    }
  } else if (g_InputPlus.IsActionPressed(input::LeftClick, 0)) {
    const i32 x = g_InputPlus.MouseX(), y = g_InputPlus.MouseY();
    const Rect q = al::kViewerQuietArea;
    const bool quiet = x > q.left && x < q.right && y > q.top && y < q.bottom;
    if (!quiet) {
      clickPending_ = true;
      pressAt_ = {x, y};
      scrollAtPress_ = {static_cast<i32>(scrollX_), static_cast<i32>(scrollY_)};
      state_ = 9;
    }
  }
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateScrollStart(u32) {
  scrollX_ = scrollY_ = 0.0f;
  lowestX_ = 0;
  // The limit is negative for tall pictures: with 1440 pixels on a 720 pixel screen it is -720,
  // where their bottom edge meets the screen's.
  lowestY_ = al::kScreenHeight - total_.y;
  state_ = 6;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateScrollDown(u32 ms) {
  if (SkipInput()) {
    RequestSystemSe(se::Cancel);
    state_ = 8;
    return hr::Ok;
  }
  scrollY_ -= static_cast<float>(ms) * 0.001f * static_cast<float>(kScrollPixelsPerSecond);
  if (scrollY_ <= static_cast<float>(lowestY_)) {
    scrollY_ = static_cast<float>(lowestY_);
    state_ = 7;
  }
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateScrollUp(u32 ms) {
  if (SkipInput()) {
    RequestSystemSe(se::Cancel);
    state_ = 8;
    return hr::Ok;
  }
  // This is 100 pixels a second: a 16 ms step moves 1.6 pixels, and 720 pixels take 7.2 seconds.
  scrollY_ += static_cast<float>(ms) * 0.1f;
  if (scrollY_ >= 0.0f) {
    scrollY_ = 0.0f;
    state_ = 8;
  }
  return hr::Ok;
}

// Also the target of a skipped scroll, hence the jump back to the top.
Result CTWork_AppendixCgViewer::StateScrollEnd(u32) {
  scrollY_ = 0.0f;
  state_ = 4;
  return hr::Ok;
}

// Waits until the button is released, so holding it steps one entry at most.
Result CTWork_AppendixCgViewer::StateClick(u32) {
  if (g_InputPlus.IsActionHeld(input::LeftClick, 0)) return hr::Ok;
  clickPending_ = false;
  if (severalSeen_) {
    RequestSystemSe(se::Decide);
    state_ = 11;
  } else {
    state_ = 4;
  }
  return hr::Ok;
}

// Nothing leads here (left open): the pictures follow the mouse within the limits.
Result CTWork_AppendixCgViewer::StateDrag(u32) {
  const i32 dx = g_InputPlus.MouseX() - pressAt_.x, dy = g_InputPlus.MouseY() - pressAt_.y;
  scrollX_ = static_cast<float>(std::clamp(scrollAtPress_.x + dx, lowestX_, 0));
  scrollY_ = static_cast<float>(std::clamp(scrollAtPress_.y + dy, lowestY_, 0));
  if (!g_InputPlus.IsActionHeld(input::LeftClick, 0)) state_ = 4;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateNext(u32) {
  entry_ = NextSeenEntry();
  state_ = 13;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StatePrevious(u32) {
  entry_ = PreviousSeenEntry();
  state_ = 13;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StatePause(u32) {
  state_ = 14;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateLoad(u32) {
  // A picture the device could not take while stepping leaves what is
  // shown; one whose file cannot be read closes the viewer.
  Result r = LoadEntry();
  if (Succeeded(r)) r = LoadEntryRest();
  if (Failed(r) && r.Fault()) return CloseAfterFault(r);
  state_ = 4;
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateClose(u32) {
  AdvSound::SoundCommand(AdvSound::kSoundOpStop, 0, 0, false, kVoiceFadeMs, 0, AdvSound::kSndTypeCgVoice);
  // Rebuilt before the fade uncovers the gallery, and before the gallery sets the focus on the new
  // items.
  if (Result r = gallery_->BuildPage(); Failed(r)) return r;
  elapsed_ = 0;
  if (SkipInput() || !g_SystemInf.IsWindowMotionEnabled()) {
    level_ = 0;
    state_ = 17;
  } else {
    level_ = 255;
    state_ = 16;
  }
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateFadeOut(u32 ms) {
  elapsed_ = SkipInput() ? kFadeMs : elapsed_ + ms;
  if (elapsed_ >= kFadeMs) {
    elapsed_ = kFadeMs;
    state_ = 17;
  }
  // The cap above also keeps the unsigned kFadeMs - elapsed_ from wrapping.
  level_ = static_cast<u16>((kFadeMs - elapsed_) * 255 / kFadeMs);
  return hr::Ok;
}

Result CTWork_AppendixCgViewer::StateEnd(u32) {
  TaskEnd(task_);
  // State 0 keeps a further step from ending the task a second time.
  state_ = 0;
  return hr::Ok;
}

// ---- drawing ----

HRESULT CTWork_AppendixCgViewer::Draw() {
  HRESULT first = pictures_[0].FillRect(0, 0, al::kScreenWidth, al::kScreenHeight, level_ * kDimAlpha / 255, 1.0f,
                                        1.0f, 0.0f, kCgViewerBlack, blendslot::Normal);
  for (u32 i = 0; i < pictureCount_ && i < 2; ++i) {
    const Rect source{0, 0, sizes_[i].x, sizes_[i].y};
    const HRESULT h = pictures_[i].Draw(static_cast<i32>(scrollX_), static_cast<i32>(scrollY_) + 720 * static_cast<i32>(i),
                                        level_, source, blendslot::Normal);
    if (Succeeded(first)) first = h;
  }
  return first;
}

}  // namespace AppendixPart
