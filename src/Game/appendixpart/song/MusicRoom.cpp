/*
 * Runs the track list as a state machine that two paths share. Step runs the handler that state_
 * selects in kStateProcs, and item events reach ItemEvent through SongItemProc and change the same
 * state_. Start builds page 0 and leaves the room in state 1, and the opening states lead to the
 * list in state 5. From there a chosen track goes through state 6 and a page turn through state 7,
 * both back to the list, while leaving goes through 8 and 9 to rest in 0. Draw changes no state:
 * it reads the buttons' states, credit_ and what the sound player reports.
 */
#include "Game/appendixpart/song/MusicRoom.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/StaticSe.h"
#include "Game/PartTask.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

using namespace GsUIF;
namespace al = ApxLayout;

constexpr u32 kScreenPriority = 10;
constexpr u32 kSprites = 1000;
constexpr u32 kFocusPeriodMs = 600, kPlayingBlinkMs = 1200;
constexpr Rect kScreen{0, 0, al::kScreenWidth, al::kScreenHeight};
// Cancel: the right click or the cancel key.
constexpr u32 kCancelInputs = 0x102;

// Each triple is music, title and credit. Its index sets the button's place in the grid and its
// offset from kFirstTrackId. The count must match the triples given, because the slots after them
// are zero and would be built as tracks if counted.
constexpr SongPage kPages[kSongPages] = {
    {10, {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 4}, {1, 5, 5}, {1, 6, 6}, {1, 7, 7}, {1, 10, 10}, {1, 9, 9}}},
    {5, {{1, 11, 11}, {1, 13, 13}, {1, 14, 14}, {1, 17, 17}, {1, 18, 18}}},
};

// Logs the result and hands it back, so that a failure can be logged and returned in one
// expression.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// For failures found by a check in this code rather than returned by a call.
HRESULT Refused(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Frame parts hold a corner and a size, while a Rect holds two corners: left 10 with width 30
// gives right 40.
Rect SourceOf(const al::FramePart& f) { return {f.left, f.top, f.left + f.width, f.top + f.height}; }

TaskResult SongTaskMain(CTaskInfo* task) { return ScreenTaskMain<CTWork_AppendixSong>(task); }

TaskResult SongTaskDraw(CTaskInfo* task) {
  HRESULT begin = hr::Ok;
  DrawScreenWork<CTWork_AppendixSong>(task, &begin);
  return TASK_CONTINUE;
}

int SongTaskMessage(CTaskInfo*, u32, uintptr_t) { return 0; }

// The user data is the work that Start passes along with this procedure; without one the event
// gets the default handling.
i32 SongItemProc(CItem* item, u32 kind, void* event, void* userData) {
  auto* work = static_cast<CTWork_AppendixSong*>(userData);
  return work ? work->ItemEvent(item, kind, event) : DefaultItemProc(item, kind, event, userData);
}

}  // namespace

const SongPage* GetSongPage(u32 page) { return page < kSongPages ? &kPages[page] : nullptr; }

// The order is the numbering of state_, and the handlers assign plain numbers, so a row put in
// between means changing those too. StatePause stands twice: from state 1 two steps go by, and
// StateShow runs on the third.
const CTWork_AppendixSong::StateProc CTWork_AppendixSong::kStateProcs[kStates] = {
    &CTWork_AppendixSong::StateIdle,  &CTWork_AppendixSong::StatePause,   &CTWork_AppendixSong::StatePause,
    &CTWork_AppendixSong::StateShow,  &CTWork_AppendixSong::StateOpen,    &CTWork_AppendixSong::StateList,
    &CTWork_AppendixSong::StatePlay,  &CTWork_AppendixSong::StateBuild,   &CTWork_AppendixSong::StateLeaving,
    &CTWork_AppendixSong::StateReport,
};

