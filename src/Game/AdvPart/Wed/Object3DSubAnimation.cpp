/*
 * Reads a key-frame definition into one list of values per animated setting and plays those lists
 * back. Loading runs through Parse, where the reader's callbacks collect each KeyFrame block and
 * append its values to the keys, and then BuildSequences, which gives every key in use a sequence
 * and a sequencer. After that Restart and Step move all sequencers together, and GetValues
 * evaluates them through the Interpolate functions and writes the results into the packed
 * SubAnimValues. The kKeys table steers both reading and writing. Looping has to be chosen before
 * a load, because the sequences are built with it.
 */
#include "Game/AdvPart/Wed/Object3DSubAnimation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "Lib/user/ValueTween.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace AdvPart {

namespace {

// Decides which evaluator a key gets and which check its numbers must pass: colours lie in 0 to
// 255, and a range may not start above its end.
enum class ValueKind { Color, Vector, Scalar, Range };

struct KeyForm {
  const char16_t* statement;
  // One n for each number, then an i for the interpolation name.
  const char16_t* format;
  u32 numbers;     // numbers in the statement
  // Equals numbers except for FogColor, which is written with three and stored with four.
  u32 components;  // floats in the value
  ValueKind kind;
  size_t offset;   // of the key's value in SubAnimValues
};

// Rows stand in SubAnimKey order, because OnKey<K>, BuildSequences and GetValues use the key's
// index to find them. The component count must match the field at the offset: GetValues copies
// that many floats and puts the mode right behind them.
const KeyForm kKeys[kSubAnimKeyCount] = {
    {u"BgColor", u"nnnni", 4, 4, ValueKind::Color, offsetof(SubAnimValues, bgColor)},
    {u"CamPosition", u"nnni", 3, 3, ValueKind::Vector, offsetof(SubAnimValues, camPosition)},
    {u"CamLookAt", u"nnni", 3, 3, ValueKind::Vector, offsetof(SubAnimValues, camLookAt)},
    {u"CamFov", u"ni", 1, 1, ValueKind::Scalar, offsetof(SubAnimValues, camFov)},
    {u"CamRange", u"nni", 2, 2, ValueKind::Range, offsetof(SubAnimValues, camRange)},
    {u"FogColor", u"nnni", 3, 4, ValueKind::Color, offsetof(SubAnimValues, fogColor)},
    {u"FogRange", u"nni", 2, 2, ValueKind::Range, offsetof(SubAnimValues, fogRange)},
    {u"BloomBlur", u"ni", 1, 1, ValueKind::Scalar, offsetof(SubAnimValues, bloomBlur)},
    {u"BloomPower", u"ni", 1, 1, ValueKind::Scalar, offsetof(SubAnimValues, bloomPower)},
    {u"BloomShade", u"ni", 1, 1, ValueKind::Scalar, offsetof(SubAnimValues, bloomShade)},
    {u"FadeColor", u"nnnni", 4, 4, ValueKind::Color, offsetof(SubAnimValues, fadeColor)},
};

// Scalar leaves the switch for the return at the end, which also covers a value outside the enum.
KeyFrameEvaluator EvaluatorOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Color: return &InterpolateColor;
    case ValueKind::Vector: return &InterpolateVector3;
    case ValueKind::Range: return &InterpolateRange;
    case ValueKind::Scalar: break;
  }
  return &InterpolateScalar;
}

// Takes the caller's position, so the trace points at the rule that was broken.
HRESULT Broken(const SourcePos* where) { return TraceLogHr(kHrSubAnimBroken, where, kTraceError, u"error"); }

// Compares the characters, not the pointers; the match is exact, including case.
bool Equals(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

// The reader's messages go to the debugger output, one a line.
void SubAnimLogParseError(const SourcePos*, const char16_t* message, void*) {
  // The message is passed as an argument, so a percent sign in it is printed and not read as a
  // format.
  DebugTrace(LW_HERE, u"%s\n", message);
}

// The current frame's mode governs the way to the next frame. Linear example: values 0 and 255 at
// times 0 and 1000 with progress 32768 make s 0.5, giving value 127.5 and time 500.
template <u32 N>
bool Interpolate(void* out, const KeyFrameWindow* frames, i64 progress) {
  const auto* prev = static_cast<const SubAnimFrameValue*>(frames->previous.value);
  const auto* cur = static_cast<const SubAnimFrameValue*>(frames->current.value);
  const auto* next = static_cast<const SubAnimFrameValue*>(frames->next.value);
  const auto* after = static_cast<const SubAnimFrameValue*>(frames->afterNext.value);
  if (!out || !prev || !cur || !next || !after) return false;
  // Starting from a copy carries over the mode, the held values and any components beyond N.
  SubAnimFrameValue v = *cur;
  const float s = static_cast<float>(progress) / 65536.0f;
  for (u32 i = 0; i < N; ++i) {
    if (cur->mode == kSubAnimLinear) {
      v.v[i] = cur->v[i] + (next->v[i] - cur->v[i]) * s;
    } else if (cur->mode == kSubAnimSpline) {
      // The curve also depends on the frames before and after the segment, so it gets the three
      // time gaps and all four values.
      KbInterpolate(&v.v[i], static_cast<float>(cur->time - prev->time), static_cast<float>(next->time - cur->time),
                    static_cast<float>(after->time - next->time), prev->v[i], cur->v[i], next->v[i], after->v[i],
                    nullptr, nullptr, s);
    }
    // A held value (none) stays the current key frame's.
  }
  // The product is formed in 64 bits: a gap of 40000 times 65536 is already too large for an i32.
  v.time = cur->time + static_cast<i32>(static_cast<i64>(next->time - cur->time) * progress / 65536);
  std::memcpy(out, &v, sizeof(v));
  return true;
}

}  // namespace

