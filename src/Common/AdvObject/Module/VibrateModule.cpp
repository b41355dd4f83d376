/*
 * Adds smooth random jitter to the owner's module offset, scale and rotation. Random bytes from
 * one table shared by all instances become nine keys per channel; Step moves along the keys,
 * interpolates between neighbours and multiplies by a strength that goes from the begin to the end
 * range. Start must succeed before Step has any effect. Update reads the owner's current values,
 * lets Step change them and writes them back.
 */
#include "Common/AdvObject/Module/VibrateModule.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/AdvObject/Module/ShakeModule.h"
#include "Common/AdvObject/Object.h"
#include "Lib/app/CRC.h"
#include "platform/base/Format.h"

namespace AdvObject {
namespace {

int StandardRandom() { return std::rand(); }

VibrateRandomSource g_random = StandardRandom;
std::vector<i8> g_noise;  // filled from the source at first use

const std::vector<i8>& NoiseTable() {
  if (g_noise.empty()) {
    g_noise.resize(kVibrateNoiseSize);
    for (i8& n : g_noise) n = static_cast<i8>(g_random() & 0xFF);
  }
  return g_noise;
}

// The mask wraps the index because the table size is a power of two: 0x40002 reads entry 2, so the
// b + 5 of MakeKeys stays inside.
i32 Noise(const std::vector<i8>& table, u32 k) { return table[k & (kVibrateNoiseSize - 1)]; }

}  // namespace

void SetVibrateRandomSource(VibrateRandomSource source) {
  g_random = source != nullptr ? source : StandardRandom;
  // An empty table is the sign to refill. Keys already drawn by a running noise stay until its
  // next refill.
  g_noise.clear();
}

void FillVibrateNoiseTable() { NoiseTable(); }

// The progress is a fraction of 65536, so 100 to 200 at 32768 gives 150. The product needs 64
// bits.
i32 VibrateLerpFixed(i32 a, i32 b, u32 progress) {
  return a + static_cast<i32>((static_cast<i64>(b - a) * progress) >> 16);
}

float VibrateLerpFloat(float a, float b, float p) { return a + (b - a) * p; }

// Opposite percentages cancel out: 50 multiplies by 1.5 and -50 divides by 1.5. A negative v
// therefore never brings a positive value to zero or below.
float VibrateAdjustPercent(float value, float v) {
  if (v > 0) return value + value * v / 100.0f;
  if (v < 0) return value * 100.0f / (100.0f - v);
  return value;
}

namespace {
// Only x and y are checked, since they are multiplied by 65536 in 32 bits: 32767 still fits, 32768
// would overflow.
bool RangeFits(i32 v) { return v >= kVibrateRangeMin && v <= kVibrateRangeMax; }
bool RangesFit(const VibrateParams& p) {
  return RangeFits(p.begin.x) && RangeFits(p.begin.y) && RangeFits(p.end.x) && RangeFits(p.end.y);
}
}  // namespace

bool VibrateNoise::Start(const VibrateParams& p) {
  if (p.time == 0 || p.interval == 0 || p.speed == 0 || !RangesFit(p)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *this = VibrateNoise{};
  time_ = p.time;
  interval_ = p.interval;
  speed_ = p.speed;
  beginX_ = p.begin.x, beginY_ = p.begin.y, endX_ = p.end.x, endY_ = p.end.y;
  beginSx_ = static_cast<float>(p.begin.sx), beginSy_ = static_cast<float>(p.begin.sy);
  beginAngle_ = static_cast<float>(p.begin.angle);
  endSx_ = static_cast<float>(p.end.sx), endSy_ = static_cast<float>(p.end.sy);
  endAngle_ = static_cast<float>(p.end.angle);
  // Step recomputes the strengths only when an interval has passed, so the begin values must be in
  // place for the steps before that.
  rangeX_ = beginX_ * 65536;
  rangeY_ = beginY_ * 65536;
  rangeSx_ = beginSx_, rangeSy_ = beginSy_, rangeAngle_ = beginAngle_;
  // Key 0 is still zero from the reset, so the jitter grows out of the resting position.
  MakeKeys(false);
  return true;
}

void VibrateNoise::MakeKeys(bool refill) {
  const std::vector<i8>& n = NoiseTable();
  if (refill) {
    // The last key becomes the first of the new run, which keeps the motion continuous across the
    // refill.
    posX_[0] = posX_[8], posY_[0] = posY_[8];
    scaleX_[0] = scaleX_[8], scaleY_[0] = scaleY_[8];
    angle_[0] = angle_[8];
  }
  for (int i = 1; i <= 8; ++i) {
    const u32 b = static_cast<u32>(g_random());
    // A byte of -128 gives -65536, which is -1.0 in 16.16, so a position can use its full range.
    // The scale and angle keys below stay within a quarter of theirs.
    posX_[i] = Noise(n, b) * 512;
    posY_[i] = Noise(n, b + 1) * 512;
    scaleX_[i] = Noise(n, b + 3) / 512.0f;
    scaleY_[i] = Noise(n, b + 4) / 512.0f;
    angle_[i] = Noise(n, b + 5) / 512.0f;
  }
}

void VibrateNoise::Step(u32 e, i32* x, i32* y, float* sx, float* sy, float* angle) {
  if (time_ == 0) return;  // never started
  elapsed_ = elapsed_ + e < time_ ? elapsed_ + e : time_;
  timer_ += e;
  if (timer_ >= interval_) {
    // The surplus is dropped: with an interval of 20, a step of 50 ms still makes one advance.
    timer_ = 0;
    // A speed of 125 adds 65536, a whole key per advance; a speed of 10 adds 5242 and needs 13
    // advances.
    progress_ += static_cast<u32>((static_cast<u64>(speed_) << 19) / 1000);
    if (progress_ >= 65536) {
      ++index_;
      progress_ = 0;
      // The index stays at 7 or below after this, so reading key i + 1 stays within the nine keys.
      if (index_ == 8) {
        index_ = 0;
        MakeKeys(true);
      }
    }
    // The elapsed share in 256ths: halfway it is 128, and a range from 10 to 20 becomes 15 in
    // 16.16.
    const i64 f = static_cast<i64>((static_cast<u64>(elapsed_) * 256) / time_);
    const float g = static_cast<float>(elapsed_) / static_cast<float>(time_);
    rangeX_ = static_cast<i32>(beginX_ * 65536LL + ((static_cast<i64>(endX_ - beginX_) * 65536 * f) >> 8));
    rangeY_ = static_cast<i32>(beginY_ * 65536LL + ((static_cast<i64>(endY_ - beginY_) * 65536 * f) >> 8));
    rangeSx_ = VibrateLerpFloat(beginSx_, endSx_, g);
    rangeSy_ = VibrateLerpFloat(beginSy_, endSy_, g);
    rangeAngle_ = VibrateLerpFloat(beginAngle_, endAngle_, g);
  }
  const u32 i = index_;
  const i32 kx = VibrateLerpFixed(posX_[i], posX_[i + 1], progress_);
  const i32 ky = VibrateLerpFixed(posY_[i], posY_[i + 1], progress_);
  *x += static_cast<i32>((static_cast<i64>(kx) * rangeX_) >> 32);
  *y += static_cast<i32>((static_cast<i64>(ky) * rangeY_) >> 32);
  const float p = static_cast<float>(progress_) / 65536.0f;
  *sx = VibrateAdjustPercent(*sx, VibrateLerpFloat(scaleX_[i], scaleX_[i + 1], p) * rangeSx_);
  *sy = VibrateAdjustPercent(*sy, VibrateLerpFloat(scaleY_[i], scaleY_[i + 1], p) * rangeSy_);
  *angle += VibrateLerpFloat(angle_[i], angle_[i + 1], p) * rangeAngle_;
}

HRESULT CModule_TempMotion_Vibrate::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  // Read into a local first, so a failed read or a range that does not fit leaves the current
  // parameters alone.
  VibrateParams read;
  ByteBlock b[] = {{&read, sizeof(read)}};
  const HRESULT h = ReadModuleFields(LW_HERE, b, 1, cursor, remaining, crc);
  if (Failed(h)) return h;
  if (!RangesFit(read)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  params_ = read;
  return hr::Ok;
}

HRESULT CModule_TempMotion_Vibrate::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock b[] = {{&params_, sizeof(params_)}};
  return WriteModuleFields(LW_HERE, b, 1, cursor, remaining, crc);
}

HRESULT CModule_TempMotion_Vibrate::Start() {
  // A refusal is not passed on: a noise that never started counts as not running, and the first
  // Update applies the end option.
  noise_.Start(params_);
  return hr::Ok;
}

bool CModule_TempMotion_Vibrate::Describe(char16_t* text) {
  if (text == nullptr) return false;
  const VibrateParams& p = params_;
  plat::Format(text, kModuleDescribeUnits,
               u"Option=0x%08x, Time=%u, Interval=%u, Speed=%u, [ BeginRange x=%d, y=%d, sx=%d, sy=%d, ang=%d ] "
               u"[ EndRange x=%d, y=%d, sx=%d, sy=%d, ang=%d ]",
               p.flags, p.time, p.interval, p.speed, p.begin.x, p.begin.y, p.begin.sx, p.begin.sy, p.begin.angle,
               p.end.x, p.end.y, p.end.sx, p.end.sy, p.end.angle);
  return true;
}

// The ranges are not checked here but in the next Start, which also brings the new values into the
// noise. Update reads the flags directly.
bool CModule_TempMotion_Vibrate::SetParams(const void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, &params_, block, size, sizeof(VibrateParams));
}

