#pragma once
// The shake: a copy of the finished screen drawn shifted back and forth
// along a triangle or sine wave, endlessly or for a counted number of half
// swings, optionally dying away. The peak of every swing is shown exactly.
#include "Common/TaskSystem/TaskInfo.h"

class CVTexture;
class IRFile;
class IRWFile;

// The shake's parameter block as the adventure part keeps and saves it.
struct ShakeParams {
  i32 amplitudeX;  // pixels
  i32 amplitudeY;
  u32 period;      // ms of one full swing, at least 2
  u32 swingCount;  // half swings until the end, 0 = endless
  u32 waveform;    // kShakeTriangle or kShakeSine
  u8 decay;        // the swing dies away over the counted half swings
  u8 reserved[3];
};
static_assert(sizeof(ShakeParams) == 24);

constexpr u32 kShakeTriangle = 0;
constexpr u32 kShakeSine = 1;
// A shorter period has no half period to divide the swing by.
constexpr u32 kShakeMinPeriod = 2;

class CTaskWork_Shake : public ITaskWork {
 public:
  // E_INVALIDARG for a null task or texture, an unknown waveform or a period
  // below kShakeMinPeriod.
  HRESULT Init(CTaskInfo* task, CVTexture* texture, const ShakeParams& params, bool obeySetting);
  // Advances by dt and computes the offsets; false once the counted half
  // swings are done.
  bool Step(u32 dt);
  // Copies the screen and draws it at the offsets (inside the caller's scene).
  HRESULT Draw();

  i32 offsetX = 0, offsetY = 0;
  u32 halfSwings = 0;
  u32 time = 0;  // ms in the half swing
  u32 waveform = 0;
  u32 swingCount = 0;
  u32 halfPeriod = 0;
  i32 amplitudeX = 0, amplitudeY = 0;
  bool decay = false;
  bool obeySetting = false;
  u32 quarters = 0;  // quarter marks passed in the half swing
  CTaskInfo* task = nullptr;
  CVTexture* texture = nullptr;
};

HRESULT GetShakeWork(CTaskInfo* task, CTaskWork_Shake** out);

HRESULT CreateShakeTask(CTaskInfo** cell, CTaskInfo* parent, const ShakeParams* params, u32 movePriority,
                        u32 drawPriority, bool obeySetting);
// Gives a running shake n more half swings (counted from its current count)
// and lets it die away and end; 0 makes it endless again.
HRESULT SetShakeSwingCount(CTaskInfo* task, u32 n);

TaskResult ShakeMove(CTaskInfo* task);
TaskResult ShakeDraw(CTaskInfo* task);

// The "SHAK" state record (27 bytes in the file).
HRESULT SaveShakeState(IRWFile* file, const ShakeParams* params);
HRESULT LoadShakeState(IRFile* file, ShakeParams* params);
