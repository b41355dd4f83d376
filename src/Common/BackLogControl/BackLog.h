#pragma once
// The backlog: the system screen on which the player reads the text history
// again. It is pushed as a scene over the running one (the game's last
// picture stays behind it, blurred and darkened), lists the history of the
// current game state 19 display lines at a time, newest at the bottom, and
// replays the voices of a text the player decides. Cancel, right click, the
// backlog key, or the wheel turned down at the bottom close it.
//
// Two tasks make the screen: the screen task (CTWork_RecordInter) is the
// scene root, owns the copy of the game's picture and the background task
// that shows it, and ends itself when its child ends; the work task
// (CTWork_Record, BackLogWork.h) owns the list, its items and the drawing.
//
//   LoadBackLogImages();               // when the adventure part starts
//   u8 byPointer = 1;
//   OpenBackLog(&backlogCell, &byPointer);
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/Result.h"

class CVTexture;
class CSTexture;
class CTextLine;

class CTWork_RecordInter : public ITaskWork {
 public:
  CTWork_RecordInter() = default;
  ~CTWork_RecordInter() override;

  CTaskInfo* workTask = nullptr;
  // The copy of the frame drawn before the push: a render target in the
  // back buffer's format, square, the next power of two of its larger side.
  CVTexture* screen = nullptr;
  CTaskInfo* background = nullptr;
  u8 byPointer = 0;
};

// Opens the backlog in the caller's cell; answers 0x80040200 without opening
// while a scene push is already pending.
HRESULT OpenBackLog(CTaskInfo** cell, const u8* byPointer);
// The shared picture ("Log.wag" of "wnd.arc"), loaded once: a failure of
// its entry names it, one of the device names no file.
Result LoadBackLogImages();
void ReleaseBackLogImages();
CSTexture* GetBackLogImageTexture();
// Whether the voice channel plays (a voice fading out counts).
bool IsBackLogVoicePlaying();
// Marks the voice's number as heard and plays it when the character's voice
// is on (its result), else 1.
i32 PlayVoiceById(u32 voiceId);
void PlayTextLineVoices(const CTextLine* line);

HRESULT CreateBackLogWorkTask(CTaskInfo** cell, CTaskInfo* parent, u8 byPointer);
HRESULT GetBackLogScreenWork(CTaskInfo* task, CTWork_RecordInter** out);

TaskResult BackLogScreenSetupStep(CTaskInfo* task);
TaskResult BackLogScreenRunStep(CTaskInfo* task);
