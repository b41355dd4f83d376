/*
 * Builds checked frame lists and plays them against elapsed time. Set turns the caller's times
 * into a start and a length for each frame, and the sequencer keeps plain pointers to such
 * sequences in its slots, so a sequence must outlive its use there. Allocate comes first, then
 * SetSequence and Start; Step then moves the ring forward, and Evaluate passes its frames and
 * progress to the evaluation function. The ring owns copies of the values, while the sequences
 * only point at the caller's blocks.
 */
#include "Common/AnimationControl/KeyFrameSequence.h"

#include <cstdarg>
#include <cstring>

#include "Lib/app/SourcePos.h"
#include "platform/base/Format.h"
#include "Lib/app/Trace.h"

void CKeyFrameSequence::Clear() {
  frames_.clear();
  frames_.shrink_to_fit();
  // Set merges its flags with |=, so zeroing them here is what keeps the mode of an earlier list
  // out of the next one.
  total_ = 0;
  flags_ = 0;
}

bool CKeyFrameSequence::Set(u32 count, const KeyFrameInput* frames, u32 flags) {
  if (count == 0 || frames == nullptr || count > 0x0FFFFFFF) return false;
  // Validation leaves the sequence as it was.
  if ((flags & kKeyFrameFrame0Zero) == 0 && frames[0].time <= 0) {
    TraceLog(LW_HERE, kTraceError, u"フレーム 0 の長さが 0 以下です。");
    return false;
  }
  if (frames[0].time > kKeyFrameMaxLength) {
    TraceLog(LW_HERE, kTraceError, u"フレーム 0 の長さが上限を超えています。");
    return false;
  }
  // Frame 1 is checked alone even with absolute times: frame 0 starts at 0, so the position of
  // frame 1 is also its length.
  if (count > 1) {
    if ((flags & kKeyFrameFrame1Zero) == 0 && frames[1].time <= 0) {
      TraceLog(LW_HERE, kTraceError, u"フレーム 1 の長さが 0 以下です。");
      return false;
    }
    if (frames[1].time > kKeyFrameMaxLength) {
      TraceLog(LW_HERE, kTraceError, u"フレーム 1 の長さが上限を超えています。");
      return false;
    }
    for (u32 i = 2; i < count; ++i) {
      i64 t = frames[i].time;
      if (flags & kKeyFrameAbsolute) {
        i64 before = frames[i - 1].time;
        if (t <= before) {
          TraceLog(LW_HERE, kTraceError, u"フレーム %u の長さが前のフレーム以下です。", i);
          return false;
        }
        if (t - before > kKeyFrameMaxLength) {
          TraceLog(LW_HERE, kTraceError, u"フレーム %u の長さが上限を超えています。", i);
          return false;
        }
      } else {
        if (t <= 0) {
          TraceLog(LW_HERE, kTraceError, u"フレーム %u の長さが 0 以下です。", i);
          return false;
        }
        if (t > kKeyFrameMaxLength) {
          TraceLog(LW_HERE, kTraceError, u"フレーム %u の長さが上限を超えています。", i);
          return false;
        }
      }
    }
  }
  Clear();
  frames_.resize(count);
  for (u32 i = 0; i < count; ++i) {
    KeyFrameRecord& f = frames_[i];
    f.index = i;
    // The sequencer finds the count and mode of a playing sequence through this pointer.
    f.owner = this;
    f.tag = frames[i].tag;
    f.spare = frames[i].spare;
    // Only the pointer is stored; the caller's block must stay valid for as long as a sequencer
    // may copy frames from it.
    f.value = frames[i].value;
    if (i == 0) {
      f.start = 0;
      // Times 10, 20, 30 give starts 0, 20, 50 by default, 0, 20, 30 as absolute positions and 0,
      // 10, 30 with kKeyFrameLengthToNext. Frame 0 has length 10 in all three cases, though it
      // starts at 0.
      f.length = static_cast<u64>(frames[0].time);
    } else if (flags & kKeyFrameAbsolute) {
      f.start = static_cast<u64>(frames[i].time);
      f.length = f.start - frames_[i - 1].start;
    } else if (flags & kKeyFrameLengthToNext) {
      f.length = static_cast<u64>(frames[i - 1].time);
      f.start = frames_[i - 1].start + f.length;
    } else {
      f.length = static_cast<u64>(frames[i].time);
      f.start = frames_[i - 1].start + f.length;
    }
  }
  // The total is the start of the last frame, so the length of frame 0 is not part of it.
  total_ = frames_.back().start;
  flags_ |= flags & kKeyFrameKeptFlags;
  return true;
}

