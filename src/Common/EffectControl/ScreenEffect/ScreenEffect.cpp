/*
 * Holds what the screen effects share: screen size, frame time, task start, screen capture, scene
 * setup and checksummed state records. An effect sets up its work, calls StartEffectTask, and from
 * then on draws between BeginEffectScene and EndEffectScene. WriteEffectRecord and
 * ReadEffectRecord are mirror images and have to change together.
 */
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

#include <bit>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/FrameTimer.h"

// Parameter fields are stored as the blocks hold them in memory.
static_assert(std::endian::native == std::endian::little);

namespace {
constexpr i32 kDefaultWidth = 1280, kDefaultHeight = 720;
constexpr u32 kTagBytes = 4;
}  // namespace

i32 EffectScreenWidth() {
  const u32 w = TheGraphics().GetPresentParams().backBufferWidth;
  // A back buffer size of 0 falls back to the default, so callers that halve the size or build a
  // rectangle from it do not get an empty screen.
  return w ? static_cast<i32>(w) : kDefaultWidth;
}

i32 EffectScreenHeight() {
  const u32 h = TheGraphics().GetPresentParams().backBufferHeight;
  return h ? static_cast<i32>(h) : kDefaultHeight;
}

u32 EffectFrameTime() { return g_FrameTimer.cappedElapsed; }

void StartEffectTask(CTaskInfo* task, CTaskInfo* parent, u32 movePriority, u32 drawPriority, TaskProc main,
                     TaskProc draw, TaskProc queuedMain) {
  // Priorities and procedures are set before the task is attached to its parent, so it joins the
  // tree fully configured.
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  task->SetMainProc(main, queuedMain);
  task->SetDrawProc(draw, nullptr);
  TaskShow(task);
  TaskAttach(parent, task);
}

bool IsEffectGatedOff(bool obeySetting) { return obeySetting && g_SystemInf.GetTransitionFlags(false) == 0; }

// Resets viewport, render states and the filters of sampler 0 on the way, so a caller has to set
// its own states after this call, not before.
HRESULT CaptureScreenForEffect(CVTexture* texture) {
  CGraphics& g = TheGraphics();
  g.SetFullViewport();
  g.RestoreDefaultStates();
  g.RestoreSamplerFilters(0);
  const HRESULT h = g.CaptureBackBufferToTexture(texture);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void CEffectDrawGuard::Note(const SourcePos* where, HRESULT h) {
  // NotImpl and InvalidArg count as lasting: they are logged once and set the flag for good. Other
  // failures are logged each time and leave the caller free to try again.
  if (Succeeded(h) || refused_) return;
  LogHResultError(where, h);
  refused_ = h == hr::NotImpl || h == hr::InvalidArg;
}

namespace screeneffect_detail {

bool BeginEffectScene(bool defaultProjection) {
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  if (defaultProjection) g.SetDefaultProjection();
  g.SetFullViewport();
  return Succeeded(g.BeginScene());
}

void EndEffectScene() { TheGraphics().EndScene(); }

}  // namespace screeneffect_detail

HRESULT WriteEffectRecord(IRWFile* file, const char* tag, const EffectRecordField* fields, u32 count) {
  if (!file || !tag || (count && !fields)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // All fields are checked before the first write, so a bad argument leaves the file untouched. A
  // write that fails later can leave a partial record behind.
  for (u32 i = 0; i < count; ++i)
    if (!fields[i].data) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u16 crc = 0;
  HRESULT h = file->WriteCrc16(tag, kTagBytes, &crc);
  for (u32 i = 0; i < count && Succeeded(h); ++i) h = file->WriteCrc16(fields[i].data, fields[i].size, &crc);
  if (Succeeded(h)) {
    // The checksum covers the tag and the fields and is stored high byte first: 0x1234 becomes
    // 0x12, 0x34.
    const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
    h = file->Write(trailer, sizeof trailer);
  }
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT ReadEffectRecord(IRFile* file, const char* tag, const EffectRecordField* fields, u32 count) {
  if (!file || !tag || (count && !fields)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  for (u32 i = 0; i < count; ++i)
    if (!fields[i].data) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u16 crc = 0;
  char stored[kTagBytes];
  HRESULT h = file->ReadCrc16(stored, kTagBytes, &crc);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Comparing the tag first means that a record of another kind is rejected before any field is
  // overwritten.
  for (u32 i = 0; i < kTagBytes; ++i)
    if (stored[i] != tag[i]) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  for (u32 i = 0; i < count; ++i) {
    // Values go straight into the caller's fields before the checksum is known, so after a failure
    // they may be partly or wholly overwritten.
    h = file->ReadCrc16(fields[i].data, fields[i].size, &crc);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  u8 trailer[2];
  // The trailer is run through the checksum as well, and Crc16Checks judges the final value, so no
  // separate comparison of the two bytes is needed.
  h = file->ReadCrc16(trailer, sizeof trailer, &crc);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (!Crc16Checks(crc)) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}
