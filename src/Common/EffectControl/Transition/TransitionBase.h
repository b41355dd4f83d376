#pragma once
// Screen transitions: the transition manager that holds the screen-size
// capture target, and the base of every transition task's work.
//
// A transition is a task. In the frame it is created its first draw takes a
// picture of the render target as drawn so far (every task below it by draw
// priority: the old screen); in the next frame's move pass that picture is
// copied into a texture, and from then on the transition's own procedures
// draw the old screen over the new scene until its time is over. Both of
// these frames ask the frame timer for a reset, so no time passes for the
// transition in them.
//
// One transition at a time captures into the manager's surface; another one
// running at once captures into a system-memory staging surface of its own.
// A device loss ends the transition.
//
// Every Create function of the transitions takes the caller's cell that holds
// its last transition: while that one is still active the new one is refused
// with 0x80040200 (busy); an ended one is released first.
#include <string>
#include <vector>

#include "Common/DirectGraphics/Surface.h"
#include "Common/ExitError.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"

class CTWork_TransitionBase;

// Move priority of every transition task.
constexpr u32 kTransitionMovePriority = 10010;

class CTransManager : public CDebugHierarchy {
 public:
  CTransManager() = default;
  ~CTransManager() override;
  CTransManager(const CTransManager&) = delete;
  CTransManager& operator=(const CTransManager&) = delete;

  // 1 when the texture and surface were made, 0 when the texture held is
  // already large enough, E_INVALIDARG without a graphics object or device.
  HRESULT Create(CGraphics* graphics);
  void Release();
  // The capture surface for `work` when it is free or already its own; null
  // when another transition holds it.
  CVSurface* Acquire(const CTWork_TransitionBase* work);
  void Unlock() { holder_ = nullptr; }
  // Unlock when `work` is the holder.
  void UnlockFor(const CTWork_TransitionBase* work);
  CVTexture* GetTexture() const { return texture_; }
  CVSurface* GetSurface() const { return surface_; }
  CGraphics* Graphics() const { return graphics_; }
  const CTWork_TransitionBase* Holder() const { return holder_; }
  // A transition that may draw from the capture comes and goes. The
  // capture's pixels are taken anew at each transition's start, so when the
  // last one goes they are given back (about 10 MB at the screen's size):
  // they would otherwise stand for the rest of the game, under the largest
  // screens too.
  void Join() { ++users_; }
  void Leave();
  u32 Users() const { return users_; }

 private:
  CVTexture* texture_ = nullptr;
  CVSurface* surface_ = nullptr;
  CGraphics* graphics_ = nullptr;
  const CTWork_TransitionBase* holder_ = nullptr;
  u32 users_ = 0;
};

// The program's one transition manager.
CTransManager& TheTransManager();
// Start-up: the manager's texture and surface on the program's graphics
// object (after the shared screen textures exist). Negative results are
// traced and returned; start-up cannot go on without them.
HRESULT InitTransitionManager();
// Shutdown: releases the manager's texture and surface.
void ReleaseTransitionCapture();

class CTWork_TransitionBase : public ITaskWork {
 public:
  static constexpr u32 kCaptured = 0x1;  // state bit: the first draw has run

  CTWork_TransitionBase() = default;
  ~CTWork_TransitionBase() override;

  // The old screen for the derived drawing; null (traced) without a manager.
  CVTexture* GetOldScreenTexture() const;
  bool IsCapturePending() const { return (stateFlags_ & kCaptured) == 0; }
  const std::u16string& Name() const { return name_; }
  u32 StateFlags() const { return stateFlags_; }
  bool OwnsOldScreenTexture() const { return ownsTexture_; }
  bool HasStagingSurface() const { return staging_.DeviceSurface() != nullptr; }
  CTransManager* Manager() const { return manager_; }

 private:
  friend HRESULT InitTransitionTask(CTaskInfo* task, const char16_t* name, TaskProc moveProc, TaskProc drawProc);
  friend TaskResult TransitionFirstDraw(CTaskInfo* task);
  friend TaskResult TransitionFirstMove(CTaskInfo* task);
  friend bool TransitionOnDeviceLost(CTaskInfo* task);
  void Capture(CGraphics& graphics);
  void TakeOldScreen(CGraphics& graphics);
  void ReleaseCaptureTargets();

  std::u16string name_;
  u32 stateFlags_ = 0;
  CTransManager* manager_ = nullptr;
  CSSurface staging_;
  plat::gfx::Surface* captured_ = nullptr;  // no reference: default-pool objects must not outlive a reset
  bool ownsTexture_ = false;
  CVTexture* oldScreen_ = nullptr;
};

// Called by every Create function right after the work is allocated: the
// work's name and manager, move priority 10010, the first draw and first move
// with the transition's own procedures queued behind them, and the device
// procedures.
HRESULT InitTransitionTask(CTaskInfo* task, const char16_t* name, TaskProc moveProc, TaskProc drawProc);
// 0 for an empty cell or an ended transition (whose work is released now);
// 0x80040200 while the transition in the cell is still active.
HRESULT EndPreviousTransition(CTaskInfo** cell);

