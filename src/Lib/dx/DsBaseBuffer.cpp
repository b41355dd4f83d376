/*
 * Builds a voice from PCM that a derived class supplies through Fill, Seek and Tell, and runs it
 * to its end. Create takes the static or the streaming path, starts the notification thread and
 * enters the voice in the global list. Play records the wanted state in flags, and ApplyPlayState
 * carries them to the device. The thread refills the played quarters of a stream, or clears the
 * flags of static voices that have stopped. Once it runs, ring refills happen under lock_, which
 * it shares with SetPlayPosition. Free undoes all this and also begins each Create, so one object
 * can be created repeatedly.
 */
#include "Lib/dx/DsBaseBuffer.h"

#include <cstring>

#include "Lib/app/Trace.h"
#include "Lib/dx/DsBaseBufferList.h"
#include "platform/posix/Clock.h"

using plat::audio::NotifyPosition;
using plat::audio::VoiceBuffer;

CDsBaseBuffer::CDsBaseBuffer() = default;

// The derived part is already gone here, so a Fill from the thread would reach the base version. A
// derived class whose Fill uses its own members has to call Free in its own destructor.
CDsBaseBuffer::~CDsBaseBuffer() { Free(); }

HRESULT CDsBaseBuffer::Fill(u8* destination, u32, u32 bytes, bool) {
  FillSilence(destination, bytes);
  return hr::Ok;
}

HRESULT CDsBaseBuffer::Seek(u32) { return hr::Ok; }

// A streaming class overrides this together with Seek: FillQuarter stores the answer as the
// quarter's position, so with this base version a stream would report frame 0 throughout.
HRESULT CDsBaseBuffer::Tell(u32* frame) {
  if (!frame) return hr::InvalidArg;
  *frame = 0;
  return hr::Ok;
}

void CDsBaseBuffer::FillSilence(u8* destination, u32 bytes) const {
  // 8-bit PCM is unsigned with its midpoint at 0x80; wider integer samples are signed, so their
  // silence is 0.
  std::memset(destination, bits_ == 8 ? 0x80 : 0, bytes);
}

