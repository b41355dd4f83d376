// The adventure save chunk with active screen effects: each effect's state
// travels as the effect's own record, byte for byte as the fixture writer
// makes it, and a broken record fails the whole read.
#include "Game/AdvPart/AdvEffectRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Common/TraceCapture.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "lwfixture/lib/effect/EffectStateWriter.h"

namespace {

constexpr u32 kFixedChunkBytes = 14 + 4 + 1072 + 2;

FocusLineParams Focus() {
  FocusLineParams p{};
  SetFocusLinePreset(&p, 3, nullptr, 0x00102030, true, false);
  p.centerY = 77;
  return p;
}
constexpr ShakeParams kShake{5, -3, 240, 0, kShakeTriangle, 0, {}};
constexpr SmoothParams kSmooth{4, 1, 0x8000};
constexpr VibrateWaveParams kVibrate{4 << 16, 20 << 16, 2 << 16, 30 << 16, 0x4000, 2, 0x2000, 3, 0x0800, 1,
                                     12 << 16, 0, -1};

// One effect of the chunk: how to put its block in, and its fixture record.
struct EffectCase {
  const char* name;
  AdvEffect effect;
  std::function<void(CAdvSaveData*)> set;
  std::function<bool(const CAdvSaveData&)> same;  // the state read back is the block
  lwfix::FixtureImage record;
};

template <class P>
EffectCase Case(const char* name, const P& params) {
  return {name, AdvEffectOf<P>::value, [params](CAdvSaveData* d) { SetAdvEffectState(d, params); },
          [params](const CAdvSaveData& d) {
            P back{};
            return Succeeded(GetAdvEffectState(d, &back)) && std::memcmp(&back, &params, sizeof(P)) == 0;
          },
          lwfix::EffectStateImage(params)};
}

// In the chunk's order: vibration, shake, focus lines, smoothing.
std::vector<EffectCase> Cases() {
  return {Case("vibrate", kVibrate), Case("shake", kShake), Case("focus line", Focus()), Case("smooth", kSmooth)};
}

class AdvEffectRecords : public ::testing::Test {
 protected:
  void SetUp() override { InstallAdvEffectRecordCodecs(); }
  void TearDown() override {
    for (u32 i = 0; i < kAdvEffectCount; ++i) SetAdvEffectRecordCodec(static_cast<AdvEffect>(i), {});
  }

  static void Activate(CAdvSaveData* d, const EffectCase& c, u32 layers) {
    c.set(d);
    d->effects[static_cast<u32>(c.effect)].active = 1;
    d->effects[static_cast<u32>(c.effect)].layers = layers;
  }
  static std::vector<u8> Bytes(const CAdvSaveData& d) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
    EXPECT_EQ(d.Write(&f), hr::Ok);
    std::vector<u8> b;
    ReadWholeFileObject(&f, &b);
    return b;
  }
  static HRESULT ReadInto(CAdvSaveData* d, const std::vector<u8>& b) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f, b), hr::Ok);
    return d->Read(&f);
  }
  // The chunk's size field counts the records behind the fixed block.
  static u32 ChunkSize(const std::vector<u8>& b) { return b[8] | b[9] << 8 | b[10] << 16 | static_cast<u32>(b[11]) << 24; }
};

TEST_F(AdvEffectRecords, EachActiveEffectWritesItsRecordAndReadsBack) {
  for (const EffectCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    CAdvSaveData d;
    d.restoreMode = 0;
    Activate(&d, c, 0x0C);
    const std::vector<u8> b = Bytes(d);
    ASSERT_EQ(b.size(), kFixedChunkBytes + c.record.Size());
    EXPECT_EQ(std::vector<u8>(b.begin() + kFixedChunkBytes, b.end()), c.record.Bytes());
    EXPECT_EQ(ChunkSize(b), b.size() - 14);
    CAdvSaveData back;
    ASSERT_EQ(ReadInto(&back, b), hr::Ok);
    EXPECT_TRUE(c.same(back));
    EXPECT_EQ(back.effects[static_cast<u32>(c.effect)].layers, 0x0Cu);
    EXPECT_EQ(Bytes(back), b);
  }
  // All four at once follow one another in the chunk's order.
  CAdvSaveData all;
  std::vector<u8> records;
  for (const EffectCase& c : Cases()) {
    Activate(&all, c, 1);
    records.insert(records.end(), c.record.Bytes().begin(), c.record.Bytes().end());
  }
  const std::vector<u8> b = Bytes(all);
  EXPECT_EQ(std::vector<u8>(b.begin() + kFixedChunkBytes, b.end()), records);
  CAdvSaveData back;
  ASSERT_EQ(ReadInto(&back, b), hr::Ok);
  for (const EffectCase& c : Cases()) EXPECT_TRUE(c.same(back)) << c.name;
  // A copy of the record carries the states along.
  CAdvSaveData copy;
  ASSERT_EQ(copy.CopyFrom(&back), hr::Ok);
  EXPECT_EQ(Bytes(copy), b);
}

