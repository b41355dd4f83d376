#pragma once
// The wait icon: the small animated picture that tells the player the text
// waits for a click (or that auto mode, skipping or a voice runs). It is a
// task of its own, drawn above the message windows. The adventure part asks
// the message window for the skin's record of the wanted kind, works out the
// screen position itself and hands both here; the task only steps and draws
// the record's picture cells.
//
//   CreateWaitIconTask(&cell, parent, &info);     // created hidden
//   WaitIconSetup(cell, &record, textures, x, y);  // a new record restarts the cells
//   TaskShow(cell);                                // animated only while shown
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/AdvWindowSkinInfo.h"

struct WaitIconCreateInfo {
  i32 movePriority = 0;
  i32 drawPriority = 0;
};

class CTWork_WaitIcon : public ITaskWork {
 public:
  CTWork_WaitIcon() = default;
  ~CTWork_WaitIcon() override = default;

  HRESULT Initialize(CTaskInfo* task, const WaitIconCreateInfo* info);
  // The record and the textures its image index is taken from; the cells
  // start again when the picture or any cell field changes.
  HRESULT SetRecord(const AdvWindow::WaitIconRecord* record, const AdvWindow::CSkinVTextureList* textures);
  void SetPosition(i32 x, i32 y) {
    x_ = x;
    y_ = y;
  }
  void SetOpacity(u32 value) { opacity_ = value > 256 ? 256 : value; }
  // One frame's time: at most one cell step, the rest carried.
  void Move(u32 elapsedMs);
  HRESULT Draw();

  const AdvWindow::WaitIconRecord& Record() const { return record_; }
  u32 Frame() const { return frame_; }
  u32 Time() const { return time_; }
  Point Position() const { return {x_, y_}; }
  u32 Opacity() const { return opacity_; }
  CVTexture* Texture() const { return texture_; }

 private:
  AdvWindow::WaitIconRecord record_{};
  u32 time_ = 0;
  u32 frame_ = 0;
  i32 x_ = 0, y_ = 0;
  CVTexture* texture_ = nullptr;  // one of the message window's skin textures
  u32 opacity_ = 256;
  CTaskInfo* task_ = nullptr;
};

// The task's work as a wait icon (the task system's typed cast).
HRESULT GetWaitIconWork(const CTaskInfo* task, CTWork_WaitIcon** out);

HRESULT CreateWaitIconTask(CTaskInfo** cells, CTaskInfo* parent, const WaitIconCreateInfo* info);
HRESULT WaitIconSetup(CTaskInfo* task, const AdvWindow::WaitIconRecord* record,
                      const AdvWindow::CSkinVTextureList* textures, i32 x, i32 y);
HRESULT WaitIconSetPosition(CTaskInfo* task, i32 x, i32 y);

TaskResult WaitIconMoveProc(CTaskInfo* task);
TaskResult WaitIconDrawProc(CTaskInfo* task);
