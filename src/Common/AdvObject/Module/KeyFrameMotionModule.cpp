/*
 * Moves a scene object along a time line of key frames. SetParams or ReadParams brings the frames
 * in; Start captures the object's present values once and hands the sequence pointers into the
 * frame array. Update then steps the sequencer, InterpolateMotionFrame blends the neighbouring
 * frames, and ApplyMotionValues passes the result to the owner. The frames must be in place before
 * Start and stay alive for as long as the sequencer may evaluate them. One field table drives the
 * saved size, the reading and the writing, which keeps the three in agreement.
 */
#include "Common/AdvObject/Module/KeyFrameMotionModule.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/AdvObject/Object.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/user/ValueTween.h"
#include "platform/base/Format.h"

namespace AdvObject {
namespace {

// The saved fields of one frame, in order, with the motion flags that bring
// each one into the record.
struct FrameField {
  // Byte position inside MotionFrame; the frame readers and writers add it to the frame's address.
  u32 offset;
  u32 bytes;
  u32 mask;
};

#define LW_FIELD(member, bytes, mask) {static_cast<u32>(offsetof(MotionFrame, member)), bytes, mask}
// The row order is the saved byte order, so moving, adding or resizing a row changes the format of
// existing saves. The all-ones mask matches any flag word that is not zero, which brings time and
// flags in whichever tracks are used.
const FrameField kFrameFields[] = {
    LW_FIELD(time, 4, 0xFFFFFFFF),
    LW_FIELD(flags, 1, 0xFFFFFFFF),
    LW_FIELD(imageOption, 1, kMotionImageOption),
    LW_FIELD(anchorX, 4, kMotionAnchor),
    LW_FIELD(anchorY, 4, kMotionAnchor),
    LW_FIELD(interp[kTrackAnchor], 1, kMotionAnchor),
    LW_FIELD(spline[kTrackAnchor].tension, 4, kMotionAnchor),
    LW_FIELD(spline[kTrackAnchor].continuity, 4, kMotionAnchor),
    LW_FIELD(spline[kTrackAnchor].bias, 4, kMotionAnchor),
    LW_FIELD(x, 4, kMotionPosition),
    LW_FIELD(y, 4, kMotionPosition),
    LW_FIELD(interp[kTrackPosition], 1, kMotionPosition),
    LW_FIELD(spline[kTrackPosition].tension, 4, kMotionPosition),
    LW_FIELD(spline[kTrackPosition].continuity, 4, kMotionPosition),
    LW_FIELD(spline[kTrackPosition].bias, 4, kMotionPosition),
    LW_FIELD(scaleX, 4, kMotionScale),
    LW_FIELD(scaleY, 4, kMotionScale),
    LW_FIELD(interp[kTrackScale], 1, kMotionScale),
    LW_FIELD(spline[kTrackScale].tension, 4, kMotionScale),
    LW_FIELD(spline[kTrackScale].continuity, 4, kMotionScale),
    LW_FIELD(spline[kTrackScale].bias, 4, kMotionScale),
    LW_FIELD(rotation, 4, kMotionRotation),
    LW_FIELD(interp[kTrackRotation], 1, kMotionRotation),
    LW_FIELD(spline[kTrackRotation].tension, 4, kMotionRotation),
    LW_FIELD(spline[kTrackRotation].continuity, 4, kMotionRotation),
    LW_FIELD(spline[kTrackRotation].bias, 4, kMotionRotation),
    LW_FIELD(opacity, 2, kMotionOpacity),
    LW_FIELD(interp[kTrackOpacity], 1, kMotionOpacity),
    LW_FIELD(spline[kTrackOpacity].tension, 4, kMotionOpacity),
    LW_FIELD(spline[kTrackOpacity].continuity, 4, kMotionOpacity),
    LW_FIELD(spline[kTrackOpacity].bias, 4, kMotionOpacity),
};
#undef LW_FIELD

// The base values and the six carried words: 54 bytes.
template <class P>
u32 BaseBlocks(P& p, ByteBlock* b) {
  // The blocks point into the parameters themselves, so the same list serves reading and writing.
  // Seven 4-byte values, one 2-byte opacity and six words make 28 + 2 + 24 = 54 bytes. The array
  // `b` must have room for all 14 entries.
  const ByteBlock blocks[] = {{&p.baseAnchorX, 4}, {&p.baseAnchorY, 4}, {&p.baseX, 4},          {&p.baseY, 4},
                              {&p.baseScaleX, 4},  {&p.baseScaleY, 4},  {&p.baseRotation, 4},   {&p.baseOpacity, 2},
                              {&p.carried[0], 4},  {&p.carried[1], 4},  {&p.carried[2], 4},     {&p.carried[3], 4},
                              {&p.carried[4], 4},  {&p.carried[5], 4}};
  std::memcpy(b, blocks, sizeof(blocks));
  return 14;
}

// The sequence's own play-mode bits for the motion's play mode.
u32 SequenceFlags(u32 motionFlags) {
  const u32 mode = motionFlags & kMotionPlayModeMask;
  // Only modes 1 and 2 are passed on as they are; any other mode adds no bit to the absolute flag.
  return kKeyFrameAbsolute | (mode == 1 || mode == 2 ? mode : 0);
}

// The remainder keeps the sign of its input: 3700 gives 100 and -3700 gives -100.
float Remainder3600(float v) { return std::fmod(v, 3600.0f); }

template <class T>
T Interpolate(u8 type, T p0, T p1, T p2, T p3, const MotionSpline* out1, const MotionSpline* in2,
              const float* lengths, i64 t) {
  // `t` is a 16.16 fraction of the way from p1 to p2, where 0x10000 is the whole way. The outer
  // keys p0 and p3 matter only to the spline.
  switch (type) {
    case kInterpHold: return p1;
    case kInterpHalf: return t < 0x8000 ? p1 : p2;
    case kInterpLinear:
      if constexpr (std::is_floating_point_v<T>) {
        return p1 + (p2 - p1) * (static_cast<float>(t) / 65536.0f);
      } else {
        // The product is taken in 64 bits and shifted back. From 10 to 20 at 0x8000 this is 10 +
        // (10 * 0x8000 >> 16) = 15. The shift rounds down, so a falling difference of -5 gives -3
        // at the halfway point.
        return static_cast<T>(p1 + ((static_cast<i64>(p2 - p1) * t) >> 16));
      }
    case kInterpSpline: {
      // The span leaves p1 and arrives at p2, so p1's tension, continuity and bias shape its start
      // and p2's shape its end.
      KbKey k1{out1->tension, out1->continuity, out1->bias};
      KbKey k2{in2->tension, in2->continuity, in2->bias};
      float v = 0;
      KbInterpolate(&v, lengths[0], lengths[1], lengths[2], static_cast<float>(p0), static_cast<float>(p1),
                    static_cast<float>(p2), static_cast<float>(p3), &k1, &k2, static_cast<float>(t) / 65536.0f);
      return static_cast<T>(v);  // integer kinds truncate toward zero
    }
    // A type outside the four cases gives zero rather than the value of either key.
    default: return T{};
  }
}

}  // namespace

i32 InterpolateIntKey(u8 type, i32 p0, i32 p1, i32 p2, i32 p3, const MotionSpline* out1, const MotionSpline* in2,
                      const float* lengths, i64 t) {
  return Interpolate<i32>(type, p0, p1, p2, p3, out1, in2, lengths, t);
}

i16 InterpolateShortKey(u8 type, i16 p0, i16 p1, i16 p2, i16 p3, const MotionSpline* out1, const MotionSpline* in2,
                        const float* lengths, i64 t) {
  return Interpolate<i16>(type, p0, p1, p2, p3, out1, in2, lengths, t);
}

float InterpolateFloatKey(u8 type, float p0, float p1, float p2, float p3, const MotionSpline* out1,
                          const MotionSpline* in2, const float* lengths, i64 t) {
  return Interpolate<float>(type, p0, p1, p2, p3, out1, in2, lengths, t);
}

// Adds up the table rows that the flags select. With position as the only track, a frame takes 4 +
// 1 + 4 + 4 + 1 + 12 = 26 bytes in 8 fields. `fieldCount` may be null.
u32 GetMotionFrameStateSize(u32 flags, u32* fieldCount) {
  u32 bytes = 0, fields = 0;
  for (const FrameField& f : kFrameFields) {
    if ((f.mask & flags) == 0) continue;
    bytes += f.bytes;
    ++fields;
  }
  if (fieldCount != nullptr) *fieldCount = fields;
  return bytes;
}

// Blends every track whatever the motion flags say; ApplyMotionValues later picks the ones in use.
// The time, flags, interp and spline members of `out` are not written.
bool InterpolateMotionFrame(void* out, const KeyFrameWindow* w, i64 t, u32) {
  auto* o = static_cast<MotionFrame*>(out);
  const auto* p0 = static_cast<const MotionFrame*>(w->previous.value);
  const auto* p1 = static_cast<const MotionFrame*>(w->current.value);
  const auto* p2 = static_cast<const MotionFrame*>(w->next.value);
  const auto* p3 = static_cast<const MotionFrame*>(w->afterNext.value);
  // Four keys have three spans between them, so the length held by the previous key is not used.
  const float lengths[3] = {static_cast<float>(w->current.length), static_cast<float>(w->next.length),
                            static_cast<float>(w->afterNext.length)};
  auto spline = [&](MotionTrack k) { return std::pair{&p1->spline[k], &p2->spline[k]}; };
  auto [a1, a2] = spline(kTrackAnchor);
  // The type is read from p2: the frame being approached decides how the span into it runs. This
  // holds for all tracks below.
  o->anchorX = InterpolateIntKey(p2->interp[kTrackAnchor], p0->anchorX, p1->anchorX, p2->anchorX, p3->anchorX, a1, a2,
                                 lengths, t);
  o->anchorY = InterpolateIntKey(p2->interp[kTrackAnchor], p0->anchorY, p1->anchorY, p2->anchorY, p3->anchorY, a1, a2,
                                 lengths, t);
  auto [m1, m2] = spline(kTrackPosition);
  o->x = InterpolateIntKey(p2->interp[kTrackPosition], p0->x, p1->x, p2->x, p3->x, m1, m2, lengths, t);
  o->y = InterpolateIntKey(p2->interp[kTrackPosition], p0->y, p1->y, p2->y, p3->y, m1, m2, lengths, t);
  auto [s1, s2] = spline(kTrackScale);
  o->scaleX = InterpolateFloatKey(p2->interp[kTrackScale], p0->scaleX, p1->scaleX, p2->scaleX, p3->scaleX, s1, s2,
                                  lengths, t);
  o->scaleY = InterpolateFloatKey(p2->interp[kTrackScale], p0->scaleY, p1->scaleY, p2->scaleY, p3->scaleY, s1, s2,
                                  lengths, t);
  auto [r1, r2] = spline(kTrackRotation);
  o->rotation = InterpolateFloatKey(p2->interp[kTrackRotation], p0->rotation, p1->rotation, p2->rotation,
                                    p3->rotation, r1, r2, lengths, t);
  auto [c1, c2] = spline(kTrackOpacity);
  o->opacity = InterpolateShortKey(p2->interp[kTrackOpacity], p0->opacity, p1->opacity, p2->opacity, p3->opacity, c1,
                                   c2, lengths, t);
  // The image option value is stepped: the frame that has begun holds it.
  o->imageOption = t >= 0x10000 ? p2->imageOption : p1->imageOption;
  return true;
}

CModule_Animation_KeyFrameMotion::~CModule_Animation_KeyFrameMotion() {
  // A motion still running puts its end values into the owner here, so the owner must still be
  // alive or already be null. The frames go afterwards because that last evaluation reads them.
  Finish();
  FreeMotionFrames();
}

// The old frames are released before the count is checked, so any failure leaves `frames` null.
// Only success stores the new count.
bool CModule_Animation_KeyFrameMotion::AllocMotionFrames(u32 count) {
  FreeMotionFrames();
  if (count == 0 || count > kMaxMotionFrames) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  params_.frames = new (std::nothrow) MotionFrame[count]();
  if (params_.frames == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  params_.count = static_cast<u16>(count);
  return true;
}

void CModule_Animation_KeyFrameMotion::FreeMotionFrames() {
  delete[] params_.frames;
  params_.frames = nullptr;
}

u32 CModule_Animation_KeyFrameMotion::GetParamSize() {
  // The 60 is flags (4), count (2) and the 54 bytes of BaseBlocks. Two frames with position only
  // need 60 + 2 * 26 = 112. This must match what WriteParams puts out.
  return 60 + params_.count * GetMotionFrameStateSize(params_.flags, nullptr);
}

// Needs `count`, `flags` and the frame array set beforehand. Fields whose track is not flagged are
// not in the record and keep the values from the allocation.
HRESULT CModule_Animation_KeyFrameMotion::ReadMotionFrames(const u8** cursor, u32* remaining, u16* crc) {
  for (u32 i = 0; i < params_.count; ++i) {
    auto* base = reinterpret_cast<u8*>(&params_.frames[i]);
    for (const FrameField& f : kFrameFields) {
      if ((f.mask & params_.flags) == 0) continue;
      if (!ReadBytesWithCrc(cursor, remaining, base + f.offset, f.bytes, crc)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return hr::Fail;
      }
    }
  }
  return hr::Ok;
}

HRESULT CModule_Animation_KeyFrameMotion::WriteMotionFrames(u8** cursor, u32* remaining, u16* crc) {
  for (u32 i = 0; i < params_.count; ++i) {
    const auto* base = reinterpret_cast<const u8*>(&params_.frames[i]);
    for (const FrameField& f : kFrameFields) {
      if ((f.mask & params_.flags) == 0) continue;
      if (!WriteBytesWithCrc(cursor, remaining, base + f.offset, f.bytes, crc)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return hr::Fail;
      }
    }
  }
  return hr::Ok;
}

HRESULT CModule_Animation_KeyFrameMotion::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  // The head is read into locals so that a short record or a count out of range leaves the present
  // motion as it was.
  u32 flags = 0;
  u16 count = 0;
  ByteBlock head[] = {{&flags, 4}, {&count, 2}};
  HRESULT h = ReadModuleFields(LW_HERE, head, 2, cursor, remaining, crc);
  if (h < 0) return h;
  if (count == 0 || count > kMaxMotionFrames) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!AllocMotionFrames(count)) return hr::OutOfMemory;
  // The flags must be stored before the frames are read, since they decide which fields each frame
  // has in the record.
  params_.flags = flags;
  h = ReadMotionFrames(cursor, remaining, crc);
  if (h < 0) return h;
  ByteBlock base[14];
  // BaseBlocks fills `base` while the arguments are being evaluated, so the list is complete
  // before the read begins.
  return ReadModuleFields(LW_HERE, base, BaseBlocks(params_, base), cursor, remaining, crc);
}

