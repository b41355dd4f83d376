// The "snd" command: a sound pack ("ODIO") of test tones, or one sound entry
// ("ONCE") with --once, from generated PCM or from a raw PCM file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"

namespace lwfix {
namespace {

// Returns the exit code, so a caller can print the usage and leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: lwfixture snd OUT [--once] [--entries N] [--frames F] [--rate R] [--channels C]\n"
               "                     [--wave sine|square|noise|silence] [--hz H] [--length L]\n"
               "                     [--loop START END] [--pcm RAW_S16LE]\n");
  return 2;
}

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. On failure out is not
// written.
bool ParseU32(const std::string& s, u32* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 0);
  // The empty string needs its own test, since strtoul would give 0 with end at the terminator,
  // which looks like a full parse.
  if (s.empty() || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<u32>(v);
  return true;
}

}  // namespace

int RunSoundCommand(const CommandArgs& args) {
  if (args.empty()) return Usage();
  const std::string out = args[0];
  bool once = false;
  u32 entries = 1, length = 0, loopStart = 0, loopEnd = 0, channels = 2;
  PcmParams pcm;
  std::string raw;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i on to it, so the loop does not read the value as an
    // option. With no argument left, i stays put.
    auto value = [&](u32* v) { return i + 1 < args.size() && ParseU32(args[++i], v); };
    bool ok = true;
    if (a == "--once") {
      once = true;
    } else if (a == "--entries") {
      ok = value(&entries) && entries >= 1 && entries <= 0xFFFF;
    } else if (a == "--frames") {
      ok = value(&pcm.frames) && pcm.frames > 0;
    } else if (a == "--rate") {
      ok = value(&pcm.rate) && pcm.rate >= 8000 && pcm.rate <= 96000;
    } else if (a == "--channels") {
      ok = value(&channels) && channels >= 1 && channels <= 2;
    } else if (a == "--hz") {
      ok = value(&pcm.hz);
    } else if (a == "--length") {
      ok = value(&length);
    } else if (a == "--loop") {
      // The && also fixes the order: START is taken first, then END.
      ok = value(&loopStart) && value(&loopEnd);
    } else if (a == "--pcm") {
      ok = i + 1 < args.size();
      if (ok) raw = args[++i];
    } else if (a == "--wave") {
      ok = i + 1 < args.size();
      const std::string w = ok ? args[++i] : "";
      if (w == "sine") pcm.wave = TestWave::Sine;
      else if (w == "square") pcm.wave = TestWave::Square;
      else if (w == "noise") pcm.wave = TestWave::Noise;
      else if (w == "silence") pcm.wave = TestWave::Silence;
      else ok = false;
    } else {
      ok = false;
    }
    // The message names the option and not its value, because a was bound before i moved on.
    if (!ok) {
      std::fprintf(stderr, "snd: bad argument \"%s\"\n", a.c_str());
      return Usage();
    }
  }
  // Narrowing loses nothing, as the option check allows only 1 or 2.
  pcm.channels = static_cast<u16>(channels);
  std::vector<i16> rawPcm;
  if (!raw.empty()) {
    std::vector<u8> bytes;
    // At least one whole frame is needed: 2 bytes for mono, 4 for stereo.
    if (!ReadFileBytes(raw, &bytes) || bytes.size() < 2u * channels) {
      std::fprintf(stderr, "snd: cannot read PCM from %s\n", raw.c_str());
      return 1;
    }
    // Drops a partial frame at the end: 11 bytes of stereo give 5 samples, then 2 frames, so 4
    // samples or 8 bytes are kept.
    rawPcm.resize(bytes.size() / 2 / channels * channels);
    std::memcpy(rawPcm.data(), bytes.data(), rawPcm.size() * 2);
  }
  std::vector<std::vector<u8>> built;
  // With --once a single entry is built, whatever --entries says.
  for (u32 e = 0; e < (once ? 1u : entries); ++e) {
    PcmParams params = pcm;
    // With --hz 200, three entries sound at 200, 310 and 420. Raw PCM ignores this, and each entry
    // gets the same samples.
    params.hz = pcm.hz + 110 * e;  // each entry its own tone
    const std::vector<i16> samples = raw.empty() ? MakeTestPcm(params) : rawPcm;
    const u32 frames = static_cast<u32>(samples.size() / channels);
    SoundEntryParams entry;
    entry.ogg = EncodeVorbis(samples, pcm.rate, pcm.channels);
    if (entry.ogg.empty()) {
      std::fprintf(stderr, "snd: the encoder refused %u Hz, %u channels\n", pcm.rate, channels);
      return 1;
    }
    // A length of 0, the default, stands for the real frame count, so --length 0 has no effect.
    entry.length = length != 0 ? length : frames;
    entry.loopStart = loopStart;
    entry.loopEnd = loopEnd;
    built.push_back(BuildSoundEntry(entry));
  }
  std::vector<u8> file;
  if (once) {
    // The bare entry is the whole file here. built[0] exists, since the loop ran at least once and
    // returns early on an encoder failure.
    file = built[0];
  } else {
    SoundPackParams pack;
    pack.entries = std::move(built);
    file = BuildSoundPack(pack);
  }
  if (!WriteFileBytes(out, file.data(), file.size())) {
    std::fprintf(stderr, "snd: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
