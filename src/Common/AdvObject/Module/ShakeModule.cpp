/*
 * Turns elapsed time into a swinging offset and hands it to the owner on every update. Start
 * splits the period into two lobes and resets the wave; Step advances it, counts finished lobes
 * and works out the position. Once the lobe limit is reached, Update applies the end option from
 * the flags.
 */
#include "Common/AdvObject/Module/ShakeModule.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/AdvObject/Object.h"
#include "platform/base/Format.h"

namespace AdvObject {
namespace {

// The order here is the saved layout: seven 4-byte fields and one byte make the 29 bytes of
// GetParamSize, without the padding. The caller's array needs room for eight blocks.
template <class P>
u32 ShakeModuleSavedBlocks(P& p, ByteBlock* b) {
  const ByteBlock blocks[] = {{&p.flags, 4},  {&p.mode, 4}, {&p.interval, 4}, {&p.rangeX, 4},
                              {&p.rangeY, 4}, {&p.time, 4}, {&p.cycles, 4},   {&p.half, 1}};
  std::copy(std::begin(blocks), std::end(blocks), b);
  return 8;
}

}  // namespace

HRESULT ShakeWave::Start(const ShakeParams& p) {
  // A lobe of 0 ms would divide by zero at every step: refused, stopped.
  if (p.time < 2) {
    *this = ShakeWave{};
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Such a mode is traced but still runs: the offset stays 0 while the lobes are counted to their
  // end.
  if (p.mode >= 2) TraceLog(LW_HERE, kTraceError, u"error");
  mode_ = p.mode;
  rangeX_ = p.rangeX;
  rangeY_ = p.rangeY;
  lobeLength_ = p.time / 2;
  limit_ = p.cycles;
  x_ = y_ = 0;
  lobes_ = t_ = halfSteps_ = 0;
  return hr::Ok;
}

bool ShakeWave::Step(u32 e) {
  const u32 L = lobeLength_;
  if (L == 0) return false;
  t_ += e;
  // The peak in the middle of a lobe is shown even when a frame jumps it.
  if (halfSteps_ < (2 * t_) / L) {
    ++halfSteps_;
    // With a lobe of 100 ms, a step from 40 to 70 is pulled back to 50, where the triangle has its
    // full range. The second half step is even and leaves the time alone, so the lobe can end.
    if (halfSteps_ & 1) t_ = (halfSteps_ * L) / 2;
  }
  if (t_ >= L) {
    // One step finishes at most one lobe, however long it is.
    ++lobes_;
    t_ %= L;
    halfSteps_ = 0;
  }
  const double x = static_cast<double>(t_) / L;
  double v = 0;
  const bool odd = (lobes_ & 1) != 0;
  if (mode_ == 0) {
    const bool rising = t_ < L / 2;
    // At 25 of 100 ms in an even lobe x is 0.25, doubled below to 0.5: a range of 10 gives an
    // offset of 5. Odd lobes mirror this.
    v = odd ? (rising ? -x : x - 1) : (rising ? x : 1 - x);
    v *= 2;
  } else if (mode_ == 1) {
    // Here the even lobes are the negative ones, so the first lobe runs opposite to the
    // triangle's.
    v = std::sin((odd ? 1 : -1) * std::numbers::pi * x);
  }
  x_ = static_cast<i32>(rangeX_ * v);
  y_ = static_cast<i32>(rangeY_ * v);
  return lobes_ < limit_;
}

// Ending the owner's task takes precedence when both flags are set. With neither flag the module
// simply stays.
void ApplyTempMotionEnd(CModule* module, u32 flags) {
  if (flags & kTempMotionEndTask) {
    if (module->GetOwner() != nullptr) module->GetOwner()->EndTask();
  } else if (flags & kTempMotionDeleteSelf) {
    module->SetState(module->GetState() | kModuleFinished);
  }
}

HRESULT CModule_TempMotion_Shake::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  ByteBlock b[8];
  return ReadModuleFields(LW_HERE, b, ShakeModuleSavedBlocks(params_, b), cursor, remaining, crc);
}

HRESULT CModule_TempMotion_Shake::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock b[8];
  return WriteModuleFields(LW_HERE, b, ShakeModuleSavedBlocks(params_, b), cursor, remaining, crc);
}

HRESULT CModule_TempMotion_Shake::Start() { return wave_.Start(params_); }

bool CModule_TempMotion_Shake::Describe(char16_t* text) {
  if (text == nullptr) return false;
  char16_t cycles[16];
  if (params_.cycles == kShakeEndless) {
    plat::Format(cycles, 16, u"infinity");
  } else {
    plat::Format(cycles, 16, u"%u", params_.cycles);
  }
  plat::Format(text, kModuleDescribeUnits,
               u"Option=0x%08x, Mode=%u, Interval=%u, RangeX=%d, RangeY=%d, Time=%u, Cycle=%s, +Half=%s",
               params_.flags, params_.mode, params_.interval, params_.rangeX, params_.rangeY, params_.time, cycles,
               YesNoText(params_.half != 0));
  return true;
}

// Changes only the stored parameters: a running wave keeps its own copies until the next Start.
bool CModule_TempMotion_Shake::SetParams(const void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, &params_, block, size, sizeof(ShakeParams));
}

bool CModule_TempMotion_Shake::GetParams(void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, block, &params_, size, sizeof(ShakeParams));
}

bool CModule_TempMotion_Shake::Update(u32 elapsed) {
  wave_.Step(elapsed);
  if (owner_ != nullptr) owner_->SetModuleOffset(wave_.OffsetX(), wave_.OffsetY());
  if (!wave_.IsRunning()) ApplyTempMotionEnd(this, params_.flags);
  return true;
}

void ShakeModuleFault() { TraceLog(LW_HERE, kTraceError, u"error"); }

}  // namespace AdvObject
