#pragma once
// The window movie task: plays one numbered movie of the game's data
// ("mv\mv%04u.bin" under the data folder) in the window movie player over
// the whole game window, lets the player skip it when allowed and ends when
// the movie is over. A movie that cannot be opened or played is announced in
// a message box and skipped. Unlike the scene's movie task it draws nothing
// itself and leaves the game state's movie words alone.
//
// The player hooks work on the one current window movie player (none while
// no window movie runs; without one they do nothing): the main loop does not
// present while IsMoviePlaying, the activation handler restarts or stops the
// player, and a change of the screen mode pauses it before and resumes it
// after. The player has no window of its own: while it plays, the main loop
// has it lay its picture over the frame before the frame is shown.
#include "Common/TaskSystem/TaskInfo.h"

class CDShowRender;

constexpr u32 kMovieMovePriority = 0;

class CTWork_Movie : public ITaskWork {
 public:
  u32 number = 0;  // 1-based
  bool skippable = false;
};

HRESULT GetMovieWork(const CTaskInfo* task, CTWork_Movie** out);
// Creates the task (not shown) under the parent; it opens the movie in its
// first move. A cell that holds a movie task already restarts that one.
HRESULT CreateMovieTask(CTaskInfo** cell, CTaskInfo* parent, u32 number, bool skippable);

TaskResult MovieStart(CTaskInfo* task);
TaskResult MovieRunning(CTaskInfo* task);
TaskResult MovieSkipped(CTaskInfo* task);
TaskResult MovieFinish(CTaskInfo* task);
// Deletes the work and closes the player.
TaskResult MovieRelease(CTaskInfo* task);

// The player is open and runs.
bool IsMoviePlaying();
// Runs the player again unless it runs already (on activation).
void RestartMoviePlayer();
// Stops a running player (on deactivation).
void StopMoviePlayer();
// Around a change of the screen mode: stops and remembers the position,
// then plays on from there.
void PauseMoviePlayer();
void ResumeMoviePlayer();
// One frame of a playing player: its movie moves on by the frame's time and
// its picture is drawn over the graphics device's back buffer.
void DrawMoviePlayer();
// Stops, releases and forgets the current player.
void CloseMoviePlayer();
// The current player, or null.
CDShowRender* CurrentMoviePlayer();
