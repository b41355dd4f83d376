/*
 * Turns one effect's parameter struct into a closed state record. Each EffectStateImage overload
 * hands Record its tag and a lambda, and the order of the appends in that lambda is the byte order
 * of the record. Record closes the image only after the lambda has returned, so a new field has to
 * be appended inside it.
 */
#include "lwfixture/lib/effect/EffectStateWriter.h"

#include <bit>

namespace lwfix {

namespace {

// Keeps the float's bit pattern: 1.5 becomes 0x3FC00000, where a numeric cast would cut it to 1.
u32 Bits(float v) { return std::bit_cast<u32>(v); }

// Writes the tag, lets `fields` append, then closes the record.
template <class F>
FixtureImage Record(const char (&tag)[4], F&& fields) {
  FixtureImage image;
  image.AppendTag(tag);
  fields(image);
  image.CloseBlock("record", 0);
  return image;
}

void AppendU8(FixtureImage& image, u8 v) { image.Append(&v, 1); }

}  // namespace

FixtureImage EffectStateImage(const FocusLineParams& p) {
  return Record({'F', 'C', 'S', 'L'}, [&](FixtureImage& i) {
    i.AppendU32(p.flags);
    i.AppendU32(static_cast<u32>(p.centerX));
    i.AppendU32(static_cast<u32>(p.centerY));
    i.AppendU32(p.spawnInterval);
    i.AppendU32(p.linesPerSpawn);
    i.AppendU32(p.life);
    i.AppendU32(Bits(p.lengthMin));
    i.AppendU32(Bits(p.lengthMax));
    i.AppendU32(static_cast<u32>(p.widthMin));
    i.AppendU32(static_cast<u32>(p.widthMax));
    AppendU8(i, p.alpha);
    i.AppendU32(p.color);
    AppendU8(i, p.blurStrength);
  });
}

FixtureImage EffectStateImage(const ShakeParams& p) {
  return Record({'S', 'H', 'A', 'K'}, [&](FixtureImage& i) {
    i.AppendU32(static_cast<u32>(p.amplitudeX));
    i.AppendU32(static_cast<u32>(p.amplitudeY));
    i.AppendU32(p.period);
    i.AppendU32(p.swingCount);
    i.AppendU32(p.waveform);
    AppendU8(i, p.decay);
  });
}

FixtureImage EffectStateImage(const SmoothParams& p) {
  return Record({'S', 'M', 'T', 'H'}, [&](FixtureImage& i) {
    i.AppendU32(p.level);
    i.AppendU32(p.step);
    i.AppendU32(p.alpha);
  });
}

FixtureImage EffectStateImage(const VibrateWaveParams& p) {
  return Record({'V', 'I', 'B', 'B'}, [&](FixtureImage& i) {
    // Thirteen values of four bytes make 52, and tag and checksum bring the record to 58. keyCount
    // is cast because the braced list needs one element type.
    for (u32 v : {p.amplitudeX, p.amplitudeYDecay, p.amplitudeY, p.amplitudeXDecay, p.scaleX, p.scaleXDecay, p.scaleY,
                  p.scaleYDecay, p.rotation, p.rotationDecay, p.keyRate, p.duration, static_cast<u32>(p.keyCount)})
      i.AppendU32(v);
  });
}

}  // namespace lwfix
