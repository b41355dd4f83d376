#pragma once
// The focus-line effect task: spawns lines for a given time (or until it is
// stopped), lets the last ones run out and then ends itself.
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/TaskSystem/TaskInfo.h"

class IRFile;
class IRWFile;

class CTWork_FocusLine : public ITaskWork {
 public:
  static constexpr u32 kCapacity = 1000;

  // Capacity, spawning, area, centre, life, ranges, colours and flags from
  // the block; E_INVALIDARG for values out of range.
  HRESULT Init(CTaskInfo* task, const FocusLineParams& params, u32 milliseconds, bool obeySetting);
  // Stops spawning; the task ends once its last line has gone.
  void Stop();

  CTaskInfo* task = nullptr;
  CFocusLine lines;
  u32 remaining = 0;  // ms of spawning left while timed
  bool timed = false;
  bool obeySetting = false;
};

HRESULT GetFocusLineWork(CTaskInfo* task, CTWork_FocusLine** out);

// milliseconds 0: spawns until StopFocusLine.
HRESULT CreateFocusLineTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, const FocusLineParams* params,
                            u32 movePriority, u32 drawPriority, bool obeySetting);
HRESULT StopFocusLine(CTaskInfo* task);
HRESULT SetFocusLineSpawning(CTaskInfo* task, bool on);

TaskResult FocusLineMove(CTaskInfo* task);
TaskResult FocusLineDraw(CTaskInfo* task);

// The "FCSL" state record of the parameter block (52 bytes in the file).
HRESULT SaveFocusLineState(IRWFile* file, const FocusLineParams* params);
HRESULT LoadFocusLineState(IRFile* file, FocusLineParams* params);