// The four evaluators share the callback's signature and differ in the number of floats they
// blend; the length goes unused.
bool InterpolateColor(void* out, const KeyFrameWindow* frames, i64 progress, u32) {
  return Interpolate<4>(out, frames, progress);
}
bool InterpolateVector3(void* out, const KeyFrameWindow* frames, i64 progress, u32) {
  return Interpolate<3>(out, frames, progress);
}
bool InterpolateRange(void* out, const KeyFrameWindow* frames, i64 progress, u32) {
  return Interpolate<2>(out, frames, progress);
}
bool InterpolateScalar(void* out, const KeyFrameWindow* frames, i64 progress, u32) {
  return Interpolate<1>(out, frames, progress);
}

// Factor 0 gives a and 1 gives b; a factor outside that range runs past them, as nothing is
// clamped.
float SubAnimBlend(float a, float b, float factor) { return a + (b - a) * factor; }

i32 SubAnimScaleTime(i32 base, i32 time, float factor) {
  return base + static_cast<i32>(static_cast<float>(time) * factor);
}

// The reader's state while it walks a definition.
struct CObject3DSubAnimation::Parser {
  // Callbacks append straight to this object's keys, so a failed read leaves partial lists that
  // LoadData clears.
  CObject3DSubAnimation* owner;
  // Time of the latest KeyFrame; after the read it becomes the animation's length.
  i32 time = 0;
  bool any = false;  // a KeyFrame was read
  // Keys set in the current block; cleared at each KeyFrame.
  bool marked[kSubAnimKeyCount] = {};
  // Values of the current block. Leftovers from an earlier block do no harm, as only marked keys
  // are taken over.
  SubAnimFrameValue pending[kSubAnimKeyCount] = {};

  // Opens a key frame. The first time may be 0 or later and each following one must be greater, so
  // the entries of every key end up in rising order without sorting.
  static HRESULT OnKeyFrame(const DefFileTokenList& t, u32 kind, void* user) {
    auto* p = static_cast<Parser*>(user);
    const i32 time = ParseIntLiteral(t[1].text);
    if (time < 0 || (p->any && time <= p->time)) return Broken(LW_HERE);
    p->time = time;
    p->any = true;
    std::fill(std::begin(p->marked), std::end(p->marked), false);
    // Without a block the KeyFrame sets nothing.
    return kind == kDefBlockStart ? hr::Ok : Broken(LW_HERE);
  }

  // Runs at the end of a block and gives its marked values the KeyFrame's time. Keys not named in
  // the block get no entry there, so their lists may be shorter than others.
  static HRESULT OnKeyFrameEnd(const DefFileTokenList&, u32, void* user) {
    auto* p = static_cast<Parser*>(user);
    bool any = false;
    for (u32 k = 0; k < kSubAnimKeyCount; ++k) {
      if (!p->marked[k]) continue;
      any = true;
      p->pending[k].time = p->time;
      p->owner->keys_[k].entries.push_back(p->pending[k]);
    }
    return any ? hr::Ok : Broken(LW_HERE);
  }

