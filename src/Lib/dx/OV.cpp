/*
 * Finds an Ogg entry in a file, decodes it with vorbisfile and feeds the PCM to a CWave2 voice.
 * ReadOggEntry yields the byte range, COggDecoder opens a window over it and serves vorbisfile
 * through the callbacks, and COV::Start hands the resulting format and length to Prepare. From
 * then on CWave2 pulls data through ReadSource and RewindSource, for a streamed voice on its own
 * thread, so the decoder must outlive that thread.
 */
#include "Lib/dx/OV.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Lib/app/Trace.h"

namespace {

// The top byte is widened before its shift; as an int, a value of 0x80 or more would run into the
// sign bit.
u32 Le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

}  // namespace

// *version and *count are filled in as soon as they are known, also when the call then fails, so a
// caller can tell a wrong version from a bad index.
bool ReadOggEntry(CRWFile* file, OggTable table, u32 index, OggEntry* entry, u32* count, u32* version) {
  u32 fileSize = 0;
  if (!file || !entry || Failed(file->GetSize32(&fileSize))) return false;
  *entry = {};
  u8 b[16];
  switch (table) {
    case OggTable::Whole:
      entry->size = fileSize;
      return true;
    case OggTable::Sized8:
    case OggTable::Sized12: {
      const u32 width = table == OggTable::Sized8 ? 8 : 12;
      if (Failed(file->Seek(static_cast<i64>(index) * width, plat::kSeekBegin)) || Failed(file->Read(b, width))) {
        return false;
      }
      entry->size = Le32(b);
      entry->offset = Le32(b + 4);
      if (width == 12) entry->loopStart = Le32(b + 8);
      break;
    }
    case OggTable::Indexed: {
      if (Failed(file->Seek(0, plat::kSeekBegin)) || Failed(file->Read(b, 4))) return false;
      const u32 v = Le32(b);
      if (version) *version = v;
      if (v != kOggArchiveVersion) return false;
      if (Failed(file->Read(b, 16))) return false;
      // The first entry's data starts right after the table, so its offset gives the table's
      // length: 52 means (52 - 4) / 16 = 3 entries.
      const u32 first = Le32(b + 4);
      const u32 n = first >= 4 ? (first - 4) / 16 : 0;
      if (count) *count = n;
      if (index >= n) return false;
      if (Failed(file->Seek(4 + static_cast<i64>(index) * 16, plat::kSeekBegin)) || Failed(file->Read(b, 16))) {
        return false;
      }
      entry->size = Le32(b);
      entry->offset = Le32(b + 4);
      entry->loopStart = Le32(b + 8);
      entry->totalSamples = Le32(b + 12);
      break;
    }
  }
  // Compared by subtraction because offset + size could wrap around in 32 bits.
  return entry->offset <= fileSize && entry->size <= fileSize - entry->offset;
}

// ---- decoder ----

size_t COggDecoder::ReadCallback(void* buffer, size_t size, size_t count, void* self) {
  auto* d = static_cast<COggDecoder*>(self);
  u64 total = 0, at = 0;
  if (size == 0 || Failed(d->window_.GetSize64(&total)) || Failed(d->window_.GetPosition64(&at))) {
    errno = size == 0 ? 0 : EPERM;
    return size == 0 ? 0 : static_cast<size_t>(-1);
  }
  // Follows fread: the answer is a number of items, cut to the whole ones left in the window.
  // vorbisfile takes 0 with errno clear as the end of the data and 0 with errno set as an error,
  // hence the care with errno.
  const u64 remain = (total - at) / size;
  if (remain < count) count = static_cast<size_t>(remain);
  if (count > 0 && Failed(d->window_.Read(buffer, static_cast<u32>(size * count)))) {
    errno = EPERM;
    return static_cast<size_t>(-1);
  }
  errno = 0;  // a clean end of the data
  return count;
}

int COggDecoder::SeekCallback(void* self, ogg_int64_t offset, int whence) {
  auto* d = static_cast<COggDecoder*>(self);
  const u32 method = whence == SEEK_SET ? plat::kSeekBegin : whence == SEEK_CUR ? plat::kSeekCurrent : plat::kSeekEnd;
  return Succeeded(d->window_.Seek(offset, method)) ? 0 : -1;
}

long COggDecoder::TellCallback(void* self) {
  u32 at = 0;
  return Succeeded(static_cast<COggDecoder*>(self)->window_.GetPosition32(&at)) ? static_cast<long>(at) : -1;
}

int COggDecoder::Open(plat::FileHandle file, const OggEntry& entry) {
  Close();
  FileOffset64 pos = FileOffset64::Of(entry.offset);
  if (Failed(SetFilePosition64(file, &pos, plat::kSeekBegin)) || Failed(window_.Open(file, entry.size))) {
    return OV_EREAD;
  }
  // Without a close callback vorbisfile leaves the source alone; window_ is closed by the decoder
  // itself.
  const ov_callbacks callbacks{&ReadCallback, &SeekCallback, nullptr, &TellCallback};
  const int r = ov_open_callbacks(this, &vf_, nullptr, 0, callbacks);
  if (r < 0) {
    window_.Close();
    return r;
  }
  // Set only after success, so that Close runs ov_clear just for a stream that did open.
  open_ = true;
  const vorbis_info* vi = ov_info(&vf_, -1);
  channels_ = vi ? static_cast<u32>(vi->channels) : 0;
  rate_ = vi ? static_cast<u32>(vi->rate) : 0;
  return 0;
}

