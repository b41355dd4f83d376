#pragma once
// A wed object: a task that plays one 3D sub-animation over time and, while
// the animation has a fade-colour track, covers the screen with the colour
// of its parameter block. It names a ".wed" file after itself and keeps the
// parameter block, which is saved as an "AdWO" record:
//
//   "AdWO" | words 0..16 of the parameters (u32 LE each) | low byte of word 17
//   | CRC-16/XMODEM of all bytes before it, big-endian (75 bytes)
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/Wed/Object3DSubAnimation.h"
#include "Lib/app/Result.h"

class IRFile;
class IRWFile;

namespace AdvPart {

constexpr u32 kWedObjectParamWords = 18;
constexpr u32 kWedObjectRecordBytes = 75;
constexpr char kWedObjectRecordTag[4] = {'A', 'd', 'W', 'O'};
constexpr u32 kWedObjectStateCount = 5;
constexpr u32 kWedNameUnits = 261;

// Words 1-3 and 4-6 hold two vectors of three floats, word 7 a float; word
// 15 is the colour (0x00BBGGRR) and the low byte of word 16 the alpha of the
// full-screen rectangle. The other words are only kept and saved.
struct WedObjectParams {
  u32 words[kWedObjectParamWords];
};
constexpr u32 kWedParamVectorA = 1, kWedParamVectorB = 4, kWedParamScalar = 7;
constexpr u32 kWedParamColor = 15, kWedParamAlpha = 16;

struct AdvWedObjectCreateParams {
  const char16_t* name = nullptr;
  i32 movePriority = 0;
  i32 drawPriority = 0;
  i32 valueA = 0;  // kept, not used
  i32 valueB = 0;
};

class CTWork_AdvWedObject : public ITaskWork {
 public:
  ~CTWork_AdvWedObject() override = default;

  CObject3DSubAnimation animation;
  u8 ready = 0;
  i32 valueA = 0;
  i32 valueB = 0;
  u32 state = 0;
  char16_t wedName[kWedNameUnits] = {};
  i32 time = 0;
  u8 playing = 0;
  WedObjectParams params{};
  u8 binary = 0;  // the last animation came from the binary ".dta" form
};

HRESULT CreateAdvWedObjectTask(CTaskInfo** cell, CTaskInfo* parent, const AdvWedObjectCreateParams* record);
// 0x80040204 for a task of another kind.
HRESULT GetAdvWedObjectWork(CTaskInfo* task, CTWork_AdvWedObject** out);

HRESULT AdvWedObjectSetVisible(CTaskInfo* task, bool show);
// "anim\<name>.dta" from "o3d.arc" when it is there, else "anim\<name>.def";
// an entry that cannot be read fails with its fault ("o3d.arc (anim\<name>.dta)").
Result AdvWedObjectLoadAnimation(CTaskInfo* task, const char16_t* name, bool loop);
// From an open file, in the form of the last load.
HRESULT AdvWedObjectLoadAnimationData(CTaskInfo* task, plat::FileHandle file, u32 size, bool loop);
// E_ABORT with nothing loaded.
HRESULT AdvWedObjectPlay(CTaskInfo* task);
HRESULT AdvWedObjectStop(CTaskInfo* task);
bool AdvWedObjectIsPlaying(CTaskInfo* task);
HRESULT AdvWedObjectRewind(CTaskInfo* task);
HRESULT AdvWedObjectStopAtEnd(CTaskInfo* task);
HRESULT AdvWedObjectClearAnimation(CTaskInfo* task);
bool AdvWedObjectIsLoop(CTaskInfo* task);
bool AdvWedObjectIsFinished(CTaskInfo* task);
HRESULT AdvWedObjectGetParams(CTaskInfo* task, WedObjectParams* out);
HRESULT AdvWedObjectSetVectorA(CTaskInfo* task, float x, float y, float z);
HRESULT AdvWedObjectSetVectorB(CTaskInfo* task, float x, float y, float z);
HRESULT AdvWedObjectSetScalar(CTaskInfo* task, float value);
// States 0 to 4; others E_INVALIDARG.
HRESULT AdvWedObjectSetState(CTaskInfo* task, u32 state);
// Four operations of the family that answer success and do nothing.
HRESULT AdvWedObjectNoOp1(CTaskInfo* task);
HRESULT AdvWedObjectNoOp2(CTaskInfo* task);
HRESULT AdvWedObjectNoOp3(CTaskInfo* task);
HRESULT AdvWedObjectNoOp4(CTaskInfo* task);

// The task's procedures.
TaskResult AdvWedObjectMove(CTaskInfo* task);
TaskResult AdvWedObjectDraw(CTaskInfo* task);
bool AdvWedObjectDeviceLost(CTaskInfo* task);
bool AdvWedObjectDeviceReset(CTaskInfo* task);

// The "AdWO" record; the reader refuses another tag and a CRC that does not
// come out 0 with 0x8007049C.
HRESULT WriteAdvWedObjectRecord(IRWFile* stream, const WedObjectParams* params);
HRESULT ReadAdvWedObjectRecord(IRFile* stream, WedObjectParams* params);

}  // namespace AdvPart
