#pragma once
// Moves the anchor offset, position, scale, rotation and opacity of its
// object along key frames (and steps the image option value), played by a
// key-frame sequencer. The motion commands build the frames and put the
// module into a motion slot; the object updates it every frame.
#include "Common/AdvObject/Module.h"
#include "Common/AnimationControl/KeyFrameSequence.h"

namespace AdvObject {

// Motion flags.
constexpr u32 kMotionPlayModeMask = 0x3;
constexpr u32 kMotionImageOption = 0x10;
constexpr u32 kMotionAnchor = 0x20;
constexpr u32 kMotionPosition = 0x40;
constexpr u32 kMotionScale = 0x80;
constexpr u32 kMotionRotation = 0x100;
constexpr u32 kMotionOpacity = 0x200;
constexpr u32 kMotionCaptured = 0x10000;
constexpr u32 kMotionRelative = 0x20000;

// Interpolation types of a track.
constexpr u8 kInterpHold = 0, kInterpHalf = 1, kInterpLinear = 2, kInterpSpline = 3;
// Frame flag: take the object's values at the first start.
constexpr u8 kFrameTakeCurrent = 0x1;

constexpr u32 kMaxMotionFrames = 30000;

struct MotionSpline {
  float tension = 0, continuity = 0, bias = 0;
};

// One key frame (200 bytes); the interpolation output has the same form.
struct MotionFrame {
  u32 time = 0;  // frame 0: its own length; later frames: their start (ms)
  u8 flags = 0;
  u8 imageOption = 0;
  u8 interp[5] = {};  // anchor, position, scale, rotation, opacity
  u8 pad0 = 0;
  i16 opacity = 0;
  u16 pad1 = 0;
  i32 anchorX = 0, anchorY = 0;
  i32 x = 0, y = 0;
  float scaleX = 0, scaleY = 0;
  float rotation = 0;
  MotionSpline spline[5];  // anchor, position, scale, rotation, opacity
  u32 reserved[24] = {};
};
static_assert(sizeof(MotionFrame) == 200);

enum MotionTrack { kTrackAnchor, kTrackPosition, kTrackScale, kTrackRotation, kTrackOpacity };

// The parameter record (68 bytes on the original 32-bit layout; the frame
// pointer makes it 72 here, and SetParams/GetParams take this struct's size).
struct KeyFrameMotionParams {
  u16 count = 0;
  u16 pad = 0;
  u32 flags = 0;
  i32 baseAnchorX = 0, baseAnchorY = 0;
  i32 baseX = 0, baseY = 0;
  float baseScaleX = 0, baseScaleY = 0;
  float baseRotation = 0;
  i16 baseOpacity = 0;
  u16 pad2 = 0;
  u32 carried[6] = {};
  MotionFrame* frames = nullptr;
};

class CModule_Animation_KeyFrameMotion : public CModule {
 public:
  CModule_Animation_KeyFrameMotion() = default;
  ~CModule_Animation_KeyFrameMotion() override;

  u32 GetParamSize() override;
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* text) override;
  u8 GetType() override { return kModuleKeyFrameMotion; }
  const char16_t* GetName() override { return u"Animation-KeyFrameMotion"; }
  u32 GetAttributes() override { return 1; }
  int GetDirtyRect(Rect*) override { return kDirtyRectNone; }
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Apply(CDividedTexture*, void*, const Rect*, const DirtyList*) override { return true; }
  bool Update(u32 elapsed) override;
  bool IsRunning() override;
  bool Finish() override;

  const KeyFrameMotionParams& Params() const { return params_; }
  // Writes the values at the current time into the owner.
  bool ApplyMotionValues();

 private:
  bool AllocMotionFrames(u32 count);
  void FreeMotionFrames();
  HRESULT ReadMotionFrames(const u8** cursor, u32* remaining, u16* crc);
  HRESULT WriteMotionFrames(u8** cursor, u32* remaining, u16* crc);
  void CaptureBase();

  KeyFrameMotionParams params_;
  CKeyFrameSequence sequence_;
  CKeyFrameSequencer sequencer_;
};

// Bytes per saved frame for the motion flags, and the number of fields.
u32 GetMotionFrameStateSize(u32 flags, u32* fieldCount);
// The sequencer's evaluation: interpolates every track between the current
// and the next frame (the type stored in the next frame).
bool InterpolateMotionFrame(void* out, const KeyFrameWindow* frames, i64 progress, u32 valueLength);
i32 InterpolateIntKey(u8 type, i32 p0, i32 p1, i32 p2, i32 p3, const MotionSpline* out1, const MotionSpline* in2,
                      const float* lengths, i64 t);
i16 InterpolateShortKey(u8 type, i16 p0, i16 p1, i16 p2, i16 p3, const MotionSpline* out1, const MotionSpline* in2,
                        const float* lengths, i64 t);
float InterpolateFloatKey(u8 type, float p0, float p1, float p2, float p3, const MotionSpline* out1,
                          const MotionSpline* in2, const float* lengths, i64 t);

}  // namespace AdvObject