Result StartMusicRoom(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures) {
  CTaskWorkAlloc<CTWork_AppendixSong> alloc;
  CTaskInfo* task = nullptr;
  auto* work =
      static_cast<CTWork_AppendixSong*>(NewPartScreenTask(cell, parent, kScreenPriority, kScreenPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Start(task, pictures));
}

CTWork_AppendixSong::CTWork_AppendixSong() {
  focusMotion_.SetPeriod(kFocusPeriodMs);
  playingBlink_.SetPeriod(kPlayingBlinkMs);
}

// The common buttons and the track buttons were created under root_, so they go before it.
CTWork_AppendixSong::~CTWork_AppendixSong() {
  common_.Reset();
  DestroyItems();
  if (root_) g_UIFControl.DestroyItem(root_);
  root_ = nullptr;
  sprites_.Release();
}

// Goes by the item pointers and not by count_, so it also works on an empty or half-built page.
// With count_ at 0, Draw and ItemEvent no longer look at the slots.
void CTWork_AppendixSong::DestroyItems() {
  for (SongItem& i : items_) {
    if (i.item) g_UIFControl.DestroyItem(i.item);
    i = SongItem{};
  }
  count_ = 0;
}

// The order matters: the root must exist before the common and track buttons that take it as
// parent, and the sheet must be loaded before BuildPage loads the titles into it. A failure
// returns at once and releases nothing here; the destructor tests the root and the buttons for
// null.
Result CTWork_AppendixSong::Start(CTaskInfo* task, CAppendixCommonRes* pictures) {
  if (!task || !pictures) return Refused(LW_HERE, hr::InvalidArg);
  task_ = task;
  pictures_ = pictures;
  task->SetMainProc(&SongTaskMain, nullptr);
  task->SetDrawProc(&SongTaskDraw, nullptr);
  task->SetMessageProc(&SongTaskMessage);
  if (HRESULT h = CreateAppendixRootItem(&g_UIFControl, &root_, &SongItemProc, this); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  // The room's common buttons take the replay's kind (the switch leads to
  // the gallery): the kind the room asks for is refused by the buttons.
  if (HRESULT h = common_.Init(pictures, 1, &g_UIFControl, root_); Failed(h)) return Traced(LW_HERE, h);
  if (HRESULT h = common_.SetPageCount(kSongPages); Failed(h)) return Traced(LW_HERE, h);
  if (Result r = sheet_.Load(al::kArchive, al::kSongEntry, 0, u"", this); Failed(r)) return LogResultError(LW_HERE, r);
  if (Result r = BuildPage(0); Failed(r)) return LogResultError(LW_HERE, r);
  if (HRESULT h = sprites_.Create(kSprites); Failed(h)) return Traced(LW_HERE, h);
  // Set last, so the room stays in the idle state 0 unless everything above has succeeded.
  state_ = 1;
  TaskShow(task);
  return hr::Ok;
}

Result CTWork_AppendixSong::BuildPage(u32 page) {
  const SongPage* p = GetSongPage(page);
  // Ten is the size of items_. The check comes before DestroyItems, so a refused page leaves the
  // present one untouched.
  if (!p || p->count > 10) return Refused(LW_HERE, hr::Fail);
  DestroyItems();
  page_ = page;
  credit_ = -1;
  const GridNav grid{p->count, 2, 5, kFirstTrackId, CAppendixCommonItems::kSwitchId, CAppendixCommonItems::kPreviousId};
  for (u32 i = 0; i < p->count; ++i) {
    SongItem& it = items_[i];
    const SongEntry& e = p->entries[i];
    it.music = e.music;
    it.credit = e.credit;
    it.enabled = 1;
    const Point place = al::kSongTitlePlace[i];
    // A source rectangle within the sheet, not a place on the screen. The title picture is loaded
    // there below, and Draw copies it to wherever the button is.
    it.title = {place.x, place.y, place.x + al::kSongTitleWidth, place.y + al::kSongTitleHeight};
    // Even indices go to the left entry of kSongButtonX and odd ones to the right, two to a row:
    // index 5 takes column 1 and row 2, so y is kSongButtonY0 + 2 * kSongButtonDy.
    const i32 x = al::kSongButtonX[i % 2], y = al::kSongButtonY0 + static_cast<i32>(i / 2) * al::kSongButtonDy;
    if (HRESULT h = CreateGridButton(&it.item, root_, grid, i, {x, y, x + al::kSongTitleWidth, y + al::kSongTitleHeight},
                                     ItemFocusable, &it);
        Failed(h)) {
      return h;
    }
    // Counted once the button exists and before its title loads, so count_ includes a button whose
    // title then fails.
    ++count_;
    if (Result r = sheet_.LoadInto(al::kArchive, al::kSongTitleEntry, place.x, place.y, e.title); Failed(r)) {
      return LogResultError(LW_HERE, r);
    }
  }
  if (count_ == 0) return Refused(LW_HERE, hr::Fail);
  if (HRESULT h = common_.SetCurrentPage(page_); Failed(h)) return h;
  // Ids start at 9, so count_ + 8 is the last track's id: 18 on the page of ten, 13 on the page of
  // five.
  common_.SetNavigation(count_ + 8, kFirstTrackId);
  return hr::Ok;
}

void CTWork_AppendixSong::EnableRoot(bool on) {
  if (root_) root_->Enable(on);
}

// Each caller enables the root first and clears the focus result afterwards.
void CTWork_AppendixSong::PlaceFocus() {
  RestoreExtrasFocus(pictures_, &focus_, kFirstTrackId, common_, kFirstTrackId, 10, count_,
                     [this](u32 i) { return items_[i].item; });
}

// ---- states ----

Result CTWork_AppendixSong::Step(u32 ms) {
  if (state_ >= kStates) return Refused(LW_HERE, hr::Fail);
  // One handler runs per step, so a state it sets takes effect on the next one. A failing handler
  // ends the step before the blinks advance.
  const StateProc proc = kStateProcs[state_];
  if (Result r = (this->*proc)(ms); Failed(r)) return LogResultError(LW_HERE, r);
  focusMotion_.Advance(ms);
  playingBlink_.Advance(ms);
  common_.Advance(ms);
  return hr::Ok;
}

// The rest state, before Start has finished and again after StateReport.
Result CTWork_AppendixSong::StateIdle(u32) { return hr::Ok; }

Result CTWork_AppendixSong::StatePause(u32) {
  // Counts up instead of naming a state, which lets one handler serve both rows, 1 and 2.
  ++state_;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateShow(u32) {
  TaskShow(task_);
  state_ = 4;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateOpen(u32) {
  // Asks the parent again on each step and stays in state 4 until the answer is 0.
  if (NotifyAppendix(task_, apxnotice::MayAppear) != 0) return hr::Ok;
  EnableRoot(true);
  PlaceFocus();
  focus_.ClearResult();
  state_ = 5;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateList(u32) {
  // Cancel is tested first, so it wins over a page key pressed in the same step.
  if (g_InputPlus.IsActionPressed(kCancelInputs, 0)) {
    EnableRoot(false);
    result_ = mode::Leave;
    RequestSystemSe(se::Cancel);
    state_ = 8;
  } else if ((g_InputPlus.IsActionPressed(input::Previous, 0) && page_ == 1) ||
             (g_InputPlus.IsActionPressed(input::Next, 0) && page_ == 0)) {
    // Previous counts on page 1 and Next on page 0, so the pages do not wrap and the result is 0
    // or 1. This relies on there being two pages. StateBuild reads the new page_ on the next step.
    page_ = 1 - page_;
    focus_.SetHandled();
    EnableRoot(false);
    RequestSystemSe(se::Decide);
    state_ = 7;
  }
  return hr::Ok;
}

Result CTWork_AppendixSong::StatePlay(u32) {
  // Holds state 6 until this is false, then starts chosen_. A failed start is logged but not
  // returned, so the list opens again without the track.
  if (AdvSound::IsBgmPlaying(0)) return hr::Ok;
  if (HRESULT h = AdvSound::BgmCommand(AdvSound::kSoundOpPlay, static_cast<int>(chosen_), true, 0, 256); Failed(h)) {
    LogHResultError(LW_HERE, h);
  }
  EnableRoot(true);
  PlaceFocus();
  // An unfocus that comes while the focus is locked leaves the button's state set, so buttons
  // without focus are put back to normal here.
  for (u32 i = 0; i < count_; ++i) {
    if (items_[i].item && !items_[i].item->HasFocus() && items_[i].state != 0) items_[i].state = 0;
  }
  focus_.ClearResult();
  state_ = 5;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateBuild(u32) {
  // Must come before PlaceFocus, since the buttons of the old page are destroyed in it.
  if (Result r = BuildPage(page_); Failed(r)) return LogResultError(LW_HERE, r);
  EnableRoot(true);
  PlaceFocus();
  focus_.ClearResult();
  state_ = 5;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateLeaving(u32) {
  // StateList has already disabled the root, but a command from the common buttons comes to state
  // 8 with it still enabled.
  EnableRoot(false);
  AnnounceChange(task_);
  state_ = 9;
  return hr::Ok;
}

Result CTWork_AppendixSong::StateReport(u32) {
  // Set before the parent is told, so the room is already at rest when the notice arrives and
  // reports once.
  state_ = 0;
  NotifyAppendix(task_, apxnotice::Done, result_);
  return hr::Ok;
}

// ---- events ----

void CTWork_AppendixSong::Decide(SongItem* it) {
  // A disabled track, or one that is playing already, gets the cursor sound and the list stays
  // open. Otherwise input is shut off, the other music is told to stop over kMusicFadeMs, and
  // StatePlay starts the track in a later step.
  it->state = 1;
  chosen_ = it->music;
  if (!it->enabled || AdvSound::IsBgmPlaying(static_cast<int>(chosen_))) {
    RequestSystemSe(se::Cursor);
    return;
  }
  focus_.SetHandled();
  EnableRoot(false);
  AdvSound::StopOtherBgm(static_cast<int>(chosen_), kMusicFadeMs);
  state_ = 6;
  RequestSystemSe(se::Decide);
}

i32 CTWork_AppendixSong::ItemEvent(CItem* item, u32 kind, void* event) {
  i32 result = 0;
  // The common buttons see each event first; what they do not take goes on to the track buttons.
  if (common_.HandleItemEvent(item, kind, event, nullptr, &result)) {
    const i32 command = common_.TakeCommand();
    // A command that stands for a mode ends the room, with that mode as the result StateReport
    // passes on.
    if (const i32 next = ModeOfCommand(command); next != mode::Default) {
      result_ = next;
      state_ = 8;
      return result;
    }
    switch (command) {
      case CAppendixCommonItems::PreviousPage:
      case CAppendixCommonItems::NextPage:
        // The page is built on the next step, so no track button is destroyed while this event is
        // being handled.
        page_ = common_.GetTargetPage(page_, command);
        state_ = 7;
        break;
      default:
        break;
    }
    return result;
  }
  if (kind == kMsgFocusEnter) {
    // Focus entering the list is sent to the first track.
    if (auto* p = static_cast<FocusEnterParam*>(event)) p->target = items_[0].item;
    return DefaultItemProc(item, kind, event, this);
  }
  const ItemNotice* n = ButtonNotice(kind, event, item);
  if (!n) return DefaultItemProc(item, kind, event, this);
  const u16 id = n->item->GetId();
  // The upper bound follows the page: with five tracks, ids 9 to 13 pass and others are answered
  // with 0.
  if (id < kFirstTrackId || id >= kFirstTrackId + count_) return 0;
  SongItem* it = &items_[id - kFirstTrackId];
  switch (TakeButtonStep(n->code, pictures_, &focusMotion_)) {
    case ButtonStep::Released:
      it->state = 0;
      break;
    case ButtonStep::Pressed:
      it->state = 2;
      break;
    case ButtonStep::Focused:
      it->state = 1;
      focus_.Set(id);
      // credit_ takes the id after the credit picture has loaded into the sheet; Draw then tests
      // only whether it is negative.
      if (it->enabled &&
          Succeeded(sheet_.LoadInto(al::kArchive, al::kSongCreditEntry, al::kSongCredit.left, al::kSongCredit.top,
                                    static_cast<i32>(it->credit)))) {
        credit_ = id;
      }
      if (!focus_.IsLocked()) RequestSystemSe(se::Cursor);
      break;
    case ButtonStep::Unfocused:
      focus_.Reset();
      // While the focus is locked the highlight and the credit stay on screen. StatePlay clears
      // leftover highlights, and BuildPage starts with fresh items.
      if (!focus_.IsLocked()) {
        it->state = 0;
        credit_ = -1;
      }
      break;
    case ButtonStep::Decided:
      Decide(it);
      break;
    case ButtonStep::None:
      break;
  }
  return 0;
}

// ---- drawing ----

HRESULT CTWork_AppendixSong::Draw() {
  // Paints from back to front: background, buttons in one batch, credit panel, credit, common
  // buttons. A failing layer does not stop the later ones, and the first failure is what gets
  // returned.
  CGraphics& g = TheGraphics();
  HRESULT first = sheet_.Draw(0, 0, 255, al::kSongBackground, blendslot::Normal);
  auto keep = [&first](HRESULT h) {
    if (Succeeded(first)) first = h;
  };
  sprites_.SetTexture(sheet_.Video());
  sprites_.Clear();
  sprites_.SetBlendMode(blendslot::Normal);
  // Keeps the highlight from fading out: a motion value of 0 gives 127 and 255 gives 254.
  const u16 pulse = static_cast<u16>(focusMotion_.GetValue() / 2 + 127);
  const Rect marker = al::kSongPlayingMarker;
  for (u32 i = 0; i < count_; ++i) {
    const SongItem& it = items_[i];
    if (!it.item) continue;
    const i32 x = it.item->AbsoluteX(), y = it.item->AbsoluteY();
    const bool playing = AdvSound::IsBgmPlaying(static_cast<int>(it.music));
    // Playing takes precedence over focus here; the focus of a playing track still shows through
    // the highlight below.
    const al::FramePart& frame = playing ? al::kSongFramePlaying
                                 : it.state != 0 ? al::kSongFrameFocused
                                                 : al::kSongFrameNormal;
    const Rect frameSource = SourceOf(frame);
    sprites_.AddSimple(x + frame.dx, y + frame.dy, &frameSource, 255);
    if (it.state == 1 || it.state == 2) {
      const al::FramePart& lit = playing ? al::kSongHighlightPlaying : al::kSongHighlightNormal;
      const Rect litSource = SourceOf(lit);
      // A focused button pulses, a pressed one is lit at full strength.
      sprites_.AddSimple(x + lit.dx, y + lit.dy, &litSource, it.state == 1 ? pulse : 255);
    }
    if (it.enabled) sprites_.AddSimple(x, y, &it.title, 255);
    if (playing) sprites_.AddSimple(x - 20, y, &marker, playingBlink_.GetValue());
  }
  keep(sprites_.Draw(&g, &kScreen));
  sprites_.Clear();
  keep(sheet_.Draw(al::kSongCreditPanelX, al::kSongCreditPanelY, 255, al::kSongCreditPanel, blendslot::Normal));
  if (credit_ >= 0) {
    keep(sheet_.Draw(al::kSongCreditPanelX, al::kSongCreditPanelY, 255, al::kSongCredit, blendslot::Normal));
  }
  keep(common_.Draw());
  return first;
}

}  // namespace AppendixPart
