/*
 * Moves values over time and uses that to drive a zooming item list. ValueTween evaluates a
 * quadratic from its elapsed time and lands exactly on its end value; PingPongTween runs it out
 * and back, carrying overrun time into the return leg. LinearStep does the same job by counted
 * steps in fixed point, and the free functions compute spline and wave values. ZoomList gives each
 * item a tween for its scale: Update advances the tweens, lays the items out, finds the one under
 * the pointer and starts new tweens when that changes.
 */
#include "Lib/user/ValueTween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {
constexpr float kTinyDuration = 0.000001f;
// One in 32.32 fixed point: the upper half of the i64 is the whole number, the lower half the
// fraction.
constexpr i64 kFixedOne = i64{1} << 32;

// A missing key counts as all zeros.
const KbKey& KeyOrZero(const KbKey* key) {
  static const KbKey zero{};
  return key != nullptr ? *key : zero;
}

// Tangent scale t12 / (t01 + t12); intervals that add up to nothing give a
// flat tangent instead of a division by zero.
float IntervalScale(float t12, float tSum) { return tSum != 0.0f ? t12 / tSum : 0.0f; }
}  // namespace

// ---------------------------------------------------------------- ValueTween

float ValueTween::PositionAt(float t) const {
  // Start value plus v*t + a*t*t/2. offset_ is nonzero only for negative modes, whose time runs
  // from -duration up to 0.
  return (acceleration_ * t * 0.5f + velocity_) * t + start_ + offset_;
}

bool ValueTween::IsRunning() const {
  // Negative modes end when elapsed_ reaches 0. Adding the duration on both sides also ends the
  // run when the time left is too small to change the float sum.
  if (mode_ < 0) return duration_ > duration_ + elapsed_;
  return duration_ > elapsed_;
}

void ValueTween::Start(float duration, float start, float end, int mode) {
  elapsed_ = 0;
  duration_ = duration;
  start_ = start;
  end_ = end;
  offset_ = 0;
  value_ = previous_ = start;
  mode_ = static_cast<i16>(mode);
  if (duration > kTinyDuration) {
    if (mode_ != 0) {
      velocity_ = 0;
      // Chosen so that a*d*d/2 equals the distance. From 0 to 10 in 2 s this gives 5, and the
      // value after 1 s is 2.5: a slow start.
      acceleration_ = ((end - start) / (duration * duration)) * 2.0f;
      if (mode_ < 0) {
        // Runs the same parabola towards its peak, for a slow end. From 0 to 10 in 2 s, time goes
        // from -2 to 0 with acceleration -5 and offset 10, so halfway gives -2.5 + 10 = 7.5.
        acceleration_ = -acceleration_;
        elapsed_ = -duration;
        offset_ = end - start;
      }
    } else {
      acceleration_ = 0;
      velocity_ = (end - start) / duration;
    }
  } else {
    velocity_ = 0;
    // No time to move: the value is at the end at once, and previous_ with it.
    value_ = previous_ = end;
  }
  const float distance = end - start;
  if (static_cast<float>(std::fabs(static_cast<double>(distance))) < kTinyDuration) {
    // Setting elapsed_ to duration_ makes IsRunning() false for negative modes as well, since
    // duration_ is not greater than twice itself.
    if (IsRunning()) elapsed_ = duration_;
    value_ = end;
  }
}

void ValueTween::StartMsU(u32 durationMs, float start, float end, int mode) {
  Start(static_cast<float>(durationMs) / 1000.0f, start, end, mode);
}

void ValueTween::StartMs(i32 durationMs, float start, float end, int mode) {
  Start(static_cast<float>(durationMs) / 1000.0f, start, end, mode);
}

void ValueTween::Restart() { Start(duration_, start_, end_, mode_); }

int ValueTween::Step(float seconds) {
  previous_ = value_;
  elapsed_ += seconds;
  return Settle();
}

int ValueTween::Settle() {
  if (IsRunning()) {
    value_ = PositionAt(elapsed_);
    return 1;
  }
  // Takes the stored end instead of the formula, so neither rounding nor an overlong step leaves
  // the value beside its target.
  value_ = end_;
  return 0;
}

