#pragma once
// Ogg Vorbis voices of the older family: COV streams (or, when shorter than
// two seconds, plays from one static buffer) an Ogg entry decoded with
// vorbisfile; COVlist plays N of them round robin. The Ogg bytes are read as
// they are, limited to the entry's range.
#include <vorbis/vorbisfile.h>

#include "Lib/app/File.h"
#include "Lib/dx/Wave2.h"

// Where an entry lies: the whole file, a table of {size, offset} (8 bytes per
// entry), of {size, offset, loop start} (12 bytes), or an indexed archive
// (u32 version 1, then 16-byte entries {size, offset, loop start, total
// samples} from offset 4; the count is (offset of entry 0 - 4) / 16).
enum class OggTable { Whole, Sized8, Sized12, Indexed };
constexpr u32 kOggArchiveVersion = 1;

struct OggEntry {
  u32 size = 0;
  u32 offset = 0;
  u32 loopStart = 0;
  u32 totalSamples = 0;  // 0: ask the decoder
};

// Reads entry `index`; *count and *version report what an indexed archive holds.
bool ReadOggEntry(CRWFile* file, OggTable table, u32 index, OggEntry* entry, u32* count = nullptr,
                  u32* version = nullptr);

// vorbisfile over a window of a file: 16-bit little-endian signed PCM.
class COggDecoder {
 public:
  COggDecoder() = default;
  ~COggDecoder() { Close(); }
  COggDecoder(const COggDecoder&) = delete;
  COggDecoder& operator=(const COggDecoder&) = delete;

  // The entry's bytes from the file's handle; answers the vorbisfile result.
  int Open(plat::FileHandle file, const OggEntry& entry);
  void Close();
  bool IsOpen() const { return open_; }
  u32 Channels() const { return channels_; }
  u32 Rate() const { return rate_; }
  u64 TotalSamples();
  // Up to n bytes in pieces of at most 4096; a piece that overruns is carried
  // over to the next call. 0 at the end, negative on a decoding error.
  long Read(u8* destination, u32 n);
  bool SeekSample(u64 sample);

 private:
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, ogg_int64_t offset, int whence);
  static long TellCallback(void* self);

  CPartialFile window_;
  OggVorbis_File vf_{};
  bool open_ = false;
  u32 channels_ = 0;
  u32 rate_ = 0;
  u8 carry_[4096] = {};
  u32 carryLength_ = 0;
  u32 carryAt_ = 0;
};

class COV : public CWave2 {
 public:
  ~COV() override;
  void Release() override;
  bool Open(const char16_t* path, OggTable table, u32 index);
  // `size` bytes from the handle's current position (the handle is duplicated).
  bool OpenHandle(plat::FileHandle file, u32 size);
  // Decodes the whole sound into a RIFF WAVE file.
  bool WriteWaveFile(const char16_t* path);

 protected:
  u32 ReadSource(u8* destination, u32 n) override;
  void RewindSource() override;

 private:
  bool Start(plat::FileHandle file);

  COggDecoder decoder_;
  OggEntry entry_;
};

class COVlist : public CWavelist {
 public:
  bool Open(const char16_t* path, OggTable table, u32 index, u32 voices);
};
