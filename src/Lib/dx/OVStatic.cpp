/*
 * Decodes an archive entry completely into pcm_, then lets Prepare copy it into one static buffer.
 * Prepare pulls the bytes through ReadSource, so pcm_ has to be filled and at_ be zero before it
 * is called. The decoder lives only inside Open, and no stream thread is involved.
 */
#include "Lib/dx/OVStatic.h"

#include <cstring>
#include <new>

#include "Lib/app/Trace.h"

namespace {
// Longest sound decoded at once (bytes of PCM); longer entries are refused.
constexpr u64 kMaxStaticBytes = 64u << 20;
}  // namespace

// Releases while the overrides still exist; the base destructor can no longer reach them.
COVStatic::~COVStatic() { COVStatic::Release(); }

void COVStatic::Release() {
  CWave2::Release();
  pcm_.clear();
  pcm_.shrink_to_fit();
  at_ = 0;
}

u32 COVStatic::ReadSource(u8* destination, u32 n) {
  // at_ never passes the end of pcm_, so the subtraction cannot wrap and an exhausted source
  // answers 0.
  const size_t c = std::min<size_t>(n, pcm_.size() - at_);
  std::memcpy(destination, pcm_.data() + at_, c);
  at_ += c;
  return static_cast<u32>(c);
}

bool COVStatic::Open(const char16_t* path, u32 index) {
  Release();
  CRWFile file;
  if (!path || Failed(file.Open(path, true, false, false))) {
    TraceLog(LW_HERE, kTraceError, u"ファイルをオープンすることが出来ない。 Name : %s / Index : %d\r\n",
             path ? path : u"", index);
    return false;
  }
  OggEntry entry;
  u32 count = 0, version = 0;
  if (!ReadOggEntry(&file, OggTable::Indexed, index, &entry, &count, &version)) {
    if (version != kOggArchiveVersion) {
      TraceLog(LW_HERE, kTraceError, u"ファイルバージョンが異なる。 Lib : %08X / File : %08X\r\n", kOggArchiveVersion,
               version);
    } else if (index >= count) {
      TraceLog(LW_HERE, kTraceError, u"指定されたインデックス番号が不正。 Index : %d / Arc : %d\r\n", index, count);
    } else {
      TraceLog(LW_HERE, kTraceError, u"ファイルをヘッダを読み込むことが出来ない。 Name : %s / Index : %d\r\n", path,
               index);
    }
    return false;
  }
  COggDecoder decoder;
  const int r = decoder.Open(file.GetHandle(), entry);
  if (r < 0 || decoder.Channels() == 0) {
    TraceLog(LW_HERE, kTraceError, u"ov_open_callbacks でエラー。 result = %08X\r\n", static_cast<u32>(r));
    return false;
  }
  // The size comes from the table alone, so an entry with 0 total samples is refused. A minute of
  // 44100 Hz stereo is 2646000 * 2 * 2 = 10584000 bytes, well under the limit.
  const u64 bytes = static_cast<u64>(entry.totalSamples) * decoder.Channels() * 2;
  if (bytes == 0 || bytes > kMaxStaticBytes) {
    TraceLog(LW_HERE, kTraceError, u"m_DecodeBuffer_Ptr にメモリが確保できない。\r\n");
    return false;
  }
  try {
    pcm_.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    TraceLog(LW_HERE, kTraceError, u"m_DecodeBuffer_Ptr にメモリが確保できない。\r\n");
    return false;
  }
  size_t done = 0;
  while (done < pcm_.size()) {
    const long got = decoder.Read(pcm_.data() + done, static_cast<u32>(std::min<size_t>(4096, pcm_.size() - done)));
    if (got < 0) {
      TraceLog(LW_HERE, kTraceError, u" デコードに失敗した。\r\n");
      return false;
    }
    if (got == 0) break;  // shorter than the table says: silence after it
    done += static_cast<size_t>(got);
  }
  at_ = 0;
  const plat::audio::PcmFormat f =
      plat::audio::MakePcmFormat(decoder.Rate(), static_cast<u16>(decoder.Channels()), 16);
  // Forced static, because a sound over two seconds would otherwise be streamed.
  if (!Prepare(f, bytes, true)) {
    TraceLog(LW_HERE, kTraceError, u"DirectSoundBuffer または DirectSoundNotify の作成に失敗。\r\n");
    return false;
  }
  return true;
}
