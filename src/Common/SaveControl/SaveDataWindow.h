#pragma once
// The save and load window as the game opens it: one call with a request
// record pushes an entry task as a scene over the running one; the entry
// task freezes the last picture behind the window, opens the window task
// (SaveDataWindowWork.h) and ends when the window has closed, which pops the
// scene. The caller reads the outcome from the request once the entry task
// has ended. The same unit asks the quick-save and quick-load questions.
//
//   SaveDataWindowRequest r;
//   r.mode = savewin::ModeLoad;
//   r.flags = savewin::NoTitle;
//   if (StartSaveDataWindowInter(&r) == 0) ... wait until the entry task ended;
//   r.result: a file index to load, 0 to start afresh, -1 when closed.
#include "Common/SaveControl/SaveDataInfo.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/Result.h"

class CVTexture;

namespace savewin {
constexpr u32 ModeSave = 0, ModeLoad = 1, ModeTitle = 4;
// Request flags.
constexpr u32 NoSave = 0x1;           // no switch to save mode; save mode is refused
constexpr u32 NoLoad = 0x2;           // no switch to load mode; load mode is refused
constexpr u32 NoTitle = 0x10;         // the back-to-the-title button is disabled
constexpr u32 NoQuit = 0x20;          // the quit button is disabled
constexpr u32 ClearSave = 0x40;       // saves set bits 0 and 1 of the header's flag byte
constexpr u32 NoClose = 0x80;         // the close button is disabled
constexpr u32 Capture = 0x10000000;   // capture the screen for the thumbnail first (not with NoSave)
constexpr u32 FadeBlack = 0x20000000; // a load or the title closes with a fade to black
}  // namespace savewin

// Written by the caller, read and written by the window; the caller keeps
// it alive until the entry task has ended.
struct SaveDataWindowRequest {
  u32 mode = savewin::ModeSave;  // in: 0 save, 1 load; out: the last mode, or 4 for the title
  i32 result = 0;                // out: file index to load, 0 start afresh, -1 closed
  u32 flags = 0;
  const u8* mouse = nullptr;     // optional: the window's initial mouse flag
  SaveSlotFilter filter = nullptr;
  const char16_t* prompt = nullptr;  // optional: a message shown when the window opens
};

class CTWork_SaveDataWindowInter : public ITaskWork {
 public:
  CTWork_SaveDataWindowInter() = default;
  ~CTWork_SaveDataWindowInter() override;

  CTaskInfo* task = nullptr;
  CTaskInfo* window = nullptr;
  CTaskInfo* background = nullptr;
  // The copy of the frame drawn before the push: a render target in the
  // back buffer's format (the device copies the back buffer only into video
  // memory), square, the next power of two of its larger side.
  CVTexture* screen = nullptr;
  SaveDataWindowRequest* request = nullptr;
};

// 0 when the entry task was made; 0x80040200 (nothing made) while another
// scene push is pending this frame; E_INVALIDARG for a null request.
HRESULT StartSaveDataWindowInter(SaveDataWindowRequest* request);
// The window task as the entry task's child (move and draw priorities given).
Result CreateSaveDataWindowTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                                SaveDataWindowRequest* request);
HRESULT GetSaveDataWindowInterWork(CTaskInfo* task, CTWork_SaveDataWindowInter** out);

TaskResult SaveDataWindowInterEntryStep(CTaskInfo* task);
TaskResult SaveDataWindowInterWaitStep(CTaskInfo* task);
int SaveDataWindowInterMessage(CTaskInfo* task, u32 message, uintptr_t parameter);

// The quick questions, as interrupting query dialogs: the answer (0 cancel,
// 1 yes) goes through `result`; with their confirmation switched off they
// show nothing and answer 1 (the caller stores the answer it wants first).
HRESULT ConfirmQuickLoad(i32* result, u8* pointerFlag);
HRESULT ConfirmQuickSave(i32* result, u8* pointerFlag);
// The "saved" notice after a quick save, with the saved sound.
HRESULT ShowQuickSaveDone(u8* clicked);
