#pragma once
// The controller notice: a small picture of a pad and a line naming a newly
// found game pad ("XInput game controller was detected." or its DirectInput
// twin, with the pad's name), shown for a while and then gone. The task
// stays hidden until it is shown; it then steps through three one-frame
// states, waits its display time, takes two more frames and ends.
#include "Lib/app/Result.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"

constexpr char16_t kControllerNoticeArchive[] = u"wnd.arc";
constexpr char16_t kControllerNoticeEntry[] = u"GameControllerNotice.wag";
// The pad families a notice can name.
constexpr u32 kNoticePadXInput = 0, kNoticePadDirectInput = 1;
constexpr u32 kNoticeDefaultMs = 3000;
// States: 0 hidden, 1..3 showing, 4 waiting, 5..6 closing; the task ends after 6.
constexpr u32 kNoticeHidden = 0, kNoticeWaiting = 4, kNoticeClosing = 5, kNoticeLastState = 6;

class CTWork_GameControllerNotice : public ITaskWork {
 public:
  ~CTWork_GameControllerNotice() override { Release(); }
  // A picture that cannot be read fails naming its entry.
  Result Start(CTaskInfo* task, u32 padKind, const char16_t* padName, u32 movePriority, u32 drawPriority,
                u32 milliseconds);
  void Release();
  Result LoadImage();
  HRESULT SetMessage(u32 padKind, const char16_t* padName);
  // Shows a started (attached) notice with the notice sound.
  HRESULT Show();
  HRESULT Close();
  HRESULT SetState(u32 next);
  // One frame of the current state.
  HRESULT Step(u32 ms);

  CTaskInfo* task = nullptr;
  CTextField text;
  CTextFieldCharTextureBuffer glyphs;
  CSTexture imageSystem;
  u32 timer = 0;
  u32 displayTime = kNoticeDefaultMs;
  u32 state = kNoticeHidden;
  CVTexture* image = nullptr;
};

// Makes, starts, attaches and shows a notice; milliseconds 0 means the default time.
Result CreateGameControllerNoticeTask(CTaskInfo** cell, CTaskInfo* parent, u32 padKind, const char16_t* padName,
                                       u32 movePriority, u32 drawPriority, u32 milliseconds);
// Starts the notice's closing: 0, or 1 when there is no live notice.
HRESULT CloseGameControllerNotice(CTaskInfo* task);
TaskResult GameControllerNoticeMove(CTaskInfo* task);
TaskResult GameControllerNoticeDraw(CTaskInfo* task);
