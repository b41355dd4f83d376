#pragma once
// Values animated over time, and the interpolation functions of key-frame
// animation:
//   ValueTween    a float moved from a start to an end value over a duration,
//                 at constant speed (mode 0), accelerating from rest (mode > 0)
//                 or decelerating to rest (mode < 0);
//   PingPongTween such a motion there and back, each leg half the duration;
//   LinearStep    an integer moved in equal 32.32 fixed-point steps;
//   KbInterpolate Kochanek-Bartels spline segments; HermiteBasis, CosineWave, SineEase;
//   ZoomList      a row or column of items magnified around the one under the pointer.
// Everything is single precision unless said otherwise, and nothing allocates
// except ZoomList.
#include <memory>

#include "platform/base/Types.h"

class ValueTween {
 public:
  void Start(float duration, float start, float end, int mode);
  void StartMsU(u32 durationMs, float start, float end, int mode);
  void StartMs(i32 durationMs, float start, float end, int mode);
  void Restart();

  // Advance; 1 while running, 0 when finished.
  int Step(float seconds);
  int StepMs(u32 ms);
  int StepMsInt(i32 ms);

  bool IsRunning() const;
  void Finish();
  void Reset();
  // Runs the motion back from where it is (restart = false) or from its new start.
  void Reverse(bool restart);

  float GetValue() const { return value_; }
  float GetStart() const { return start_; }
  float GetEnd() const { return end_; }
  float GetDelta() const { return value_ - previous_; }
  float GetDuration() const { return duration_; }
  float GetElapsed() const { return elapsed_; }
  int GetMode() const { return mode_; }

 protected:
  float PositionAt(float t) const;
  // The value at the elapsed time (the end value once finished); 1 while running.
  int Settle();
  // Accelerating and decelerating swap; other modes stay.
  static int Mirrored(int mode);

  float duration_ = 0;
  float elapsed_ = 0;
  float velocity_ = 0;
  float acceleration_ = 0;
  float value_ = 0;
  float previous_ = 0;
  float start_ = 0;
  float end_ = 0;
  i16 mode_ = 0;
  float offset_ = 0;
};

class PingPongTween : public ValueTween {
 public:
  void Start(float totalSeconds, float start, float end, int mode);
  void StartMsU(u32 totalMs, float start, float end, int mode);
  void StartMs(i32 totalMs, float start, float end, int mode);
  // 1 while the cycle runs, 0 once the way back has ended.
  int Step(float seconds);
  int StepMs(u32 ms);
  int StepMsInt(i32 ms);
  // Starts a new cycle from the end value the first leg was started with.
  void Turn();
  bool IsReturning() const { return returning_ != 0; }

 private:
  u32 returning_ = 0;
};

class LinearStep {
 public:
  void Init(i32 count, i32 start, i32 end);
  // Advances n steps; answers whether steps remain.
  bool Step(i32 n);
  i32 GetValue() const { return static_cast<i32>(value_ >> 32); }
  void Finish();
  i32 GetStart() const { return start_; }
  i32 GetEnd() const { return end_; }
  i32 GetRemaining() const { return remaining_; }

 private:
  i32 remaining_ = 0;
  i64 step_ = 0;
  i64 value_ = 0;
  i32 start_ = 0;
  i32 end_ = 0;
};

// Spline parameters of one key; a missing key counts as all zeros.
struct KbKey {
  float tension = 0;
  float continuity = 0;
  float bias = 0;
};

// The value between p1 (s = 0) and p2 (s = 1) of the Kochanek-Bartels spline
// through p0..p3, with t01, t12, t23 the time intervals between the keys.
float* KbInterpolate(float* out, float t01, float t12, float t23, float p0, float p1, float p2, float p3,
                     const KbKey* key1, const KbKey* key2, float s);
// The same per component for vectors of three floats.
float* KbInterpolateVec3(float* out, float t01, float t12, float t23, const float* p0, const float* p1,
                         const float* p2, const float* p3, const KbKey* key1, const KbKey* key2, float s);
void HermiteBasis(float s, float* h00, float* h01, float* h10, float* h11);
// 0.5 + 0.5 cos(2 pi x): 1 at 0, 0 at 0.5, 1 at 1 (double precision).
double CosineWave(double x);
// An ease from 0 to 1 over 0 <= x <= 1: (1 - cos pi x) / 2.
float SineEase(float x);

class ZoomList {
 public:
  static constexpr u32 kDefaultFlags = 0x10002;
  static constexpr u32 kStartAtAnchor = 0x1;
  static constexpr u32 kCentreOnAnchor = 0x2;
  static constexpr u32 kEndAtAnchor = 0x4;
  static constexpr u32 kCentreUnscaled = 0x8;
  static constexpr u32 kColumn = 0x20000;
  static constexpr u32 kStateHover = 0x2;

  struct SourceItem {
    i32 id, x, y, width, height;
    i32 data[4];
  };
  struct LayoutItem {
    i32 id, x, y;
    u32 state;
    i32 width, height;
    float scale;
    i32 data[4];
  };

  ZoomList() = default;
  ZoomList(const ZoomList&) = delete;
  ZoomList& operator=(const ZoomList&) = delete;

  HRESULT Create(i32 count, const SourceItem* items, u32 flags);
  HRESULT Update(u32 elapsedMs, i32 pointerX, i32 pointerY);
  void SetItemScale(i32 index, u32 durationMs, float scale);
  void Release();

  // The point the placement flags refer to.
  void SetAnchor(i32 x, i32 y) {
    anchorX_ = x;
    anchorY_ = y;
  }
  i32 GetCount() const { return count_; }
  const LayoutItem* GetItem(i32 index) const {
    return index >= 0 && index < count_ ? &layout_[index] : nullptr;
  }
  i32 GetHoverIndex() const { return hover_; }
  i32 GetTotalWidth() const { return totalWidth_; }
  i32 GetTotalHeight() const { return totalHeight_; }
  u32 GetZoomDurationMs() const { return zoomMs_; }
  float GetZoomFactor() const { return zoomFactor_; }

 private:
  void BuildLayout();
  void Zoom();

  u32 flags_ = kDefaultFlags;
  i32 hover_ = -1;
  i32 anchorX_ = 0, anchorY_ = 0;
  i32 pointerX_ = 0, pointerY_ = 0;
  i32 totalWidth_ = 0, totalHeight_ = 0;
  u32 zoomMs_ = 200;
  float zoomFactor_ = 2.0f;
  i32 count_ = 0;
  std::unique_ptr<SourceItem[]> source_;
  std::unique_ptr<LayoutItem[]> layout_;
  std::unique_ptr<ValueTween[]> tweens_;
};
