#pragma once
// The movie task: plays one numbered movie of the game's data through the
// movie plug-in into a texture drawn over the scene through a mask picture,
// lets the player skip it when allowed and ends when the movie is over.
// While it plays, the current game state holds the movie's number and mode
// (1 skippable, 2 looping, 0 neither), so a save taken meanwhile records it;
// both are cleared when the task finishes. A movie that cannot be opened or
// played is announced in a message box and skipped.
#include <string>
#include <string_view>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Result.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/Utilitys/DsMovie.h"
#include "Lib/app/Result.h"

constexpr u32 kMovieSkipActions = 0x1183;  // left, right click, decide, cancel, fast-forward
constexpr u32 kMovie2MovePriority = 10, kMovie2DrawPriority = 1;
constexpr char16_t kMovieMaskArchive[] = u"gd.arc";
constexpr char16_t kMovieMaskEntry[] = u"mvmask.wag";
// Longest movie path, with the terminator.
constexpr u32 kMoviePathChars = 260;
// What the player is told when a movie cannot be opened or played and is skipped.
constexpr char16_t kMovieOpenFailedText[] = u"ムービーファイルを開くことができませんでした。スキップします。";
constexpr char16_t kMoviePlayFailedText[] = u"ムービーファイルの再生に失敗しました。スキップします。";
// Tells it in a message box on the main window (error icon, the game's
// title), with the movie's file and the cause, once in a run for each file:
// a library of the decoder that could not be loaded (`library`, empty when
// that was not it), a system that plays no movies, else what the failure
// says of its file (what ails it, or that memory ran short). A failure that
// names no file tells nothing.
void ShowMovieSkipNotice(const char16_t* text, std::u16string_view path, const Result& failure,
                         std::u16string_view library = {});

class CTWork_Movie2 : public ITaskWork {
 public:
  CTWork_Movie2() = default;
  ~CTWork_Movie2() override;
  // (Re)initialises the task for a movie; runs its start at once.
  HRESULT Init(CTaskInfo* task, u32 number, bool skippable, bool loop);
  void Reset();

  CTaskInfo* task = nullptr;
  IDsMovie* movie = nullptr;
  u32 number = 0;
  bool skippable = false;
  bool playing = false;
  u32 elapsed = 0;
  bool loop = false;
  CSTexture maskSystem;
  CVTexture* mask = nullptr;

 private:
  void ReleaseMask();
  // The mask picture; a set that cannot be read fails naming its entry.
  Result LoadMask();
};

HRESULT GetMovie2Work(const CTaskInfo* task, CTWork_Movie2** out);
// Creates the movie task in the cell (or restarts the one it holds) and
// records the movie in the current game state.
HRESULT CreateMovie2Task(CTaskInfo** cell, CTaskInfo* parent, u32 number, bool skippable, bool loop);
// Stops the movie; the task ends in its next move. Always 0.
HRESULT StopMovieTask(CTaskInfo* task);

TaskResult Movie2Start(CTaskInfo* task);
TaskResult Movie2Running(CTaskInfo* task);
TaskResult Movie2Finish(CTaskInfo* task);
TaskResult Movie2Draw(CTaskInfo* task);
bool Movie2OnDeviceLost(CTaskInfo* task);
bool Movie2OnDeviceReset(CTaskInfo* task);
int Movie2OnMessage(CTaskInfo* task, u32 message, uintptr_t parameter);
