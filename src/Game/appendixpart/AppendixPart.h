#pragma once
// The extras part: what the title hands over to for the CG gallery or the
// scene replay. Like every part it runs on the root task (a start, a wait
// for its task, a switch back to the title); its one extras task hosts the
// current extras screen, holds the common pictures the screens share, opens
// the screen each screen's end asks for, and cross-fades between screens
// when window motion is on.
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/appendixpart/AppendixCommon.h"

namespace AppendixPart {

// The root task's work while the extras run.
class CTWork_AppendixPart : public ITaskWork {
 public:
  CTWork_AppendixPart() = default;
  // Kills the extras task.
  ~CTWork_AppendixPart() override;
  CTWork_AppendixPart(const CTWork_AppendixPart&) = delete;
  CTWork_AppendixPart& operator=(const CTWork_AppendixPart&) = delete;

  CTaskInfo* extrasTask = nullptr;
};

// The extras task's work.
class CTWork_Appendix : public ITaskWork {
 public:
  static constexpr u32 kCrossFadeMs = 150;
  static constexpr u32 kCrossFadeDrawPriority = 0xFE002710u;

  CTWork_Appendix() = default;
  ~CTWork_Appendix() override;
  CTWork_Appendix(const CTWork_Appendix&) = delete;
  CTWork_Appendix& operator=(const CTWork_Appendix&) = delete;

  // mode 0, 1 or 4; anything else is refused.
  Result Init(CTaskInfo* task, i32 mode);
  // The cross-fade between screens, when window motion is on.
  HRESULT StartCrossFade();
  int Message(u32 message, uintptr_t parameter);

  CTaskInfo* task = nullptr;
  CTaskInfo* screenTask = nullptr;
  CTaskInfo* transitionTask = nullptr;
  i32 mode = mode::Leave;
  CAppendixCommonRes pictures;
};

// The fixed label of the named replay list (mode 4).
constexpr const char16_t* kNamedReplayLabel = u"rm_scene11";

// ---- the part, on the root task ----
TaskResult StartCgGallery(CTaskInfo* task);
TaskResult StartSceneReplay(CTaskInfo* task);
TaskResult StartNamedReplayList(CTaskInfo* task);
TaskResult StartAppendixDefault(CTaskInfo* task);
Result AppendixPartStart(CTaskInfo* task, i32 mode);
TaskResult AppendixPartEnd(CTaskInfo* task);
TaskResult AppendixPartLeave(CTaskInfo* task);
int AppendixPartMessage(CTaskInfo* task, u32 message, uintptr_t parameter);

// ---- the extras task ----
Result CreateAppendixTask(CTaskInfo** cell, CTaskInfo* parent, i32 mode);
TaskResult AppendixTaskRestart(CTaskInfo* task);
TaskResult AppendixTaskOpen(CTaskInfo* task);
TaskResult AppendixTaskWait(CTaskInfo* task);
TaskResult AppendixTaskLeave(CTaskInfo* task);
TaskResult AppendixTaskDraw(CTaskInfo* task);
int AppendixTaskMessage(CTaskInfo* task, u32 message, uintptr_t parameter);

// Fills the title's entries into the extras (true) or empties them (false).
void InstallAppendixPart(bool on);

}  // namespace AppendixPart