HRESULT CDsBaseBuffer::Create(const plat::audio::PcmFormat* format, u32 voices, u32 length,
                              DsCreateCallback callback, void* context) {
  // A caller marks a stream always-audible before creating it; the Free
  // that begins every Create must not undo that.
  const bool keepAudible = alwaysAudible_;
  Free();
  alwaysAudible_ = keepAudible;
  if (!format || length == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  rate_ = format->samplesPerSec;
  bits_ = format->bitsPerSample;
  frameSize_ = (bits_ / 8) * format->channels;
  length_ = length;
  if (!CDS2::IsInitialized()) return TraceLogHr(kDsNoBuffer, LW_HERE, kTraceError, u"error");
  const HRESULT h = voices >= 1 ? CreateStatic(format, voices, callback, context)
                                : CreateStream(format, callback, context);
  if (Failed(h)) return h;
  // The voice joins the list after it was built successfully, so a failed Create leaves it without
  // an owner.
  const HRESULT added = g_DsBaseBufferList.Add(this);
  if (Failed(added)) {
    LogHResultError(LW_HERE, added);
    return added;
  }
  return h;
}

HRESULT CDsBaseBuffer::CreateStatic(const plat::audio::PcmFormat* format, u32 voices, DsCreateCallback callback,
                                    void* context) {
  streaming_ = false;
  // The product is 64 bits wide so that a huge length cannot wrap past the limit: 0x40000000
  // frames of 4 bytes would be 0 in 32 bits. Very short sounds are raised to 4 bytes, and Fill
  // then has to supply all 4.
  const u64 bytes = static_cast<u64>(frameSize_) * length_;
  if (bytes > 0x0FFFFFFFu) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  bufferSize_ = bytes < 4 ? 4 : static_cast<u32>(bytes);
  if (!CDS2::CreateBuffer(&buffer_, bufferSize_, format, kDsVoiceFlags)) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  if (callback) {
    const HRESULT h = callback(format, bufferSize_, context);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  void* p = nullptr;
  u32 n = 0;
  HRESULT h = buffer_->Lock(0, bufferSize_, &p, &n, nullptr, nullptr);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const HRESULT filled = Fill(static_cast<u8*>(p), 0, n, false);
  // Unlocked before the result of Fill is looked at, so a failed Fill does not leave the buffer
  // locked.
  buffer_->Unlock(p, n, nullptr, 0);
  if (Failed(filled)) {
    LogHResultError(LW_HERE, filled);
    return filled;
  }
  HRESULT result = hr::Ok;
  if (voices > 1) {
    voices_.resize(voices);
    for (u32 i = 0; i < voices; ++i) {
      h = CDS2::DuplicateBuffer(buffer_.get(), &voices_[i]);
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        TraceLog(LW_HERE, kTraceError, u"index=%u/%u, original=0x%08x", i, voices,
                 static_cast<u32>(reinterpret_cast<uintptr_t>(buffer_.get())));
        // A failed duplicate is not fatal. The copies are dropped, voiceCount_ stays 0 and the
        // sound plays through buffer_ alone; hr::False tells the caller that it cannot overlap
        // itself.
        voices_.clear();
        result = hr::False;
        break;
      }
    }
    if (!voices_.empty()) {
      voiceCount_ = voices;
      voiceStates_ = std::make_unique<VoiceState[]>(voices);
    }
  }
  alwaysAudible_ = true;
  events_ = std::make_shared<plat::audio::EventSet>(kDsEventCount);
  h = StartThread();
  if (Failed(h)) return h;
  // All voices of a set signal the same end event when they stop, which is why StaticThread has to
  // ask each one for its status.
  const NotifyPosition stop{plat::audio::kOffsetStop, events_, kDsEventEnd};
  if (voiceCount_ == 0) {
    h = buffer_->SetNotificationPositions(1, &stop);
  } else {
    for (u32 i = 0; i < voiceCount_ && Succeeded(h); ++i) h = voices_[i]->SetNotificationPositions(1, &stop);
  }
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return result;
}

HRESULT CDsBaseBuffer::CreateStream(const plat::audio::PcmFormat* format, DsCreateCallback callback,
                                    void* context) {
  streaming_ = true;
  // Two seconds of sound: at 44100 Hz, 16 bits and 2 channels this is 88200 frames or 352800
  // bytes, so a quarter holds 88200 bytes, half a second.
  const u64 framesInRing = static_cast<u64>(rate_) * 2000 / 1000;
  const u64 bytes = framesInRing * (bits_ / 8) * format->channels;
  if (bytes == 0 || bytes > 0x0FFFFFFFu) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  bufferSize_ = static_cast<u32>(bytes);
  if (!CDS2::CreateBuffer(&buffer_, bufferSize_, format, kDsVoiceFlags)) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  if (callback) {
    const HRESULT h = callback(format, 0, context);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  events_ = std::make_shared<plat::audio::EventSet>(kDsEventCount);
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    quarterStart_[q] = static_cast<u32>(static_cast<u64>(bufferSize_) * q / kDsQuarterCount);
  }
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    // Sizes are taken as differences of the starts, so rounding loses no byte: a ring of 22050
    // bytes starts its quarters at 0, 5512, 11025 and 16537, with sizes 5512, 5513, 5512 and 5513.
    const u32 next = q + 1 < kDsQuarterCount ? quarterStart_[q + 1] : bufferSize_;
    quarterSize_[q] = next - quarterStart_[q];
  }
  HRESULT h = Seek(0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The whole ring is filled before the thread starts, so no lock is needed here.
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    h = FillQuarter(q);
    if (Failed(h)) return h;
  }
  return StartThread();
}

// Decodes the next stretch of the source into quarter q. Tell has to come before Fill, because
// Fill moves the source on and the stored frame must be the quarter's first. The lock is left to
// the caller: StreamThread and SetPlayPosition hold it.
HRESULT CDsBaseBuffer::FillQuarter(u32 q) {
  u32 frame = 0;
  HRESULT h = Tell(&frame);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  quarterFrame_[q] = frame;
  filledLoop_[q] = loopRequest_.load();
  void* p = nullptr;
  u32 n = 0;
  h = buffer_->Lock(quarterStart_[q], quarterSize_[q], &p, &n, nullptr, nullptr);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const HRESULT filled = Fill(static_cast<u8*>(p), quarterStart_[q], n, loopRequest_ != 0);
  buffer_->Unlock(p, n, nullptr, 0);
  if (Failed(filled)) LogHResultError(LW_HERE, filled);
  return filled;
}

// Create fills the ring with loopRequest_ at 0, so a first Play(true) finds a mismatch here while
// a first Play(false) can use the ring as it is.
bool CDsBaseBuffer::RingFilledForOtherLoop() const {
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    if (filledLoop_[q] != loopRequest_) return true;
  }
  return false;
}

