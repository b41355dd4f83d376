#pragma once
// The task controller: runs the task trees once per frame and owns the
// scenes: the current scene (a root task with its tasks), the scenes parked
// under it on a scene stack, and a pending root that becomes current at the
// end of the frame. Each frame it lets the UI control read input, runs the
// move pass, renders (draw procedures, screen captures, recovery from a lost
// device), releases ended tasks, pops or pushes scenes and runs the quit
// request. Main thread only.
#include <memory>
#include <vector>

#include "Common/TaskSystem/TaskInfo.h"
#include "platform/base/Types.h"

class CTexture;
class CSSurface;
class COxMosaicArea;

// What the controller needs of the graphics device.
class ITaskGraphicsDevice {
 public:
  virtual ~ITaskGraphicsDevice() = default;
  // A device exists: the draw pass refuses to run without one.
  virtual bool HasDevice() = 0;
  // The start of every draw pass, in this order.
  virtual void SetFullViewport() = 0;
  virtual void RestoreDefaultStates() = 0;
  virtual void SetDefaultProjection() = 0;
  virtual void Clear() = 0;
  // Captures of the back buffer.
  virtual HRESULT CopyBackBufferToTexture(CTexture* target) = 0;
  virtual HRESULT ResolveMultisample() = 0;
  virtual HRESULT CopyBackBufferToSurface(CSSurface* target) = 0;
  // Around each draw pass: the device may keep the pass's drawing and leave
  // it out when it draws exactly the picture the back buffer already holds.
  virtual void BeginDrawPass() {}
  virtual void EndDrawPass() {}
  // Sets or clears the lost flag; success while the device is usable.
  virtual HRESULT TestCooperativeLevel() = 0;
  // Resets a lost device that can be reset; still lost counts as success.
  virtual HRESULT CheckDevice(bool forced) = 0;
  virtual bool IsLost() = 0;
  virtual void ClearWasReset() = 0;
  virtual bool HasPendingEvictions() = 0;
  virtual HRESULT ProcessPendingEvictions() = 0;
};

// What the controller needs of the UI control.
class ITaskInputControl {
 public:
  virtual ~ITaskInputControl() = default;
  // Routes this frame's input (input state, wheel, frame time, cursor move)
  // to the UI items.
  virtual bool ProcessInput() = 0;
  // The general input-lock counter: raised when a scene is pushed, lowered
  // when one is popped.
  virtual void LockInput() = 0;
  virtual void UnlockInput() = 0;
};

// Creates the quit confirmation in the modal cell, or sets the answer at once.
using TaskQuitHook = HRESULT (*)(CTaskInfo** modalCell, u32* quitAnswer);

// The render passes.
constexpr u32 kRenderPassScreen = 0;
constexpr u32 kRenderPassSurfaceCapture = 2;
constexpr u32 kRenderPassCount = 4;

// A main procedure is called at most this often in one frame.
constexpr u32 kTaskRepeatLimit = 3000;
// Device recovery inside a render pass: checks and the pause between them.
constexpr u32 kDeviceRecoveryChecks = 100;
constexpr u32 kDeviceRecoveryPauseMs = 500;

class CTaskController {
 public:
  // A capture request: the target receives one copy of the back buffer; the
  // optional mosaic area receives the areas drawn in that picture; the
  // optional result learns whether the copy was made (a request that a
  // failure before it left unserved learns that failure).
  template <class Target>
  struct CaptureRequest {
    Target* target;
    COxMosaicArea* areas;
    HRESULT* result = nullptr;
  };
  using TextureRequests = std::vector<CaptureRequest<CTexture>>;
  using SurfaceRequests = std::vector<CaptureRequest<CSSurface>>;

  CTaskController();
  virtual ~CTaskController();
  CTaskController(const CTaskController&) = delete;
  CTaskController& operator=(const CTaskController&) = delete;

  // Releases everything and starts afresh with the default root.
  bool Initialize(ITaskInputControl* ui, ITaskGraphicsDevice* graphics);
  // Links a task under a parent, or into the current top-level ring.
  bool AttachTask(CTaskInfo* parent, CTaskInfo* task);
  bool SetDrawPriority(CTaskInfo* task, u32 priority);
  // Ends every top-level task of the current scene (not the root).
  void EndRootChildren();
  // The root becomes current at the end of the frame; answers the previous pending root.
  CTaskInfo* SetPendingScene(CTaskInfo* root);
  void SetQuitHook(TaskQuitHook hook) { quitHook_ = hook; }
  void RequestQuit();

