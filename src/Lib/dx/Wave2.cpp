/*
 * Plays PCM from a wave file, a raw pack or a derived class's source. Prepare chooses the form: a
 * short sound is copied into one static buffer, a longer one runs through a ring of chunks that
 * Thread refills as notifications arrive. Both forms take their bytes from ReadSource, and the
 * thread starts at the first Play and lasts until Release. CWavelist keeps several voices of one
 * sound and plays them in turn.
 */
#include "Lib/dx/Wave2.h"

#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/audio/WaveFile.h"
#include "platform/posix/Clock.h"

namespace {
std::atomic<u32> g_instances{0};
constexpr u32 kEventQuit = 0;
constexpr u32 kEventStop = kWaveRingChunks + 1;  // after the chunk events 1..10
}  // namespace

CWave2::CWave2() : instance_(++g_instances) {}

CWave2::~CWave2() { CWave2::Release(); }

// The order matters: the thread uses the buffer, the events and the source, so it is told to quit
// and joined before they go. A derived class must call this from its own destructor, while its
// ReadSource still exists.
void CWave2::Release() {
  if (buffer_) {
    stoppedByCaller_ = true;
    buffer_->Stop();
  }
  if (thread_.Joinable()) {
    events_->Signal(kEventQuit);
    thread_.Join();
  }
  threadDone_ = false;
  buffer_.reset();
  events_.reset();
  file_.Close();
  bufferSize_ = chunkSize_ = chunks_ = 0;
  dataChunks_ = dataSize_ = readPos_ = chunksPlayed_ = 0;
  writePos_ = 0;
}

u32 CWave2::ReadSource(u8* destination, u32 n) {
  if (readPos_ >= dataSize_) return 0;
  const u64 left = dataSize_ - readPos_;
  const u32 take = left < n ? static_cast<u32>(left) : n;
  // Positions count from the start of the window. A failed read answers 0, which callers treat as
  // the end of the data.
  if (Failed(file_.Seek(static_cast<i64>(readPos_), plat::kSeekBegin)) || Failed(file_.Read(destination, take))) {
    return 0;
  }
  readPos_ += take;
  return take;
}

void CWave2::RewindSource() { readPos_ = 0; }

