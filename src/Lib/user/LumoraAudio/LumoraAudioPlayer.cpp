/*
 * Plays a sound entry whose Ogg Vorbis data sits in a window of a file, decoding it into the
 * 16-bit PCM ring of the base voice. Opening first frees the old sound, reads the entry header,
 * opens the decoder through callbacks that take the player as their data source, and then creates
 * the voice. Fill then moves decoded bytes into the ring, wraps at the loop points and hands the
 * filled bytes to the current lip sync analyser. Its flags, one per 100 ms of ring, are looked up
 * by play cursor. A decoder failure is kept in decodeFailure_, apart from the code returned to the
 * voice.
 */
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"

// Turns the general codes into broken data but keeps the specific ones: OV_EINVAL becomes
// hr::InvalidArg and then kSoundBrokenData, while OV_EREAD keeps its read error, since a failed
// read says nothing about the bytes themselves.
HRESULT DecodeFailureCode(long result) {
  // The decoder's own failures on bytes it was given are the data's.
  const HRESULT h = VorbisErrorToHResult(result);
  return h == hr::Fail || h == hr::InvalidArg ? kSoundBrokenData : h;
}

// Zero and above count as success because ov_read returns a byte count through the same value that
// carries its negative errors.
HRESULT VorbisErrorToHResult(long result) {
  if (result >= 0) return hr::Ok;
  switch (result) {
    case OV_EOF: return static_cast<HRESULT>(0x80070026u);
    case OV_HOLE:
    case OV_ENOTVORBIS:
    case OV_EBADHEADER:
    case OV_ENOTAUDIO:
    case OV_EBADPACKET:
    case OV_EBADLINK: return kSoundBrokenData;
    case OV_EREAD: return static_cast<HRESULT>(0x8007001Eu);
    case OV_EINVAL: return hr::InvalidArg;
    case OV_ENOSEEK: return static_cast<HRESULT>(0x80070019u);
    default: return hr::Fail;
  }
}

// Until Prepare has set the sample format there is nothing to measure, so the analyser starts as
// the one that marks blocks open.
CLumoraAudioPlayer::CLumoraAudioPlayer() : analyser_(&CLumoraAudioPlayer::MarkLipSyncOpen) {}

CLumoraAudioPlayer::~CLumoraAudioPlayer() { Free(); }

// ---- decoder callbacks (the data source is the player) ----

size_t CLumoraAudioPlayer::ReadCallback(void* buffer, size_t size, size_t count, void* self) {
  auto* p = static_cast<CLumoraAudioPlayer*>(self);
  if (!p) {
    errno = EPERM;
    return static_cast<size_t>(-1);
  }
  if (size == 0 || count == 0) {
    errno = 0;
    return 0;
  }
  u64 total = 0, at = 0;
  if (Failed(p->window_.GetSize64(&total)) || Failed(p->window_.GetPosition64(&at))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    errno = EPERM;
    return static_cast<size_t>(-1);
  }
  // Whole items left in the window, not bytes: with 100 bytes left, size 1 and count 4096, count
  // becomes 100. The difference is signed so that a position past the end gives a count of 0
  // instead of a huge one.
  const i64 remain = (static_cast<i64>(total) - static_cast<i64>(at)) / static_cast<i64>(size);
  if (remain < static_cast<i64>(count)) count = remain > 0 ? static_cast<size_t>(remain) : 0;
  const size_t n = size * count;
  if (n > 0) {
    if (Failed(p->window_.Read(buffer, static_cast<u32>(n)))) {
      TraceLog(LW_HERE, kTraceError, u"error");
      errno = EPERM;
      return static_cast<size_t>(-1);
    }
    u8* b = static_cast<u8*>(buffer);
    // The data is stored with the two halves of each byte swapped, so a stored 0xF4 reaches the
    // decoder as 0x4F, the "O" of "OggS". This must cover exactly the n bytes just read.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>((b[i] << 4) | (b[i] >> 4));
  }
  // vorbisfile takes "nothing read and errno set" for a read error: a clean
  // end of the data must leave errno at 0.
  errno = 0;
  return count;
}

