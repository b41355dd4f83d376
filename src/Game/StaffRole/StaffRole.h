#pragma once
// The staff roll: credit strips cut from three text sheets scroll up at a
// steady speed over a slideshow of full-screen pictures, with music, and the
// screen fades to black at the end. A script starts it with a roll number;
// it runs as a scene of its own pushed over the adventure: a launcher task
// is the scene root and the roll task its only child. While the launcher
// lives the main loop keeps a 16 ms frame interval.
//
// The roll's images come from "StaffRole.wag" in "gd.arc" (image n into slot
// n) and are decoded on the background worker. A set that cannot be read,
// or a picture of it, is told to the player once in a run and the roll
// goes on without it (over black when no picture of the set can be had). The worker runs for the
// whole roll whatever state it was in before, and gets that state back when
// the roll goes, so the draw never waits on a job that cannot run.
//
// The text sheets are held for the whole roll. A slideshow picture is held
// only while the slideshow shows it or is about to: it is queued a lead time
// before the key that first shows it and given back once no key within that
// time shows it, so the roll holds one or two full-screen pictures at a time
// instead of all of them. A frame whose picture has not finished loading
// waits for it, so none is late on screen.
#include <string>
#include <vector>

#include "Common/AnimationControl/KeyFrameSequence.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/StaffRole/StaffRollTables.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/Result.h"

namespace StaffRole {

// One roll (or a second layer of one; no roll has one).
struct StaffRollDefinition {
  const StaffRollEntry* strips;
  u32 stripCount;
  i32 xOffset;
  const StaffRollKey* keys;
  u32 keyCount;
  i32 scrollTime;   // ms for the whole travel of the column
  i32 leadInTime;   // ms before the first strip reaches the bottom edge
  i32 leadInBase;   // ms used with the lead-in time to size the lead-in distance
  u32 endTime;      // ms after which the scroll ends and the fade starts
  u32 fadeTime;     // ms of the fade to black and of the music's fade
  i32 music;
  u8 skippable;
  i32 secondPartTime;  // ms at which a second part begins; 0 or less: none
  u32 slowdownTime;
  i32 rewindTime;
  i32 secondMusic;
  const StaffRollKey* secondKeys;
  u32 secondKeyCount;
};

inline constexpr u32 kRollSlots = 5;
// The definition of a roll on layer 0 or 1; null for an empty slot, and with
// a trace for a roll number of 5 or more.
const StaffRollDefinition* GetStaffRollDefinition(u32 roll, u32 layer);

// One image slot.
class CSRImage : public CDebugHierarchy {
 public:
  static constexpr u32 kNoJob = 0xFFFFFFFFu;

  CSRImage() = default;
  ~CSRImage() override;
  CSRImage(const CSRImage&) = delete;
  CSRImage& operator=(const CSRImage&) = delete;

  // Cancels the job and gives back both textures.
  void Release();
  // Queues image `slot` of "StaffRole.wag" into the system texture; a set
  // that cannot be read fails naming its file.
  Result Load(u32 slot);
  // Waits for a held job and takes its outcome (a failure with the file it
  // read); S_FALSE while the job cannot run yet (the worker is suspended),
  // so the caller skips the slot for now.
  Result Finish();
  // The video texture of the loaded picture, made on first use; marks the slot used.
  HRESULT MakeVideoTexture();

  u32 jobId = kNoJob;
  CSTexture system;
  CVTexture* video = nullptr;
  u32 size[2] = {};  // width, height (written by the loader)
  u8 used = 0;
  // The slot's load or upload failed: traced once, then the slot is skipped.
  bool failed = false;
};

// A 3D background that nothing draws: the roll enables it when it shows.
class CStaffRole_3dBg : public CDebugHierarchy {
 public:
  // Clears both fields and puts the device back to its defaults.
  void Reset();
  void Update(u32 ms);
  void Draw();

  u16 enabled = 0;
  u8 spare = 0;
};

// The launcher, the scene root.
class CTWork_StaffRoleInter : public ITaskWork {
 public:
  CTWork_StaffRoleInter();
  // Kills the roll and gives the frame interval back to the settings.
  ~CTWork_StaffRoleInter() override;
  CTWork_StaffRoleInter(const CTWork_StaffRoleInter&) = delete;
  CTWork_StaffRoleInter& operator=(const CTWork_StaffRoleInter&) = delete;

  CTaskInfo* child = nullptr;
  u32 roll = 0;
};

// Where one strip is drawn this frame.
struct StripPosition {
  float x, y;
  i32 source[4];  // left, top, right, bottom
};

class CTWork_StaffRole : public ITaskWork {
 public:
  static constexpr u32 kStates = 8;
  static constexpr u32 kMovePriority = 10, kDrawPriority = 100;
  static constexpr i32 kScreenWidth = 1280;
  // How long before a slideshow key first shows a picture it is queued.
  static constexpr u32 kLoadLeadMs = 3000;

  CTWork_StaffRole() = default;
  ~CTWork_StaffRole() override;
  CTWork_StaffRole(const CTWork_StaffRole&) = delete;
  CTWork_StaffRole& operator=(const CTWork_StaffRole&) = delete;

  // A picture set that cannot be read is no failure of the start: the roll
  // goes on over black, and the player is told once.
  Result Start(CTaskInfo* task, u32 roll);
  // One state step with the frame's milliseconds, then the picture slots not
  // drawn since the last move give back their video textures.
  HRESULT Move(u32 frameMs);
  HRESULT Draw();