bool CWave2::OpenWaveFile(const char16_t* path) {
  Release();
  CRWFile file;
  if (!path || Failed(file.Open(path, true, false, false))) return false;
  plat::audio::WaveInfo info;
  if (!plat::audio::ReadWaveHeader(file.GetHandle(), &info)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The window starts at the handle's current position, so the seek has to come first.
  if (Failed(file.Seek(info.dataOffset, plat::kSeekBegin)) || Failed(file_.Open(file.GetHandle(), info.dataSize))) {
    return false;
  }
  return Prepare(info.format, info.dataSize);
}

bool CWave2::OpenRawPack(const char16_t* path, u32 index, const plat::audio::PcmFormat* format) {
  Release();
  CRWFile file;
  if (!path || Failed(file.Open(path, true, false, false))) return false;
  u8 entry[8];
  if (Failed(file.Seek(static_cast<i64>(index) * 8, plat::kSeekBegin)) || Failed(file.Read(entry, 8))) return false;
  const u32 size = entry[0] | entry[1] << 8 | entry[2] << 16 | static_cast<u32>(entry[3]) << 24;
  const u32 offset = entry[4] | entry[5] << 8 | entry[6] << 16 | static_cast<u32>(entry[7]) << 24;
  if (Failed(file.Seek(offset, plat::kSeekBegin)) || Failed(file_.Open(file.GetHandle(), size))) return false;
  const plat::audio::PcmFormat f = format ? *format : plat::audio::MakePcmFormat(22050, 1, 16);
  return Prepare(f, size);
}

bool CWave2::Prepare(const plat::audio::PcmFormat& format, u64 bytes, bool forceStatic) {
  const u32 block = format.blockAlign ? format.blockAlign : 1;
  // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit silence is 0.
  silence_ = format.bitsPerSample == 8 ? 0x80 : 0;
  dataSize_ = bytes;
  readPos_ = 0;
  writePos_ = 0;
  if (bytes > 0x0FFFFFFFu) {
    TraceLog(LW_HERE, kTraceError, u"CWave2::Read( new 失敗 )\n");
    return false;
  }
  if (!forceStatic && bytes > 2ull * format.avgBytesPerSec) {
    // A fifth of a second, rounded up to whole blocks so that no sample frame is split between
    // chunks. At 176400 bytes per second a chunk is 35280 bytes and the ring of ten 352800; a
    // sound of 400000 bytes then has 12 data chunks.
    chunkSize_ = (format.avgBytesPerSec / 5 + block - 1) / block * block;
    chunks_ = kWaveRingChunks;
    bufferSize_ = chunkSize_ * chunks_;
    dataChunks_ = (bytes + chunkSize_ - 1) / chunkSize_;
  } else {
    chunks_ = 0;
    bufferSize_ = static_cast<u32>(bytes);
  }
  if (bufferSize_ == 0 || !CDS2::CreateBuffer(&buffer_, bufferSize_, &format, kWaveVoiceFlags)) return false;
  events_ = std::make_shared<plat::audio::EventSet>(kEventStop + 1);
  if (chunks_ == 0) {
    void* p = nullptr;
    u32 n = 0;
    if (Failed(buffer_->Lock(0, bufferSize_, &p, &n, nullptr, nullptr))) {
      TraceLog(LW_HERE, kTraceError, u"CWave2::Write( DSB::Lock )\n");
      return false;
    }
    const u32 got = ReadSource(static_cast<u8*>(p), n);
    std::memset(static_cast<u8*>(p) + got, silence_, n - got);
    // A static voice has no thread: its state is the buffer's status.
    return true;
  }
  // Filling the whole ring brings writePos_ back to 0, the chunk that will be played out first.
  for (u32 i = 0; i < chunks_; ++i) {
    if (!FillChunk()) return false;
  }
  std::vector<plat::audio::NotifyPosition> notes;
  // Each notice sits on the last byte of its chunk. When event 1 fires, chunk 0 has just been
  // played and is also the next to be written, so refilling stays behind the play position.
  for (u32 i = 0; i < chunks_; ++i) notes.push_back({(i + 1) * chunkSize_ - 1, events_, 1 + i});
  notes.push_back({plat::audio::kOffsetStop, events_, kEventStop});
  return Succeeded(buffer_->SetNotificationPositions(static_cast<u32>(notes.size()), notes.data()));
}

// Reads the next chunk into the ring at the write position, silence past the end.
bool CWave2::FillChunk() {
  void* p = nullptr;
  u32 n = 0;
  if (Failed(buffer_->Lock(writePos_, chunkSize_, &p, &n, nullptr, nullptr))) {
    TraceLog(LW_HERE, kTraceError, u"CWave2::Write( DSB::Lock )\n");
    return false;
  }
  u8* out = static_cast<u8*>(p);
  u32 got = ReadSource(out, n);
  if (loop_) {
    // A loop continues from the start without a gap.
    while (got < n) {
      RewindSource();
      const u32 more = ReadSource(out + got, n - got);
      // A source that has nothing even after a rewind would keep this loop running forever.
      if (more == 0) break;
      got += more;
    }
  }
  std::memset(out + got, silence_, n - got);
  writePos_ = (writePos_ + chunkSize_) % bufferSize_;
  return true;
}

void CWave2::Thread() {
  for (;;) {
    const u32 e = events_->WaitAny();
    if (e == kEventQuit) break;
    if (e >= 1 && e <= kWaveRingChunks) {
      std::lock_guard<plat::CriticalSection> lock(lock_);
      ++chunksPlayed_;
      // The ring itself never ends, so the played chunks are counted: with 12 data chunks, the
      // twelfth notice stops the buffer. A looping voice starts the count over instead.
      if (!loop_ && chunksPlayed_ >= dataChunks_) {
        buffer_->Stop();
      } else {
        if (loop_ && chunksPlayed_ >= dataChunks_) chunksPlayed_ = 0;
        FillChunk();
      }
    }
    events_->Acknowledge();
  }
  events_->Close();
  threadDone_ = true;
}

bool CWave2::Play() {
  if (!buffer_) return false;
  stoppedByCaller_ = false;
  // The thread survives Stop, so a later Play finds it joinable and does not start another.
  if (chunks_ > 0 && !thread_.Joinable()) {
    events_->Reopen();
    threadDone_ = false;
    if (!thread_.Start([this] { Thread(); })) return false;
    thread_.SetPriority(plat::ThreadPriority::AboveNormal);
  }
  buffer_->SetVolume(volume_);
  buffer_->SetPan(pan_);
  // A ring has to wrap even if the sound does not loop; Thread ends it. The loop flag by itself
  // matters only to a static buffer.
  return Succeeded(buffer_->Play(chunks_ > 0 || loop_ ? plat::audio::kPlayLooping : 0));
}

void CWave2::Stop() {
  if (!buffer_) return;
  stoppedByCaller_ = true;
  buffer_->Stop();
}

void CWave2::Rewind() {
  // Only a static buffer has the sound's beginning at offset 0; in a ring that place is
  // overwritten as the stream moves on.
  if (buffer_ && chunks_ == 0) buffer_->SetCurrentPosition(0);
}

bool CWave2::IsPlaying() {
  u32 status = 0;
  return buffer_ && Succeeded(buffer_->GetStatus(&status)) && (status & plat::audio::kStatusPlaying);
}

bool CWave2::SetVolume(i32 millibels) {
  if (millibels < -10000 || millibels > 0) return false;
  volume_ = millibels;
  return !buffer_ || Succeeded(buffer_->SetVolume(millibels));
}

bool CWave2::SetPan(i32 pan) {
  if (pan < -10000 || pan > 10000) return false;
  pan_ = pan;
  return !buffer_ || Succeeded(buffer_->SetPan(pan));
}

bool CWave2::DuplicateFrom(CWave2* source) {
  // A stream is refused because its ring is fed by one voice's thread and source.
  if (!source || !source->buffer_ || source->chunks_ > 0 || source == this) return false;
  Release();
  // Both voices' locks, then the module lock inside DuplicateBuffer.
  CWave2* first = this < source ? this : source;
  // Locking in address order keeps two voices that duplicate each other at the same time from
  // deadlocking.
  CWave2* second = this < source ? source : this;
  std::lock_guard<plat::CriticalSection> a(first->lock_);
  std::lock_guard<plat::CriticalSection> b(second->lock_);
  if (Failed(CDS2::DuplicateBuffer(source->buffer_.get(), &buffer_))) return false;
  bufferSize_ = source->bufferSize_;
  silence_ = source->silence_;
  return true;
}

bool CWavelist::Open(const char16_t* path, u32 voices) {
  Release();
  if (voices == 0) return false;
  auto first = std::make_unique<CWave2>();
  if (!first->OpenWaveFile(path)) return false;
  voices_.push_back(std::move(first));
  for (u32 i = 1; i < voices; ++i) {
    auto v = std::make_unique<CWave2>();
    if (!v->DuplicateFrom(voices_[0].get())) break;  // a stream cannot be duplicated: one voice
    voices_.push_back(std::move(v));
  }
  return true;
}

bool CWavelist::Play(bool loop) {
  if (voices_.empty()) return false;
  CWave2& v = *voices_[next_];
  // Round robin: with three voices the fourth Play returns to the first, cutting it off if it
  // still sounds.
  next_ = (next_ + 1) % Count();
  if (v.IsPlaying()) {
    v.Stop();
    v.Rewind();
  }
  // Set before Play, which reads the loop flag to choose the buffer's play mode.
  v.SetLoop(loop);
  return v.Play();
}

void CWavelist::Stop() {
  for (auto& v : voices_) v->Stop();
}

void CWavelist::Release() {
  voices_.clear();
  // A leftover index could lie beyond the end of a shorter list opened next.
  next_ = 0;
}