// The decoder's offset 0 is the first byte after the entry header. SEEK_SET therefore adds
// dataOffset and TellCallback subtracts it; the two must change together. The other origins need
// no shift.
int CLumoraAudioPlayer::SeekCallback(void* self, ogg_int64_t offset, int whence) {
  auto* p = static_cast<CLumoraAudioPlayer*>(self);
  if (!p) {
    errno = EPERM;
    return -1;
  }
  HRESULT h;
  switch (whence) {
    case SEEK_SET: h = p->window_.Seek(static_cast<i64>(p->header_.dataOffset) + offset, plat::kSeekBegin); break;
    case SEEK_CUR: h = p->window_.Seek(offset, plat::kSeekCurrent); break;
    case SEEK_END: h = p->window_.Seek(offset, plat::kSeekEnd); break;
    default: h = hr::InvalidArg; break;
  }
  if (Failed(h)) {
    errno = EPERM;
    return -1;
  }
  errno = 0;
  return 0;
}

long CLumoraAudioPlayer::TellCallback(void* self) {
  auto* p = static_cast<CLumoraAudioPlayer*>(self);
  u32 at = 0;
  if (!p || Failed(p->window_.GetPosition32(&at))) {
    errno = EPERM;
    return -1;
  }
  errno = 0;
  return static_cast<long>(at) - static_cast<long>(p->header_.dataOffset);
}

// Closing is left to Free, because window_ belongs to the player and not to the decoder; ov_clear
// calls this while the window is still open.
int CLumoraAudioPlayer::CloseCallback(void*) { return 0; }

// ---- opening ----

Result CLumoraAudioPlayer::OpenStream(IRFile* file, u32 voices) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 size = 0;
  HRESULT h = file->Seek(0, plat::kSeekBegin);
  if (Succeeded(h)) h = file->GetSize32(&size);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return Open(file->GetHandle(), size, voices, file->ShownAs());
}

Result CLumoraAudioPlayer::OpenFile(const char16_t* path, u32 voices) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  const HRESULT h = file.Open(path, true, false, false);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return DataFileFailure(path, h);
  }
  file.SetShownAs(path);
  return OpenStream(&file, voices);
}

Result CLumoraAudioPlayer::OpenHandle(plat::FileHandle file, u32 size, u32 voices) { return Open(file, size, voices, {}); }

Result CLumoraAudioPlayer::Open(plat::FileHandle file, u32 size, u32 voices, const std::u16string& shownAs) {
  // The always-audible mark is set before opening (the keep-alive sound).
  const bool keepAudible = IsAlwaysAudible();
  Free();
  SetAlwaysAudible(keepAudible);
  const HRESULT h = window_.Open(file, size);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  window_.SetShownAs(shownAs);
  // An entry with nothing in it is empty.
  const Result r = size == 0 ? Refuse(LW_HERE, kSoundBrokenData) : Prepare(voices);
  if (Failed(r)) {
    // Nothing half made stays: a voice whose thread did not start would
    // play its first ring over and over.
    Free();
    SetAlwaysAudible(keepAudible);
  }
  return r;
}

// Logs the code at the caller's position, then passes it through window_.Refused so that the
// result is tied to the file the window shows.
Result CLumoraAudioPlayer::Refuse(const SourcePos* where, HRESULT code) {
  return window_.Refused(TraceLogHr(code, where, kTraceError, u"error"));
}

