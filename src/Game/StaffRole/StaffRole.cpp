/*
 * Plays a scrolling credits roll as a task of its own: text strips move up over a three-group
 * slideshow while music plays, then the screen fades to black. A launcher scene creates the roll
 * task and ends once that child is gone. Each frame the move procedure advances a state machine,
 * turns the played time into strip positions and key-frame values, and loads or drops pictures
 * near the playhead; the draw procedure then uses those results. Image slots are loaded by the
 * shared worker thread and become video textures when first drawn. A separate honeycomb effect
 * fades cells in and out at random.
 */
#include "Game/StaffRole/StaffRole.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Add.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/FaultNotice.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/XMath.h"
#include "platform/posix/Clock.h"

namespace StaffRole {

namespace g = plat::gfx;
namespace xm = plat::gfx::xmath;

namespace {

constexpr u32 kFrameIntervalMs = 16;
constexpr u32 kLoadBoostMs = 1000;
constexpr u32 kKeySequenceFlags = kKeyFrameFrame0Zero;
constexpr u32 kDecide = 0x80, kFastForward = 0x1000;
constexpr i32 kScreenHeightDefault = 720;

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT Error(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Ends a task procedure on an unrecoverable failure: the report comes first, then TASK_ERROR goes
// back to the task system.
TaskResult Fatal(const SourcePos* where, const Result& r) {
  ReportFatalError(where, r);
  return TASK_ERROR;
}

// The box of a picture of the roll that could not be had.
constexpr FaultNotice kPictureNotice{u"スタッフロールの画像を読み込めませんでした。",
                                     u"画像を表示せずにスタッフロールを続けます。", mb::IconWarning};

// ---- the roll table ----

constexpr StaffRollDefinition Roll(const StaffRollEntry* strips, u32 stripCount, const StaffRollKey* keys,
                                   u32 keyCount, i32 scrollTime, u32 endTime) {
  // The values are positional, so their order must follow the members of StaffRollDefinition; a
  // member added in the middle there shifts everything after it here.
  return {strips, stripCount, 0, keys, keyCount, scrollTime, 3000, scrollTime, endTime, 2000, 1, 1, 0, 0, 0, 1,
          nullptr, 0};
}

constexpr StaffRollDefinition kRoll0 =
    Roll(kStripsA.data(), kStripsA.size(), kKeysRoll0.data(), kKeysRoll0.size(), 260000, 260000);
// The end time of 160000 lies below the scroll time of 165000, so the fade begins when about 97%
// of the distance has been scrolled.
constexpr StaffRollDefinition kRoll1 =
    Roll(kStripsB.data(), kStripsB.size(), kKeysRoll1.data(), kKeysRoll1.size(), 165000, 160000);
constexpr StaffRollDefinition kRoll2 =
    Roll(kStripsB.data(), kStripsB.size(), kKeysRoll2.data(), kKeysRoll2.size(), 165000, 160000);
constexpr StaffRollDefinition kRoll3 =
    Roll(kStripsB.data(), kStripsB.size(), kKeysRoll3.data(), kKeysRoll3.size(), 165000, 160000);

// A null entry is a valid index without a roll: GetStaffRollDefinition returns it without a trace,
// and CTWork_StaffRole::Start then fails with InvalidArg.
constexpr const StaffRollDefinition* kRolls[kRollSlots] = {&kRoll0, &kRoll1, &kRoll2, &kRoll3, nullptr};
constexpr const StaffRollDefinition* kSecondLayers[kRollSlots] = {};

// The key player's evaluation: slots from the current key, positions and
// alphas moved toward the next key by the 16.16 progress.
bool InterpolateKey(void* valueOut, const KeyFrameWindow* frames, i64 progress, u32) {
  const auto* from = static_cast<const StaffRollKey*>(frames->current.value);
  const auto* to = static_cast<const StaffRollKey*>(frames->next.value);
  auto* out = static_cast<StaffRollKey*>(valueOut);
  if (!from || !out) return false;
  // Past the last key there is nothing to move toward, so the key is blended with itself and its
  // values hold.
  if (!to) to = from;
  out->length = from->length;
  for (int i = 0; i < 3; ++i) {
    const StaffRollPicture& a = from->group[i];
    const StaffRollPicture& b = to->group[i];
    StaffRollPicture& o = out->group[i];
    o.slot = a.slot;
    const float p = static_cast<float>(progress) / 65536.0f;
    o.x = a.x + (b.x - a.x) * p;
    o.y = a.y + (b.y - a.y) * p;
    // The product is taken in 64 bits because progress goes up to 65536. From alpha 0 to 255 at
    // progress 32768 the result is 255 * 32768 >> 16 = 127; the position, worked in floats, is
    // then exactly halfway.
    o.alpha = a.alpha + static_cast<i32>((static_cast<i64>(b.alpha - a.alpha) * progress) >> 16);
  }
  return true;
}

// The set is read once before any load is queued: a missing set, one that
// is not an image set or one short of the roll's images fails with its
// file, and no picture of it is loaded. `shownAs`: the name the set is
// shown by.
Result CheckImageSet(std::u16string* shownAs) {
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, u"gd.arc", u"StaffRole.wag", nullptr);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  *shownAs = file.ShownAs();
  // The name is stored before the set itself is examined, so a set that is refused below can still
  // be named in the notice.
  CGaf004Loader reader;
  r = OpenWagSet(&reader, file, u"StaffRole.wag", nullptr, 0);
  if (Succeeded(r) && reader.GetImageCount() < static_cast<u32>(kSlotCount))
    r = file.Refused(Error(LW_HERE, kHrWagInvalidData));
  reader.Close();
  file.Close();
  return LogResultError(LW_HERE, r);
}

}  // namespace

const StaffRollDefinition* GetStaffRollDefinition(u32 roll, u32 layer) {
  // A negative script number arrives here as a large unsigned one, -1 as 4294967295, and is turned
  // away by this same test. A layer other than 0 reads the second table, whose entries are all
  // null, so the rolls have one layer.
  if (roll >= kRollSlots) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return layer == 0 ? kRolls[roll] : kSecondLayers[roll];
}

// ---- image slots ----

CSRImage::~CSRImage() { Release(); }

// Returns the slot to its empty state from any stage of loading. The job is cancelled before the
// texture it was given to fill is released, and the video texture goes before the system texture
// it was attached to. The failed mark is cleared too, so a released slot may be loaded again.
void CSRImage::Release() {
  if (jobId != kNoJob) g_ThreadWorker.CancelJob(jobId);
  jobId = kNoJob;
  if (video) TheGraphics().ReleaseVideoTexture(video);
  video = nullptr;
  system.Release();
  size[0] = size[1] = 0;
  used = 0;
  failed = false;
}

// Queues the decoding of one image and returns at once; Finish collects the result. Since the job
// is given the addresses of system and size, the slot must stay where it is in memory while jobId
// is set.
Result CSRImage::Load(u32 slot) {
  // Release would cancel a pending job, so a second Load is refused here before it can disturb the
  // first.
  if (jobId != kNoJob) return Error(LW_HERE, hr::FromWin32(5010));
  Release();
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, u"gd.arc", u"StaffRole.wag", nullptr);
  if (Succeeded(r)) {
    u32 id = kNoJob;
    // The roll draws each picture whole at its place, 1:1: a texture fitted
    // to a screen-sized picture holds about half the memory of a
    // power-of-two one. The text sheets' strips scroll by fractions of a
    // pixel and keep theirs.
    r = LoadWagToTextureAsync(&system, size, file, slot, true, 0, 0, 0, u"StaffRole.wag", nullptr, 0, &id,
                              kLoadBoostMs, slot < static_cast<u32>(kPictureCount));
    if (Succeeded(r)) jobId = id;
  }
  file.Close();
  if (Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}

// Has three outcomes: Ok when nothing is pending or the job succeeded, False when it is still
// waiting, and the job's own failure. With a running worker this blocks, so the first draw of a
// picture that is still loading waits for it.
Result CSRImage::Finish() {
  if (jobId == kNoJob) return hr::Ok;
  // A suspended worker would never run the job: look, but do not wait.
  if (!g_ThreadWorker.IsSuspended()) WaitThreadJob(jobId);
  Result r = QueryThreadJob(jobId);
  // jobId is kept here, so the next call asks about the same job again. Past this point a repeated
  // call would return Ok even after a failure, which is why SlotTexture records the failure in the
  // slot.
  if (r == hr::False) return hr::False;
  // The worker has handed back the job's record either way.
  jobId = kNoJob;
  return r;
}

// Copies the decoded system texture into video memory, once; later calls just mark the slot as
// used. Finish must have collected the job first, or this fails. On return video is either null or
// completely filled.
HRESULT CSRImage::MakeVideoTexture() {
  if (jobId != kNoJob || !system.DeviceTexture()) return hr::Fail;
  // Set before the early return so that a picture drawn again from an existing texture also counts
  // as used; CTWork_StaffRole::Move releases the video textures of pictures left unmarked.
  used = 1;
  if (video) return hr::Ok;
  CGraphics& g = TheGraphics();
  HRESULT h = g.CreateVideoTexture(&video, system.Size(), 1, system.Format(), false, u"");
  if (Failed(h)) {
    video = nullptr;
    return h;
  }
  h = video->AttachSystemTexture(&system);
  if (Succeeded(h)) h = video->UpdateFromSystemTexture(true);
  if (Failed(h)) {
    g.ReleaseVideoTexture(video);
    video = nullptr;
  }
  return h;
}

// ---- the 3D background ----

void CStaffRole_3dBg::Reset() {
  enabled = 0;
  spare = 0;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  g.SetMultisampleAntialias(true);
}

void CStaffRole_3dBg::Update(u32) {}
void CStaffRole_3dBg::Draw() {}

// ---- the launcher ----

CTWork_StaffRoleInter::CTWork_StaffRoleInter() { FrameIntervalOverride = kFrameIntervalMs; }

CTWork_StaffRoleInter::~CTWork_StaffRoleInter() {
  // The roll is killed before the override is lifted, so the child does not outlive the launcher's
  // work if the scene is torn down early.
  TaskKill(child);
  FrameIntervalOverride = 0;
}

// Pushes the launcher scene and returns before any of the roll is loaded. The number is not tested
// here: a bad one surfaces in StaffRoleInterFirst, where it is reported as fatal. While another
// scene change is pending the call fails with Busy.
HRESULT StartStaffRole(u32 roll) {
  if (TaskIsScenePending()) return Error(LW_HERE, hr::Busy);
  CTaskInfo* task = CreateTask(nullptr, u"");
  CTaskWorkAlloc<CTWork_StaffRoleInter> alloc;
  auto* work = task ? dynamic_cast<CTWork_StaffRoleInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  work->roll = roll;
  task->SetMainProc(&StaffRoleInterFirst, nullptr);
  TaskPushScene(task);
  return hr::Ok;
}

namespace {
// The script passes its number as it stands: a negative one is a roll
// number past the table and fails as one.
HRESULT StartStaffRoleFromScript(i32 roll) { return StartStaffRole(static_cast<u32>(roll)); }
}  // namespace

// The script side reaches the roll through this function pointer; passing false takes the pointer
// away again.
void InstallStaffRole(bool on) { AdvPart::SetStaffRoleStart(on ? &StartStaffRoleFromScript : nullptr); }

// Runs for one step: it creates the roll as a child and then hands the task over to
// StaffRoleInterWait.
TaskResult StaffRoleInterFirst(CTaskInfo* task) {
  CTWork_StaffRoleInter* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  if (Result r = CreateStaffRoleTask(&work->child, task, work->roll); Failed(r)) return Fatal(LW_HERE, r);
  task->SetMainProc(&StaffRoleInterWait, nullptr);
  return TASK_CONTINUE;
}

TaskResult StaffRoleInterWait(CTaskInfo* task) {
  CTWork_StaffRoleInter* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  // The scene is popped once its root has ended.
  if (!work->child || !work->child->IsActive()) task->End();
  return TASK_CONTINUE;
}

// Builds the roll task, starts its work and ties it to the parent last, so a task whose Start
// failed is deleted without ever having been attached.
Result CreateStaffRoleTask(CTaskInfo** cell, CTaskInfo* parent, u32 roll) {
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_StaffRole> alloc;
  auto* work = task ? dynamic_cast<CTWork_StaffRole*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  if (Result r = work->Start(task, roll); Failed(r)) {
    TaskDelete(task, LW_HERE);
    return LogResultError(LW_HERE, r);
  }
  TaskAttach(parent, task);
  return hr::Ok;
}

// ---- the roll ----

CTWork_StaffRole::~CTWork_StaffRole() {
  // The order matters: pending loads are cancelled first, then the player is cleared before the
  // sequence it points to. The worker is suspended again only if it was so before Start took it
  // over.
  ReleaseAll();
  keyPlayer_.Clear();
  keySequence_.Clear();
  if (holdsWorker_ && workerWasSuspended_) g_ThreadWorker.Suspend();
}

// Also called at the head of Start, so that a restarted work object begins with empty slots and no
// strips. The worker's remembered state is left alone, as it belongs to the object's whole life.
void CTWork_StaffRole::ReleaseAll() {
  for (CSRImage& image : images_) image.Release();
  for (auto& layer : strips_) layer.clear();
  definition_[0] = definition_[1] = nullptr;
  task_ = nullptr;
}

// Prepares everything and leaves the state at 1; the clock and the music start with the first
// Step. Layer 0 must exist, layer 1 may be absent.
Result CTWork_StaffRole::Start(CTaskInfo* task, u32 roll) {
  if (!task) return Error(LW_HERE, hr::InvalidArg);
  ReleaseAll();
  task->SetMovePriority(kMovePriority);
  task->SetDrawPriority(kDrawPriority);
  task->SetMainProc(&StaffRoleTaskMove, nullptr);
  task->SetDrawProc(&StaffRoleTaskDraw, nullptr);
  // Hidden until state 1 has computed the first positions and key values; otherwise a frame could
  // be drawn from zeroed data.
  task->Hide();
  task_ = task;
  // A variable that is missing or 0 means the roll has not been seen through yet, and UpdateSkip
  // then holds back the ordinary skip request.
  notPassed_ = GetScenarioVariableValue(u"bStaffRolePassed", 0) == 0 ? 1 : 0;
  definition_[0] = GetStaffRollDefinition(roll, 0);
  definition_[1] = GetStaffRollDefinition(roll, 1);
  if (!definition_[0]) return Error(LW_HERE, hr::InvalidArg);
  roll_ = roll;
  keyOutput_ = StaffRollKey{};
  drawMode_ = 0;
  const i32 backBuffer = static_cast<i32>(TheGraphics().GetPresentParams().backBufferHeight);
  screenHeight_ = backBuffer > 0 ? backBuffer : kScreenHeightDefault;

  for (u32 layer = 0; layer < 2; ++layer) {
    const StaffRollDefinition* d = definition_[layer];
    if (!d) continue;
    std::vector<StripPosition>& strips = strips_[layer];
    try {
      strips.assign(d->stripCount, StripPosition{});
    } catch (const std::bad_alloc&) {
      return Error(LW_HERE, hr::OutOfMemory);
    }
    double sum = 0;
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StaffRollEntry& e = d->strips[i];
      strips[i].source[0] = e.left;
      strips[i].source[1] = e.top;
      strips[i].source[2] = e.left + e.width;
      strips[i].source[3] = e.top + e.height;
      sum += e.advance;
    }
    const double length = sum + screenHeight_;
    // The lead is extra distance below the screen that delays the first strip. With strips adding
    // up to 9280, height 720, base and scroll time 100000 and lead-in 20000: length 10000, lead
    // 10000 / 80000 * 20000 = 2500, distance 12500, start 3220. At 20000 ms the column has moved
    // 2500 and its top stands at 720, the bottom edge; at 100000 it is at -9280, just gone. Base
    // and lead-in must differ, as their difference divides.
    const double lead = length / (d->leadInBase - d->leadInTime) * d->leadInTime;
    layerDistance_[layer] = length + lead;
    layerStart_[layer] = static_cast<i32>(lead) + screenHeight_;
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StaffRollEntry& e = d->strips[i];
      i32 x = 0;
      // The table's x is the left edge, the centre or the last pixel column of the strip. For x
      // 640 and width 100 the left edge becomes 640, 590 or 541.
      switch (e.align) {
        case 0: x = e.x; break;
        case 1: x = e.x - (e.width >> 1); break;
        case 2: x = e.x - (e.width - 1); break;
        default: break;
      }
      strips[i].x = static_cast<float>(x);
    }
  }

  background_.enabled = 0;
  background_.spare = 0;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  g.SetMultisampleAntialias(true);

  // The key player first: where it stands says which pictures are loaded.
  if (HRESULT h = StartKeys(definition_[0]->keys, definition_[0]->keyCount); Failed(h)) return h;

  // No job starts before all are queued; from then on the worker runs for
  // the whole roll, and the state it had comes back when the roll goes.
  if (!holdsWorker_) {
    workerWasSuspended_ = g_ThreadWorker.IsSuspended();
    holdsWorker_ = true;
  }
  g_ThreadWorker.Suspend();
  const Result loaded = QueueLoads();
  // Resumed before the result is looked at, so a failed start does not leave the worker suspended
  // by this function.
  g_ThreadWorker.Resume();
  if (Failed(loaded)) return LogResultError(LW_HERE, loaded);

  state_ = 1;
  skipRequest_ = 0;
  return hr::Ok;
}