  // One frame; false tells the main loop to end the program.
  bool RunFrame();
  HRESULT RenderFrame(u32 pass, TextureRequests* textures, SurfaceRequests* surfaces);

  // The device fan-out to every task of every scene.
  bool OnDeviceLost();
  bool OnDeviceReset();

  HRESULT AddFrameCopyTarget(CTexture* target, COxMosaicArea* areas);
  HRESULT RemoveFrameCopyTarget(CTexture* target);
  HRESULT AddSurfaceCopyTarget(CSSurface* target, COxMosaicArea* areas, HRESULT* result = nullptr);
  HRESULT RemoveSurfaceCopyTarget(CSSurface* target);
  HRESULT ResetMosaicArea(u32 zero);

  // Message 7 to the default root's tree, then to the default root.
  HRESULT NotifySave();
  // A message to every task of every scene.
  HRESULT BroadcastMessage(u32 message, uintptr_t parameter);
  void ReleaseAll();

  CTaskInfo* SceneRoot() const { return sceneRoot_; }
  CTaskInfo* PendingRoot() const { return pendingRoot_; }
  CTaskInfo* DefaultRoot() const { return defaultRoot_; }
  u32 SceneDepth() const { return sceneDepth_; }
  CTaskInfo* ModalTask() const { return modalTask_; }
  bool IsModalActive() const { return IsTaskActive(modalTask_); }
  u32 RenderPass() const { return renderPass_; }
  COxMosaicArea* MosaicArea() const { return mosaic_.get(); }
  void SetFrameMarker(bool on) { frameMarker_ = on; }
  bool FrameMarker() const { return frameMarker_; }
  u32 SceneChangeFlags() const { return sceneChangeFlags_; }

  // Statistics of the last passes.
  u32 MoveVisited() const { return moveVisited_; }
  u32 MoveNewSkipped() const { return moveNewSkipped_; }
  u32 DrawVisited() const { return drawVisited_; }
  u32 DrawCalled() const { return drawCalled_; }

 private:
  enum class PopResult { Continue, Quit };

  bool MovePass();
  bool MoveTask(CTaskInfo* task);
  bool RunTaskMain(CTaskInfo* task);
  bool DrawTree(CTaskInfo* root);
  HRESULT ServeTextureRequests(TextureRequests* requests);
  HRESULT ServeSurfaceRequests(SurfaceRequests* requests);
  bool CopyMosaicInto(COxMosaicArea* areas);
  void EmptyMosaicArea();

  bool ReleaseDeadTasks(CTaskInfo* root);
  void InrTaskRelease(CTaskInfo* task, bool all);
  bool ReleaseTask(CTaskInfo* task);
  void ReleaseWithSubtree(CTaskInfo* task);

  PopResult PopScene();
  void PushPendingScene();
  void RelinkDrawChain(CTaskInfo* task);
  void AttachHeld(CChain* holding);
  void ClearNewFlags(CTaskInfo* root);

  bool CallDeviceTree(CTaskInfo* task, bool lost);
  bool DeviceFanOut(bool lost);
  int BroadcastSubtree(CTaskInfo* task, u32 message, uintptr_t parameter);

  u32 moveVisited_ = 0;
  u32 moveNewSkipped_ = 0;
  u32 drawVisited_ = 0;
  u32 drawCalled_ = 0;
  u32 sceneChangeFlags_ = 0;
  CTaskInfo* sceneRoot_ = nullptr;
  std::vector<CTaskInfo*> sceneStack_;
  u32 sceneDepth_ = 0;
  CTaskInfo* pendingRoot_ = nullptr;
  CTaskInfo* defaultRoot_ = nullptr;
  ITaskInputControl* ui_ = nullptr;
  ITaskGraphicsDevice* graphics_ = nullptr;
  bool frameMarker_ = false;
  u32 renderPass_ = 0;
  std::unique_ptr<COxMosaicArea> mosaic_;
  TextureRequests textureRequests_;
  SurfaceRequests surfaceRequests_;
  TaskQuitHook quitHook_ = nullptr;
  bool quitRequested_ = false;
  CTaskInfo* modalTask_ = nullptr;
  u32 quitAnswer_ = 0;
};