TEST_F(AdvEffectRecords, ABrokenRecordIsRefusedAndNothingChanges) {
  CAdvSaveData d;
  for (const EffectCase& c : Cases()) Activate(&d, c, 2);
  const std::vector<u8> good = Bytes(d);
  lwtest::TraceCapture trace;
  // Each record in turn: a field byte flipped, another tag with a valid CRC,
  // and the chunk cut inside the record.
  u64 offset = kFixedChunkBytes;
  for (const EffectCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    lwfix::FixtureImage tagged = c.record;
    tagged.SetU8(0, 'X');
    tagged.RecomputeCrc("record");
    struct Breakage {
      const char* what;
      std::function<void(std::vector<u8>&)> apply;
      HRESULT expected;  // 0: any failure
    } breakages[] = {
        {"flipped field", [&](std::vector<u8>& b) { b[offset + lwfix::kEffectFieldsOffset + 2] ^= 0x10; },
         kHrBrokenData},
        {"other tag", [&](std::vector<u8>& b) { std::copy(tagged.Bytes().begin(), tagged.Bytes().end(), b.begin() + offset); },
         kHrBrokenData},
        {"cut", [&](std::vector<u8>& b) { b.resize(offset + c.record.Size() - 1); }, 0},
    };
    for (const Breakage& k : breakages) {
      SCOPED_TRACE(k.what);
      std::vector<u8> bad = good;
      k.apply(bad);
      CAdvSaveData live;
      live.nestedFlag = 1;
      SetAdvEffectState(&live, kSmooth);
      live.effects[static_cast<u32>(AdvEffect::Smooth)].active = 1;
      const std::vector<u8> before = Bytes(live);
      const HRESULT h = ReadInto(&live, bad);
      if (k.expected)
        EXPECT_EQ(h, k.expected);
      else
        EXPECT_TRUE(Failed(h));
      EXPECT_EQ(Bytes(live), before);
    }
    offset += c.record.Size();
  }
}

TEST_F(AdvEffectRecords, AStateOfTheWrongSizeIsNotWritten) {
  CAdvSaveData d;
  d.effects[static_cast<u32>(AdvEffect::Shake)].active = 1;
  d.effects[static_cast<u32>(AdvEffect::Shake)].state = {1, 2, 3};
  lwtest::TraceCapture trace;
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(d.Write(&f), hr::InvalidArg);
  ShakeParams p{};
  EXPECT_EQ(GetAdvEffectState(d, &p), hr::NotReady);
  EXPECT_EQ(GetAdvEffectState(CAdvSaveData{}, &p), hr::NotReady);
}

// The whole game state with a shake and a smoothing running: the save holds
// both records and a load restores them.
class GameStateEffects : public savetest::SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    InstallAdvEffectRecordCodecs();
  }
  void TearDown() override {
    for (u32 i = 0; i < kAdvEffectCount; ++i) SetAdvEffectRecordCodec(static_cast<AdvEffect>(i), {});
    SaveEnv::TearDown();
  }
  static CAdvSaveData* Adv(CLocalSavePrivateData& s) {
    return static_cast<CAdvSaveData*>(s.Member(SaveStateSlot::Adventure)->Object());
  }
};

TEST_F(GameStateEffects, AStateWithRunningEffectsSavesAndLoads) {
  CLocalSavePrivateData s;
  ASSERT_EQ(s.Initialize(), hr::Ok);
  Populate(s);
  CAdvSaveData* adv = Adv(s);
  SetAdvEffectState(adv, kShake);
  adv->effects[static_cast<u32>(AdvEffect::Shake)].active = 1;
  adv->effects[static_cast<u32>(AdvEffect::Shake)].layers = 3;
  SetAdvEffectState(adv, kSmooth);
  adv->effects[static_cast<u32>(AdvEffect::Smooth)].active = 1;
  adv->effects[static_cast<u32>(AdvEffect::Smooth)].layers = 2;
  const std::vector<u8> bytes = StateBytes(s);
  std::vector<u8> records = lwfix::EffectStateImage(kShake).Bytes();
  const std::vector<u8> smooth = lwfix::EffectStateImage(kSmooth).Bytes();
  records.insert(records.end(), smooth.begin(), smooth.end());
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), records.begin(), records.end()), bytes.end());
  CLocalSavePrivateData back;
  ASSERT_EQ(back.Initialize(), hr::Ok);
  ASSERT_EQ(ReadState(back, bytes), hr::Ok);
  ShakeParams shake{};
  SmoothParams smoothBack{};
  ASSERT_EQ(GetAdvEffectState(*Adv(back), &shake), hr::Ok);
  ASSERT_EQ(GetAdvEffectState(*Adv(back), &smoothBack), hr::Ok);
  EXPECT_EQ(std::memcmp(&shake, &kShake, sizeof shake), 0);
  EXPECT_EQ(std::memcmp(&smoothBack, &kSmooth, sizeof smoothBack), 0);
  EXPECT_EQ(Adv(back)->effects[static_cast<u32>(AdvEffect::Smooth)].layers, 2u);
  EXPECT_EQ(StateBytes(back), bytes);
}

}  // namespace