  // Reads one setting, with K fixed at compile time because the reader's callback has no argument
  // for the key. Nothing is marked until all checks have passed.
  template <u32 K>
  static HRESULT OnKey(const DefFileTokenList& t, u32, void* user) {
    auto* p = static_cast<Parser*>(user);
    const KeyForm& form = kKeys[K];
    SubAnimFrameValue v{};
    for (u32 i = 0; i < form.numbers; ++i) {
      const i32 n = ParseIntLiteral(t[1 + i].text);
      if (form.kind == ValueKind::Color && (n < 0 || n > 255)) return Broken(LW_HERE);
      v.v[i] = static_cast<float>(n);
    }
    // Replaces the whole number stored by the loop: 4500 becomes 45.0.
    if (K == kSubAnimCamFov) v.v[0] = static_cast<float>(ParseIntLiteral(t[1].text) * 0.01);
    // The statement has no fourth number, so the fourth float is filled in here.
    if (K == kSubAnimFogColor) v.v[3] = 255.0f;
    // Equal ends are accepted.
    if (form.kind == ValueKind::Range && v.v[0] > v.v[1]) return Broken(LW_HERE);
    const char16_t* name = t[1 + form.numbers].text;
    if (Equals(name, u"none")) {
      v.mode = kSubAnimNone;
    } else if (Equals(name, u"linear")) {
      v.mode = kSubAnimLinear;
    } else if (Equals(name, u"spline")) {
      v.mode = kSubAnimSpline;
    } else {
      return Broken(LW_HERE);
    }
    // A setting named twice in one block keeps the later value, since both go to the same slot.
    p->pending[K] = v;
    p->marked[K] = true;
    return hr::Ok;
  }
};