// A slow start played backwards is a slow end, so swapping 1 and -1 makes a reversed run retrace
// the same curve. Other modes stay as they are.
int ValueTween::Mirrored(int mode) { return mode == 1 ? -1 : mode == -1 ? 1 : mode; }

int ValueTween::StepMs(u32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }
int ValueTween::StepMsInt(i32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }

void ValueTween::Finish() {
  if (IsRunning()) {
    elapsed_ = duration_;
    value_ = end_;
  }
}

void ValueTween::Reset() {
  duration_ = 0;
  elapsed_ = 0;
  end_ = start_;
  offset_ = 0;
  mode_ = 0;
  velocity_ = 0;
  value_ = previous_ = start_;
}

void ValueTween::Reverse(bool restart) {
  // Saved first because Start overwrites elapsed_.
  const float t = elapsed_;
  Start(duration_, end_, start_, Mirrored(mode_));
  if (restart) return;
  previous_ = value_;
  elapsed_ = std::fabs(t) + elapsed_;
  Settle();
}

// ------------------------------------------------------------- PingPongTween

void PingPongTween::Start(float totalSeconds, float start, float end, int mode) {
  // The total time covers both legs, so each gets half.
  returning_ = 0;
  ValueTween::Start(totalSeconds * 0.5f, start, end, mode);
}

void PingPongTween::StartMsU(u32 totalMs, float start, float end, int mode) {
  Start(static_cast<float>(totalMs) / 1000.0f, start, end, mode);
}

void PingPongTween::StartMs(i32 totalMs, float start, float end, int mode) {
  Start(static_cast<float>(totalMs) / 1000.0f, start, end, mode);
}

// Returns 1 while either leg runs and 0 once the return leg is over. With 1 s legs from 0 to 10 in
// mode 0, a first step of 1.25 s ends the outbound leg 250 ms late, so the return starts 250 ms
// in, at 7.5.
int PingPongTween::Step(float seconds) {
  if (ValueTween::Step(seconds) != 0) return 1;
  if (returning_ != 0) return 0;
  // The outbound leg just ended: the way back starts with the time it overran.
  const float over = mode_ >= 0 ? (duration_ - elapsed_) * 1000.0f : (duration_ - (duration_ + elapsed_)) * 1000.0f;
  // The clamp stops 128 short of 2^31, the largest float an i32 can hold. It keeps both the cast
  // and the later negation in range.
  const i32 overshootMs = static_cast<i32>(std::clamp(over, -2147483520.0f, 2147483520.0f));
  // Start stores its arguments, so from here on start_ and end_ are swapped and the return leg
  // ends at the original start.
  ValueTween::Start(duration_, end_, start_, Mirrored(mode_));
  returning_ = 1;
  return ValueTween::StepMsInt(overshootMs < 0 ? -overshootMs : overshootMs);
}

int PingPongTween::StepMs(u32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }
int PingPongTween::StepMsInt(i32 ms) { return Step(static_cast<float>(ms) / 1000.0f); }

// Either way returning_ is 0 afterwards, so the leg begun here counts as outbound and a return leg
// follows it.
void PingPongTween::Turn() {
  if (returning_ != 0) {
    returning_ = 0;
    ValueTween::Start(duration_, start_, end_, mode_);
    return;
  }
  ValueTween::Start(duration_, end_, start_, Mirrored(mode_));
}

// ---------------------------------------------------------------- LinearStep

void LinearStep::Init(i32 count, i32 start, i32 end) {
  remaining_ = count;
  if (count > 0) {
    // The distance wraps in 32 bits as the stored values do.
    const i32 distance = static_cast<i32>(static_cast<u32>(end) - static_cast<u32>(start));
    // Four steps from 0 to 10 give 2.5 each. The distance fits in 32 bits, so its product with
    // 2^32 just fits in an i64.
    step_ = static_cast<i64>(distance) * kFixedOne / count;
    value_ = static_cast<i64>(start) * kFixedOne;
  } else {
    step_ = 0;
    value_ = static_cast<i64>(end) * kFixedOne;
  }
  start_ = start;
  end_ = end;
  // Nothing to travel: the count is dropped so that Step reports the end at once.
  if (start == end) {
    remaining_ = 0;
    value_ = static_cast<i64>(end) * kFixedOne;
  }
}