// A frame without a value leaves valueOut untouched, and the result is still true.
bool KeyFrameNearestValue(void* valueOut, const KeyFrameWindow* frames, i64 progress, u32 valueLength) {
  const KeyFrameRecord& from = progress < 0x8000 ? frames->current : frames->next;
  if (valueLength != 0 && from.value != nullptr) std::memcpy(valueOut, from.value, valueLength);
  return true;
}

int FindKeyFrameAt(const KeyFrameRecord* frames, u32 count, u64 position) {
  if (frames == nullptr || count < 2) return -1;
  if (position < frames[0].start || position >= frames[count - 1].start) return -1;
  // With starts 0, 20, 50 and position 25, the middle frame 1 starts at 20 and becomes low, so the
  // result is 1. Position 50 was already refused above, because the last frame only closes the
  // range.
  u32 low = 0, high = count - 1;  // start(low) <= position < start(high)
  while (high - low > 1) {
    u32 mid = low + (high - low) / 2;
    if (frames[mid].start <= position) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return static_cast<int>(low);
}

void KeyFrameDebugMessage(const char16_t* format, ...) {
  char16_t text[1024];
  va_list args;
  va_start(args, format);
  plat::FormatV(text, 1024, format, args);
  va_end(args);
  DebugTrace(LW_HERE, u"KeyFrameControl : Error : %s\n", text);
}

CKeyFrameSequencer::CKeyFrameSequencer() = default;

CKeyFrameSequencer::~CKeyFrameSequencer() { Clear(); }

void CKeyFrameSequencer::Clear() {
  buffers_.clear();
  buffers_.shrink_to_fit();
  // The records hold pointers into buffers_ and to their sequences, so they are reset together
  // with the storage. The evaluation function is kept.
  for (int i = 0; i < 4; ++i) {
    ring_[i] = RingFrame{};
    scratch_[i] = RingFrame{};
  }
  slots_.clear();
  slots_.shrink_to_fit();
  valueLength_ = 0;
  flags_ = 0;
}

bool CKeyFrameSequencer::Allocate(u32 slots, u32 valueLength) {
  // The limit keeps slot numbers below kCurrentSequence, which Start and GetSequence treat as a
  // special index.
  if (slots == 0 || slots > 0x0FFFFFFF) return false;
  Clear();
  slots_.assign(slots, nullptr);
  if (valueLength != 0) {
    // One block serves the four ring buffers and then the four scratch buffers: with length 3 the
    // ring uses offsets 0, 3, 6, 9 and scratch_ uses 12, 15, 18, 21.
    buffers_.assign(static_cast<size_t>(valueLength) * 8, 0);
    for (int i = 0; i < 4; ++i) {
      ring_[i].buffer = buffers_.data() + static_cast<size_t>(valueLength) * i;
      scratch_[i].buffer = buffers_.data() + static_cast<size_t>(valueLength) * (4 + i);
    }
  }
  valueLength_ = valueLength;
  head_ = 0;
  totalTime_ = position_ = segmentTime_ = 0;
  loopCount_ = 0;
  return true;
}

// Null empties the slot. Sequences that kept the kKeyFrameFrame1Zero or kKeyFrameLengthToNext flag
// are refused, as are empty ones.
bool CKeyFrameSequencer::SetSequence(u32 index, const CKeyFrameSequence* sequence) {
  if (index >= slots_.size()) return false;
  if (sequence != nullptr && (!sequence->HasFrames() || (sequence->GetFlags() & 0x700) != 0)) return false;
  // Replacing the sequence that feeds the after-next frame stops playback; Start is needed before
  // the next Step.
  if (slots_[index] != nullptr && slots_[index] == Ring(2).frame.owner) flags_ &= ~kStarted;
  slots_[index] = sequence;
  return true;
}

const CKeyFrameSequence* CKeyFrameSequencer::GetSequence(u32 index, bool requireFrames) const {
  const CKeyFrameSequence* s = nullptr;
  if (index >= kCurrentSequence) {
    s = Ring(0).frame.owner;
  } else if (index < slots_.size()) {
    s = slots_[index];
  }
  if (s != nullptr && requireFrames && !s->HasFrames()) return nullptr;
  return s;
}

bool CKeyFrameSequencer::SetCallback(KeyFrameEvaluator function) {
  // Null brings back the default, so evaluate_ can be called without a test.
  evaluate_ = function != nullptr ? function : KeyFrameNearestValue;
  return true;
}

// The index must be below the sequence's count, since the record is read unchecked. A frame
// without a value gets zeros, so no bytes of the slot's former frame remain.
void CKeyFrameSequencer::Fill(RingFrame& slot, const CKeyFrameSequence* sequence, u32 index) {
  const KeyFrameRecord* f = sequence->GetFrame(index);
  slot.frame = *f;
  if (valueLength_ != 0) {
    if (f->value != nullptr) {
      std::memcpy(slot.buffer, f->value, valueLength_);
    } else {
      std::memset(slot.buffer, 0, valueLength_);
    }
  }
}

// Previous and current frame 0, next frame 1, after next frame 2; loop mode
// wraps the numbers, the other modes stop at the last frame.
void CKeyFrameSequencer::LoadRing(const CKeyFrameSequence* sequence) {
  // Two frames load as 0, 0, 1, 0 in loop mode and as 0, 0, 1, 1 otherwise.
  u32 count = sequence->GetCount();
  bool loop = sequence->GetMode() == kKeyFrameLoop;
  auto frameNo = [&](u32 n) { return loop ? n % count : (n < count ? n : count - 1); };
  head_ = 1;
  Fill(Ring(-1), sequence, 0);
  Fill(Ring(0), sequence, 0);
  Fill(Ring(1), sequence, frameNo(1));
  Fill(Ring(2), sequence, frameNo(2));
}

bool CKeyFrameSequencer::Start(u32 index) {
  const CKeyFrameSequence* sequence = nullptr;
  if (index < kCurrentSequence) {
    if (index >= slots_.size()) return false;
    sequence = slots_[index];
  } else {
    sequence = Ring(0).frame.owner;
  }
  // All refusals come before LoadRing, so a failed Start leaves the running playback as it was.
  if (sequence == nullptr || !sequence->HasFrames()) return false;
  LoadRing(sequence);
  flags_ = (flags_ | kStarted) & ~kAtEnd;
  totalTime_ = position_ = segmentTime_ = 0;
  loopCount_ = 0;
  return true;
}

// Time is collected in segmentTime_ and spent one ring frame at a time, so a long step can pass
// several frames. With lengths 20 and 30 after frame 0, Step(25) from the start makes frame 1
// current with 5 left over, and position_ becomes 20 + 5 = 25.
bool CKeyFrameSequencer::Step(i64 elapsed) {
  if (!IsStarted()) return false;
  if (elapsed <= 0) return true;
  totalTime_ += static_cast<u64>(elapsed);
  segmentTime_ += static_cast<u64>(elapsed);
  // A segment of no length could never be passed; it is held instead of
  // spinning here for ever.
  while (static_cast<i64>(Ring(1).frame.length) > 0 &&
         static_cast<i64>(segmentTime_) >= static_cast<i64>(Ring(1).frame.length)) {
    segmentTime_ -= Ring(1).frame.length;
    flags_ &= ~kAtEnd;
    // Turning the ring makes the old previous entry the after-next one, which the switch below
    // then refills.
    head_ = static_cast<u8>((head_ + 1) & 3);
    // A falling index is how loop mode shows its wrap from the last frame to frame 0.
    if (Ring(0).frame.index < Ring(-1).frame.index) ++loopCount_;
    const CKeyFrameSequence* s = Ring(1).frame.owner;
    u32 count = s->GetCount();
    u32 nextIndex = Ring(1).frame.index;
    switch (s->GetMode()) {
      // Loop mode moves from the last frame to frame 0 over the length of frame 0: with lengths
      // 10, 20, 30 a round takes 20 + 30 + 10 = 60.
      case kKeyFrameLoop:
        Fill(Ring(2), s, (nextIndex + 1) % count);
        break;
      case kKeyFrameRepeat:
        // Repeat mode jumps to frame 0 as soon as the last frame is reached, so the same lengths
        // take 50 a round. LoadRing makes previous and current both frame 0, which hides the
        // falling index, so the loop is counted by hand.
        if (Ring(1).frame.owner == Ring(0).frame.owner && Ring(1).frame.index == Ring(0).frame.index &&
            nextIndex == count - 1) {
          LoadRing(s);
          ++loopCount_;
          break;
        }
        [[fallthrough]];
      default:
        if (nextIndex + 1 < count) {
          Fill(Ring(2), s, nextIndex + 1);
        } else {
          Fill(Ring(2), s, count - 1);
          // True only on arrival at the last frame. Refilling the previous entry and turning once
          // more leaves the last frame in all four places.
          bool justLast = Ring(0).frame.index == count - 1 &&
                          (Ring(-1).frame.owner != s || Ring(-1).frame.index != count - 1);
          if (justLast) {
            Fill(Ring(-1), s, count - 1);
            head_ = static_cast<u8>((head_ + 1) & 3);
            flags_ |= kAtEnd;
          }
          // With a single slot the flag is also set while the last frame is still the next one,
          // and on later passes over the held frame, where justLast is false.
          if (slots_.size() == 1) flags_ |= kAtEnd;
        }
        break;
    }
  }
  position_ = Ring(0).frame.start + segmentTime_;
  return true;
}

bool CKeyFrameSequencer::StartAndStep(u32 index, i64 elapsed) {
  if (!Start(index)) return false;
  return Step(elapsed);
}

// The copied record still points at the sequence's value; callers get the ring's own copy instead.
KeyFrameRecord CKeyFrameSequencer::Exposed(const RingFrame& slot) const {
  KeyFrameRecord r = slot.frame;
  r.value = slot.buffer;
  return r;
}

bool CKeyFrameSequencer::GetFrames(KeyFrameWindow* framesOut, i64* progressOut) const {
  if (!IsStarted() || (framesOut == nullptr && progressOut == nullptr)) return false;
  if (framesOut != nullptr) {
    framesOut->previous = Exposed(Ring(-1));
    framesOut->current = Exposed(Ring(0));
    framesOut->next = Exposed(Ring(1));
    framesOut->afterNext = Exposed(Ring(2));
  }
  if (progressOut != nullptr) {
    // 5 of 30 gives 5 * 65536 / 30 = 10922. A next frame of no length counts as fully reached,
    // which also avoids dividing by zero.
    i64 length = static_cast<i64>(Ring(1).frame.length);
    *progressOut = length > 0 ? static_cast<i64>(segmentTime_) * 65536 / length : 0x10000;
  }
  return true;
}

bool CKeyFrameSequencer::Evaluate(void* valueOut, KeyFrameWindow* framesOut, i64* progressOut) {
  if (!IsStarted() || valueOut == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  KeyFrameWindow local;
  i64 progress = 0;
  // The evaluation function needs the window even when the caller does not want it.
  KeyFrameWindow* frames = framesOut != nullptr ? framesOut : &local;
  GetFrames(frames, &progress);
  if (progressOut != nullptr) *progressOut = progress;
  return evaluate_(valueOut, frames, progress, valueLength_);
}

bool CKeyFrameSequencer::HasRepeatingSequence() const {
  for (const CKeyFrameSequence* s : slots_) {
    if (s != nullptr && (s->GetMode() == kKeyFrameRepeat || s->GetMode() == kKeyFrameLoop)) return true;
  }
  return false;
}

bool CKeyFrameSequencer::IsRingRepeating() const {
  for (const RingFrame& r : ring_) {
    const CKeyFrameSequence* s = r.frame.owner;
    if (s != nullptr && (s->GetMode() == kKeyFrameRepeat || s->GetMode() == kKeyFrameLoop)) return true;
  }
  return false;
}

// Changes to another slot's sequence while playing: the value now shown
// becomes the current frame and the new sequence's frame the next one, so
// the evaluation blends from one to the other over the blend length.
bool CKeyFrameSequencer::SwitchSequence(u32 index, i64 elapsed, i64 blendLength) {
  // The blend ends are built in scratch_, because starting the new sequence overwrites the ring.
  if (!IsStarted()) return false;
  u64 keptTotal = totalTime_;
  KeyFrameRecord oldCurrent = Ring(0).frame;
  KeyFrameWindow frames;
  i64 progress = 0;
  GetFrames(&frames, &progress);
  scratch_[0].frame = oldCurrent;
  if (valueLength_ != 0) std::memcpy(scratch_[0].buffer, Ring(0).buffer, valueLength_);
  scratch_[1].frame = oldCurrent;
  // The old record is paired with the value shown at this moment, so the blend begins without a
  // jump.
  if (valueLength_ != 0) evaluate_(scratch_[1].buffer, &frames, progress, valueLength_);
  u64 shownLength = oldCurrent.length;
  // Without a blend length only the unplayed part counts: length 100 at progress 0x4000 leaves 75.
  if (blendLength == 0 && progress > 0) shownLength = oldCurrent.length * static_cast<u64>(0x10000 - progress) >> 16;
  // A refused index returns with only scratch_ changed, so the old playback goes on.
  if (!StartAndStep(index, elapsed)) return false;
  GetFrames(&frames, &progress);
  scratch_[2].frame = Ring(0).frame;
  if (valueLength_ != 0) evaluate_(scratch_[2].buffer, &frames, progress, valueLength_);
  // A positive blendLength wins; zero takes what remains of the new sequence's segment if that has
  // begun, and otherwise shownLength is used.
  u64 nextLength = blendLength > 0 ? static_cast<u64>(blendLength) : shownLength;
  if (blendLength == 0 && progress > 0) {
    nextLength = Ring(1).frame.length * static_cast<u64>(0x10000 - (progress < 0x10000 ? progress : 0x10000)) >> 16;
  }
  // Step holds a segment of no length, so the blend needs at least 1 to finish.
  if (nextLength == 0) nextLength = 1;
  // Swap the three copies into the ring (buffers move with their records).
  std::swap(Ring(-1), scratch_[0]);
  std::swap(Ring(0), scratch_[1]);
  std::swap(Ring(1), scratch_[2]);
  Ring(0).frame.length = shownLength;
  Ring(1).frame.length = nextLength;
  flags_ &= ~kAtEnd;
  // Start cleared the total time; putting it back keeps it running across the switch.
  totalTime_ = keptTotal;
  segmentTime_ = 0;
  position_ = 0;
  return true;
}
