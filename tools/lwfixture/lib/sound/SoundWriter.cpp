/*
 * Turns generated or given PCM into sound entries, packs of entries and WAVE files, all held in
 * memory, and decodes Ogg bytes back for comparison. A tone goes from MakeTestPcm through
 * EncodeVorbis to BuildSoundEntry, and BuildSoundPack joins finished entries behind an offset
 * table. Entries and packs are built strictly front to back, because PutTrailer takes its CRC over
 * bytes already written. Integers are little-endian, but the CRC trailers are stored high byte
 * first.
 */
#include "lwfixture/lib/sound/SoundWriter.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

#include "Lib/app/CRC.h"

namespace lwfix {
namespace {

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Covers the bytes from `from` to the present end, so it must be called right after the last field
// of a block. A bumped CRC wraps from 0xFFFF to 0 and so still differs from the right one.
void PutTrailer(std::vector<u8>& out, size_t from, bool bump) {
  u16 crc = Crc16(out.data() + from, static_cast<u32>(out.size() - from), nullptr);
  if (bump) crc = static_cast<u16>(crc + 1);
  out.push_back(static_cast<u8>(crc >> 8));
  out.push_back(static_cast<u8>(crc));
}

// A short magic is padded with zero bytes and a long one cut, so the fields after it keep their
// offsets.
void PutMagic(std::vector<u8>& out, const std::string& magic) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < magic.size() ? static_cast<u8>(magic[i]) : 0);
}

void AppendPages(ogg_stream_state* os, std::vector<u8>* out, bool flush) {
  ogg_page page;
  // Pageout gives a page only once enough packets have gathered; flush forces out what is left.
  // The page points into the stream's own memory, so it is copied before the next call.
  while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
  }
}

struct MemorySource {
  const std::vector<u8>* data;
  size_t pos;
};

size_t MemRead(void* buf, size_t size, size_t n, void* src) {
  auto* m = static_cast<MemorySource*>(src);
  // Counts whole items, as fread does; the subtraction cannot wrap because MemSeek refuses
  // positions past the end.
  const size_t left = (m->data->size() - m->pos) / size;
  if (n > left) n = left;
  std::memcpy(buf, m->data->data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}

int MemSeek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<MemorySource*>(src);
  const i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<i64>(m->pos) : static_cast<i64>(m->data->size());
  const i64 to = base + off;
  if (to < 0 || to > static_cast<i64>(m->data->size())) return -1;
  m->pos = static_cast<size_t>(to);
  return 0;
}

long MemTell(void* src) { return static_cast<long>(static_cast<MemorySource*>(src)->pos); }

}  // namespace

std::vector<i16> MakeTestPcm(const PcmParams& params) {
  std::vector<i16> out(static_cast<size_t>(params.frames) * params.channels);
  // Unsigned wrap-around is intended here and in the noise step: the same seed gives the same
  // samples.
  u32 state = params.seed * 2654435761u + 1;
  for (u32 f = 0; f < params.frames; ++f) {
    for (u32 c = 0; c < params.channels; ++c) {
      const double hz = params.hz * (c == 0 ? 1.0 : 2.0);
      const double phase = 2.0 * M_PI * hz * f / params.rate;
      double v = 0;
      switch (params.wave) {
        case TestWave::Sine: v = std::sin(phase); break;
        case TestWave::Square: v = std::sin(phase) >= 0 ? 1.0 : -1.0; break;
        case TestWave::Noise:
          state = state * 1664525u + 1013904223u;
          // The top 24 bits, 0 to 16777215, less 8388608 and divided by it, give -1 up to just
          // under 1. The state moves on for each sample, so the channels get different noise.
          v = static_cast<double>(static_cast<i32>(state >> 8) - (1 << 23)) / (1 << 23);
          break;
        case TestWave::Silence: v = 0; break;
      }
      out[static_cast<size_t>(f) * params.channels + c] = static_cast<i16>(std::lround(v * params.amplitude));
    }
  }
  return out;
}

std::vector<u8> EncodeVorbis(const std::vector<i16>& pcm, u32 rate, u16 channels, const VorbisOptions& options) {
  std::vector<u8> out;
  if (channels == 0) return out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), options.quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, options.serial);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // Flushing here ends the header pages, since Vorbis audio must begin on a fresh page.
  AppendPages(&os, &out, true);

  const size_t frames = pcm.size() / channels;
  constexpr size_t kChunk = 1024;
  // For 2500 frames the chunks are 1024, 1024, 452 and then 0. The empty chunk tells the encoder
  // that the stream ends, and the loop breaks only after the blocks this releases have been
  // drained.
  for (size_t at = 0;; at += kChunk) {
    const size_t n = at < frames ? std::min(kChunk, frames - at) : 0;
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (u32 c = 0; c < channels; ++c) buf[c][i] = pcm[(at + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        AppendPages(&os, &out, false);
      }
    }
    if (n == 0) break;
  }
  AppendPages(&os, &out, true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

DecodedPcm DecodeVorbis(const std::vector<u8>& ogg) {
  DecodedPcm out;
  MemorySource src{&ogg, 0};
  OggVorbis_File vf;
  // The close callback is null because the bytes belong to the caller.
  const ov_callbacks cb{&MemRead, &MemSeek, nullptr, &MemTell};
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) return out;
  const vorbis_info* vi = ov_info(&vf, -1);
  out.rate = static_cast<u32>(vi->rate);
  out.channels = static_cast<u16>(vi->channels);
  char buf[4096];
  int section = 0;
  for (;;) {
    const long r = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
    // A damaged stretch ends the decode with `ok` still false, though the samples read so far stay
    // in the result.
    if (r < 0) {
      ov_clear(&vf);
      return out;
    }
    if (r == 0) break;
    const size_t at = out.samples.size();
    // ov_read counts bytes, not samples or frames: 4096 bytes are 2048 values, or 1024 stereo
    // frames.
    out.samples.resize(at + static_cast<size_t>(r) / 2);
    std::memcpy(out.samples.data() + at, buf, static_cast<size_t>(r));
  }
  ov_clear(&vf);
  out.ok = true;
  return out;
}