// Keeps the order of ReadParams: flags and count, then the frames, then the base values. The flags
// go out with the captured mark, so a motion that has started keeps its base through a save.
HRESULT CModule_Animation_KeyFrameMotion::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock head[] = {{&params_.flags, 4}, {&params_.count, 2}};
  HRESULT h = WriteModuleFields(LW_HERE, head, 2, cursor, remaining, crc);
  if (h < 0) return h;
  h = WriteMotionFrames(cursor, remaining, crc);
  if (h < 0) return h;
  ByteBlock base[14];
  return WriteModuleFields(LW_HERE, base, BaseBlocks(params_, base), cursor, remaining, crc);
}

bool CModule_Animation_KeyFrameMotion::SetParams(const void* block, u32 size) {
  const auto* p = static_cast<const KeyFrameMotionParams*>(block);
  if (size != sizeof(KeyFrameMotionParams) || p == nullptr || p->frames == nullptr || p->count == 0 ||
      p->count > kMaxMotionFrames) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  FreeMotionFrames();
  params_ = *p;
  // The structure copy brought in the caller's pointer. It must be cleared before
  // AllocMotionFrames, which first deletes whatever `frames` points to and would free the caller's
  // array.
  params_.frames = nullptr;
  if (!AllocMotionFrames(p->count)) return false;
  std::memcpy(params_.frames, p->frames, sizeof(MotionFrame) * p->count);
  return true;
}