// Asking twice is harmless: a slot that is queued, loaded or failed is left alone, so strips
// sharing a sheet load it once. A slot number outside the range means no picture and is not an
// error.
Result CTWork_StaffRole::QueueSlot(i32 slot) {
  if (slot < 0 || slot >= kSlotCount) return hr::Ok;
  CSRImage& image = images_[slot];
  // A slot that failed stays skipped: loading it again would fail again.
  if (image.failed || image.jobId != CSRImage::kNoJob || image.system.DeviceTexture()) return hr::Ok;
  if (Result r = image.Load(static_cast<u32>(slot)); Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}

// Queues the text sheets first and then the pictures near the start. A failure that carries a file
// fault costs the pictures but not the roll; one without a fault is returned and ends Start.
Result CTWork_StaffRole::QueueLoads() {
  // A set that cannot be read leaves every slot skipped: the roll goes on
  // over black, its music and its time as they are, and the player is told.
  if (const Result r = CheckImageSet(&setShownAs_); Failed(r)) {
    if (!r.Fault()) return r;
    for (CSRImage& image : images_) image.failed = true;
    NotePictureFault(r);
    return hr::Ok;
  }
  // A slot whose set fails it now is skipped and told as any picture of
  // the roll; what fails for another cause ends the start.
  const auto queue = [this](i32 slot) -> Result {
    const Result r = QueueSlot(slot);
    if (Failed(r) && r.Fault()) {
      // Indexing is in range here, because QueueSlot returns Ok for numbers outside the slots and
      // can fail only after that test.
      SlotFailed(images_[slot], r);
      return hr::Ok;
    }
    return r;
  };
  for (const StaffRollDefinition* d : definition_) {
    if (!d) continue;
    for (u32 i = 0; i < d->stripCount; ++i) {
      if (Result r = queue(d->strips[i].slot); Failed(r)) return r;
    }
  }
  // The slideshow's first pictures; the rest follow as it comes near them.
  const u32 reach = PicturesInReach();
  for (i32 slot = 0; slot < kPictureCount; ++slot) {
    if (!(reach & 1u << slot)) continue;
    if (Result r = queue(slot); Failed(r)) return r;
  }
  return hr::Ok;
}

// Returns a bit mask with one bit for each picture slot wanted now or within kLoadLeadMs, so
// kPictureCount may not exceed 32. The text sheets are never part of it.
u32 CTWork_StaffRole::PicturesInReach() const {
  u32 reach = 0;
  const auto mark = [&reach](const StaffRollPicture& p) {
    if (p.slot >= 0 && p.slot < kPictureCount) reach |= 1u << p.slot;
  };
  // The values last evaluated are what Draw will use, even just after state 4 has restarted the
  // player on other keys, so their pictures are kept first.
  for (const StaffRollPicture& p : keyOutput_.group)
    if (p.alpha > 0) mark(p);
  if (!keyPlayer_.IsStarted()) return reach;
  // Between two keys a group draws the first one's picture with an alpha on
  // its way to the second one's: shown unless both are transparent. The
  // table plays once, so the time played is the position in it.
  const u64 from = keyPlayer_.GetTotalTime(), to = from + kLoadLeadMs;
  const u32 count = keySequence_.GetCount();
  for (u32 i = 0; i < count; ++i) {
    const KeyFrameRecord* key = keySequence_.GetFrame(i);
    const KeyFrameRecord* next = keySequence_.GetFrame(i + 1);
    // Keys are in time order. With starts 0, 4000 and 9000, a time of 5000 and a reach to 8000,
    // the first is skipped because its successor has begun, the second is examined, and the third
    // ends the loop.
    if (key->start > to) break;
    if (next && next->start <= from) continue;
    const auto* a = static_cast<const StaffRollKey*>(key->value);
    // The last key has no successor and is compared with itself, so its visible pictures stay in
    // reach until the roll is over.
    const auto* b = next ? static_cast<const StaffRollKey*>(next->value) : a;
    for (int g = 0; g < 3; ++g)
      if (a->group[g].alpha > 0 || b->group[g].alpha > 0) mark(a->group[g]);
  }
  return reach;
}

// Run after each Step, this slides the window of loaded pictures along the key table: those coming
// into reach are queued, those left behind are released or have their load cancelled. A load that
// fails here marks its slot and does not stop the roll.
void CTWork_StaffRole::HoldPicturesInReach() {
  const u32 reach = PicturesInReach();
  for (i32 slot = 0; slot < kPictureCount; ++slot) {
    CSRImage& image = images_[slot];
    if (reach & 1u << slot) {
      if (Result r = QueueSlot(slot); Failed(r)) SlotFailed(image, r);
    } else if (image.jobId != CSRImage::kNoJob || image.system.DeviceTexture() || image.video) {
      image.Release();
    }
  }
}

// Binds a key table to the player and starts it at 0. The sequence receives pointers into the
// table, so the table must outlive the playing. An empty table is an error.
HRESULT CTWork_StaffRole::StartKeys(const StaffRollKey* keys, u32 count) {
  std::vector<KeyFrameInput> frames(count);
  for (u32 i = 0; i < count; ++i) frames[i] = KeyFrameInput{keys[i].length, 0, 0, &keys[i]};
  // The player is cleared before the sequence is set again, because it may still refer to the old
  // contents.
  keyPlayer_.Clear();
  if (count == 0 || !keySequence_.Set(count, frames.data(), kKeySequenceFlags) ||
      !keyPlayer_.Allocate(1, sizeof(StaffRollKey)) || !keyPlayer_.SetSequence(0, &keySequence_) ||
      !keyPlayer_.SetCallback(&InterpolateKey) || !keyPlayer_.Start(0)) {
    return Error(LW_HERE, hr::Fail);
  }
  return hr::Ok;
}

// Positions are computed from elapsed_ anew and not moved step by step, so rounding does not build
// up and state 5 can run the roll backwards by lowering elapsed_.
void CTWork_StaffRole::UpdatePositions() {
  for (u32 layer = 0; layer < 2; ++layer) {
    const StaffRollDefinition* d = definition_[layer];
    if (!d) continue;
    // With start 3220, distance 12500 and scroll time 100000, half the time gives 3220 - 0.5 *
    // 12500 = -3030 for the first strip; the following ones lie below it by the advances added up.
    double y = layerStart_[layer] - static_cast<double>(elapsed_) / d->scrollTime * layerDistance_[layer];
    for (u32 i = 0; i < d->stripCount; ++i) {
      strips_[layer][i].y = static_cast<float>(y);
      y += d->strips[i].advance;
    }
  }
}

void CTWork_StaffRole::EvaluateKeys() {
  // Without a started player keyOutput_ keeps its last values, and the pictures stay as they were.
  if (keyPlayer_.IsStarted()) keyPlayer_.Evaluate(&keyOutput_, nullptr, nullptr);
}

// The roll runs by real milliseconds, less the time a box stood over it.
u32 CTWork_StaffRole::RealMs() {
  const u32 now = SceneClockMs();
  const u32 ms = now - lastTime_;
  lastTime_ = now;
  return ms;
}

// Decides anew each frame whether the roll is to end early; state 2 is the one state that acts on
// it. While a modal box is up the previous answer stands.
void CTWork_StaffRole::UpdateSkip() {
  if (!TaskIsModalActive()) {
    skipRequest_ = IsSkipRequested() ? 1 : 0;
    // Fast-forward that is merely still held is dropped, so a key kept down from before the roll
    // does not skip it; the frame of the press itself counts.
    if (g_InputPlus.IsActionHeld(kFastForward, 0) && !g_InputPlus.IsActionPressed(kFastForward, 0)) skipRequest_ = 0;
    if (!definition_[0]->skippable || notPassed_) skipRequest_ = 0;
  }
  // Tested last and outside the conditions above, so holding this action requests the end even on
  // a first viewing or with a roll marked as not skippable.
  if (g_InputPlus.IsActionHeld(kDecide, 0)) skipRequest_ = 1;
}

// One frame of the roll. Faults noted by the start or the last Draw are told first, then time
// advances, and the loads follow the new time.
HRESULT CTWork_StaffRole::Move(u32 frameMs) {
  TellPictureFault();
  if (HRESULT h = Step(frameMs); Failed(h)) return Traced(LW_HERE, h);
  HoldPicturesInReach();
  // Only pictures in use keep video memory; the text sheets keep theirs.
  for (i32 slot = 0; slot < kPictureCount; ++slot) {
    CSRImage& image = images_[slot];
    // The marks were set by the Draw since the previous Move. A picture not drawn loses its video
    // texture but keeps the system one, from which it can be rebuilt without reading the file.
    if (!image.used && image.video) {
      TheGraphics().ReleaseVideoTexture(image.video);
      image.video = nullptr;
    }
    image.used = 0;
  }
  return hr::Ok;
}

// The states run 1 start, 2 scrolling, 3 slowing down, 4 turning round, 5 running back, 6 fade
// begins, 7 fading, and 0 idle. A roll without a second part goes from 2 straight to 6.
HRESULT CTWork_StaffRole::Step(u32 frameMs) {
  const StaffRollDefinition* d = definition_[0];
  switch (state_) {
    case 0:
      return hr::Ok;
    case 1:
      // The clock is read here and not in Start, so the time spent loading does not push the roll
      // ahead of its music.
      lastTime_ = SceneClockMs();
      elapsed_ = 0;
      fadeElapsed_ = 0;
      UpdatePositions();
      EvaluateKeys();
      task_->Show();
      background_.enabled = 1;
      AdvSound::BgmCommand(AdvSound::kSoundOpPlay, d->music, false, 0, 256);
      state_ = 2;
      return hr::Ok;
    case 2: {
      const u32 ms = RealMs();
      elapsed_ += ms;
      UpdateSkip();
      keyPlayer_.Step(ms);
      UpdatePositions();
      EvaluateKeys();
      // The second part is tested before the end and the skip, so it wins when they fall in the
      // same step; states 3 to 5 do not look at the skip request.
      if (d->secondPartTime > 0 && elapsed_ >= static_cast<u32>(d->secondPartTime)) {
        partTimer_ = 0;
        state_ = 3;
      } else if (elapsed_ >= d->endTime || skipRequest_) {
        state_ = 6;
      }
      return hr::Ok;
    }
    case 3: {
      // The scroll brakes along a half cosine from full speed to none. Halfway through the
      // slowdown a 16 ms frame adds 16 * 0.5 = 8 ms to the roll. The key player is not stepped, so
      // the pictures hold still. A slowdown time of 0 moves on to state 4 at once.
      partTimer_ = std::min(partTimer_ + frameMs, d->slowdownTime);
      const double ease = d->slowdownTime ? 0.5 + 0.5 * std::cos(M_PI * partTimer_ / d->slowdownTime) : 0.0;
      elapsed_ += static_cast<u32>(frameMs * ease);
      UpdatePositions();
      EvaluateKeys();
      if (partTimer_ >= d->slowdownTime) state_ = 4;
      return hr::Ok;
    }
    case 4: {
      partTimer_ = 0;
      // How many milliseconds of roll go back for each real one: with 90000 played and 3000 to
      // rewind in, the rate is 30 and a 16 ms frame takes back 480.
      rewindRate_ = d->rewindTime > 0 ? static_cast<double>(elapsed_) / d->rewindTime : 0.0;
      if (AdvSound::IsBgmPlaying(0)) AdvSound::BgmCommand(AdvSound::kSoundOpStop, 0, false, 100, 0);
      AdvSound::BgmCommand(AdvSound::kSoundOpPlay, d->secondMusic, false, 0, 256);
      if (HRESULT h = StartKeys(d->secondKeys, d->secondKeyCount); Failed(h)) return h;
      // State 3 did not use the real clock, so its length is discarded here; otherwise the first
      // rewind step would jump by all of it.
      lastTime_ = SceneClockMs();
      state_ = 5;
      return hr::Ok;
    }
    case 5: {
      const u32 ms = RealMs();
      partTimer_ += ms;
      keyPlayer_.Step(ms);
      const u32 back = static_cast<u32>(ms * rewindRate_);
      // elapsed_ is unsigned, so a step larger than what is left is stopped at 0 and cannot wrap
      // round.
      elapsed_ = back < elapsed_ ? elapsed_ - back : 0;
      UpdatePositions();
      EvaluateKeys();
      if (static_cast<i32>(partTimer_) >= d->rewindTime) state_ = 6;
      return hr::Ok;
    }
    case 6:
      // From here on positions and keys are no longer recomputed, so text and pictures stand still
      // under the fade. The music is given the same fade time as the screen.
      elapsed_ += RealMs();
      fadeElapsed_ = 0;
      if (AdvSound::IsBgmPlaying(0)) AdvSound::BgmCommand(AdvSound::kSoundOpStop, 0, false, d->fadeTime, 0);
      state_ = 7;
      return hr::Ok;
    case 7:
      elapsed_ += RealMs();
      fadeElapsed_ += frameMs;
      if (fadeElapsed_ >= d->fadeTime) {
        // Held at the full time so that a last Draw covers the screen completely. State 0 then
        // makes further steps do nothing.
        fadeElapsed_ = d->fadeTime;
        task_->End();
        state_ = 0;
      }
      return hr::Ok;
    default:
      return Error(LW_HERE, hr::Fail);
  }
}

// The way from a slot to something drawable, null meaning leave it out this time. The slot must
// have been queued before: an empty one fails in MakeVideoTexture and is marked as failed. The
// number is not tested here, so callers must pass one within the slots.
CVTexture* CTWork_StaffRole::SlotTexture(i32 slot) {
  CSRImage& image = images_[slot];
  if (image.failed) return nullptr;
  Result r = image.Finish();
  // Still waiting is not a failure: the slot stays unmarked and is tried again at the next draw.
  if (r == hr::False) return nullptr;
  if (Succeeded(r)) r = image.MakeVideoTexture();
  if (Failed(r)) {
    SlotFailed(image, r);
    return nullptr;
  }
  return image.video;
}

void CTWork_StaffRole::SlotFailed(CSRImage& image, const Result& failure) {
  // Once: the slot stays as it is, and every later frame would say the same.
  image.failed = true;
  LogResultError(LW_HERE, failure);
  NotePictureFault(failure);
}

// Keeps the first fault until TellPictureFault takes it; the ones that follow are traced by
// SlotFailed but not kept, so several pictures failing together lead to one notice.
void CTWork_StaffRole::NotePictureFault(const Result& failure) {
  if (Failed(pictureFault_)) return;
  // A picture whose texture memory ran short for is one of the set, whole:
  // told as memory under the set's name. Any other failure of the device
  // reads no file and is only traced.
  if (!failure.Fault() && IsOutOfMemoryCode(failure.Code()) && !setShownAs_.empty()) {
    pictureFault_ = DataFailure(setShownAs_, DataFaultKind::Broken, failure.Code());
    return;
  }
  if (failure.Fault()) pictureFault_ = failure;
}

// Once in a run, whichever pictures fail and however often the roll is
// seen: the roll goes on without them, as it did.
void CTWork_StaffRole::TellPictureFault() {
  if (!Failed(pictureFault_)) return;
  // Copied and cleared before the notice goes up, so a call made while it is shown finds nothing
  // left to tell.
  const Result told = pictureFault_;
  pictureFault_ = hr::Ok;
  TellFaultOnce(kPictureNotice, told);
}

HRESULT CTWork_StaffRole::DrawPictures() {
  CGraphics& g = TheGraphics();
  const Rect screen{0, 0, kScreenWidth, screenHeight_};
  g.RestoreSamplerFilters(0);
  // Drawn from the last group to the first, which puts group 0 on top. A sprite that fails is
  // traced and the others are still drawn.
  for (int group = 2; group >= 0; --group) {
    const StaffRollPicture& p = keyOutput_.group[group];
    if (p.slot >= kSlotCount || p.slot < 0 || p.alpha <= 0) continue;
    CVTexture* texture = SlotTexture(p.slot);
    if (!texture) continue;
    const CSRImage& image = images_[p.slot];
    // Covers the decoded picture's own size and not the texture's, which may be larger.
    const Rect source{0, 0, static_cast<i32>(image.size[0]), static_cast<i32>(image.size[1])};
    const u16 alpha = static_cast<u16>(std::min(p.alpha, 255));
    if (HRESULT h = DrawTextureSpriteF(&g, &screen, p.x, p.y, texture, &source, 0, 0, 1, 1, 0, 0xFFFFFF, alpha,
                                       blendslot::Normal, 0);
        Failed(h)) {
      LogHResultError(LW_HERE, h);
    }
  }
  return hr::Ok;
}

// Draws the strips of both layers straight onto the screen. Those outside it are passed on as
// well, so this path asks for all text sheets from the first frame.
HRESULT CTWork_StaffRole::DrawFlatStrips() {
  CGraphics& g = TheGraphics();
  const Rect screen{0, 0, kScreenWidth, screenHeight_};
  for (u32 layer = 0; layer < 2; ++layer) {
    const StaffRollDefinition* d = definition_[layer];
    if (!d) continue;
    for (u32 i = 0; i < d->stripCount; ++i) {
      CVTexture* texture = SlotTexture(d->strips[i].slot);
      if (!texture) continue;
      const StripPosition& s = strips_[layer][i];
      const Rect source{s.source[0], s.source[1], s.source[2], s.source[3]};
      if (HRESULT h = DrawTextureSpriteF(&g, &screen, static_cast<float>(d->xOffset) + s.x, s.y, texture, &source, 0,
                                         0, 1, 1, 0, 0xFFFFFF, 255, blendslot::Normal, 0);
          Failed(h)) {
        LogHResultError(LW_HERE, h);
      }
    }
  }
  return hr::Ok;
}

// Paints from back to front: pictures, text, then the black of the fade. The states are restored
// between them because each pass may leave its own behind.
HRESULT CTWork_StaffRole::Draw() {
  CGraphics& g = TheGraphics();
  if (HRESULT h = DrawPictures(); Failed(h)) return h;
  g.SetPointFilter(0);
  g.RestoreDefaultStates();
  g.SetDefaultProjection();
  g.RestoreSamplerFilters(0);
  if (drawMode_ == 0) {
    if (HRESULT h = DrawFlatStrips(); Failed(h)) return h;
  } else {
    if (HRESULT h = DrawTiltedStrips(0); Failed(h)) return h;
    // The tilted pass sets its own camera, blending and cull mode, which must not reach the fade
    // rectangle.
    g.RestoreDefaultStates();
    g.SetDefaultProjection();
  }
  g.SetPointFilter(0);
  if (fadeElapsed_ != 0) {
    // A fade time of 0 would divide by zero and is taken as 1. At 1000 of 2000 ms the level is
    // 1000 * 256 / 2000 = 128; at the end 256 is cut to 255.
    const u32 fade = definition_[0]->fadeTime ? definition_[0]->fadeTime : 1;
    const u64 level = std::min<u64>(255, static_cast<u64>(fadeElapsed_) * 256 / fade);
    const Rect screen{0, 0, kScreenWidth, kScreenHeightDefault};
    for (const StaffRollDefinition* d : definition_) {
      if (!d) continue;
      if (HRESULT h = DrawRectSprite(&g, &screen, 0, 0, 1, 1, 0, 0x000000, static_cast<u16>(level), blendslot::Normal);
          Failed(h)) {
        LogHResultError(LW_HERE, h);
      }
    }
  }
  return hr::Ok;
}

// ---- tilted strips ----

namespace {

// The member order and the 24 bytes (12 position, 4 colour, 8 texture) must match kTiltFvf, as the
// device reads the array by that format with this size as stride.
struct TiltVertex {
  float x, y, z;
  u32 diffuse;
  float u, v;
};
static_assert(sizeof(TiltVertex) == 24);
constexpr u32 kTiltFvf = 0x142;  // XYZ | DIFFUSE | TEX1
constexpr float kTopAngle = 10.0f, kBottomAngle = -25.0f;
constexpr float kDegree = 3.14159265f / 180.0f;

// The tint of a strip: from deep blue through white to amber as the ramp
// value (1.5 sin of the angle's place in its range, capped) rises.
u32 TiltTint(float place) {
  // The clamp also catches the tiny negative sine at place 1. For place 1/6 the value is 1.5 * 0.5
  // = 0.75, halfway between white and amber: 255, 223, 172. Both ends of the screen come out blue,
  // the middle amber.
  const float v = std::clamp(1.5f * std::sin(place * 3.14159265f), 0.0f, 1.0f);
  static const float ramp[3][3] = {{0.35f, 0.45f, 0.9f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.75f, 0.35f}};
  const int lo = v < 0.5f ? 0 : 1;
  const float t = v < 0.5f ? v * 2 : (v - 0.5f) * 2;
  u32 c = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const float value = ramp[lo][k] + (ramp[lo + 1][k] - ramp[lo][k]) * t;
    c |= static_cast<u32>(std::lround(value * 255.0f)) << (16 - 8 * k);
  }
  return c;
}

}  // namespace