bool LinearStep::Step(i32 n) {
  if (remaining_ <= 0) return false;
  const i64 left = static_cast<i64>(remaining_) - n;
  // The arriving step returns false and snaps to end_. This removes the error of the truncated
  // division, as with 10 / 3 per step.
  if (left <= 0) {
    Finish();
    return false;
  }
  // A negative n adds to the remaining count, which could then exceed an i32.
  remaining_ = static_cast<i32>(std::min<i64>(left, std::numeric_limits<i32>::max()));
  // Wrapping arithmetic: a huge backwards step must not be undefined.
  value_ = static_cast<i64>(static_cast<u64>(value_) + static_cast<u64>(step_) * static_cast<u64>(static_cast<i64>(n)));
  return true;
}

void LinearStep::Finish() {
  remaining_ = 0;
  value_ = static_cast<i64>(end_) * kFixedOne;
}

// ----------------------------------------------------------- interpolation

void HermiteBasis(float s, float* h00, float* h01, float* h10, float* h11) {
  // At s = 0 only h00 is 1, at s = 1 only h01, and the rest are 0, so a curve built from these
  // weights passes through both of its points. Outputs the caller does not want may be null.
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float b01 = 3.0f * s2 - 2.0f * s3;
  if (h01 != nullptr) *h01 = b01;
  if (h00 != nullptr) *h00 = 1.0f - b01;
  if (h10 != nullptr) *h10 = s3 - 2.0f * s2 + s;
  if (h11 != nullptr) *h11 = s3 - s2;
}

float* KbInterpolate(float* out, float t01, float t12, float t23, float p0, float p1, float p2, float p3,
                     const KbKey* key1, const KbKey* key2, float s) {
  const KbKey& a = KeyOrZero(key1);
  const KbKey& b = KeyOrZero(key2);
  // Kochanek-Bartels tangents: m1 leaves p1 and m2 arrives at p2. With zero keys and equal
  // intervals each is half the distance between the neighbouring points, so points 0, 1, 2, 3 give
  // tangents of 1 and, at s = 0.5, the value 1.5.
  const float m1 = ((1.0f - a.tension) * (1.0f + a.continuity) * (1.0f + a.bias) * (p1 - p0) +
                    (1.0f - a.tension) * (1.0f - a.continuity) * (1.0f - a.bias) * (p2 - p1)) *
                   IntervalScale(t12, t01 + t12);
  const float m2 = ((1.0f - b.tension) * (1.0f - b.continuity) * (1.0f + b.bias) * (p2 - p1) +
                    (1.0f - b.tension) * (1.0f + b.continuity) * (1.0f - b.bias) * (p3 - p2)) *
                   IntervalScale(t12, t12 + t23);
  float h00, h01, h10, h11;
  HermiteBasis(s, &h00, &h01, &h10, &h11);
  const float v = h00 * p1 + h01 * p2 + h10 * m1 + h11 * m2;
  if (out != nullptr) *out = v;
  return out;
}

float* KbInterpolateVec3(float* out, float t01, float t12, float t23, const float* p0, const float* p1,
                         const float* p2, const float* p3, const KbKey* key1, const KbKey* key2, float s) {
  // A null point leaves out unwritten, while null keys are allowed and count as zeros.
  if (out == nullptr || p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) return out;
  for (int i = 0; i < 3; ++i) KbInterpolate(&out[i], t01, t12, t23, p0[i], p1[i], p2[i], p3[i], key1, key2, s);
  return out;
}

// Period 1, range 0 to 1: it is 1 at whole x and 0 halfway between.
double CosineWave(double x) { return 0.5 + 0.5 * std::cos(6.283185307179586 * x); }

