#pragma once
// Eleven settings of a 3D scene animated over time from a key-frame
// definition: background colour, camera position and look-at point, field
// of view and depth range, fog colour and range, three bloom values and a
// fade colour. Each setting is a key with its own key frames; each key frame
// says how its value moves on to the next one (held, linear or spline).
//
//   KeyFrame 0 { BgColor 0 0 0 255 linear; CamFov 4500 linear; }
//   KeyFrame 1000 { BgColor 255 0 0 255 none; }
//
// Numbers are integers; the field of view is given in hundredths.
#include <vector>

#include "Common/AnimationControl/KeyFrameSequence.h"
#include "Lib/user/DefFileFormA.h"
#include "platform/base/Types.h"

namespace AdvPart {

enum SubAnimKey : u32 {
  kSubAnimBgColor = 0,
  kSubAnimCamPosition,
  kSubAnimCamLookAt,
  kSubAnimCamFov,
  kSubAnimCamRange,
  kSubAnimFogColor,
  kSubAnimFogRange,
  kSubAnimBloomBlur,
  kSubAnimBloomPower,
  kSubAnimBloomShade,
  kSubAnimFadeColor,
};
constexpr u32 kSubAnimKeyCount = 11;

enum SubAnimInterpolation : u32 { kSubAnimNone = 0, kSubAnimLinear = 1, kSubAnimSpline = 2 };

// A definition that breaks the rules (a value out of range, an unknown
// interpolation, a KeyFrame time that does not increase, an empty block).
constexpr HRESULT kHrSubAnimBroken = static_cast<HRESULT>(0x8007049Cu);

// One key's value as the evaluation hands it out.
template <u32 N>
struct SubAnimKeyValue {
  float v[N];
  u32 mode;
};
// Every key's value in key order, packed.
struct SubAnimValues {
  SubAnimKeyValue<4> bgColor;
  SubAnimKeyValue<3> camPosition;
  SubAnimKeyValue<3> camLookAt;
  SubAnimKeyValue<1> camFov;
  SubAnimKeyValue<2> camRange;
  SubAnimKeyValue<4> fogColor;
  SubAnimKeyValue<2> fogRange;
  SubAnimKeyValue<1> bloomBlur;
  SubAnimKeyValue<1> bloomPower;
  SubAnimKeyValue<1> bloomShade;
  SubAnimKeyValue<4> fadeColor;
};
static_assert(sizeof(SubAnimValues) == 37 * 4);

// The value block of one key frame in a sequence: its time, up to four
// floats and the interpolation towards the next key frame.
struct SubAnimFrameValue {
  i32 time;
  float v[4];
  u32 mode;
};

// The evaluation of each kind of value: the time and the value between the
// current key frame and the next at the progress (16.16).
bool InterpolateColor(void* out, const KeyFrameWindow* frames, i64 progress, u32 length);
bool InterpolateVector3(void* out, const KeyFrameWindow* frames, i64 progress, u32 length);
bool InterpolateRange(void* out, const KeyFrameWindow* frames, i64 progress, u32 length);
bool InterpolateScalar(void* out, const KeyFrameWindow* frames, i64 progress, u32 length);

// Two small routines of the family that nothing calls.
float SubAnimBlend(float a, float b, float factor);
i32 SubAnimScaleTime(i32 base, i32 time, float factor);

class CObject3DSubAnimation {
 public:
  CObject3DSubAnimation() = default;
  virtual ~CObject3DSubAnimation() = default;
  CObject3DSubAnimation(const CObject3DSubAnimation&) = delete;
  CObject3DSubAnimation& operator=(const CObject3DSubAnimation&) = delete;

  // Load a definition (text or binary form); on failure the object is
  // cleared and the failure answered.
  HRESULT LoadFile(const char16_t* path, bool binary);
  HRESULT LoadData(plat::FileHandle file, u32 size, bool binary);

  void Clear();
  // Every key from the start, then `time` ms on.
  HRESULT Restart(i32 time);
  // Takes effect with the next load.
  void SetLoop(bool loop) { loop_ = loop; }
  bool IsLoop() const { return loop_ != 0; }
  // The time of the last KeyFrame.
  i32 GetLength() const { return length_; }
  HRESULT Step(i64 elapsed);
  // Writes the value of every key that has key frames (the others stay as
  // they are) and the evaluated time.
  HRESULT GetValues(SubAnimValues* out, i32* time);
  bool HasKey(u32 index) const;
  // True with no key loaded or once a key has reached its end; never while
  // looping.
  bool IsFinished() const;

 private:
  struct Key {
    std::vector<SubAnimFrameValue> entries;
    CKeyFrameSequence sequence;
    CKeyFrameSequencer sequencer;
  };
  struct Parser;
  HRESULT Parse(plat::FileHandle file, u32 size, bool binary);
  HRESULT BuildSequences();

  Key keys_[kSubAnimKeyCount];
  i32 length_ = 0;
  u8 loop_ = 0;
};

// The test mode's one step: not part of this build (E_NOTIMPL, traced).
HRESULT SubAnimTestModeStep();

}  // namespace AdvPart