HRESULT CTWork_StaffRole::DrawTiltedStrip(CVTexture* texture, const StripPosition& strip, float xOffset) {
  // Keeps place within 0 to 1, on which the angle and the tint rely.
  if (!texture || strip.y < 0 || strip.y > static_cast<float>(screenHeight_)) return hr::Ok;
  g::Device* device = TheGraphics().GetDevice();
  const float place = 1.0f - strip.y / static_cast<float>(screenHeight_);  // 0 at the bottom, 1 at the top
  // Tilts from -25 degrees at the bottom of the screen to 10 at the top; halfway up it is -7.5.
  const float angle = (kBottomAngle + (kTopAngle - kBottomAngle) * place) * kDegree;
  const float w = static_cast<float>(strip.source[2] - strip.source[0]);
  const float h = static_cast<float>(strip.source[3] - strip.source[1]);
  if (w <= 0 || h <= 0) return hr::Ok;
  // The strip in a world whose origin is the screen's top-left corner, y up.
  const float x0 = xOffset + strip.x, y0 = -strip.y;
  // The quad hangs from 0 down to -h, so it is first raised by h / 2 to put its middle line on the
  // axis, then turned, then moved to its place. Without the first shift it would swing about its
  // top edge.
  const xm::Matrix4 world =
      xm::Multiply(xm::Multiply(xm::Translation(0, h / 2, 0), xm::RotationX(angle)), xm::Translation(x0, y0 - h / 2, 0));
  device->SetTransform(g::TS::World, world);
  // One side length serves both directions, since the textures are square.
  const float side = static_cast<float>(texture->Size());
  const float u0 = strip.source[0] / side, v0 = strip.source[1] / side;
  const float u1 = strip.source[2] / side, v1 = strip.source[3] / side;
  const u32 tint = TiltTint(place);
  const TiltVertex v[6] = {
      {0, 0, 0, tint, u0, v0}, {w, 0, 0, tint, u1, v0}, {0, -h, 0, tint, u0, v1},
      {w, 0, 0, tint, u1, v0}, {w, -h, 0, tint, u1, v1}, {0, -h, 0, tint, u0, v1},
  };
  device->SetTexture(0, texture->DeviceTexture());
  const HRESULT r = device->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2, v, sizeof(TiltVertex));
  if (Failed(r)) return Traced(LW_HERE, r);
  return hr::Ok;
}

