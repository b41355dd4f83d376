#pragma once
// Key-frame sequences and the sequencer that plays them. A sequence is a list
// of frames (a time and an opaque value block); the sequencer keeps a ring of
// four frames around the current time (previous, current, next, after next)
// and hands them, with the progress towards the next frame in 16.16 fixed
// point, to an evaluation function that makes the value.
#include <vector>

#include "platform/base/Types.h"

// Frame as the caller hands it to CKeyFrameSequence::Set (16 bytes).
struct KeyFrameInput {
  i64 time;  // length of the frame, or its absolute position with kKeyFrameAbsolute
  u16 tag;
  u16 spare;
  const void* value;
};

// Frame as stored by a sequence and copied into the sequencer's ring. In the
// ring, value points at the ring's own buffer.
class CKeyFrameSequence;
struct KeyFrameRecord {
  u32 index;
  const CKeyFrameSequence* owner;
  u64 length;  // from the previous frame's start to this one's; frame 0: its own length
  u64 start;
  u16 tag;
  u16 spare;
  const void* value;
};

// Play flags.
constexpr u32 kKeyFrameModeMask = 0x003;
constexpr u32 kKeyFrameOnce = 0;
constexpr u32 kKeyFrameRepeat = 1;
constexpr u32 kKeyFrameLoop = 2;
constexpr u32 kKeyFrameAbsolute = 0x010;     // times are positions (building only)
constexpr u32 kKeyFrameFrame1Zero = 0x100;   // frame 1 may be 0 long or less
constexpr u32 kKeyFrameFrame0Zero = 0x200;   // frame 0 may be 0 long or less (validation only)
constexpr u32 kKeyFrameLengthToNext = 0x400; // a length runs to the next frame
constexpr u32 kKeyFrameKeptFlags = 0x503;
constexpr i64 kKeyFrameMaxLength = 0x7FFFFF;

class CKeyFrameSequence {
 public:
  CKeyFrameSequence() = default;
  virtual ~CKeyFrameSequence() = default;
  CKeyFrameSequence(const CKeyFrameSequence&) = delete;
  CKeyFrameSequence& operator=(const CKeyFrameSequence&) = delete;

  void Clear();
  bool Set(u32 count, const KeyFrameInput* frames, u32 flags);

  u32 GetFlags() const { return flags_; }
  u32 GetMode() const { return flags_ & kKeyFrameModeMask; }
  u32 GetCount() const { return static_cast<u32>(frames_.size()); }
  u64 GetTotal() const { return total_; }
  const KeyFrameRecord* GetFrame(u32 i) const { return i < frames_.size() ? &frames_[i] : nullptr; }
  bool HasFrames() const { return !frames_.empty(); }

 private:
  u32 flags_ = 0;
  std::vector<KeyFrameRecord> frames_;
  u64 total_ = 0;
};

// The four ring frames handed to the evaluation function.
struct KeyFrameWindow {
  KeyFrameRecord previous;
  KeyFrameRecord current;
  KeyFrameRecord next;
  KeyFrameRecord afterNext;
};

using KeyFrameEvaluator = bool (*)(void* valueOut, const KeyFrameWindow* frames, i64 progress, u32 valueLength);

// Copies the current value below progress 0x8000, the next one from there on.
bool KeyFrameNearestValue(void* valueOut, const KeyFrameWindow* frames, i64 progress, u32 valueLength);
// The i with start(i) <= position < start(i + 1), by bisection; -1 when
// count < 2 or no such frame.
int FindKeyFrameAt(const KeyFrameRecord* frames, u32 count, u64 position);
// Sends "KeyFrameControl : Error : <text>" to the debugger output.
void KeyFrameDebugMessage(const char16_t* format, ...);

class CKeyFrameSequencer {
 public:
  static constexpr u32 kStarted = 0x1;
  static constexpr u32 kAtEnd = 0x2;
  // Start/GetSequence index meaning "the sequence of the current frame".
  static constexpr u32 kCurrentSequence = 0x10000000;

  CKeyFrameSequencer();
  virtual ~CKeyFrameSequencer();
  CKeyFrameSequencer(const CKeyFrameSequencer&) = delete;
  CKeyFrameSequencer& operator=(const CKeyFrameSequencer&) = delete;

  bool Allocate(u32 slots, u32 valueLength);
  void Clear();
  bool SetSequence(u32 index, const CKeyFrameSequence* sequence);
  const CKeyFrameSequence* GetSequence(u32 index, bool requireFrames) const;
  bool SetCallback(KeyFrameEvaluator function);

  bool Start(u32 index);
  bool Step(i64 elapsed);
  bool StartAndStep(u32 index, i64 elapsed);
  bool SwitchSequence(u32 index, i64 elapsed, i64 blendLength);

  bool Evaluate(void* valueOut, KeyFrameWindow* framesOut, i64* progressOut);
  bool GetFrames(KeyFrameWindow* framesOut, i64* progressOut) const;
  bool HasRepeatingSequence() const;
  bool IsRingRepeating() const;

  u32 GetFlags() const { return flags_; }
  bool IsStarted() const { return (flags_ & kStarted) != 0; }
  bool IsAtEnd() const { return (flags_ & kAtEnd) != 0; }
  u64 GetTotalTime() const { return totalTime_; }
  u64 GetPosition() const { return position_; }
  u64 GetSegmentTime() const { return segmentTime_; }
  u32 GetLoopCount() const { return loopCount_; }

 private:
  struct RingFrame {
    KeyFrameRecord frame{};
    u8* buffer = nullptr;
  };
  RingFrame& Ring(int offset) { return ring_[(head_ + offset) & 3]; }
  const RingFrame& Ring(int offset) const { return ring_[(head_ + offset) & 3]; }
  void Fill(RingFrame& slot, const CKeyFrameSequence* sequence, u32 index);
  void LoadRing(const CKeyFrameSequence* sequence);
  KeyFrameRecord Exposed(const RingFrame& slot) const;

  u32 flags_ = 0;
  std::vector<const CKeyFrameSequence*> slots_;
  u64 totalTime_ = 0;
  u64 position_ = 0;
  u64 segmentTime_ = 0;
  u32 loopCount_ = 0;
  RingFrame ring_[4];
  RingFrame scratch_[4];
  std::vector<u8> buffers_;
  u8 head_ = 0;
  u32 valueLength_ = 0;
  KeyFrameEvaluator evaluate_ = KeyFrameNearestValue;
};