// Builds the sound in a fixed order: header, decoder, derived sizes, then voice. On failure it
// leaves partial state behind, which Open clears with Free.
Result CLumoraAudioPlayer::Prepare(u32 voices) {
  if (Result r = ReadSoundEntryHeader(&window_, &header_); Failed(r)) return r;
  if (voices > 0 && header_.HasLoopPoints()) {
    // A sound of several voices (a system sound) cannot loop: the entry is
    // not one the game can play so.
    if (voices > 1) return Refuse(LW_HERE, kDsNotForVoiceSet);
    voices = 0;  // loop points need the decoder: play as a stream
  }
  // ov_open_callbacks starts reading at the current position, so the window must stand on the
  // first data byte before it is called.
  if (Failed(window_.Seek(header_.dataOffset, plat::kSeekBegin))) return Refuse(LW_HERE, kSoundBrokenData);
  const ov_callbacks callbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
  const int opened = ov_open_callbacks(this, &vorbis_, nullptr, 0, callbacks);
  if (opened < 0) return Refuse(LW_HERE, DecodeFailureCode(opened));
  // Set after success alone, because vorbisfile clears its own structure when opening fails and
  // Free must not call ov_clear on it again.
  vorbisOpen_ = true;
  const vorbis_info* info = ov_info(&vorbis_, -1);
  // A header that states no length is broken too: nothing would be played.
  if (!info || header_.length == 0) return Refuse(LW_HERE, kSoundBrokenData);
  const u16 channels = static_cast<u16>(info->channels);
  const plat::audio::PcmFormat format = plat::audio::MakePcmFormat(static_cast<u32>(info->rate), channels, 16);
  // Header loop points count frames, while decoding counts bytes. A stereo loop end at frame 1000
  // becomes 1000 * 2 * 2 = 4000; a result of 0 means the loop runs to the end of the data.
  loopEndBytes_ = static_cast<u64>(header_.loopEnd) * channels * 2;
  frameBytes_ = channels * 2u;
  wordSize_ = 2;
  // Size of one lip sync block: 44100 Hz stereo in 16 bits gives 176400 bytes a second, so 17640.
  bytesPer100ms_ = format.avgBytesPerSec / 10;
  analyser_ = &CLumoraAudioPlayer::AnalyseLipSync16;
  decodedPos_ = 0;
  wrapPending_ = false;
  loopBroken_ = false;
  decodeFailure_ = hr::Ok;
  // Everything above must be set by now: creation may already call OnBufferCreated, which needs
  // bytesPer100ms_, and Fill, which uses the decoding position and loop state.
  const HRESULT h = Create(&format, voices, header_.length, &CLumoraAudioPlayer::OnBufferCreated, this);
  if (Succeeded(h)) return h;
  // The sound is decoded while its voice is made: data the decoder refused
  // is the file's failure, and so is memory that ran short for it (the file
  // being whole); the device's own refusals are not.
  if (Failed(decodeFailure_)) return decodeFailure_;
  if (IsOutOfMemoryCode(h)) return window_.Refused(h);
  return h;
}

Result CLumoraAudioPlayer::DecodeFailure() {
  std::lock_guard<plat::CriticalSection> lock(VoiceLock());
  return decodeFailure_;
}

// Keeps two codes for one failure: the plain one goes back to the voice, and the one told as the
// file's fault stays in decodeFailure_ for Prepare and DecodeFailure.
HRESULT CLumoraAudioPlayer::NoteDecodeFailure(long result) {
  const HRESULT h = VorbisErrorToHResult(result);
  LogHResultError(LW_HERE, h);
  decodeFailure_ = window_.Refused(DecodeFailureCode(result));
  return h;
}

// Can be called repeatedly, also on a player that never opened. The base voice is released before
// the decoder it draws from, and the window is closed last because the decoder reads through it.
void CLumoraAudioPlayer::Free() {
  CDsBaseBuffer::Free();
  if (vorbisOpen_) {
    ov_clear(&vorbis_);
    vorbisOpen_ = false;
  }
  pending_ = 0;
  decodedBytes_ = 0;
  decodedPos_ = 0;
  wrapPending_ = false;
  loopBroken_ = false;
  bytesPer100ms_ = 0;
  lipSync_.reset();
  lipSyncLength_ = 0;
  analyser_ = &CLumoraAudioPlayer::MarkLipSyncOpen;
  decodeFailure_ = hr::Ok;
  window_.Close();
}

// ---- decoding ----