bool CModule_Animation_KeyFrameMotion::GetParams(void* block, u32 size) {
  auto* p = static_cast<KeyFrameMotionParams*>(block);
  if (size != sizeof(KeyFrameMotionParams) || p == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The caller's own pointer survives the structure copy, so the module's array is never handed
  // out. With a null pointer the caller still learns `count`; a second call can then pass an
  // array, which must hold at least that many frames.
  MotionFrame* callerFrames = p->frames;
  *p = params_;
  p->frames = callerFrames;
  if (callerFrames != nullptr && params_.frames != nullptr) {
    std::memcpy(callerFrames, params_.frames, sizeof(MotionFrame) * params_.count);
  }
  return true;
}

bool CModule_Animation_KeyFrameMotion::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Option=0x%08x, KeyFrames=%u", params_.flags, params_.count);
  return true;
}

// Fixes the motion to the object as it stands now. Needs an owner and at least one frame, both of
// which Start checks first.
void CModule_Animation_KeyFrameMotion::CaptureBase() {
  const ObjectProperties& o = owner_->Properties();
  MotionFrame* frames = params_.frames;
  // The type of a frame governs the span leading into it, so on these tracks nothing blends toward
  // frame 0. Its time is replaced as well, whatever the parameters gave.
  frames[0].interp[kTrackPosition] = frames[0].interp[kTrackScale] = frames[0].interp[kTrackRotation] =
      frames[0].interp[kTrackOpacity] = kInterpHold;
  frames[0].time = 1000;
  const bool relative = (params_.flags & kMotionRelative) != 0;
  // The base is stored only for a relative motion, because ApplyMotionValues adds it only then.
  if (relative) {
    params_.baseAnchorX = o.anchorX;
    params_.baseAnchorY = o.anchorY;
    params_.baseX = o.x;
    params_.baseY = o.y;
    params_.baseScaleX = o.scaleX;
    params_.baseScaleY = o.scaleY;
    params_.baseRotation = o.rotation;
    params_.baseOpacity = o.opacity;
  }
  for (u32 i = 0; i < params_.count; ++i) {
    MotionFrame& f = frames[i];
    // Unmarked frames keep their own values. In an absolute motion a marked frame takes the
    // object's values, so with the object at x = 100 the frame gets x = 100; in a relative one it
    // gets 0, and 0 + base 100 shows the same place.
    if ((f.flags & kFrameTakeCurrent) == 0) continue;
    // A relative frame that takes the current values shows the base itself.
    f.anchorX = relative ? 0 : o.anchorX;
    f.anchorY = relative ? 0 : o.anchorY;
    f.x = relative ? 0 : o.x;
    f.y = relative ? 0 : o.y;
    f.scaleX = relative ? 0 : o.scaleX;
    f.scaleY = relative ? 0 : o.scaleY;
    f.rotation = relative ? 0 : o.rotation;
    f.opacity = relative ? 0 : o.opacity;
  }
  // Later starts skip the capture because of this bit, so a replay uses the first base and not the
  // place where the motion ended.
  params_.flags |= kMotionCaptured;
}

