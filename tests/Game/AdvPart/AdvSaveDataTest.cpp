/*
 * Writes adventure save records to a memory file and reads them back, checking exact sizes,
 * offsets and checksums. A record is a 14-byte header, then a 1078-byte body of tag, fixed block
 * and CRC, then the records of active effects. Effect records go through a codec registered per
 * effect, so a test that needs one registers it before writing and removes it afterwards.
 */
#include "Game/AdvPart/AdvSaveData.h"

#include <gtest/gtest.h>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/app/File.h"

namespace {

std::vector<u8> Bytes(const CAdvSaveData& d) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(d.Write(&f), hr::Ok);
  std::vector<u8> b;
  ReadWholeFileObject(&f, &b);
  return b;
}

HRESULT ReadInto(CAdvSaveData* d, const std::vector<u8>& b) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f, b), hr::Ok);
  return d->Read(&f);
}

// A stand-in shake record: "SHAK", a length and the state bytes.
HRESULT WriteShake(plat::FileHandle file, const std::vector<u8>& state) {
  CRWFile f(file);
  // The length takes one byte, so a state can hold at most 255 bytes; {1, 2, 3} becomes 8 + 3 = 11
  // bytes.
  const u8 head[8] = {'S', 'H', 'A', 'K', static_cast<u8>(state.size()), 0, 0, 0};
  HRESULT h = f.Write(head, 8);
  if (Succeeded(h) && !state.empty()) h = f.Write(state.data(), static_cast<u32>(state.size()));
  return h;
}
HRESULT ReadShake(plat::FileHandle file, std::vector<u8>* state) {
  CRWFile f(file);
  u8 head[8];
  HRESULT h = f.Read(head, 8);
  if (Failed(h)) return h;
  if (head[0] != 'S') return static_cast<HRESULT>(0x80040205u);
  state->resize(head[4]);
  return state->empty() ? hr::Ok : f.Read(state->data(), head[4]);
}

TEST(AdvSaveData, ClearedRecordIsItsFixedBlock) {
  CAdvSaveData d;
  const std::vector<u8> b = Bytes(d);
  ASSERT_EQ(b.size(), 14u + 4 + 1072 + 2);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ADVC");
  EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "ADVs");
  EXPECT_EQ(b[18], 1) << "restore mode of a cleared record";
  // The four permission bytes sit at 1085 to 1088, one byte short of the block's end.
  const size_t permissions = 18 + 1072 - 5;
  EXPECT_EQ(std::vector<u8>(b.begin() + permissions, b.begin() + permissions + 4), std::vector<u8>(4, 0xFF));
  u16 crc = 0;
  // Running the CRC over the data and its own stored CRC gives 0 when they agree.
  Crc16(b.data() + 14, 4 + 1072 + 2, &crc);
  EXPECT_EQ(crc, 0);
  CAdvSaveData back;
  // Moved off the cleared value 1, so the read itself has to bring it back.
  back.restoreMode = 0;
  ASSERT_EQ(ReadInto(&back, b), hr::Ok);
  EXPECT_EQ(back.restoreMode, 1);
  EXPECT_EQ(back.permissions, 0xFFFFFFFFu);
}

TEST(AdvSaveData, BrokenChunksAndVersions) {
  CAdvSaveData d;
  d.restoreMode = 0;
  d.SetPermission(1, false);
  const std::vector<u8> good = Bytes(d);
  CAdvSaveData live;
  live.nestedFlag = 1;
  lwtest::TraceCapture trace;
  for (size_t i = 18; i < 18 + 1072; ++i) {
    std::vector<u8> bad = good;
    bad[i] ^= 0x02;
    ASSERT_EQ(ReadInto(&live, bad), hr::SaveBroken) << i;
  }
  std::vector<u8> v1 = good;
  v1[4] = 1;
  // The header's CRC covers bytes 0 to 11 and is stored high byte first; it is redone here so that
  // only the version is wrong.
  u16 crc = 0;
  Crc16(v1.data(), 12, &crc);
  v1[12] = static_cast<u8>(crc >> 8), v1[13] = static_cast<u8>(crc);
  EXPECT_EQ(ReadInto(&live, v1), hr::SaveVersion);
  EXPECT_EQ(live.nestedFlag, 1) << "nothing changes before or after a refused read";
  EXPECT_FALSE(d.GetPermission(1));
  // Index 5 has no bit 5 of its own: it reads as denied while only bit 1 is clear.
  EXPECT_FALSE(d.GetPermission(5));
  d.SetPermission(5, false);
  EXPECT_EQ(d.permissions, 0xFFFFFFFDu);
}

TEST(AdvSaveData, ActiveEffectsCarryTheirRecords) {
  CAdvSaveData d;
  d.effects[static_cast<u32>(AdvEffect::Shake)].active = 1;
  d.effects[static_cast<u32>(AdvEffect::Shake)].layers = 6;
  d.effects[static_cast<u32>(AdvEffect::Shake)].state = {1, 2, 3};
  lwtest::TraceCapture trace;
  CRWFile f;
  ASSERT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(d.Write(&f), hr::NotImpl) << "no record writer of the shake yet";
  SetAdvEffectRecordCodec(AdvEffect::Shake, {&WriteShake, &ReadShake});
  const std::vector<u8> b = Bytes(d);
  // The 1078-byte body, then the shake's 8-byte head and 3 state bytes.
  EXPECT_EQ(b.size(), 14u + 1078 + 8 + 3);
  CAdvSaveData back;
  ASSERT_EQ(ReadInto(&back, b), hr::Ok);
  EXPECT_EQ(back.effects[1].state, (std::vector<u8>{1, 2, 3}));
  EXPECT_EQ(Bytes(back), b);
  SetAdvEffectRecordCodec(AdvEffect::Shake, {});
}

}  // namespace