HRESULT CObject3DSubAnimation::Parse(plat::FileHandle file, u32 size, bool binary) {
  // Written out row by row because OnKey needs a constant index. The row of nulls ends the table.
  static const DefFileStatement kBlock[] = {
      {kKeys[0].statement, kKeys[0].format, &CObject3DSubAnimation::Parser::OnKey<0>, nullptr},
      {kKeys[1].statement, kKeys[1].format, &CObject3DSubAnimation::Parser::OnKey<1>, nullptr},
      {kKeys[2].statement, kKeys[2].format, &CObject3DSubAnimation::Parser::OnKey<2>, nullptr},
      {kKeys[3].statement, kKeys[3].format, &CObject3DSubAnimation::Parser::OnKey<3>, nullptr},
      {kKeys[4].statement, kKeys[4].format, &CObject3DSubAnimation::Parser::OnKey<4>, nullptr},
      {kKeys[5].statement, kKeys[5].format, &CObject3DSubAnimation::Parser::OnKey<5>, nullptr},
      {kKeys[6].statement, kKeys[6].format, &CObject3DSubAnimation::Parser::OnKey<6>, nullptr},
      {kKeys[7].statement, kKeys[7].format, &CObject3DSubAnimation::Parser::OnKey<7>, nullptr},
      {kKeys[8].statement, kKeys[8].format, &CObject3DSubAnimation::Parser::OnKey<8>, nullptr},
      {kKeys[9].statement, kKeys[9].format, &CObject3DSubAnimation::Parser::OnKey<9>, nullptr},
      {kKeys[10].statement, kKeys[10].format, &CObject3DSubAnimation::Parser::OnKey<10>, nullptr},
      {u"$EndBlock", u"", &CObject3DSubAnimation::Parser::OnKeyFrameEnd, nullptr},
      {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kTop[] = {{u"KeyFrame", u"n", &CObject3DSubAnimation::Parser::OnKeyFrame, kBlock},
                                          {nullptr, nullptr, nullptr, nullptr}};
  // The callbacks append, so entries of an earlier load must be gone first.
  Clear();
  CObject3DSubAnimation::Parser parser{this};
  HRESULT h = LoadDefinitionFile(file, size, binary, kTop, &SubAnimLogParseError, &parser);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  length_ = parser.time;
  // Every key spans the whole length: its first value held from 0, its last
  // held to the end.
  for (Key& key : keys_) {
    // Keys the definition never sets stay empty and are passed over by every later loop.
    if (key.entries.empty()) continue;
    // With a length of 1000, a key set at 200 and 600 ends up with entries at 0, 200, 600 and
    // 1000.
    if (key.entries.front().time != 0) {
      SubAnimFrameValue first = key.entries.front();
      first.time = 0;
      key.entries.insert(key.entries.begin(), first);
    }
    if (key.entries.back().time != length_) {
      SubAnimFrameValue last = key.entries.back();
      last.time = length_;
      key.entries.push_back(last);
    }
  }
  return BuildSequences();
}

// Runs after the lists have their final size, because the frames take the addresses of the entries
// and a growing vector would move them. An error leaves earlier keys built; LoadData then clears
// them all.
HRESULT CObject3DSubAnimation::BuildSequences() {
  for (u32 k = 0; k < kSubAnimKeyCount; ++k) {
    Key& key = keys_[k];
    if (key.entries.empty()) continue;
    std::vector<KeyFrameInput> frames(key.entries.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      // Frame 0 needs a length above 0; positions count from there.
      frames[i] = {i == 0 ? 1 : key.entries[i].time, 0, 0, &key.entries[i]};
    }
    // The loop setting is read here, which is why changing it later has no effect on a loaded
    // definition.
    const u32 flags = kKeyFrameAbsolute | (loop_ ? kKeyFrameRepeat : kKeyFrameOnce);
    if (!key.sequence.Set(static_cast<u32>(frames.size()), frames.data(), flags)) {
      return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    }
    // The size must be that of SubAnimFrameValue, which Interpolate writes as a whole.
    if (!key.sequencer.Allocate(1, sizeof(SubAnimFrameValue))) {
      return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
    }
    if (!key.sequencer.SetSequence(0, &key.sequence) || !key.sequencer.SetCallback(EvaluatorOf(kKeys[k].kind)) ||
        !key.sequencer.Start(0)) {
      return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    }
  }
  return hr::Ok;
}

// Keeps no half-loaded state: whichever part of Parse fails, all keys are emptied. The file handle
// stays the caller's to close.
HRESULT CObject3DSubAnimation::LoadData(plat::FileHandle file, u32 size, bool binary) {
  const HRESULT h = Parse(file, size, binary);
  if (Failed(h)) {
    Clear();
    return PassFailure(LW_HERE, h);
  }
  return h;
}

HRESULT CObject3DSubAnimation::LoadFile(const char16_t* path, bool binary) {
  // Returns before anything is touched, so a null path keeps the definition already loaded; the
  // failures below clear it.
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::File file;
  if (!file.Open(std::u16string_view(path), plat::kAccessRead, plat::kShareRead,
                 plat::FileDisposition::OpenExisting)) {
    Clear();
    return PassFailure(LW_HERE, plat::HResultFromLastError());
  }
  i64 size = 0;
  // The size is passed on as a u32, so a file of 4 GiB or more is refused before the cast could
  // cut it.
  if (!plat::GetFileSize(file.Get(), &size) || size >= 0x100000000ll) {
    Clear();
    return TraceLogHr(kHrSubAnimBroken, LW_HERE, kTraceError, u"error");
  }
  return LoadData(file.Get(), static_cast<u32>(size), binary);
}

// Takes things down in the reverse order of BuildSequences: sequencer, sequence, then the entries
// they were built from. The loop setting is kept.
void CObject3DSubAnimation::Clear() {
  for (Key& key : keys_) {
    key.sequencer.Clear();
    key.sequence.Clear();
    key.entries.clear();
  }
  length_ = 0;
}

// All keys go back to 0 before any is stepped, so they share the same time again.
HRESULT CObject3DSubAnimation::Restart(i32 time) {
  for (Key& key : keys_) {
    if (key.entries.empty()) continue;
    if (!key.sequencer.Start(0)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  return Step(time);
}

HRESULT CObject3DSubAnimation::Step(i64 elapsed) {
  // Limits one call to 268435456 ms, a little over three days; a longer time is cut, not spread
  // over several steps.
  const i64 step = std::min<i64>(elapsed, 0x10000000);
  for (Key& key : keys_) {
    if (key.entries.empty()) continue;
    if (!key.sequencer.Step(step)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// Either pointer may be null, and the keys are evaluated all the same. A failure partway leaves
// the earlier keys' values already written.
HRESULT CObject3DSubAnimation::GetValues(SubAnimValues* out, i32* time) {
  for (u32 k = 0; k < kSubAnimKeyCount; ++k) {
    Key& key = keys_[k];
    if (key.entries.empty()) continue;
    SubAnimFrameValue v{};
    if (!key.sequencer.Evaluate(&v, nullptr, nullptr)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    if (out) {
      // The packed layout has the floats first and the mode behind them: bgColor fills bytes 0 to
      // 15, its mode 16 to 19, and camPosition starts at 20.
      u8* at = reinterpret_cast<u8*>(out) + kKeys[k].offset;
      std::memcpy(at, v.v, kKeys[k].components * sizeof(float));
      std::memcpy(at + kKeys[k].components * sizeof(float), &v.mode, sizeof(u32));
    }
    // Every loaded key writes the time, so the last one's stays; with no key loaded it is left as
    // it was.
    if (time) *time = v.time;
  }
  return hr::Ok;
}

bool CObject3DSubAnimation::HasKey(u32 index) const {
  // An index past the last key is traced and answered like an unused one.
  if (index >= kSubAnimKeyCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return !keys_[index].entries.empty();
}

bool CObject3DSubAnimation::IsFinished() const {
  bool loaded = false;
  for (const Key& key : keys_) loaded = loaded || !key.entries.empty();
  if (!loaded) return true;
  if (loop_) return false;
  for (const Key& key : keys_) {
    // One key at its end is enough, since Parse stretches all of them to the same length and Step
    // moves them by the same amount.
    if (!key.entries.empty() && key.sequencer.IsAtEnd()) return true;
  }
  return false;
}

HRESULT SubAnimTestModeStep() { return TraceLogHr(hr::NotImpl, LW_HERE, kTraceError, u"error"); }

}  // namespace AdvPart
