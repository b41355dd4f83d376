#pragma once
// The title screen: a child task of the root task that fades in the title
// picture with its menu of five buttons, plays the title music, takes the
// player's choice from the mouse, the keys or a pad, runs the questions and
// windows that a choice needs (carry-over question, load window, quit
// question, settings), fades out and reports one result to the title part
// (TitlePart.h) with task message 16. One work, driven by a table of 34
// state handlers of which one runs each frame.
#include <memory>

#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/Utilitys/WagReadAhead.h"
#include "Game/appendixpart/util/SZTexture.h"
#include "Game/title/TitleLayout.h"
#include "Game/title/TitlePart.h"
#include "Lib/app/Result.h"

namespace TitlePart {

class CTWork_Title : public ITaskWork {
 public:
  static constexpr u32 kStates = 34;
  static constexpr u32 kFadeInMs = 1000, kMenuFadeMs = 200, kFadeOutMs = 500, kMusicFadeMs = 500;
  static constexpr i32 kMusic = 1;
  static constexpr u16 kRootItemId = 1200;
  static constexpr u16 kQuestionRootId = 120;
  // Looks of a button.
  enum Look : u32 { Normal = 0, Highlighted = 1, Pressed = 2 };
  // Layouts: the five-button menu, or the one button nothing shows.
  enum Layout : u32 { FiveButtons = 0, SingleButton = 1 };

  struct Button {
    GsUIF::CItem* item = nullptr;
    u32 look = Normal;
    bool held = false;
  };

  CTWork_Title();
  ~CTWork_Title() override;
  CTWork_Title(const CTWork_Title&) = delete;
  CTWork_Title& operator=(const CTWork_Title&) = delete;

  HRESULT Init(CTaskInfo* task);
  // A state's failure, with the file it read.
  Result Step(u32 ms);
  HRESULT Draw();
  // 0..33; nothing in the game jumps between states.
  HRESULT SetState(u32 state);
  int Message(u32 message, uintptr_t parameter);
  // A button's notice (kind 9 of the item procedure).
  void ButtonEvent(Button* button, u32 type);

  // ---- read by the tests ----
  u32 State() const { return state_; }
  u32 Elapsed() const { return elapsed_; }
  u16 MenuAlpha() const { return menuAlpha_; }
  bool MouseMode() const { return mouseMode_ != 0; }
  i32 Outcome() const { return result_; }
  i32 Answer() const { return answer_; }
  i32 CurrentButton() const { return *current_; }
  u32 ButtonCount() const { return buttonCount_; }
  u32 CurrentLayout() const { return layout_; }
  const Button& ButtonAt(u32 i) const { return buttons_[i]; }
  GsUIF::CItem* RootItem() const { return root_; }
  CTaskInfo* FadeTask() const { return fade_; }
  CTaskInfo* QuestionTask() const { return question_; }
  const SaveDataWindowRequest& Request() const { return request_; }
  CSZTexture& Picture() { return picture_; }

  // The carry-over question is asked when this answers true (saves 1..100
  // and title flag bit 2).
  static bool ShouldOfferCarryOver();
  // The save window's filters: cleared data, and cleared data with all
  // four marks.
  static bool ClearedFilter(const LocalSaveHeader* header);
  static bool FourMarksFilter(const LocalSaveHeader* header);

 private:
  using StateProc = Result (CTWork_Title::*)(u32 ms);
  static const StateProc kStateProcs[kStates];

  Result StateIdle(u32 ms);
  Result StateStopMusic(u32 ms);
  Result StateLoadPicture(u32 ms);
  Result StatePause(u32 ms);
  Result StateFadeIn(u32 ms);
  Result StateShow(u32 ms);
  Result StateWaitFade(u32 ms);
  Result StateMenuFade(u32 ms);
  Result StateSkipMusic(u32 ms);
  Result StateSkipMenu(u32 ms);
  Result StateMenu(u32 ms);
  Result StateBackToMenu(u32 ms);
  Result StateSwitchStart(u32 ms);
  Result StateSwitchOut(u32 ms);
  Result StateSwitchBuild(u32 ms);
  Result StateSwitchIn(u32 ms);
  Result StateLoad(u32 ms);
  Result StateLoadWindow(u32 ms);
  Result StateLoadPicked(u32 ms);
  Result StateBonusWindow(u32 ms);
  Result StateBonusPicked(u32 ms);
  Result StateNewGame(u32 ms);
  Result StateCarryOverAnswer(u32 ms);
  Result StateCarryOverPicked(u32 ms);
  Result StateMenuBarOpen(u32 ms);
  Result StateMenuBar(u32 ms);
  Result StateMenuBarCommand(u32 ms);
  Result StateSettings(u32 ms);
  Result StateQuitQuestion(u32 ms);
  Result StateQuitAnswer(u32 ms);
  Result StateFadeOut(u32 ms);
  Result StateReport(u32 ms);
  Result StateMenuUsable(u32 ms);

  // The skip input of the opening and the fade-out (sets the mouse mode).
  bool SkipRequested();
  HRESULT BuildRoot();
  HRESULT BuildMenu();
  HRESULT BuildSingleButton();
  HRESULT CreateButton(u32 id, const TitleLayout::ButtonPlace& place, u32 flags);
  void Decide(Button* button);
  HRESULT OpenSaveWindow(SaveSlotFilter filter, const char16_t* prompt);
  // A window's outcome: the picked save, or false (back to the menu).
  bool SavePicked() const;
  void PlayMusic();
  void EnableRoot(bool on);
  HRESULT DrawButton(u32 i);

  CTaskInfo* task_ = nullptr;
  CTaskInfo* fade_ = nullptr;
  CTaskInfo* menuBar_ = nullptr;
  CTaskInfo* question_ = nullptr;
  CSZTexture picture_;
  // After the picture: a read still running ends before the picture goes.
  CWagReadAhead pictureRead_;
  u32 state_ = 0;
  Button buttons_[TitleLayout::kMaxButtons];
  u32 buttonCount_ = 0;
  u32 layout_ = FiveButtons;
  GsUIF::CItem* root_ = nullptr;
  u8 mouseMode_ = 0;
  u16 menuAlpha_ = 0;
  u32 elapsed_ = 0;
  i32 answer_ = 0;
  i32 result_ = 0;
  SaveDataWindowRequest request_;
  i32 music_ = kMusic;
  std::unique_ptr<i32> current_;
  TitleResult report_;
};

HRESULT CreateTitleTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority);
TaskResult TitleTaskMain(CTaskInfo* task);
TaskResult TitleTaskDraw(CTaskInfo* task);
int TitleTaskMessage(CTaskInfo* task, u32 message, uintptr_t parameter);
i32 TitleItemProc(GsUIF::CItem* item, u32 kind, void* event, void* work);

}  // namespace TitlePart