HRESULT CDsBaseBuffer::StartThread() {
  started_.Reset();
  events_->Reopen();
  plat::ThreadRefusal refused = plat::ThreadRefusal::ThreadLimit;
  if (!thread_.Start([this] { streaming_ ? StreamThread() : StaticThread(); }, &refused)) {
    // No room for the thread's stack is a want of memory; a limit on
    // threads is a general failure.
    return TraceLogHr(refused == plat::ThreadRefusal::Memory ? hr::OutOfMemory : hr::Fail, LW_HERE, kTraceError,
                      u"error");
  }
  // The thread stores threadId_ before it sets this event, so Free can recognise a call from that
  // thread as soon as Create has returned. After a failed start nobody would set it, hence the
  // earlier return.
  started_.Wait();
  return hr::Ok;
}

void CDsBaseBuffer::StreamThread() {
  threadId_ = plat::CurrentThreadId();
  started_.Set();
  for (;;) {
    const u32 e = events_->WaitAny();
    if (e == kDsEventStopThread) break;
    if (e >= kDsEventQuarter0 && e < kDsEventQuarter0 + kDsQuarterCount) {
      const u32 q = e - kDsEventQuarter0;
      HRESULT h;
      {
        std::lock_guard<plat::CriticalSection> lock(lock_);
        // Quarter q has been played, so the next one is sounding. The index moves before the
        // refill because GetPlayPosition reads without the lock and would otherwise pick up the
        // new, later frame of quarter q.
        currentQuarter_ = (q + 1) % kDsQuarterCount;
        h = FillQuarter(q);
      }
      if (Failed(h)) {
        Stop(false);
        LogHResultError(LW_HERE, h);
        break;
      }
    } else if (e == kDsEventEnd) {
      std::lock_guard<plat::CriticalSection> lock(lock_);
      // The end offset is passed once in each round of the ring. With a countdown of 2, the first
      // two events only lower it and the third stops the voice.
      if (endCountdown_ > 0) {
        --endCountdown_;
      } else {
        StopVoices();
        ended_ = 1;
      }
    } else {
      TraceLog(LW_HERE, kTraceError, u"error");
      break;
    }
    events_->Acknowledge();
  }
  events_->Close();
}

void CDsBaseBuffer::StaticThread() {
  threadId_ = plat::CurrentThreadId();
  started_.Set();
  for (;;) {
    const u32 e = events_->WaitAny();
    if (e == kDsEventStopThread) break;
    if (e == kDsEventEnd) {
      std::lock_guard<plat::CriticalSection> lock(lock_);
      const u32 n = voiceCount_ == 0 ? 1 : voiceCount_;
      for (u32 i = 0; i < n; ++i) {
        VoiceBuffer* b = voiceCount_ == 0 ? buffer_.get() : voices_[i].get();
        u32 status = 0;
        const HRESULT h = b->GetStatus(&status);
        if (Failed(h)) {
          LogHResultError(LW_HERE, h);
          break;
        }
        // The flag of a finished voice has to be cleared, or the next ApplyPlayState, which covers
        // the whole set, would start it again.
        if (!(status & plat::audio::kStatusPlaying)) {
          if (voiceCount_ == 0) {
            playing_ = 0;
          } else {
            voiceStates_[i].playing = 0;
          }
        }
      }
    }
    events_->Acknowledge();
  }
  events_->Close();
}

// Stops the buffer (or every voice of the set) and clears the flags.
void CDsBaseBuffer::StopVoices() {
  if (voiceCount_ == 0) {
    playing_ = 0;
    buffer_->Stop();
    return;
  }
  for (u32 i = 0; i < voiceCount_; ++i) {
    voiceStates_[i].playing = 0;
    voices_[i]->Stop();
  }
  // With the whole set stopped, the next Play begins again at voice 0.
  roundRobin_ = 0;
}

