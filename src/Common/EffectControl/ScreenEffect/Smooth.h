#pragma once
// The smooth (blur): copies of the finished picture, shifted a few pixels to
// both sides with falling opacity, drawn over the picture itself, first
// along x and then, on a fresh copy of the result, along y. Drawn only
// while the player's screen-effect setting is on. The backlog uses CSmooth
// by itself; CTaskWork_Smooth applies one to the whole screen every frame.
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/TaskSystem/TaskInfo.h"

class IRFile;
class IRWFile;

class CSmooth {
 public:
  static constexpr u32 kMaxLevel = 10;

  CSmooth() = default;
  virtual ~CSmooth();
  CSmooth(const CSmooth&) = delete;
  CSmooth& operator=(const CSmooth&) = delete;

  // level copies on each side of a pass, 1..10 (E_INVALIDARG otherwise).
  HRESULT Create(u32 level);
  void Release();
  // Blurs the back buffer; between BeginScene and EndScene. 0x80040203 before
  // Create; nothing drawn for step 0, alpha whose low 16 bits are 0, or the
  // screen-effect setting off.
  HRESULT Draw(u32 step, u32 alpha);
  u32 GetLevel() const { return level_; }
  // The opacity of the k-th copy (1-based, both sides counted) of a pass.
  static u32 CopyOpacity(u32 k, u32 level, u32 alpha);

 private:
  HRESULT BlurPass(i32 dx, i32 dy, u32 alpha);
  // The first pass's picture, kept in the shared screen texture by the
  // second copy, drawn back over the whole screen.
  HRESULT DrawFirstPassBack();

  u32 level_ = 0;
  CGsSprite batch_;
  // The first pass's picture the shared screen texture holds since this
  // blur's last second copy: which texture, at which version of its pixels,
  // blurred with which step and alpha. While the device finds the picture
  // under the blur as it was then and nothing has written the texture since,
  // the first pass and both copies would make the same pixels again.
  struct Kept {
    bool valid = false;
    const void* texture = nullptr;
    u64 version = 0;
    u32 step = 0, alpha = 0;
  } kept_;
};

// The smooth task's parameter block as the adventure part keeps and saves it.
struct SmoothParams {
  u32 level;
  u32 step;
  u32 alpha;
};
static_assert(sizeof(SmoothParams) == 12);

class CTaskWork_Smooth : public ITaskWork {
 public:
  HRESULT Init(CTaskInfo* task, u32 level, u32 step, u32 alpha);
  void Reset();

  CTaskInfo* task = nullptr;
  CSmooth smooth;
  u32 step = 0;
  u32 alpha = 0;
};

HRESULT GetSmoothWork(CTaskInfo* task, CTaskWork_Smooth** out);

// Blurs the screen every frame until its owner ends it.
HRESULT CreateSmoothTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                         const SmoothParams* params);

TaskResult SmoothMove(CTaskInfo* task);
TaskResult SmoothDraw(CTaskInfo* task);

// The "SMTH" state record (18 bytes in the file).
HRESULT SaveSmoothState(IRWFile* file, const SmoothParams* params);
HRESULT LoadSmoothState(IRFile* file, SmoothParams* params);

// Six further queries of the smooth unit that answer constants whatever is
// asked: two answer "not implemented", two false and two 0.
inline HRESULT SmoothNotImplementedA() { return hr::NotImpl; }
inline HRESULT SmoothNotImplementedB() { return hr::NotImpl; }
inline bool SmoothFalseA() { return false; }
inline bool SmoothFalseB() { return false; }
inline u32 SmoothZeroA() { return 0; }
inline u32 SmoothZeroB() { return 0; }