// Sets up camera and states once for all strips, then draws those whose top lies on the screen.
// The two look vectors point the same way, so the camera number changes just the field of view, 45
// or 60 degrees.
HRESULT CTWork_StaffRole::DrawTiltedStrips(u32 camera) {
  g::Device* device = TheGraphics().GetDevice();
  const xm::Vec3 eye{250.0f, 100.0f, -2880.0f};
  const xm::Vec3 look = camera == 0 ? xm::Vec3{-5.0f, -5.0f, 10.0f} : xm::Vec3{-10.0f, -10.0f, 20.0f};
  const float fov = (camera == 0 ? 45.0f : 60.0f) * kDegree;
  // The camera looks at the column from in front of the screen's middle.
  const xm::Vec3 at{eye.x + look.x, eye.y + look.y, eye.z + look.z};
  // Moves the middle of a 1280 by 720 screen, at (640, -360) with y up, to the origin the camera
  // is placed around.
  const xm::Matrix4 centre = xm::Translation(-640.0f, 360.0f, 0);
  device->SetTransform(g::TS::View, xm::Multiply(centre, xm::LookAtLH(eye, at, {0, 1.0f, 0})));
  device->SetTransform(g::TS::Projection, xm::PerspectiveFovLH(fov, 0.75f, 50.0f, 5000.0f));
  device->SetVertexShader(nullptr);
  device->SetFVF(kTiltFvf);
  GsBlendFunc::Add::SetRenderStates(device, 1);
  GsBlendFunc::Add::SetTextureStageStates(device, 0);
  device->SetRenderState(g::RS::Clipping, 1);
  device->SetRenderState(g::RS::Lighting, 0);
  device->SetRenderState(g::RS::ZEnable, g::zb::False);
  device->SetRenderState(g::RS::ZWriteEnable, 0);
  device->SetRenderState(g::RS::CullMode, g::cull::None);
  for (u32 layer = 0; layer < 2; ++layer) {
    const StaffRollDefinition* d = definition_[layer];
    if (!d) continue;
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StripPosition& s = strips_[layer][i];
      // Tested before SlotTexture, so a strip off the screen neither waits for its sheet nor makes
      // a texture.
      if (s.y < 0 || s.y > static_cast<float>(screenHeight_)) continue;
      CVTexture* texture = SlotTexture(d->strips[i].slot);
      if (!texture) continue;
      if (HRESULT h = DrawTiltedStrip(texture, s, static_cast<float>(d->xOffset)); Failed(h)) return h;
    }
  }
  device->SetTexture(0, nullptr);
  return hr::Ok;
}