void CDsBaseBuffer::Free() {
  if (threadId_ != 0xFFFFFFFFu && threadId_ == plat::CurrentThreadId()) {
    // Joining our own thread would never return.
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // The order matters: the device is stopped first, then the thread is told to leave and joined,
  // and only then are the buffers and events it uses released.
  Stop(true);
  if (thread_.Joinable()) {
    events_->Signal(kDsEventStopThread);
    thread_.Join();
  }
  threadId_ = 0xFFFFFFFFu;
  voices_.clear();
  voiceStates_.reset();
  buffer_.reset();
  events_.reset();
  length_ = 0;
  endCountdown_ = 0;
  ended_ = 0;
  loopRequest_ = 0;
  // Volume and pan return to 0 as well, so values set before Create do not survive it.
  volume_ = 0;
  pan_ = 0;
  roundRobin_ = 0;
  voiceCount_ = 0;
  currentQuarter_ = 0;
  for (auto& f : quarterFrame_) f = 0;
  for (auto& f : filledLoop_) f = 0;
  playing_ = 0;
  loop_ = 0;
  streaming_ = false;
  // Remove erases the voice from the set, so the list keeps no pointer to a freed voice.
  if (owner_) owner_->Remove(this);
  owner_ = nullptr;
  alwaysAudible_ = false;
}

// Places an event on the last byte of each quarter and, without loop, one where the sound ends.
// Play calls this while the buffer is stopped.
HRESULT CDsBaseBuffer::SetStreamNotifications() {
  std::vector<NotifyPosition> notes;
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    notes.push_back({quarterStart_[q] + quarterSize_[q] - 1, events_, kDsEventQuarter0 + q});
  }
  if (!loopRequest_) {
    u32 pos = 0;
    GetPlayPosition(&pos);
    // The last byte's distance from pos, split into full rounds and an offset. Play has checked
    // that pos is below length_, so it cannot go negative. For 200000 frames of 4 bytes from 0,
    // 799999 in a ring of 352800 gives countdown 2 and offset 94399.
    const u64 remain = static_cast<u64>(length_ - pos) * frameSize_ - 1;
    endCountdown_ = static_cast<u32>(remain / bufferSize_);
    u32 endOffset = static_cast<u32>(remain % bufferSize_);
    // An end that falls on a quarter's own event moves one frame earlier, so the two offsets
    // differ: 22050 frames of 4 bytes end at 88199, the last byte of quarter 0, and the event goes
    // to 88195.
    for (const NotifyPosition& n : notes) {
      if (n.offset == endOffset) {
        endOffset = (bufferSize_ - frameSize_ + endOffset) % bufferSize_;
        break;
      }
    }
    notes.push_back({endOffset, events_, kDsEventEnd});
  }
  const HRESULT h = buffer_->SetNotificationPositions(static_cast<u32>(notes.size()), notes.data());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CDsBaseBuffer::Play(bool loop) {
  if (!buffer_) return TraceLogHr(kDsNoBuffer, LW_HERE, kTraceError, u"error");
  if (!streaming_) {
    currentQuarter_ = 0;
    for (auto& f : quarterFrame_) f = 0;
    if (voiceCount_ > 0) {
      // Voices are taken in turn whether or not they still play: with three voices the indices run
      // 0, 1, 2, 0.
      const u32 i = roundRobin_;
      roundRobin_ = (roundRobin_ + 1) % voiceCount_;
      VoiceBuffer* b = voices_[i].get();
      b->SetVolume(volume_);
      b->SetPan(pan_);
      voiceStates_[i].playing = 1;
      voiceStates_[i].loop = loop ? 1 : 0;
    } else {
      buffer_->SetVolume(volume_);
      buffer_->SetPan(pan_);
      playing_ = 1;
      loop_ = loop ? 1 : 0;
    }
    ApplyPlayState();
    return hr::Ok;
  }
  // Set before anything is refilled, since FillQuarter passes this request to Fill.
  loopRequest_ = loop ? 1 : 0;
  // A stream that ran to its end starts over from frame 0, while one that was merely stopped
  // carries on.
  if (ended_) {
    ended_ = 0;
    currentQuarter_ = 0;
    for (auto& f : quarterFrame_) f = 0;
    const HRESULT h = SetPlayPosition(0);
    if (Failed(h)) return h;
  }
  u32 status = 0;
  buffer_->GetStatus(&status);
  if (!(status & plat::audio::kStatusPlaying)) {
    u32 pos = 0;
    GetPlayPosition(&pos);
    if (!loop && pos >= length_) {
      // Already at its end: a stream started there ends at once.
      playing_ = 0;
      ended_ = 1;
      return hr::Ok;
    }
    if (RingFilledForOtherLoop()) {
      // The ring ahead was decoded for the other loop request (Create fills
      // it before any Play): decode it again, or a loop shorter than the
      // ring would have a gap in its first pass.
      const HRESULT h = SetPlayPosition(pos);
      if (Failed(h)) return h;
    }
    const HRESULT h = SetStreamNotifications();
    if (Failed(h)) return h;
  }
  buffer_->SetVolume(volume_);
  buffer_->SetPan(pan_);
  playing_ = 1;
  loop_ = 1;  // the ring always loops; the end comes from the notifications
  ApplyPlayState();
  return hr::Ok;
}

void CDsBaseBuffer::ApplyOne(VoiceBuffer* b, bool playing, bool loop, bool allowed) {
  if (playing && allowed) {
    CDS2::CheckResult(b->Play(loop ? plat::audio::kPlayLooping : 0));
  } else {
    b->Stop();
  }
}

// The flags hold what was asked for, and the owner's switch decides whether it sounds. Switching
// off stops a stream but leaves its flag set, so calling this again after switching on resumes it.
void CDsBaseBuffer::ApplyPlayState() {
  if (!buffer_) return;
  bool allowed = true;
  if (owner_ && !alwaysAudible_) allowed = owner_->IsEnabled();
  if (voiceCount_ == 0) {
    ApplyOne(buffer_.get(), playing_ != 0, loop_ != 0, allowed);
    return;
  }
  for (u32 i = 0; i < voiceCount_; ++i) {
    ApplyOne(voices_[i].get(), voiceStates_[i].playing != 0, voiceStates_[i].loop != 0, allowed);
  }
}

// With wait, polls each buffer every millisecond until the device reports it stopped; a failed
// status query ends the wait for that buffer.
void CDsBaseBuffer::Stop(bool wait) {
  if (!buffer_) return;
  StopVoices();
  if (!wait) return;
  const u32 n = voiceCount_ == 0 ? 1 : voiceCount_;
  for (u32 i = 0; i < n; ++i) {
    VoiceBuffer* b = voiceCount_ == 0 ? buffer_.get() : voices_[i].get();
    for (;;) {
      u32 status = 0;
      if (Failed(b->GetStatus(&status)) || !(status & plat::audio::kStatusPlaying)) break;
      plat::SleepMs(1);
    }
  }
}

// Answers from the flags, so a stream silenced by its list's switch still counts as playing;
// IsPlayingByStatus asks the device and would say no.
bool CDsBaseBuffer::IsPlaying() const {
  if (!buffer_) return false;
  if (voiceCount_ == 0) return playing_ != 0;
  for (u32 i = 0; i < voiceCount_; ++i) {
    if (voiceStates_[i].playing) return true;
  }
  return false;
}

bool CDsBaseBuffer::IsPlayingByStatus() {
  if (!buffer_) return false;
  const u32 n = voiceCount_ == 0 ? 1 : voiceCount_;
  for (u32 i = 0; i < n; ++i) {
    VoiceBuffer* b = voiceCount_ == 0 ? buffer_.get() : voices_[i].get();
    u32 status = 0;
    if (Succeeded(b->GetStatus(&status)) && (status & plat::audio::kStatusPlaying)) return true;
  }
  return false;
}

// Moves a single voice or a stream and leaves it stopped, so the caller has to call Play again. A
// stream is decoded anew from the frame into all four quarters. A voice set is refused because its
// voices have no common position.
HRESULT CDsBaseBuffer::SetPlayPosition(u32 frame) {
  if (!buffer_) return TraceLogHr(kDsNoBuffer, LW_HERE, kTraceError, u"error");
  // Create rejects a length of 0, so with a buffer present this cannot wrap; frame 1000 of a
  // 1000-frame sound becomes 999.
  if (frame >= length_) frame = length_ - 1;
  if (voiceCount_ > 0) return TraceLogHr(kDsNotForVoiceSet, LW_HERE, kTraceError, u"error");
  // The wait comes before the lock, so the notification thread can go on handling events
  // meanwhile.
  Stop(true);
  std::lock_guard<plat::CriticalSection> lock(lock_);
  if (!streaming_) {
    const HRESULT h = buffer_->SetCurrentPosition(frame * frameSize_);
    if (Failed(h)) LogHResultError(LW_HERE, h);
    return h;
  }
  HRESULT h = Seek(frame);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  for (u32 q = 0; q < kDsQuarterCount; ++q) {
    h = FillQuarter(q);
    if (Failed(h)) return h;
  }
  // The ring restarts with quarter 0 at offset 0.
  currentQuarter_ = 0;
  h = buffer_->SetCurrentPosition(0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CDsBaseBuffer::SetPlayPositionMs(u32 ms) {
  // The 64-bit product matters: at 44100 Hz, 32 bits would overflow after about 97 seconds. 1500
  // ms becomes frame 66150.
  return SetPlayPosition(static_cast<u32>(static_cast<u64>(ms) * rate_ / 1000));
}

HRESULT CDsBaseBuffer::SetPlayPositionSec(double seconds) {
  // Converting a negative double to an unsigned integer is undefined, so it is raised to 0 first.
  if (seconds < 0) seconds = 0;
  return SetPlayPosition(static_cast<u32>(rate_ * seconds));
}

// Exact for a static voice, but a stream reports the first frame of the quarter now playing, so
// its position advances in half-second steps. Without a buffer the answer is 0 and Ok.
HRESULT CDsBaseBuffer::GetPlayPosition(u32* frame) {
  if (!frame) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (voiceCount_ > 0) return TraceLogHr(kDsNotForVoiceSet, LW_HERE, kTraceError, u"error");
  *frame = 0;
  if (!buffer_) return hr::Ok;
  if (streaming_) {
    *frame = quarterFrame_[currentQuarter_ % kDsQuarterCount];
    return hr::Ok;
  }
  u32 play = 0;
  const HRESULT h = buffer_->GetCurrentPosition(&play, nullptr);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *frame = frameSize_ ? play / frameSize_ : 0;
  return hr::Ok;
}

HRESULT CDsBaseBuffer::GetPlayPositionMs(u32* ms) {
  if (!ms) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 frame = 0;
  // The output is written even on failure: a voice set yields 0 together with the error code.
  const HRESULT h = GetPlayPosition(&frame);
  *ms = rate_ ? static_cast<u32>(static_cast<u64>(frame) * 1000 / rate_) : 0;
  return h;
}

HRESULT CDsBaseBuffer::GetPlayPositionSec(double* seconds) {
  if (!seconds) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 frame = 0;
  const HRESULT h = GetPlayPosition(&frame);
  *seconds = rate_ ? static_cast<double>(frame) / rate_ : 0.0;
  return h;
}

HRESULT CDsBaseBuffer::GetLength(u32* frames) {
  if (!frames) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *frames = length_;
  return hr::Ok;
}

HRESULT CDsBaseBuffer::GetLengthMs(u32* ms) {
  if (!ms) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *ms = rate_ ? static_cast<u32>(static_cast<u64>(length_) * 1000 / rate_) : 0;
  return hr::Ok;
}

HRESULT CDsBaseBuffer::GetLengthSec(double* seconds) {
  if (!seconds) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *seconds = rate_ ? static_cast<double>(length_) / rate_ : 0.0;
  return hr::Ok;
}

// The value is kept even without a buffer, which hr::False reports. Play applies it again to the
// voice it takes, so after a failure partway through a set the remaining voices still get it on
// their turn.
HRESULT CDsBaseBuffer::SetVolume(i32 millibels) {
  volume_ = millibels;
  if (!buffer_) return hr::False;
  if (voiceCount_ == 0) return CDS2::CheckResult(buffer_->SetVolume(millibels));
  for (u32 i = 0; i < voiceCount_; ++i) {
    const HRESULT h = voices_[i]->SetVolume(millibels);
    if (Failed(h)) return CDS2::CheckResult(h);
  }
  return hr::Ok;
}

// Follows the same pattern as SetVolume: stored first, then sent to the single buffer or each
// voice until one fails.
HRESULT CDsBaseBuffer::SetPan(i32 pan) {
  pan_ = pan;
  if (!buffer_) return hr::False;
  if (voiceCount_ == 0) return CDS2::CheckResult(buffer_->SetPan(pan));
  for (u32 i = 0; i < voiceCount_; ++i) {
    const HRESULT h = voices_[i]->SetPan(pan);
    if (Failed(h)) return CDS2::CheckResult(h);
  }
  return hr::Ok;
}

// Returns the stored value without asking the device.
HRESULT CDsBaseBuffer::GetVolume(i32* millibels) {
  if (!millibels) return hr::InvalidArg;
  *millibels = volume_;
  return hr::Ok;
}

HRESULT CDsBaseBuffer::GetPan(i32* pan) {
  if (!pan) return hr::InvalidArg;
  *pan = pan_;
  return hr::Ok;
}
