/*
 * Stores snapshots of the live sound manager in a fixed array, filled from index 0 upwards, with
 * depth_ giving both the count and the next free slot. Initialize has to bind the live manager
 * before Push or Pop will work, and Release undoes that binding. Push copies live state into the
 * next slot; Pop merges the top slot back into the live manager and then reloads its objects.
 * Write and Read move only the levels below depth_ through a save file.
 */
#include "Common/SoundControl/SoundStack.h"

#include <cstring>

#include "Common/SoundControl/SoundCommand.h"
#include "Lib/app/CRC.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvSound {

namespace {
constexpr u8 kASSkTag[4] = {'A', 'S', 'S', 'k'};

HRESULT SoundStackRefuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}
}  // namespace

CSoundStack::~CSoundStack() { Release(); }

HRESULT CSoundStack::Initialize(CSndManager* live) {
  for (CSndManager& level : levels_) {
    const HRESULT h = level.Initialize(nullptr, false);
    if (Failed(h)) return h;
  }
  live_ = live;
  depth_ = 0;
  (void)flag_;
  return hr::Ok;
}

HRESULT CSoundStack::Push() {
  if (!live_) return SoundStackRefuse(LW_HERE, kHrSndNotBound);
  // With ten levels stored depth_ is 10, one past the last slot, so an eleventh push is refused.
  if (depth_ >= kSoundStackLevels) return SoundStackRefuse(LW_HERE, hr::Fail);
  const HRESULT h = levels_[depth_].CopyStateFrom(live_, nullptr, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Counted only after the copy succeeded, so a failed push leaves the depth as it was.
  ++depth_;
  return hr::Ok;
}

HRESULT CSoundStack::Pop(u32 flags, u32 fadeMs) {
  if (!live_) return SoundStackRefuse(LW_HERE, kHrSndNotBound);
  if (depth_ == 0) return SoundStackRefuse(LW_HERE, kHrSoundStackEmpty);
  // These parameters live in this call's frame, so the address handed to the merge is good only
  // until Pop returns.
  SoundPopParams params{flags, fadeMs};
  HRESULT h = live_->CopyStateFrom(&levels_[depth_ - 1], &MergeStackedSound, reinterpret_cast<uintptr_t>(&params));
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The level keeps its bytes until the next push overwrites them.
  --depth_;
  // The level is already off the stack here, so a failed reload is reported but the pop still
  // counts.
  if (live_->IsBound()) {
    h = live_->ReloadAllObjects();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

HRESULT CSoundStack::Write(plat::FileHandle file) {
  const u8 depth[4] = {static_cast<u8>(depth_), static_cast<u8>(depth_ >> 8), static_cast<u8>(depth_ >> 16),
                       static_cast<u8>(depth_ >> 24)};
  u16 crc = 0;
  if (!WriteFileCrc16(file, kASSkTag, 4, &crc) || !WriteFileCrc16(file, depth, 4, &crc) ||
      !WriteCrc16Trailer(file, crc)) {
    return SoundStackRefuse(LW_HERE, HResultFromLastError());
  }
  for (u32 i = 0; i < depth_; ++i) {
    const HRESULT h = levels_[i].WriteState(file);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CSoundStack::Read(plat::FileHandle file) {
  // Four bytes of tag, four of depth, low byte first, and the two-byte CRC trailer; 03 00 00 00 is
  // a depth of 3.
  u8 head[10];
  u16 crc = 0;
  if (!ReadFileCrc16(file, head, 10, &crc)) return SoundStackRefuse(LW_HERE, HResultFromLastError());
  if (std::memcmp(head, kASSkTag, 4) != 0) return SoundStackRefuse(LW_HERE, kHrBrokenData);
  const u32 depth = head[4] | head[5] << 8 | head[6] << 16 | static_cast<u32>(head[7]) << 24;
  // The depth bounds the loop over levels_, so it is checked before any level is read.
  if (depth > kSoundStackLevels || !Crc16Checks(crc)) return SoundStackRefuse(LW_HERE, kHrBrokenData);
  for (u32 i = 0; i < depth; ++i) {
    const HRESULT h = levels_[i].ReadState(file, nullptr, 0);
    if (Failed(h)) return h;
  }
  // Set last, so a level that fails to read returns with the old depth.
  depth_ = depth;
  return hr::Ok;
}

HRESULT CSoundStack::CopyFrom(CSoundStack* other) {
  if (!other) return SoundStackRefuse(LW_HERE, hr::InvalidArg);
  for (u32 i = 0; i < kSoundStackLevels; ++i) {
    const HRESULT h = levels_[i].CopyStateFrom(&other->levels_[i], nullptr, 0);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  depth_ = other->depth_;
  return hr::Ok;
}

void CSoundStack::Clear() {
  for (CSndManager& level : levels_) level.ClearContents();
  depth_ = 0;
}

void CSoundStack::Release() {
  for (CSndManager& level : levels_) level.Clear();
  depth_ = 0;
  live_ = nullptr;
}

}  // namespace AdvSound