std::vector<u8> BuildSoundEntry(const SoundEntryParams& params) {
  std::vector<u8> out;
  PutMagic(out, params.magic);
  Put32(out, params.version);
  PutTrailer(out, 0, params.breakHeaderCrc);
  // The second CRC starts here, at offset 10, and takes in four fields and 16 zero bytes. The Ogg
  // data begins at offset 44 and is under neither CRC.
  const size_t fields = out.size();
  Put32(out, params.kind);
  Put32(out, params.length);
  Put32(out, params.loopStart);
  Put32(out, params.loopEnd);
  for (int i = 0; i < 16; ++i) out.push_back(0);
  PutTrailer(out, fields, params.breakFieldsCrc);
  // Exchanging the nibbles turns 0x4F into 0xF4; doing it twice restores the byte.
  for (u8 b : params.ogg) out.push_back(params.keepNibbles ? b : static_cast<u8>((b << 4) | (b >> 4)));
  return out;
}

std::vector<u8> BuildSoundPack(const SoundPackParams& params) {
  std::vector<u8> out;
  PutMagic(out, params.magic);
  Put32(out, params.version);
  PutTrailer(out, 0, params.breakHeaderCrc);
  const size_t kindAt = out.size();
  Put32(out, params.kind);
  const u16 count = params.countField.value_or(static_cast<u16>(params.entries.size()));
  out.push_back(static_cast<u8>(count));
  out.push_back(static_cast<u8>(count >> 8));
  PutTrailer(out, kindAt, params.breakKindCrc);
  // Each table row is a u32 offset and a u16 CRC. The table starts at 18, so two entries of 100
  // and 50 bytes get the offsets 30 and 130.
  u32 at = static_cast<u32>(out.size() + 6 * params.entries.size());
  for (size_t i = 0; i < params.entries.size(); ++i) {
    const size_t from = out.size();
    u32 offset = at;
    // An override changes only the written offset; `at` still follows the real sizes, so later
    // rows stay right. The row's CRC is taken over the overridden value.
    if (i < params.offsetOverrides.size() && params.offsetOverrides[i]) offset = *params.offsetOverrides[i];
    Put32(out, offset);
    PutTrailer(out, from, params.breakOffsetCrc && *params.breakOffsetCrc == i);
    at += static_cast<u32>(params.entries[i].size());
  }
  for (const auto& e : params.entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

std::vector<u8> BuildWave(u32 rate, u16 channels, u16 bits, const std::vector<u8>& pcm, bool withFact) {
  std::vector<u8> out;
  auto tag = [&](const char* t) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(t[k]));
  };
  const u32 block = channels * (bits / 8u);
  tag("RIFF");
  // The 36 is "WAVE" (4), the format chunk (24) and the data chunk's header (8); a fact chunk adds
  // 12.
  Put32(out, static_cast<u32>(36 + pcm.size() + (withFact ? 12 : 0)));
  tag("WAVE");
  tag("fmt ");
  Put32(out, 16);
  // Two u16 fields in one little-endian word: format 1 (PCM) low, channel count high. The block
  // size and bit depth below are paired likewise.
  Put32(out, 1u | static_cast<u32>(channels) << 16);
  Put32(out, rate);
  Put32(out, rate * block);
  Put32(out, block | static_cast<u32>(bits) << 16);
  if (withFact) {
    tag("fact");
    Put32(out, 4);
    Put32(out, block ? static_cast<u32>(pcm.size() / block) : 0);
  }
  tag("data");
  Put32(out, static_cast<u32>(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

std::vector<u8> PcmBytes(const std::vector<i16>& samples) {
  std::vector<u8> out(samples.size() * 2);
  // Copies the samples as they lie in memory, so the little-endian result rests on a little-endian
  // host.
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

ToneEntry MakeToneEntry(const PcmParams& pcm, u32 length, u32 loopStart, u32 loopEnd) {
  ToneEntry t;
  t.ogg = EncodeVorbis(MakeTestPcm(pcm), pcm.rate, pcm.channels);
  // The length and loop points are written as given and not checked against pcm.frames.
  SoundEntryParams e;
  e.ogg = t.ogg;
  e.length = length;
  e.loopStart = loopStart;
  e.loopEnd = loopEnd;
  t.entry = BuildSoundEntry(e);
  return t;
}

}  // namespace lwfix