float SineEase(float x) {
  // Eases from 0 to 1 in two sine pieces. The first runs from 270 degrees back to 180, the second
  // from 0 to 90; both give 0.5 at x = 0.5, so they join without a jump. x = 0.25 gives about
  // 0.146.
  const float u = x < 0.5f ? 0.75f - x / 2.0f : (x - 0.5f) / 2.0f;
  const float angle = 2.0f * 3.1415927f * u;
  return static_cast<float>(0.5 + 0.5 * std::sin(static_cast<double>(angle)));
}

// ------------------------------------------------------------------ ZoomList

HRESULT ZoomList::Create(i32 count, const SourceItem* items, u32 flags) {
  // Checked before Release, so a null array leaves the existing list intact. A count of 0 or less
  // empties the list and still succeeds.
  if (items == nullptr) return hr::InvalidArg;
  Release();
  if (count <= 0) return hr::Ok;
  flags_ = flags;
  source_.reset(new (std::nothrow) SourceItem[count]);
  layout_.reset(new (std::nothrow) LayoutItem[count]());
  tweens_.reset(new (std::nothrow) ValueTween[count]);
  if (!source_ || !layout_ || !tweens_) {
    Release();
    return hr::OutOfMemory;
  }
  count_ = count;
  std::copy(items, items + count, source_.get());
  BuildLayout();
  // A zero duration puts the tween at its end at once, so every item rests at scale 1.
  for (i32 i = 0; i < count; ++i) tweens_[i].StartMs(0, 1.0f, 1.0f, 0);
  return hr::Ok;
}

void ZoomList::Release() {
  source_.reset();
  layout_.reset();
  tweens_.reset();
  flags_ = kDefaultFlags;
  totalWidth_ = totalHeight_ = 0;
  count_ = 0;
  hover_ = -1;
}

void ZoomList::BuildLayout() {
  const bool column = (flags_ & kColumn) != 0;
  i32 sumW = 0, sumH = 0, maxW = 0, maxH = 0;        // scaled sizes
  i32 srcSumW = 0, srcSumH = 0, srcMaxW = 0, srcMaxH = 0;  // source sizes
  for (i32 i = 0; i < count_; ++i) {
    const SourceItem& s = source_[i];
    LayoutItem& l = layout_[i];
    l.id = s.id;
    l.x = s.x;
    l.y = s.y;
    std::copy(s.data, s.data + 4, l.data);
    l.scale = tweens_[i].GetValue();
    // The cast drops the fraction: 25 pixels at scale 1.5 become 37.
    l.width = static_cast<i32>(static_cast<float>(s.width) * l.scale);
    l.height = static_cast<i32>(static_cast<float>(s.height) * l.scale);
    sumW += l.width;
    sumH += l.height;
    maxW = std::max(maxW, l.width);
    maxH = std::max(maxH, l.height);
    srcSumW += s.width;
    srcSumH += s.height;
    srcMaxW = std::max(srcMaxW, s.width);
    srcMaxH = std::max(srcMaxH, s.height);
  }
  totalWidth_ = column ? maxW : sumW;
  totalHeight_ = column ? sumH : maxH;
  if (count_ <= 0) return;

  // If several placement flags are set, the first in this order wins.
  const u32 placement = (flags_ & kStartAtAnchor)     ? kStartAtAnchor
                        : (flags_ & kCentreOnAnchor)  ? kCentreOnAnchor
                        : (flags_ & kEndAtAnchor)     ? kEndAtAnchor
                        : (flags_ & kCentreUnscaled)  ? kCentreUnscaled
                                                      : 0;
  if (placement == 0) return;  // the source positions stay
  if (placement == kCentreUnscaled) {
    // Works from source sizes only, so items keep their positions while their scales change.
    i32 cursor = column ? anchorY_ - (srcSumH >> 1) : anchorX_ - (srcSumW >> 1);
    for (i32 i = 0; i < count_; ++i) {
      const SourceItem& s = source_[i];
      LayoutItem& l = layout_[i];
      if (column) {
        l.y = cursor - (s.height >> 1);
        l.x = anchorX_ - (srcMaxW >> 1) - (s.width >> 1);
        cursor += s.height;
      } else {
        l.x = cursor - (s.width >> 1);
        l.y = anchorY_ - (srcMaxH >> 1) - (s.height >> 1);
        cursor += s.width;
      }
    }
    return;
  }
  // Along the main axis: start at the anchor, centre on it, or end at it.
  const i32 anchor = column ? anchorY_ : anchorX_;
  const i32 total = column ? totalHeight_ : totalWidth_;
  const i32 cross = column ? anchorX_ - (totalWidth_ >> 1) : anchorY_ - (totalHeight_ >> 1);
  auto size = [&](i32 i) { return column ? layout_[i].height : layout_[i].width; };
  // For a row with widths 30 and 50 and the anchor at 100, the x positions are 100 and 130 from
  // the start, 60 and 90 centred, and 70 and 20 at the end. size(0) needs at least one item, which
  // the early return ensures.
  i32 cursor = placement == kStartAtAnchor ? anchor : placement == kCentreOnAnchor ? anchor - (total >> 1) : anchor - size(0);
  for (i32 i = 0; i < count_; ++i) {
    LayoutItem& l = layout_[i];
    (column ? l.y : l.x) = cursor;
    (column ? l.x : l.y) = cross;
    if (placement == kEndAtAnchor) {
      // End-aligned items line up end to end, each moved by its own size.
      if (i + 1 < count_) cursor -= size(i + 1);
    } else {
      cursor += size(i);
    }
  }
}