bool CModule_TempMotion_Vibrate::GetParams(void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, block, &params_, size, sizeof(VibrateParams));
}

bool CModule_TempMotion_Vibrate::Update(u32 elapsed) {
  if (owner_ != nullptr) {
    Point offset{};
    float scale[2] = {100, 100};
    owner_->GetModuleOffset(&offset);
    owner_->GetModuleScale(scale);
    float angle = owner_->GetModuleRotation();
    noise_.Step(elapsed, &offset.x, &offset.y, &scale[0], &scale[1], &angle);
    // Must follow Step, so that x takes the final y scale and both axes match.
    if (params_.flags & kVibrateScaleXFromY) scale[0] = scale[1];
    owner_->SetModuleOffset(offset.x, offset.y);
    owner_->SetModuleScale(scale[0], scale[1]);
    // Keeps the angle within one turn in tenths of a degree, sign included: 3700 becomes 100,
    // -3700 becomes -100.
    owner_->SetModuleRotation(std::fmod(angle, 3600.0f));
  }
  // Without an owner the noise is not stepped, so a started one does not reach its end.
  if (!noise_.IsRunning()) ApplyTempMotionEnd(this, params_.flags);
  return true;
}

void VibrateModuleFault() { TraceLog(LW_HERE, kTraceError, u"error"); }

}  // namespace AdvObject
