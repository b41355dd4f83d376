#pragma once
// The logo: the first screen after start-up. The part runs on the root task
// as three main procedures (start, wait, switch) around a child task that
// fades "logo.png" in from black over a white screen, holds it and fades it
// out again; the player may cut it short once it is visible. The title
// part's start procedure follows on the same root task.
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Result.h"

namespace LogoPart {

// The root task's work while the logo part runs.
class CTWork_LogoPart : public ITaskWork {
 public:
  CTWork_LogoPart() = default;
  // Kills the logo task (which clears the cell).
  ~CTWork_LogoPart() override;
  CTWork_LogoPart(const CTWork_LogoPart&) = delete;
  CTWork_LogoPart& operator=(const CTWork_LogoPart&) = delete;

  CTaskInfo* logoTask = nullptr;
  TaskProc nextPart = nullptr;
};

// The logo screen task's work.
class CTWrok_Logo : public ITaskWork {
 public:
  static constexpr i32 kScreenWidth = 1280, kScreenHeight = 720;
  static constexpr i32 kLogoX = 381, kLogoY = 306, kLogoWidth = 518, kLogoHeight = 108;
  static constexpr u32 kFadeInMs = 1000, kHoldMs = 3000, kFadeOutMs = 1000;
  static constexpr u32 kStates = 8;
  // The actions that cut the logo short when pressed (left and right click,
  // decide, cancel), and the one that does while held (fast-forward).
  static constexpr u32 kSkipPressed = 0x1 | 0x2 | 0x80 | 0x100;
  static constexpr u32 kSkipHeld = 0x1000;

  CTWrok_Logo() = default;
  ~CTWrok_Logo() override;
  CTWrok_Logo(const CTWrok_Logo&) = delete;
  CTWrok_Logo& operator=(const CTWrok_Logo&) = delete;

  // Loads the picture and starts at the hidden first state.
  Result Init(CTaskInfo* task);
  HRESULT Step(u32 ms);
  HRESULT Draw();
  // 0..7; nothing in the game jumps between states.
  HRESULT SetState(u32 state);

  u32 State() const { return state_; }
  u32 Elapsed() const { return elapsed_; }
  u32 Level() const { return level_; }
  bool Skippable() const { return skippable_; }

 private:
  void ReleaseVideo();

  CTaskInfo* task_ = nullptr;
  CSTexture picture_;
  CVTexture* video_ = nullptr;
  u32 elapsed_ = 0;
  u32 level_ = 0;
  bool skippable_ = false;
  u32 state_ = 0;
};

// Root-task main procedures.
TaskResult LogoPartStart(CTaskInfo* task);
TaskResult LogoPartEnd(CTaskInfo* task);
TaskResult LogoPartSwitch(CTaskInfo* task);

// Creates the logo task into `cell` under `parent` and loads its picture;
// E_FAIL when the task cannot be made, the loader's code when the picture
// cannot be loaded (the task is then ended).
Result CreateLogoTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority);

TaskResult LogoTaskMain(CTaskInfo* task);
TaskResult LogoTaskDraw(CTaskInfo* task);

}  // namespace LogoPart