HRESULT CModule_Animation_KeyFrameMotion::Start() {
  if (params_.frames == nullptr || params_.count == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  // An owner is required only for the capture; a motion restored with the bit set can start
  // without one.
  if ((params_.flags & kMotionCaptured) == 0) {
    if (owner_ == nullptr) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::NotReady;
    }
    CaptureBase();
  }
  // The sequencer is cleared first because it was given a pointer to the sequence.
  sequencer_.Clear();
  sequence_.Clear();
  std::vector<KeyFrameInput> list(params_.count);
  // Each entry carries the address of its frame, which comes back as the `value` pointers in
  // InterpolateMotionFrame.
  for (u32 i = 0; i < params_.count; ++i) list[i] = {params_.frames[i].time, 0, 0, &params_.frames[i]};
  if (!sequence_.Set(params_.count, list.data(), SequenceFlags(params_.flags))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // The value size must be that of MotionFrame, because the callback writes its result as one.
  if (!sequencer_.Allocate(1, sizeof(MotionFrame)) || !sequencer_.SetSequence(0, &sequence_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  sequencer_.SetCallback(InterpolateMotionFrame);
  sequencer_.Start(0);
  // Update returns at once while this bit is set, so a replay has to clear it. The object itself
  // does not change until the first Update or Finish.
  state_ &= ~kModuleFinished;
  return hr::Ok;
}

bool CModule_Animation_KeyFrameMotion::ApplyMotionValues() {
  MotionFrame v{};
  // A time line that never started has no values to show.
  if (!sequencer_.IsStarted() || !sequencer_.Evaluate(&v, nullptr, nullptr)) return true;
  if (owner_ == nullptr) return true;
  const u32 flags = params_.flags;
  // Relative values are added to the base for scale too, not multiplied: base 1.0 with a frame
  // value of 0.5 gives 1.5.
  const bool rel = (flags & kMotionRelative) != 0;
  if (flags & kMotionAnchor) {
    owner_->SetAnchorOffset(v.anchorX + (rel ? params_.baseAnchorX : 0), v.anchorY + (rel ? params_.baseAnchorY : 0));
  }
  if (flags & kMotionPosition) owner_->SetPosition(v.x + (rel ? params_.baseX : 0), v.y + (rel ? params_.baseY : 0));
  if (flags & kMotionScale) {
    owner_->SetScale(v.scaleX + (rel ? params_.baseScaleX : 0), v.scaleY + (rel ? params_.baseScaleY : 0));
  }
  // The sum is brought back under 3600 in size: base 3500 plus 200 is 3700, which becomes 100.
  if (flags & kMotionRotation) owner_->SetRotation(Remainder3600(v.rotation + (rel ? params_.baseRotation : 0)));
  if (flags & kMotionOpacity) {
    // The sum can leave the opacity range, so it is held to 0 to 256: 200 + 100 gives 256, and 20
    // - 50 gives 0.
    i16 o = static_cast<i16>(v.opacity + (rel ? params_.baseOpacity : 0));
    owner_->SetOpacity(o < 0 ? 0 : o > 256 ? 256 : o);
  }
  if (flags & kMotionImageOption) owner_->SetImageOption(v.imageOption);
  // Set on every pass that gets this far, even when the values are the same as before.
  owner_->SetRuntimeFlags(kRtChanged);
  return true;
}

bool CModule_Animation_KeyFrameMotion::Update(u32 elapsed) {
  if (IsFinished()) return true;
  if (g_SystemInf.IsEffectOptionEnabled(2, false)) {
    // The values are applied before the end is tested; the other order would mark the motion
    // finished without showing its last step.
    sequencer_.Step(elapsed);
    ApplyMotionValues();
    if (sequencer_.IsAtEnd()) state_ |= kModuleFinished;
    return true;
  }
  // Effects off: a motion that ends jumps to its end; a repeating one freezes.
  if (sequencer_.HasRepeatingSequence()) return true;
  Finish();
  // Set whatever Finish did, since Finish returns early for a time line that is not running. Later
  // updates then stop at the first test.
  state_ |= kModuleFinished;
  return true;
}

bool CModule_Animation_KeyFrameMotion::IsRunning() { return sequencer_.IsStarted() && !sequencer_.IsAtEnd(); }

bool CModule_Animation_KeyFrameMotion::Finish() {
  // Nothing is left to do when the time line is not running, or when a finished motion has no
  // owner to receive values.
  if (!IsRunning() || (owner_ == nullptr && IsFinished())) return true;
  // Stepping by the full length reaches the end from any point: at 1200 of 3000 it asks for 4200.
  // The finished bit still depends on the sequencer reporting its end, which matters for repeating
  // motions.
  sequencer_.Step(static_cast<i64>(sequence_.GetTotal()));
  ApplyMotionValues();
  if (sequencer_.IsAtEnd()) state_ |= kModuleFinished;
  return true;
}

}  // namespace AdvObject
