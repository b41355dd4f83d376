#pragma once
// The voice through which the game plays its sound: one "ONCE" entry (a
// pack entry or a file of its own) decoded with vorbisfile into a static or
// streaming voice. Loop points act inside Fill, at the decoder: with loop on
// the sound plays to loop end (or the end of the data) and then repeatedly
// from loop start. While decoding it keeps a lip-sync table, one flag per
// 100 ms, that says whether the sound is audible there.
#include <memory>
#include <string>

#include <vorbis/vorbisfile.h>

#include "Lib/app/File.h"
#include "Lib/app/Result.h"
#include "Lib/app/SourcePos.h"
#include "Lib/dx/DsBaseBuffer.h"
#include "Lib/user/LumoraAudio/SoundPack.h"

constexpr u32 kLumoraDecodeBufferSize = 4096;
// A block is voiced when some 16-bit sample's magnitude is above this.
constexpr i32 kLipSyncThreshold16 = 1600;
// An 8-bit sample is voiced when it differs from 128 by more than this.
constexpr i32 kLipSyncThreshold8 = 6;
constexpr u32 kLipSyncStreamBlocks = 20;

// vorbisfile results as HRESULTs.
HRESULT VorbisErrorToHResult(long result);
// The code a failure of the decoder on the bytes it was given is answered
// with: what vorbisfile says, its general and argument failures as broken data.
HRESULT DecodeFailureCode(long result);

class CLumoraAudioPlayer : public CDsBaseBuffer {
 public:
  CLumoraAudioPlayer();
  ~CLumoraAudioPlayer() override;

  // From the file's start to its end; voices as CDsBaseBuffer::Create.
  // The file's contents refused (an empty or broken entry, data the decoder
  // refuses) name the file by the name it is shown by, and so does memory
  // that ran short while it was made ready; the device's own refusals name
  // nothing.
  Result OpenStream(IRFile* file, u32 voices);
  // The file at `path`, named by its path.
  Result OpenFile(const char16_t* path, u32 voices);
  Result OpenHandle(plat::FileHandle file, u32 size, u32 voices);
  void Free();
  // The decoder's last refusal of the sound's data since it was opened, also
  // one met while it played (a stream that broke off), with its file.
  Result DecodeFailure();

  bool GetLipSyncFlag();
  const SoundEntryHeader& Header() const { return header_; }
  u32 LipSyncLength() const { return lipSyncLength_; }
  u8 LipSyncEntry(u32 i) const { return i < lipSyncLength_ ? lipSync_[i].load() : u8{0}; }

  // Exposed for the lip-sync analysis and its tests.
  static HRESULT OnBufferCreated(const plat::audio::PcmFormat* format, u32 bytes, void* player);
  HRESULT AnalyseLipSync16(const u8* data, u32 ringOffset, u32 bytes);
  HRESULT AnalyseLipSync8(const u8* data, u32 ringOffset, u32 bytes);
  HRESULT MarkLipSyncOpen(const u8* data, u32 ringOffset, u32 bytes);

 protected:
  HRESULT Fill(u8* destination, u32 ringOffset, u32 bytes, bool loop) override;
  HRESULT Seek(u32 frame) override;
  HRESULT Tell(u32* frame) override;

 private:
  using Analyser = HRESULT (CLumoraAudioPlayer::*)(const u8*, u32, u32);
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, ogg_int64_t offset, int whence);
  static long TellCallback(void* self);
  static int CloseCallback(void* self);

  Result Open(plat::FileHandle file, u32 size, u32 voices, const std::u16string& shownAs);
  Result Prepare(u32 voices);
  // The sound's data refused with `code`, traced at `where`.
  Result Refuse(const SourcePos* where, HRESULT code);
  // Keeps the decoder's failure with the file; answers its code.
  HRESULT NoteDecodeFailure(long result);
  HRESULT AnalyseBlocks(const u8* data, u32 ringOffset, u32 bytes, bool eightBit);

  CPartialFile window_;
  SoundEntryHeader header_;
  OggVorbis_File vorbis_{};
  bool vorbisOpen_ = false;
  u32 wordSize_ = 0;
  u32 frameBytes_ = 0;
  u8 decode_[kLumoraDecodeBufferSize] = {};
  u32 decodedBytes_ = 0;
  u32 pending_ = 0;
  u64 decodedPos_ = 0;
  u64 loopEndBytes_ = 0;
  bool wrapPending_ = false;
  // A loop that delivers nothing (loop start at or past the end) stops wrapping.
  bool loopBroken_ = false;
  u32 bytesPer100ms_ = 0;
  std::unique_ptr<std::atomic<u8>[]> lipSync_;
  u32 lipSyncLength_ = 0;
  Analyser analyser_;
  // Written by the decoding (the voice's thread while it streams) under the voice lock.
  Result decodeFailure_;
};
