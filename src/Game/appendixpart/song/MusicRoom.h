#pragma once
// The music room: an extras screen that lists the music tracks on two
// pages of up to ten buttons, plays the chosen one as background music,
// shows the credit of the focused track and marks the one that plays.
// Nothing in the game opens it; it reports to its parent as the other
// extras screens do. One work, 10 state handlers.
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/appendixpart/AppendixCommon.h"

namespace AppendixPart {

struct SongEntry {
  u16 music, title, credit;
};
struct SongPage {
  u32 count;
  SongEntry entries[10];
};
constexpr u32 kSongPages = 2;
// The page, or null past the table.
const SongPage* GetSongPage(u32 page);

struct SongItem {
  GsUIF::CItem* item = nullptr;
  u32 state = 0;  // 0 normal, 1 focused, 2 pressed
  u32 music = 0;
  u32 credit = 0;
  Rect title{};
  u8 enabled = 0;
};

class CTWork_AppendixSong : public ITaskWork {
 public:
  static constexpr u32 kStates = 10;
  static constexpr u16 kFirstTrackId = 9;
  static constexpr u32 kMusicFadeMs = 100;

  CTWork_AppendixSong();
  ~CTWork_AppendixSong() override;
  CTWork_AppendixSong(const CTWork_AppendixSong&) = delete;
  CTWork_AppendixSong& operator=(const CTWork_AppendixSong&) = delete;

  Result Start(CTaskInfo* task, CAppendixCommonRes* pictures);
  Result BuildPage(u32 page);
  Result Step(u32 ms);
  HRESULT Draw();
  i32 ItemEvent(GsUIF::CItem* item, u32 kind, void* event);

  // ---- read by the tests ----
  u32 State() const { return state_; }
  u32 CurrentPage() const { return page_; }
  u32 ItemCount() const { return count_; }
  i32 Outcome() const { return result_; }
  i32 FocusedCredit() const { return credit_; }
  u32 ChosenMusic() const { return chosen_; }
  const SongItem& Item(u32 i) const { return items_[i]; }
  CAppendixCommonItems& CommonItems() { return common_; }

 private:
  using StateProc = Result (CTWork_AppendixSong::*)(u32 ms);
  static const StateProc kStateProcs[kStates];

  Result StateIdle(u32 ms);
  Result StatePause(u32 ms);
  Result StateShow(u32 ms);
  Result StateOpen(u32 ms);
  Result StateList(u32 ms);
  Result StatePlay(u32 ms);
  Result StateBuild(u32 ms);
  Result StateLeaving(u32 ms);
  Result StateReport(u32 ms);

  void PlaceFocus();
  void EnableRoot(bool on);
  void Decide(SongItem* it);
  void DestroyItems();

  CTaskInfo* task_ = nullptr;
  CAppendixCommonRes* pictures_ = nullptr;
  CAppendixCommonItems common_;
  GsUIF::CItem* root_ = nullptr;
  i32 result_ = mode::Leave;
  u32 state_ = 0;
  CSZTexture sheet_;
  u32 page_ = 0;
  u32 count_ = 0;
  SongItem items_[10];
  CGsSprite sprites_;
  u32 chosen_ = 0;
  i32 credit_ = -1;
  GsUIF::CItemFocus focus_;
  CCircularBlinkMotion focusMotion_;
  CCircularBlinkMotion playingBlink_;
};

// Creates the music room's task under `parent` (nothing in the game calls it).
Result StartMusicRoom(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures);

}  // namespace AppendixPart