HRESULT ZoomList::Update(u32 elapsedMs, i32 pointerX, i32 pointerY) {
  pointerX_ = pointerX;
  pointerY_ = pointerY;
  for (i32 i = 0; i < count_; ++i) tweens_[i].StepMs(elapsedMs);
  // The hit test needs the sizes after this time step, so the layout comes first. Where items
  // overlap, the last one under the pointer wins.
  BuildLayout();
  i32 hover = -1;
  for (i32 i = 0; i < count_; ++i) {
    const LayoutItem& l = layout_[i];
    // Unsigned differences: one comparison per edge pair, correct across 0.
    if (static_cast<u32>(pointerX) - static_cast<u32>(l.x) < static_cast<u32>(l.width) &&
        static_cast<u32>(pointerY) - static_cast<u32>(l.y) < static_cast<u32>(l.height))
      hover = i;
  }
  for (i32 i = 0; i < count_; ++i) {
    if (i == hover) {
      layout_[i].state |= kStateHover;
    } else {
      layout_[i].state &= ~kStateHover;
    }
  }
  // Only a change restarts the tweens; doing so on each update would keep setting their time back.
  if (hover != hover_) {
    hover_ = hover;
    Zoom();
  }
  // A zoom time of 0 changes the scales at once, and this second layout picks that up in the same
  // update.
  BuildLayout();
  return hr::Ok;
}

void ZoomList::Zoom() {
  // Every tween starts from its current value, so a change of hover in mid-zoom does not make
  // sizes jump. The hovered item and its neighbours get other targets below.
  for (i32 i = 0; i < count_; ++i) tweens_[i].StartMsU(zoomMs_, tweens_[i].GetValue(), 1.0f, 0);
  if (hover_ < 0) return;
  tweens_[hover_].StartMsU(zoomMs_, tweens_[hover_].GetValue(), zoomFactor_, 0);
  for (i32 d = 1; d <= 3; ++d) {
    // The extra size fades with distance: for a factor of 2, the neighbours at distance 1, 2 and 3
    // go to 1.5, about 1.33 and 1.25.
    const float scale = (zoomFactor_ - 1.0f) / static_cast<float>(d + 1) + 1.0f;
    for (i32 i : {hover_ - d, hover_ + d})
      if (i >= 0 && i < count_) tweens_[i].StartMsU(zoomMs_, tweens_[i].GetValue(), scale, 0);
  }
}

// An index outside the list is ignored. The new scale reaches the layout when it is next built,
// and the next change of hover replaces it.
void ZoomList::SetItemScale(i32 index, u32 durationMs, float scale) {
  if (index < 0 || index >= count_) return;
  tweens_[index].StartMsU(durationMs, tweens_[index].GetValue(), scale, 0);
}