  // The tilted strips: each strip a quad turned about the x axis by an angle
  // that follows its height on the screen, tinted and added to the screen,
  // seen through camera 0 (45 degrees) or 1 (60 degrees).
  HRESULT DrawTiltedStrips(u32 camera);
  HRESULT DrawTiltedStrip(CVTexture* texture, const StripPosition& strip, float xOffset);

  u32 State() const { return state_; }
  u32 Elapsed() const { return elapsed_; }
  u32 FadeElapsed() const { return fadeElapsed_; }
  bool NotPassed() const { return notPassed_ != 0; }
  bool SkipRequested() const { return skipRequest_ != 0; }
  const StaffRollDefinition* Definition() const { return definition_[0]; }
  const StaffRollKey& KeyOutput() const { return keyOutput_; }
  const std::vector<StripPosition>& Strips(u32 layer) const { return strips_[layer]; }
  i32 LayerStart(u32 layer) const { return layerStart_[layer]; }
  double LayerDistance(u32 layer) const { return layerDistance_[layer]; }
  const CSRImage& Image(u32 slot) const { return images_[slot]; }
  u32 DrawMode() const { return drawMode_; }
  // 0 flat strips, 1 tilted strips (camera 0).
  void SetDrawMode(u32 mode) { drawMode_ = mode; }
  const CStaffRole_3dBg& Background3d() const { return background_; }

 private:
  HRESULT Step(u32 frameMs);
  void ReleaseAll();
  Result QueueLoads();
  Result QueueSlot(i32 slot);
  // The picture slots (a bit each) that this frame shows or that a key
  // within the lead time of the key player's position shows.
  u32 PicturesInReach() const;
  // Queues the pictures in reach and gives back the others.
  void HoldPicturesInReach();
  HRESULT StartKeys(const StaffRollKey* keys, u32 count);
  void UpdatePositions();
  void EvaluateKeys();
  u32 RealMs();
  void UpdateSkip();
  // The slot's finished video texture for a draw; null when it is not ready
  // or failed (a failure is traced the first time only).
  CVTexture* SlotTexture(i32 slot);
  // A slot that could not be loaded or made: skipped from now on, traced
  // and kept for the player.
  void SlotFailed(CSRImage& image, const Result& failure);
  HRESULT DrawPictures();
  HRESULT DrawFlatStrips();
  // A slot that could not be loaded in a draw: the first failure is kept
  // for the player, told in the next move (the time its box is up is no
  // time of the roll).
  void NotePictureFault(const Result& failure);
  void TellPictureFault();

  CTaskInfo* task_ = nullptr;
  u32 roll_ = 0;
  const StaffRollDefinition* definition_[2] = {};
  CSRImage images_[kSlotCount];
  std::vector<StripPosition> strips_[2];
  StaffRollKey keyOutput_{};
  u32 state_ = 0;
  u32 lastTime_ = 0;
  i32 screenHeight_ = 720;
  double layerDistance_[2] = {};
  i32 layerStart_[2] = {};
  CKeyFrameSequence keySequence_;
  CKeyFrameSequencer keyPlayer_;
  u32 elapsed_ = 0;
  u32 partTimer_ = 0;
  u32 fadeElapsed_ = 0;
  u8 notPassed_ = 0;
  u8 skipRequest_ = 0;
  double rewindRate_ = 0;
  u32 drawMode_ = 0;
  CStaffRole_3dBg background_;
  // The name the roll's pictures are shown by (the archive's entry, or the
  // loose file in its place), for a picture memory ran short for.
  std::u16string setShownAs_;
  // The first failure of a picture of the roll, until it is told.
  Result pictureFault_;
  // The worker's state before the roll took it (restored when the work goes).
  bool holdsWorker_ = false;
  bool workerWasSuspended_ = false;
};

// Starts a roll as a scene pushed at the end of this frame: 0x80040200 while
// another scene waits to be pushed, E_FAIL when the launcher cannot be made.
HRESULT StartStaffRole(u32 roll);
// Fills the script command's staff-roll entry with StartStaffRole (or empties it).
void InstallStaffRole(bool on);
Result CreateStaffRoleTask(CTaskInfo** cell, CTaskInfo* parent, u32 roll);

TaskResult StaffRoleInterFirst(CTaskInfo* task);
TaskResult StaffRoleInterWait(CTaskInfo* task);
TaskResult StaffRoleTaskMove(CTaskInfo* task);
TaskResult StaffRoleTaskDraw(CTaskInfo* task);

// A background of cells that appear at random, stay and fade away again.
class CRaudomHoneycomb {
 public:
  // Answers a non-negative random number (rand() unless a test gives its own).
  using RandomSource = int (*)();
  static constexpr u32 kSpawnMs = 500, kFadeMs = 200, kShowMs = 3000, kMaxActive = 20;

  struct Cell {
    i32 x, y;
    u32 elapsed;
    u32 state;  // 0 idle, 1 fading in, 2 shown, 3 fading out
    u16 alpha;
  };

  explicit CRaudomHoneycomb(RandomSource random = nullptr) : random_(random) {}
  virtual ~CRaudomHoneycomb() = default;

  // Cells at the {x, y} pairs up to the first negative x, all idle.
  HRESULT Initialise(CVTexture* texture, const Rect* source, const i32* positions);
  void Update(u32 ms);
  HRESULT Draw(u16 alpha);

  const std::vector<Cell>& Cells() const { return cells_; }
  const std::vector<u32>& IdleCells() const { return idle_; }

 private:
  RandomSource random_;
  std::vector<Cell> cells_;
  std::vector<u32> idle_;
  CVTexture* texture_ = nullptr;
  Rect source_{};
  u32 spawnMs_ = 0;
};

}  // namespace StaffRole
