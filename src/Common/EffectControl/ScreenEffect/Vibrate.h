#pragma once
// The screen vibrations. The second kind moves, scales and turns a copy of
// the finished screen along the vibration curve while the game pad rumbles;
// it ends when the curve has died away. The first kind is a simpler
// sine-driven rumble that draws nothing.
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/user/PadVibration.h"

class CVTexture;
class IRFile;
class IRWFile;

// The rumble of a running vibration: motor 0 at half strength until the
// work is deleted.
constexpr u16 kVibrateRumbleStrength = 0x7FFF;

class CTaskWork_VibrateB : public ITaskWork {
 public:
  CVTexture* texture = nullptr;
  bool obeySetting = false;
  CVibrateWave wave;
  CPadVibration pad;
};

class CTaskWork_VibrateA : public ITaskWork {
 public:
  // Both phases move on by x seconds (16.16, at most half a cycle) and the
  // offsets follow the sine table.
  void VibrateAAdvance(u32 x);
  // Both amplitudes fall (after the hold time); false once both are 0.
  bool Decay(u32 x);

  u32 amplitudeX = 0, amplitudeY = 0;  // pixels, 16.16
  u32 speedX = 0, speedY = 0;          // cycles of the sine table per second, 16.16
  u32 holdTime = 0;                    // ms, at most kVibrateMaxDuration
  u32 decayY = 0, decayX = 0;          // per second, 16.16
  i32 offsetX = 0, offsetY = 0;
  u32 phaseX = 0, phaseY = 0;
  u32 elapsed = 0;
  CPadVibration pad;
};

// One cycle of a sine in 16.16, indexed by bits 8..15 of a phase.
extern const i32* const VibrateSineTable;
constexpr u32 kVibrateSineEntries = 256;

HRESULT GetVibrateBWork(CTaskInfo* task, CTaskWork_VibrateB** out);

HRESULT CreateVibrateBTask(CTaskInfo** cell, CTaskInfo* parent, const VibrateWaveParams* params, u32 movePriority,
                           u32 drawPriority, bool obeySetting);
// Lets the vibration end after its next key change and die away.
HRESULT EndVibrate(CTaskInfo* task);

TaskResult VibrateMove(CTaskInfo* task);
TaskResult VibrateDraw(CTaskInfo* task);
// Copies the render target into the texture and draws it moved, scaled and
// turned about the screen's middle (inside the caller's scene).
HRESULT DrawVibrateScreen(i32 offsetX, i32 offsetY, i32 scaleX, i32 scaleY, i32 rotation, CVTexture* texture);

HRESULT CreateVibrateATask(CTaskInfo** cell, u32 amplitudeX, u32 amplitudeY, u32 speedX, u32 speedY, u32 holdMs,
                           u32 decayY, u32 decayX, u32 movePriority, u32 drawPriority);
TaskResult VibrateAMove(CTaskInfo* task);
TaskResult VibrateADecay(CTaskInfo* task);
TaskResult VibrateADraw(CTaskInfo* task);

// The "VIBB" state record of the curve's block (58 bytes in the file).
HRESULT SaveVibrateState(IRWFile* file, const VibrateWaveParams* params);
HRESULT LoadVibrateState(IRFile* file, VibrateWaveParams* params);
