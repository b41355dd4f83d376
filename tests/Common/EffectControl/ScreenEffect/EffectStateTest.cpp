// The screen effects' state records: byte-exact against the fixture writer,
// round trips, and the refusals of broken records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/effect/EffectStateWriter.h"
#include "platform/base/Text.h"

namespace {

using lwfix::FixtureImage;

// A file that cannot be opened gives an empty vector, so the caller's comparison fails on the
// contents and nothing is thrown. Binary mode keeps line-end bytes as they are on disk.
std::vector<u8> ReadAll(const std::u16string& path) {
  std::ifstream in(plat::Utf16ToUtf8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Compares raw bytes, so floats must match bit for bit and padding counts too. A block passed here
// needs its unused bytes zeroed, as the read-back block starts out as P{}.
template <class P>
bool SameBlock(const P& a, const P& b) {
  return std::memcmp(&a, &b, sizeof(P)) == 0;
}

class EffectState : public ::testing::Test {
 protected:
  template <class P>
  using Save = HRESULT (*)(IRWFile*, const P*);
  template <class P>
  using Load = HRESULT (*)(IRFile*, P*);

  // Written bytes equal the fixture's record, and the record reads back.
  template <class P>
  void RoundTrip(const P& block, Save<P> save, Load<P> load, u64 size) {
    const std::u16string path = dir / u"state.bin";
    CRWFile out;
    ASSERT_EQ(out.Open(path.c_str(), true, true, true), hr::Ok);
    ASSERT_EQ(save(&out, &block), hr::Ok);
    // The file is closed before a separate stream reads it back, so that everything written has
    // reached it.
    out.Close();
    const FixtureImage image = lwfix::EffectStateImage(block);
    EXPECT_EQ(image.Size(), size);
    EXPECT_EQ(ReadAll(path), image.Bytes());
    P back{};
    // The loader is given the fixture's image, not the file just saved, so a mistake shared by the
    // saver and the loader cannot cancel itself out.
    EXPECT_EQ(Open(image), hr::Ok);
    ASSERT_EQ(load(&file, &back), hr::Ok);
    EXPECT_TRUE(SameBlock(back, block));
    // The load has to stop exactly at the record's end, or whatever follows in a longer file would
    // be read from the wrong place.
    u32 pos = 0;
    file.GetPosition32(&pos);
    EXPECT_EQ(pos, size);
  }

  // A flipped field byte is found after the whole record was read; another
  // tag at once; a short record fails with the file's own read error.
  template <class P>
  void Refusals(const P& block, Load<P> load) {
    const FixtureImage good = lwfix::EffectStateImage(block);
    P back{};
    FixtureImage flipped = good;
    // The CRC is left as it was, so the changed field no longer agrees with it.
    flipped.FlipByte(lwfix::kEffectFieldsOffset + 1);
    ASSERT_EQ(Open(flipped), hr::Ok);
    EXPECT_EQ(load(&file, &back), kHrBrokenData);
    u32 pos = 0;
    file.GetPosition32(&pos);
    EXPECT_EQ(pos, good.Size());
    FixtureImage tagged = good;
    tagged.SetU8(0, 'X');
    // With the CRC made to fit again, only the tag is wrong. The position of 4 below then shows
    // that the tag alone stopped the load.
    tagged.RecomputeCrc("record");
    ASSERT_EQ(Open(tagged), hr::Ok);
    EXPECT_EQ(load(&file, &back), kHrBrokenData);
    file.GetPosition32(&pos);
    EXPECT_EQ(pos, 4u);
    FixtureImage cut = good;
    // One missing byte makes the last read fall short. The error must differ from kHrBrokenData so
    // that callers can tell a failed read from bad contents.
    cut.Cut(good.Size() - 1);
    ASSERT_EQ(Open(cut), hr::Ok);
    const HRESULT h = load(&file, &back);
    EXPECT_TRUE(Failed(h));
    EXPECT_NE(h, kHrBrokenData);
    EXPECT_EQ(load(nullptr, &back), hr::InvalidArg);
    EXPECT_EQ(load(&file, nullptr), hr::InvalidArg);
  }

  // One reader serves every case, so the previous image is closed before in.bin is written again
  // and reopened.
  HRESULT Open(const FixtureImage& image) {
    file.Close();
    const std::u16string path = dir / u"in.bin";
    if (!image.Save(path)) return hr::Fail;
    return file.Open(path.c_str(), true, false, false);
  }

  lwfix::TempDir dir;
  CRWFile file;
  lwtest::TraceCapture trace;
};

FocusLineParams FocusBlock() {
  FocusLineParams p{};
  SetFocusLinePreset(&p, 7, nullptr, 0x00A0B0C0, true, true);
  p.centerX = -12;
  return p;
}
// A record is a 4-byte tag, the fields and a 2-byte CRC. For the shake that is 4 + 5 x 4 + 1 + 2 =
// 27 bytes; the last member, left zero here, is not stored. The 13 vibrate values give 4 + 52 + 2
// = 58.
constexpr ShakeParams kShake{-8, 12, 100, 4, kShakeSine, 1, {}};
constexpr SmoothParams kSmooth{3, 2, 300};
constexpr VibrateWaveParams kVibrate{8 << 16, 50 << 16, 3 << 16, 50 << 16, 0x8000, 1, 0x4000, 2, 0x1234, 3,
                                     10 << 16, 1000, 4};

TEST_F(EffectState, RecordsMatchTheFixtureAndReadBack) {
  RoundTrip(FocusBlock(), &SaveFocusLineState, &LoadFocusLineState, 52);
  RoundTrip(kShake, &SaveShakeState, &LoadShakeState, 27);
  RoundTrip(kSmooth, &SaveSmoothState, &LoadSmoothState, 18);
  RoundTrip(kVibrate, &SaveVibrateState, &LoadVibrateState, 58);
}

TEST_F(EffectState, BrokenRecordsAreRefused) {
  Refusals(FocusBlock(), &LoadFocusLineState);
  Refusals(kShake, &LoadShakeState);
  Refusals(kSmooth, &LoadSmoothState);
  Refusals(kVibrate, &LoadVibrateState);
}

TEST_F(EffectState, TheRecordLayout) {
  const FixtureImage image = lwfix::EffectStateImage(kShake);
  const std::vector<u8>& b = image.Bytes();
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SHAK");
  EXPECT_EQ(image.GetU32(4), static_cast<u32>(-8));
  EXPECT_EQ(b[24], 1u) << "the decay byte right after the waveform";
  // The CRC covers the tag as well as the fields, bytes 0 to 24, and is stored with its high byte
  // first.
  u16 crc = 0;
  Crc16(b.data(), 25, &crc);
  EXPECT_EQ(b[25], crc >> 8);
  EXPECT_EQ(b[26], crc & 0xFF);
}

TEST_F(EffectState, WritingStopsAtTheFirstFailure) {
  EXPECT_EQ(SaveShakeState(nullptr, &kShake), hr::InvalidArg);
  EXPECT_EQ(SaveShakeState(&file, nullptr), hr::InvalidArg);
  CRWFile closed;
  EXPECT_TRUE(Failed(SaveSmoothState(&closed, &kSmooth)));
  const std::u16string path = dir / u"readonly.bin";
  // An empty file has to exist before it can be opened for reading only.
  ASSERT_TRUE(FixtureImage{}.Save(path));
  CRWFile readOnly;
  ASSERT_EQ(readOnly.Open(path.c_str(), true, false, false), hr::Ok);
  EXPECT_TRUE(Failed(SaveVibrateState(&readOnly, &kVibrate)));
  // Starts at 1 so that a size query which fails without writing its result cannot pass for an
  // empty file.
  u64 size = 1;
  readOnly.GetSize64(&size);
  EXPECT_EQ(size, 0u);
}

}  // namespace