// ---- task procedures ----

TaskResult StaffRoleTaskMove(CTaskInfo* task) {
  CTWork_StaffRole* work = nullptr;
  HRESULT h = TaskGetWorkAs(task, &work);
  // Passes the capped frame time, which drives the slowdown and the fade; the scrolling itself
  // reads the scene clock through RealMs.
  if (Succeeded(h)) h = work->Move(g_FrameTimer.cappedElapsed);
  if (Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

TaskResult StaffRoleTaskDraw(CTaskInfo* task) {
  CTWork_StaffRole* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetDefaultProjection();
  g.SetFullViewport();
  if (Failed(g.BeginScene())) return TASK_ERROR;
  const HRESULT h = work->Draw();
  // Called before the result is examined, so a BeginScene that succeeded is closed even when the
  // drawing failed.
  g.EndScene();
  if (Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

// ---- the honeycomb ----

HRESULT CRaudomHoneycomb::Initialise(CVTexture* texture, const Rect* source, const i32* positions) {
  if (!texture || !source || !positions) return Error(LW_HERE, hr::InvalidArg);
  cells_.clear();
  idle_.clear();
  texture_ = texture;
  source_ = *source;
  spawnMs_ = 0;
  for (const i32* p = positions; p[0] >= 0; p += 2) {
    idle_.push_back(static_cast<u32>(cells_.size()));
    cells_.push_back(Cell{p[0], p[1], 0, 0, 0});
  }
  return hr::Ok;
}

// Cells pass through states 0 idle, 1 fading in, 2 shown and 3 fading out. idle_ holds exactly the
// indices in state 0, which is why the active count is the difference of the two sizes.
void CRaudomHoneycomb::Update(u32 ms) {
  spawnMs_ += ms;
  if (spawnMs_ >= kSpawnMs) {
    // Set to 0 rather than reduced, so a long frame wakes one cell at most, and a try with no free
    // cell waits a full interval again.
    spawnMs_ = 0;
    const size_t active = cells_.size() - idle_.size();
    if (!idle_.empty() && active < kMaxActive) {
      const int r = random_ ? random_() : std::rand();
      // Widened before the sign is turned, because the lowest 32-bit value has no positive
      // counterpart. The test for an empty list above also keeps this from dividing by zero.
      const size_t pick = static_cast<size_t>(r < 0 ? -static_cast<i64>(r) : r) % idle_.size();
      Cell& c = cells_[idle_[pick]];
      idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
      c.state = 1;
      c.elapsed = 0;
      c.alpha = 0;
    }
  }
  for (u32 i = 0; i < cells_.size(); ++i) {
    Cell& c = cells_[i];
    switch (c.state) {
      case 1:
        c.elapsed += ms;
        if (c.elapsed < kFadeMs) {
          c.alpha = static_cast<u16>(static_cast<float>(c.elapsed) / kFadeMs * 255.0f);
        } else {
          // Time beyond the end of a phase is dropped and the next one starts from 0, so a large
          // step moves a cell on by one state at most.
          c.elapsed = 0;
          c.state = 2;
          c.alpha = 255;
        }
        break;
      case 2:
        c.alpha = 255;
        c.elapsed += ms;
        if (c.elapsed >= kShowMs) {
          c.elapsed = 0;
          c.state = 3;
        }
        break;
      case 3:
        c.elapsed += ms;
        if (c.elapsed < kFadeMs) {
          c.alpha = static_cast<u16>(255.0f - static_cast<float>(c.elapsed) / kFadeMs * 255.0f);
        } else {
          c.elapsed = 0;
          c.state = 0;
          c.alpha = 0;
          // The index returns to the idle list at the same moment as the state becomes 0; one
          // without the other would upset the active count.
          idle_.push_back(i);
        }
        break;
      default:
        break;
    }
  }
}

// Draws the cells that are not idle, faded by the caller's alpha as well. Unlike the roll's
// sprites, the first failure ends the pass and is returned.
HRESULT CRaudomHoneycomb::Draw(u16 alpha) {
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  const Rect screen{0, 0, 1280, 720};
  for (const Cell& c : cells_) {
    if (c.state == 0 || c.alpha == 0) continue;
    // Scales one alpha by the other: 128 under 128 gives 128 * 128 / 255 = 64.
    const u16 a = static_cast<u16>(static_cast<u32>(c.alpha) * alpha / 255);
    if (HRESULT h = DrawTextureSprite(&g, &screen, c.x, c.y, texture_, &source_, 0, 0, 1, 1, 0, 0xFFFFFF, a,
                                      blendslot::Normal, 0);
        Failed(h)) {
      return Traced(LW_HERE, h);
    }
  }
  return hr::Ok;
}

}  // namespace StaffRole
