#pragma once
// The title part: like the logo, three main procedures of the root task
// around a child task, the title screen (Title.h). The screen reports the
// player's choice with task message 16; the part turns it into the game's
// pending start and the procedure the root task runs next (the start-up
// task's restart, the extras, or the end of the program).
#include "Common/TaskSystem/TaskUtility.h"

namespace TitlePart {

// What the title screen reports (the record of task message 16).
namespace result {
constexpr i32 NewGame = 0, Load = 1, Quit = 3, CgGallery = 4, SceneReplay = 5, CarryOver = 7, Bonus = 8;
}
struct TitleResult {
  CTaskInfo* sender = nullptr;
  i32 result = 0;
  i32 saveNumber = 0;  // 1..100 for loads, carry-over and bonus starts; 0 otherwise
};

// The root task's work while the title part runs.
class CTWork_TitlePart : public ITaskWork {
 public:
  CTWork_TitlePart() = default;
  // Kills the title task.
  ~CTWork_TitlePart() override;
  CTWork_TitlePart(const CTWork_TitlePart&) = delete;
  CTWork_TitlePart& operator=(const CTWork_TitlePart&) = delete;

  CTaskInfo* titleTask = nullptr;
  TaskProc nextProc = nullptr;
};

TaskResult TitlePartStart(CTaskInfo* task);
TaskResult TitlePartEnd(CTaskInfo* task);
TaskResult TitlePartSwitch(CTaskInfo* task);
// The next procedure of a quit: ends the root task, and with it the program.
TaskResult TitlePartQuit(CTaskInfo* task);
// The root task's message procedure while the title runs; answers 0.
int TitlePartResult(CTaskInfo* task, u32 message, uintptr_t parameter);

}  // namespace TitlePart