HRESULT CLumoraAudioPlayer::Fill(u8* destination, u32 ringOffset, u32 bytes, bool loop) {
  u8* out = destination;
  u32 n = bytes;
  bool deliveredSinceWrap = true;
  u32 emptyWraps = 0;
  const bool looping = loop && !loopBroken_;
  for (;;) {
    if (pending_ > 0) {
      const u32 c = pending_ < n ? pending_ : n;
      std::memcpy(out, decode_ + (decodedBytes_ - pending_), c);
      pending_ -= c;
      out += c;
      n -= c;
      if (c > 0) deliveredSinceWrap = true;
    }
    if (n == 0) break;
    if (wrapPending_) {
      // Guards against spinning forever: a wrap that delivered no byte since the previous one is
      // counted, and the second such wrap within a call ends looping and fills the rest with
      // silence.
      if (!deliveredSinceWrap && ++emptyWraps >= 2) {
        // The loop yields nothing (its start lies at or past the end).
        TraceLog(LW_HERE, kTraceError, u"error");
        loopBroken_ = true;
        wrapPending_ = false;
        FillSilence(out, n);
        break;
      }
      deliveredSinceWrap = false;
      if (Failed(Seek(header_.loopStart))) {
        // A loop start the decoder cannot reach: keep what played, then silence.
        loopBroken_ = true;
        wrapPending_ = false;
        FillSilence(out, n);
        break;
      }
    }
    if (looping && loopEndBytes_ != 0 && decodedPos_ >= loopEndBytes_) {
      // Placed past the loop end: wrap at once, deliver nothing from here.
      wrapPending_ = true;
      continue;
    }
    int section = 0;
    // decode_ may be overwritten here, since pending_ is 0 whenever more bytes are still wanted.
    // The arguments ask for little-endian, 2-byte, signed samples, matching the voice format.
    const long r = ov_read(&vorbis_, reinterpret_cast<char*>(decode_), kLumoraDecodeBufferSize, 0, 2, 1, &section);
    if (r < 0) return NoteDecodeFailure(r);
    const u64 before = decodedPos_;
    decodedPos_ += static_cast<u64>(r);
    decodedBytes_ = static_cast<u32>(r);
    pending_ = decodedBytes_;
    if (looping && loopEndBytes_ != 0 && decodedPos_ >= loopEndBytes_) {
      // Cuts the chunk at the loop end: with the end at 1000, 800 bytes before and 400 read, 200
      // are kept. The check before ov_read ensures that the end lies beyond the earlier position.
      decodedBytes_ = static_cast<u32>(loopEndBytes_ - before);
      pending_ = decodedBytes_;
      wrapPending_ = true;
    } else if (r == 0) {
      if (!looping) {
        FillSilence(out, n);
        break;
      }
      wrapPending_ = true;
    }
  }
  const HRESULT h = (this->*analyser_)(destination, ringOffset, bytes);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Drops leftover decoded bytes even if the seek then fails. On success decodedPos_ is recomputed
// in bytes, which keeps the loop end comparison in Fill valid.
HRESULT CLumoraAudioPlayer::Seek(u32 frame) {
  pending_ = 0;
  if (!vorbisOpen_) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  const int r = ov_pcm_seek(&vorbis_, frame);
  if (r < 0) return NoteDecodeFailure(r);
  decodedPos_ = static_cast<u64>(frame) * frameBytes_;
  wrapPending_ = false;
  return hr::Ok;
}

// Reports the decoder's position, which can be ahead of what Fill has delivered by the bytes still
// pending.
HRESULT CLumoraAudioPlayer::Tell(u32* frame) {
  if (!frame) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *frame = frameBytes_ ? static_cast<u32>(decodedPos_ / frameBytes_) : 0;
  return hr::Ok;
}

// ---- lip sync ----

HRESULT CLumoraAudioPlayer::OnBufferCreated(const plat::audio::PcmFormat* format, u32 bytes, void* context) {
  auto* p = static_cast<CLumoraAudioPlayer*>(context);
  if (!format || !p) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (p->bytesPer100ms_ == 0) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  p->lipSync_.reset();
  p->lipSyncLength_ = 0;
  // A buffer of known size gets one flag per full block, so 90000 bytes at 17640 give 5 and the
  // tail has none. Size 0 stands for a stream, which takes a fixed number.
  const u32 length = bytes != 0 ? bytes / p->bytesPer100ms_ : kLipSyncStreamBlocks;
  if (length == 0) return hr::Ok;
  p->lipSync_.reset(new (std::nothrow) std::atomic<u8>[length]);
  if (!p->lipSync_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  for (u32 i = 0; i < length; ++i) p->lipSync_[i] = 0xFF;
  p->lipSyncLength_ = length;
  return hr::Ok;
}

HRESULT CLumoraAudioPlayer::AnalyseBlocks(const u8* data, u32 ringOffset, u32 bytes, bool eightBit) {
  const u32 b = bytesPer100ms_;
  if (bytes == 0 || !lipSync_ || b == 0) return hr::Ok;
  u32 first = ringOffset / b;
  // One past the last block touched: offset 17640 and 35280 bytes with blocks of 17640 give first
  // 1 and last 3, so blocks 1 and 2. Measuring begins at data itself, so ringOffset is expected on
  // a block boundary.
  u32 last = (ringOffset + bytes - 1) / b + 1;
  if (last > lipSyncLength_) last = lipSyncLength_;
  const u8* p = data;
  u32 left = bytes;
  for (u32 i = first; i < last; ++i) {
    if (left < b) {
      lipSync_[i] = 0;  // the filled bytes end inside this block
      break;
    }
    bool voiced = false;
    if (eightBit) {
      for (u32 k = 0; k < b && !voiced; ++k) voiced = std::abs(static_cast<i32>(p[k]) - 128) > kLipSyncThreshold8;
    } else {
      for (u32 k = 0; k + 1 < b && !voiced; k += 2) {
        // Joined as little-endian and sign-extended, then widened to 32 bits so that abs also
        // holds for -32768.
        const i32 s = static_cast<i16>(static_cast<u16>(p[k] | (p[k + 1] << 8)));
        voiced = std::abs(s) > kLipSyncThreshold16;
      }
    }
    lipSync_[i] = voiced ? 0xFF : 0;
    p += b;
    left -= b;
  }
  return hr::Ok;
}

HRESULT CLumoraAudioPlayer::AnalyseLipSync16(const u8* data, u32 ringOffset, u32 bytes) {
  return AnalyseBlocks(data, ringOffset, bytes, false);
}

HRESULT CLumoraAudioPlayer::AnalyseLipSync8(const u8* data, u32 ringOffset, u32 bytes) {
  return AnalyseBlocks(data, ringOffset, bytes, true);
}

HRESULT CLumoraAudioPlayer::MarkLipSyncOpen(const u8*, u32 ringOffset, u32 bytes) {
  const u32 b = bytesPer100ms_;
  if (bytes == 0 || !lipSync_ || b == 0) return hr::Ok;
  u32 last = (ringOffset + bytes - 1) / b + 1;
  if (last > lipSyncLength_) last = lipSyncLength_;
  for (u32 i = ringOffset / b; i < last; ++i) lipSync_[i] = 0xFF;
  return hr::Ok;
}

// Looks up the block under the play cursor: 40000 with blocks of 17640 is block 2. An unreadable
// cursor counts as voiced, while a position past the last flag counts as silent.
bool CLumoraAudioPlayer::GetLipSyncFlag() {
  if (!IsPlaying() || frameBytes_ == 0 || bytesPer100ms_ == 0 || !MainBuffer()) return false;
  u32 cursor = 0;
  if (Failed(MainBuffer()->GetCurrentPosition(&cursor, nullptr))) return true;
  const u32 index = cursor / bytesPer100ms_;
  return index < lipSyncLength_ && lipSync_[index] != 0;
}
