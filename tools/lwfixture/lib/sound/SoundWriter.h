#pragma once
// Writer of sound entries ("ONCE") and sound packs ("ODIO") for tests and
// demo data: PCM made here or given, encoded with libvorbisenc under a fixed
// Ogg serial number, the header fields, the nibble exchange and the offset
// table. Every checked field has a knob; a knob that sets a field still gets
// a correct CRC unless the CRC itself is broken on purpose.
//
// Tests compare what the game plays with DecodeVorbis of the same Ogg bytes,
// never with the PCM that went in.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

enum class TestWave { Sine, Square, Noise, Silence };

struct PcmParams {
  u32 rate = 44100;
  u16 channels = 2;
  u32 frames = 44100;
  TestWave wave = TestWave::Sine;
  u32 hz = 440;        // tone frequency (the right channel an octave up)
  i16 amplitude = 12000;
  u32 seed = 1;        // for noise
};
std::vector<i16> MakeTestPcm(const PcmParams& params);

struct VorbisOptions {
  float quality = 0.3f;
  int serial = 0x4C57;  // fixed, so the same PCM gives the same bytes
};
// Interleaved signed 16-bit PCM -> an Ogg Vorbis stream. Empty on failure.
std::vector<u8> EncodeVorbis(const std::vector<i16>& pcm, u32 rate, u16 channels, const VorbisOptions& options = {});

struct DecodedPcm {
  u32 rate = 0;
  u16 channels = 0;
  std::vector<i16> samples;  // interleaved
  bool ok = false;
};
// The reference decode: vorbisfile on the plain Ogg bytes, 16-bit signed little-endian.
DecodedPcm DecodeVorbis(const std::vector<u8>& ogg);

struct SoundEntryParams {
  std::vector<u8> ogg;  // plain; stored with nibbles exchanged
  u32 length = 0;       // frames
  u32 loopStart = 0;
  u32 loopEnd = 0;
  std::string magic = "ONCE";
  u32 version = 0x00010001u;
  u32 kind = 0xAA7DA669u;
  bool breakHeaderCrc = false;
  bool breakFieldsCrc = false;
  bool keepNibbles = false;  // store the Ogg bytes as they are (a broken entry)
};
std::vector<u8> BuildSoundEntry(const SoundEntryParams& params);

struct SoundPackParams {
  std::vector<std::vector<u8>> entries;
  std::string magic = "ODIO";
  u32 version = 0;
  u32 kind = 0xCCAE01FFu;
  std::optional<u16> countField;                    // written in place of entries.size()
  std::vector<std::optional<u32>> offsetOverrides;  // per entry
  bool breakHeaderCrc = false;
  bool breakKindCrc = false;
  std::optional<u32> breakOffsetCrc;                // entry whose offset trailer is wrong
};
std::vector<u8> BuildSoundPack(const SoundPackParams& params);

// A RIFF WAVE file of PCM bytes (8-bit unsigned or 16-bit little-endian),
// with a "fact" chunk before the data when asked.
std::vector<u8> BuildWave(u32 rate, u16 channels, u16 bits, const std::vector<u8>& pcm, bool withFact = false);
// Interleaved 16-bit samples as little-endian bytes.
std::vector<u8> PcmBytes(const std::vector<i16>& samples);

// A ready entry: a tone of `frames` frames, its Ogg bytes kept for the reference decode.
struct ToneEntry {
  std::vector<u8> ogg;
  std::vector<u8> entry;
};
ToneEntry MakeToneEntry(const PcmParams& pcm, u32 length, u32 loopStart = 0, u32 loopEnd = 0);

}  // namespace lwfix
