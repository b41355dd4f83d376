#pragma once
// Colour fades: a task that covers the whole screen with one colour whose
// opacity moves linearly between transparent and opaque over a time in
// milliseconds, out to the colour or in from it. Once its time is over it
// keeps drawing the final opacity until its owner ends it.
#include "Common/TaskSystem/TaskUtility.h"

class CTWrok_Fade : public ITaskWork {
 public:
  static constexpr u32 kMaxDuration = 30000;

  CTWrok_Fade() = default;

  // Sets the task's priorities and procedures, shows it and starts the fade:
  // fade-in runs from opaque to clear, fade-out from clear to opaque. 0 ms
  // is complete at once.
  HRESULT Start(CTaskInfo* task, u32 milliseconds, u32 color, bool fadeIn, u32 blend, u32 movePriority,
                u32 drawPriority);
  // One step of `ms` milliseconds (nothing while paused).
  void Step(u32 ms);
  // Draws the cover.
  HRESULT Draw();

  CTaskInfo* Task() const { return task_; }
  u32 Duration() const { return duration_; }
  u32 Color() const { return color_; }
  u32 Elapsed() const { return elapsed_; }
  u8 Alpha() const { return alpha_; }
  u32 Blend() const { return blend_; }
  bool IsRunning() const { return elapsed_ < duration_; }
  bool IsPaused() const { return paused_ != 0; }
  void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }

 private:
  void UpdateAlpha();

  CTaskInfo* task_ = nullptr;
  u32 duration_ = 0;
  u32 color_ = 0;
  u32 startAlpha_ = 0;
  i32 delta_ = 0;
  u32 blend_ = 0;
  u32 elapsed_ = 0;
  u8 alpha_ = 0;
  u8 paused_ = 0;
};

// The fade's work; traced errors for tasks that run no fade.
HRESULT GetFadeWork(const CTaskInfo* task, CTWrok_Fade** out);

// Creates a fade task in the caller's cell under `parent`. Blend slots above
// 7 are refused with E_INVALIDARG.
HRESULT CreateFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 color, bool fadeIn, u32 blend,
                       u32 movePriority, u32 drawPriority);
// An opaque black cover from the first frame, above nearly every other task.
HRESULT CreateFadeTaskDefault(CTaskInfo** cell, CTaskInfo* parent);
// Whether the fade's time is still running (false for null or other tasks).
bool IsFadeRunning(const CTaskInfo* task);
// 1 for a null task.
HRESULT SetFadePause(CTaskInfo* task, bool paused);
bool IsFadePaused(const CTaskInfo* task);

TaskResult FadeMove(CTaskInfo* task);
TaskResult FadeDraw(CTaskInfo* task);