void COggDecoder::Close() {
  if (open_) ov_clear(&vf_);
  open_ = false;
  window_.Close();
  carryLength_ = carryAt_ = 0;
}

u64 COggDecoder::TotalSamples() {
  if (!open_) return 0;
  const ogg_int64_t t = ov_pcm_total(&vf_, -1);
  return t < 0 ? 0 : static_cast<u64>(t);
}

// ov_read returns pieces of its own size, so each goes through carry_. If n is 6000 and two pieces
// of 4096 arrive, the second gives 1904 bytes now and keeps 2192 for the next call.
long COggDecoder::Read(u8* destination, u32 n) {
  if (!open_) return OV_EINVAL;
  u32 done = 0;
  while (done < n) {
    if (carryAt_ < carryLength_) {
      const u32 c = std::min(carryLength_ - carryAt_, n - done);
      std::memcpy(destination + done, carry_ + carryAt_, c);
      carryAt_ += c;
      done += c;
      continue;
    }
    int section = 0;
    const long r = ov_read(&vf_, reinterpret_cast<char*>(carry_), sizeof carry_, 0, 2, 1, &section);
    if (r < 0) return r;
    if (r == 0) break;
    carryLength_ = static_cast<u32>(r);
    carryAt_ = 0;
  }
  return static_cast<long>(done);
}

bool COggDecoder::SeekSample(u64 sample) {
  // Bytes decoded before the seek would otherwise be heard ahead of the new position.
  carryLength_ = carryAt_ = 0;
  return open_ && ov_pcm_seek(&vf_, static_cast<ogg_int64_t>(sample)) == 0;
}

// ---- voice ----

COV::~COV() { COV::Release(); }

// The base goes first because it joins the stream thread, which may still be reading decoder_. The
// destructor calls this as well, since decoder_ is already destroyed when ~CWave2 runs.
void COV::Release() {
  CWave2::Release();
  decoder_.Close();
}

u32 COV::ReadSource(u8* destination, u32 n) {
  const long r = decoder_.Read(destination, n);
  // An error counts as the end of the data, which the voice fills with silence or, when looping,
  // answers with a rewind.
  return r > 0 ? static_cast<u32>(r) : 0;
}

void COV::RewindSource() { decoder_.SeekSample(entry_.loopStart); }

bool COV::Start(plat::FileHandle file) {
  const int r = decoder_.Open(file, entry_);
  if (r < 0 || decoder_.Channels() == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Samples are counted per channel, so 44100 stereo samples make 44100 * 2 * 2 = 176400 bytes.
  // Prepare chooses between streaming and a static buffer by this figure.
  const u64 total = entry_.totalSamples ? entry_.totalSamples : decoder_.TotalSamples();
  // The voice plays at the stream's own rate.
  const plat::audio::PcmFormat f =
      plat::audio::MakePcmFormat(decoder_.Rate(), static_cast<u16>(decoder_.Channels()), 16);
  return Prepare(f, total * decoder_.Channels() * 2);
}

bool COV::Open(const char16_t* path, OggTable table, u32 index) {
  Release();
  CRWFile file;
  if (!path || Failed(file.Open(path, true, false, false)) || !ReadOggEntry(&file, table, index, &entry_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return Start(file.GetHandle());
}

bool COV::OpenHandle(plat::FileHandle file, u32 size) {
  Release();
  FileOffset64 at;
  if (Failed(GetFilePosition64(file, &at))) return false;
  entry_ = {};
  entry_.offset = at.low;
  entry_.size = size;
  return Start(file);
}

bool COV::WriteWaveFile(const char16_t* path) {
  // The stream thread reads the same decoder: only while the voice is silent.
  if (!decoder_.IsOpen() || !path || IsPlaying() || !decoder_.SeekSample(0)) return false;
  std::vector<u8> pcm(4096);
  std::vector<u8> data;
  for (;;) {
    const long r = decoder_.Read(pcm.data(), static_cast<u32>(pcm.size()));
    if (r < 0) return false;
    if (r == 0) break;
    data.insert(data.end(), pcm.begin(), pcm.begin() + r);
  }
  const u32 ch = decoder_.Channels();
  std::vector<u8> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // 38 is what follows the size field besides the samples: 4 for WAVE, 8 + 18 for the fmt chunk
  // and 8 for the data header.
  Put32(out, static_cast<u32>(38 + data.size()));
  tag("WAVE");
  tag("fmt ");
  Put32(out, 18);
  // Two 16-bit fields in one word, low half first: format 1 (PCM), then the channels. Stereo gives
  // 0x00020001.
  Put32(out, 1 | ch << 16);
  Put32(out, decoder_.Rate());
  Put32(out, decoder_.Rate() * ch * 2);
  Put32(out, ch * 2 | 16 << 16);
  out.push_back(0);
  out.push_back(0);
  tag("data");
  Put32(out, static_cast<u32>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  CRWFile file;
  const bool ok = Succeeded(file.Open(path, false, true, true)) && Succeeded(file.Write(out.data(), static_cast<u32>(out.size())));
  decoder_.SeekSample(0);
  return ok;
}

// Each voice opens the file again and so has its own decoder and position. A later voice that
// fails leaves a shorter list, which still counts as success.
bool COVlist::Open(const char16_t* path, OggTable table, u32 index, u32 voices) {
  Release();
  for (u32 i = 0; i < voices; ++i) {
    auto v = std::make_unique<COV>();
    if (!v->Open(path, table, index)) return i > 0;
    voices_.push_back(std::move(v));
  }
  return voices > 0;
}