TaskResult TransitionFirstDraw(CTaskInfo* task);
TaskResult TransitionFirstMove(CTaskInfo* task);
// A device loss ends the transition; a reset has nothing to restore.
bool TransitionOnDeviceLost(CTaskInfo* task);
bool TransitionOnDeviceReset(CTaskInfo* task);

// The task exists, is active and runs a transition.
bool IsTransitionRunning(const CTaskInfo* task);
// Ends a transition as a device loss does.
bool EndTransitionTask(CTaskInfo* task);

// The shared parts of every Create function: refuses a null cell, ends the
// cell's previous transition, creates the task with a work of the derived
// type, initialises it, shows it and sets its draw priority. The caller then
// stores its parameters into *work and attaches the task (AttachTransition).
// `releaseProc` replaces the standard work deleter.
template <class Work>
HRESULT BeginTransitionTask(CTaskInfo** cell, const char16_t* name, TaskProc moveProc, TaskProc drawProc,
                            u32 drawPriority, CTaskInfo** task, Work** work,
                            TaskProc releaseProc = &TaskReleaseWorkProc);
void AttachTransition(CTaskInfo* parent, CTaskInfo* task);

// ---- shared drawing of the transitions ----
// The back buffer's size.
i32 BackBufferWidth();
i32 BackBufferHeight();
// The whole screen as a rectangle.
Rect ScreenRect();
// One textured sprite of the whole screen picture in `texture`, at (x, y),
// white, normal blend.
HRESULT DrawScreenSprite(CVTexture* texture, i32 x, i32 y, u16 alpha, u32 slot = 0);
// Rows [top, bottom) of the screen whose columns [left, right) an opaque
// drawing made later covers to the pixel.
struct CoveredRows {
  i32 top = 0, bottom = 0, left = 0, right = 0;
};
// The whole-screen picture DrawScreenSprite(texture, 0, 0, 255) draws, left
// out where `covered` (row runs in ascending order, apart) says a later
// opaque drawing covers it: the rest goes as strips of the same bytes.
void DrawScreenSpriteAround(CVTexture* texture, const std::vector<CoveredRows>& covered);
// Copies the back buffer (the new scene as drawn so far) into the first
// shared screen texture and answers it; null (traced) when that fails.
// `part` limits the copy to the part of the screen the caller reads back.
CVTexture* CaptureNewScene(const Rect* part = nullptr);
// The part of a whole-screen picture drawn at (x, y) that lands on the
// screen, in the picture's own pixels (empty when none does).
Rect PictureOnScreen(i32 x, i32 y);
// CaptureNewScene for a whole-screen picture of the new scene drawn at
// (x, y): only the part that lands on the screen is read back.
CVTexture* CaptureNewSceneDrawnAt(i32 x, i32 y);
// `rect` grown by `margin` pixels on every side.
Rect GrownRect(const Rect& rect, i32 margin);
// The transitions leave out copies and drawing whose results are read by
// nothing or drawn over before they are seen, so fewer passes go over the
// whole screen; the screen they leave is the same to the byte. Off, every
// step is taken as it is described (the reference that tests compare with).
void SetTransitionPassSaving(bool on);
bool TransitionPassSaving();
// True when the drawing goes to a 32-bit target without alpha of its own:
// there the shortcuts give the reference bytes.
bool DrawsOnOpaqueTarget();
// The frame's elapsed milliseconds.
u32 TransitionFrameMs();
// The states of the transitions that draw their own triangles: no vertex
// shader, the vertex format, `texture` on stage 0, the sprites' normal blend
// and stage states, clipping on, no lighting, no depth, no culling, no
// coordinate wrapping.
void SetTransitionGeometryStates(plat::gfx::Device* device, u32 fvf, CVTexture* texture);

// The work of a transition's own procedures; a task of another kind is a
// fatal error (null).
template <class Work>
Work* TransitionWorkAs(CTaskInfo* task) {
  Work* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return work;
}

// The move procedure every timed transition shares: advance by the frame's
// time and end the task when the time has run out.
template <class Work>
TaskResult StepTransitionTask(CTaskInfo* task) {
  auto* work = TransitionWorkAs<Work>(task);
  if (!work) return TASK_ERROR;
  if (work->Step(TransitionFrameMs())) TaskEnd(task);
  return TASK_CONTINUE;
}

// ---- template body ----
HRESULT CreateTransitionTaskNode(CTaskInfo** cell, ITaskWorkAlloc& alloc, const char16_t* name, TaskProc moveProc,
                                 TaskProc drawProc, u32 drawPriority, CTaskInfo** task, TaskProc releaseProc);

template <class Work>
HRESULT BeginTransitionTask(CTaskInfo** cell, const char16_t* name, TaskProc moveProc, TaskProc drawProc,
                            u32 drawPriority, CTaskInfo** task, Work** work, TaskProc releaseProc) {
  CTaskWorkAlloc<Work> alloc;
  const HRESULT h = CreateTransitionTaskNode(cell, alloc, name, moveProc, drawProc, drawPriority, task, releaseProc);
  if (Failed(h)) return h;
  *work = static_cast<Work*>((*task)->Work());
  return h;
}
