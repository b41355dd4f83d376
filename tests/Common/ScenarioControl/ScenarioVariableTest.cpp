#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/QelVariableDataBase.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/MD5.h"
#include "ScenarioTestFiles.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"

namespace {

using lwfix::VariableListEntry;
using lwfix::VariableListKnobs;
using lwfix::WriteVariableList;

VariableListKnobs Knob(std::optional<u32> VariableListKnobs::*field, u32 value) {
  VariableListKnobs k;
  k.*field = value;
  return k;
}
VariableListKnobs Flip(int at) {
  VariableListKnobs k;
  k.flipByte = at;
  return k;
}

HRESULT ReadList(const std::vector<u8>& bytes, CQelVariableDataBase* store) {
  scntest::TempDir dir;
  CRWFile file;
  const std::string path = dir.Write("v.var", bytes);
  if (Failed(file.Open(plat::Utf8ToUtf16(path).c_str(), true, false, false))) return hr::Fail;
  return ReadScenarioVariableList(&file, store);
}

// The list's failure, which names the file (as its opener shows it) when
// the list is refused.
Result SetUpList(const std::vector<VariableListEntry>& entries) {
  scntest::TempDir dir;
  CRWFile file;
  const std::string path = dir.Write("v.var", WriteVariableList(entries));
  if (Failed(file.Open(plat::Utf8ToUtf16(path).c_str(), true, false, false))) return hr::Fail;
  file.SetShownAs(u"<data>/qel.arc (v.var)");
  const Result r = LoadScenarioVariableListFrom(&file);
  if (Failed(r)) {
    EXPECT_NE(r.Fault(), nullptr);
    if (r.Fault()) {
      EXPECT_EQ(r.Fault()->file, u"<data>/qel.arc (v.var)");
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
    }
  }
  return r;
}

std::vector<VariableListEntry> Many(u32 globals, u32 locals) {
  std::vector<VariableListEntry> v;
  for (u32 i = 0; i < globals; ++i) v.push_back({"g" + std::to_string(i), i % 50});
  for (u32 i = 0; i < locals; ++i) v.push_back({"l" + std::to_string(i), 0x8000 + i % 500});
  return v;
}

TEST(VariableList, ReadsEntriesAndRefusesBrokenFiles) {
  CQelVariableDataBase store;
  ASSERT_EQ(ReadList(WriteVariableList({{"rv", 0}, {"nLove_CH002", 0x8005}}), &store), hr::Ok);
  ASSERT_NE(store.Find(u"nLove_CH002"), nullptr);
  EXPECT_EQ(store.Find(u"nLove_CH002")->id, 0x8005);
  EXPECT_EQ(store.Find(u"rv")->id, 0);
  ASSERT_EQ(ReadList(WriteVariableList(Many(0, 550)), &store), hr::Ok);
  EXPECT_EQ(store.Count(), 550u);
  ASSERT_EQ(ReadList(WriteVariableList({{std::string(64, 'n'), 1}}), &store), hr::Ok);

  struct Case {
    const char* what;
    std::vector<VariableListEntry> entries;
    VariableListKnobs knobs;
    HRESULT expected;
  };
  const Case cases[] = {
      {"551 entries", Many(0, 551), {}, kHrBrokenData},
      {"name of 65 bytes", {{std::string(65, 'n'), 1}}, {}, kHrBrokenData},
      {"same name twice", {{"a", 1}, {"a", 2}}, {}, kHrAlreadyExists},
      {"id of 0x10000", {{"a", 0x10000}}, {}, kHrBrokenData},
      {"version", {{"a", 1}}, Knob(&VariableListKnobs::version, 0x00010001), kHrBrokenData},
      {"magic", {{"a", 1}}, Knob(&VariableListKnobs::magic, 0x00524157), kHrBrokenData},
      {"changed header byte", {{"a", 1}}, Flip(9), kHrBrokenData},
      {"changed entry byte", {{"abc", 1}}, Flip(40), kHrBrokenData},
      {"count past the entries", {{"a", 1}}, Knob(&VariableListKnobs::count, 2), hr::HandleEof},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadList(WriteVariableList(c.entries, c.knobs), &store), c.expected) << c.what;
}

TEST(VariableSetUp, LimitsIndexesAndLookupOrder) {
  // A list the game cannot take is broken installed data, named as its file.
  EXPECT_EQ(SetUpList(Many(50, 500)), hr::Ok);
  EXPECT_EQ(SetUpList(Many(51, 0)), kHrBrokenData);
  EXPECT_EQ(SetUpList(Many(0, 501)), kHrBrokenData);
  EXPECT_EQ(SetUpList({{"far", 50}}), kHrBrokenData);  // a global index past the array
  EXPECT_EQ(SetUpList({{"far", 0x8000 + 500}}), kHrBrokenData);

  // Entries in any order get their own indexes.
  ASSERT_EQ(SetUpList({{"zz", 0x8002}, {"rv", 3}, {"b", 0}, {"rv", 0x8001}}), kHrAlreadyExists);
  ASSERT_EQ(SetUpList({{"zz", 0x8002}, {"rv", 3}, {"b", 0}, {"lr", 0x8001}}), hr::Ok);
  EXPECT_EQ(GetScenarioVariableEntry(0)->id, 0);
  EXPECT_EQ(GetScenarioVariableEntry(3)->id, 0x8002);
  i32* rv = FindScenarioVariable(u"rv");
  ASSERT_NE(rv, nullptr);
  EXPECT_EQ(rv, GlobalScenarioVariableAt(3));
  EXPECT_EQ(FindScenarioVariable(u"zz"), nullptr);  // no game state loaded
  EXPECT_EQ(GetScenarioVariableValue(u"nothing", -5), -5);

  CScenarioVariable locals;
  ASSERT_EQ(locals.Create(500, GetLocalScenarioVariableNames()), hr::Ok);
  SetCurrentLocalScenarioVariables(&locals);
  EXPECT_EQ(FindScenarioVariable(u"zz"), locals.At(2));
  EXPECT_EQ(ScenarioVariableIndexOfAddress(locals.At(2)), 0x8002u);
  EXPECT_EQ(ScenarioVariableIndexOfAddress(rv), 3u);
  SetCurrentLocalScenarioVariables(nullptr);
  ReleaseScenarioVariableList();
  EXPECT_EQ(FindScenarioVariable(u"rv"), nullptr);
}

TEST(VariableSetUp, AddressCheckNamesTheTwoWaysItFails) {
  ASSERT_EQ(SetUpList({{"rv", 3}, {"lr", 0x8001}}), hr::Ok);
  CScenarioVariable locals;
  ASSERT_EQ(locals.Create(500, GetLocalScenarioVariableNames()), hr::Ok);
  SetCurrentLocalScenarioVariables(&locals);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(CheckScenarioVariableAddress(GlobalScenarioVariableAt(3)));
  EXPECT_TRUE(CheckScenarioVariableAddress(locals.At(1)));
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_FALSE(CheckScenarioVariableAddress(GlobalScenarioVariableAt(4)));  // in the array, no name
  EXPECT_EQ(trace.Count(kTraceError, u") は名前が存在していません。"), 1u);
  EXPECT_EQ(trace.Count(kTraceError, u"(ix=0x00000004)"), 1u);
  EXPECT_FALSE(CheckScenarioVariableAddress(locals.At(7)));
  EXPECT_EQ(trace.Count(kTraceError, u"(ix=0x00008007)"), 1u);
  const i32 elsewhere = 0;
  EXPECT_FALSE(CheckScenarioVariableAddress(&elsewhere));
  EXPECT_EQ(trace.Count(kTraceError, u" は存在していません。"), 1u);
  SetCurrentLocalScenarioVariables(nullptr);
  ReleaseScenarioVariableList();
}

TEST(ScenarioVariableArray, SvarBlockRoundTripAndChecks) {
  scntest::TempDir dir;
  CScenarioVariableNameList names;
  names.Add(u"b", 1);
  names.Add(u"a", 0);
  CScenarioVariable vars;
  ASSERT_EQ(vars.Create(2, &names), hr::Ok);
  *vars.Find(u"a") = 7;
  *vars.Find(u"b") = -9;
  const std::string path = dir.Write("svar", {});
  plat::FileHandle h = scntest::OpenWrite(path);
  u32 written = 0;
  ASSERT_EQ(vars.WriteToFile(h, &written), hr::Ok);
  plat::CloseFile(h);
  const std::vector<u8> bytes = dir.Read("svar");
  EXPECT_EQ(written, bytes.size());

  // Into an array with the names in another order: assigned by name.
  CScenarioVariableNameList other;
  other.Add(u"a", 1);
  other.Add(u"b", 0);
  CScenarioVariable back;
  back.Create(2, &other);
  h = scntest::OpenRead(path);
  ASSERT_EQ(back.ReadFromFile(h, nullptr, true), hr::Ok);
  plat::CloseFile(h);
  EXPECT_EQ(*back.Find(u"a"), 7);
  EXPECT_EQ(*back.Find(u"b"), -9);

  // A name the array does not know.
  CScenarioVariableNameList onlyA;
  onlyA.Add(u"a", 0);
  CScenarioVariable partial;
  partial.Create(1, &onlyA);
  h = scntest::OpenRead(path);
  EXPECT_EQ(partial.ReadFromFile(h, nullptr, true), kHrBrokenData);
  plat::CloseFile(h);
  EXPECT_EQ(*partial.Find(u"a"), 7);

  // One changed byte: refused before anything is assigned.
  std::vector<u8> broken = bytes;
  broken[14] ^= 1;
  dir.Write("bad", broken);
  CScenarioVariable untouched;
  untouched.Create(2, &other);
  h = scntest::OpenRead(dir.Path() + "/bad");
  EXPECT_EQ(untouched.ReadFromFile(h, nullptr, true), kHrBrokenData);
  plat::CloseFile(h);
  EXPECT_EQ(*untouched.Find(u"a"), 0);

  CScenarioVariable big;
  big.Create(500, &names);
  EXPECT_EQ(vars.CopyFrom(&big), static_cast<HRESULT>(0x8007000D));
  EXPECT_EQ(vars.At(2), nullptr);
}

TEST(ScenarioVariableArray, NameDigest) {
  u8 digest[16], expected[16];
  ComputeNameDigest(1, u"a", digest);
  const u8 bytes[] = {0x61, 0, 1, 0, 0, 0};
  CMD5 md5;
  md5.Init();
  md5.Update(bytes, 6);
  md5.Final(expected);
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
}

}  // namespace

namespace {

// The store's block written out by hand: plain pieces, their CRCs high byte
// first, then every byte scrambled with the key byte of its distance.
std::vector<u8> StoreBlockReference(const std::vector<u8>& key, const std::vector<std::pair<u16, std::u16string>>& es) {
  std::vector<u8> plain;
  auto piece = [&](std::vector<u8> bytes) {
    const u16 crc = Crc16(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
    bytes.push_back(static_cast<u8>(crc >> 8));
    bytes.push_back(static_cast<u8>(crc));
    plain.insert(plain.end(), bytes.begin(), bytes.end());
  };
  piece({'s', 'V', 'A', 'R', static_cast<u8>(es.size()), 0});
  for (const auto& [id, name] : es) {
    std::vector<u8> e = {'e', 'V', 'A', 'R', static_cast<u8>(id), static_cast<u8>(id >> 8),
                         static_cast<u8>(name.size() * 2), 0};
    for (char16_t c : name) {
      e.push_back(static_cast<u8>(c));
      e.push_back(static_cast<u8>(c >> 8));
    }
    piece(e);
  }
  for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= key[i % key.size()];
  return plain;
}

QelVariableEntry Entry(u16 id, const char16_t* name) {
  QelVariableEntry e;
  e.id = id;
  std::memcpy(e.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  return e;
}

TEST(VariableStoreBlock, WritesTheKeyedLayoutAndReadsItBack) {
  scntest::TempDir dir;
  const std::vector<u8> key = {0x11, 0x22, 0x33};
  CQelVariableDataBase store;
  const QelVariableEntry b = Entry(0x8001, u"rv"), a = Entry(3, u"flag");
  ASSERT_EQ(store.Add(&b), hr::Ok);
  ASSERT_EQ(store.Add(&a), hr::Ok);
  const std::u16string path = plat::Utf8ToUtf16(dir.Path() + "/store.bin");
  // Without a key: writing is refused, reading does nothing and keeps the store.
  EXPECT_EQ(store.WriteToFile(path.c_str()), hr::InvalidArg);
  EXPECT_EQ(store.ReadFromFile(path.c_str()), hr::Ok);
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_EQ(store.SetKey(nullptr, 3), hr::InvalidArg);
  EXPECT_EQ(store.SetKey(key.data(), 0), hr::InvalidArg);
  ASSERT_EQ(store.SetKey(key.data(), 3), hr::Ok);
  // A longer older file loses its tail.
  dir.Write("store.bin", std::vector<u8>(200, 0xEE));
  ASSERT_EQ(store.WriteToFile(path.c_str()), hr::Ok);
  EXPECT_EQ(dir.Read("store.bin"), StoreBlockReference(key, {{3, u"flag"}, {0x8001, u"rv"}}));

  CQelVariableDataBase back;
  ASSERT_EQ(back.SetKey(key.data(), 3), hr::Ok);
  ASSERT_EQ(back.ReadFromFile(path.c_str()), hr::Ok);
  ASSERT_EQ(back.Count(), 2u);
  ASSERT_NE(back.Find(u"rv"), nullptr);
  EXPECT_EQ(back.Find(u"rv")->id, 0x8001);
  EXPECT_EQ(back.Find(u"flag")->id, 3);
}

TEST(VariableStoreBlock, RefusesBrokenBlocks) {
  scntest::TempDir dir;
  const std::vector<u8> key = {0x5C};
  const std::vector<u8> good = StoreBlockReference(key, {{1, u"abc"}});
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    std::vector<u8> readKey;
  };
  std::vector<u8> flipped = good;
  flipped[9] ^= 0x01;
  std::vector<u8> badTag = StoreBlockReference(key, {{1, u"abc"}});
  badTag[8] ^= 0x20;  // 'e' becomes 'E'
  const Case cases[] = {
      {"a flipped byte", flipped, key},
      {"another key", good, {0x5D}},
      {"wrong entry tag", badTag, key},
      {"name of 33 characters", StoreBlockReference(key, {{1, std::u16string(33, u'n')}}), key},
      {"cut short", std::vector<u8>(good.begin(), good.end() - 1), key},
  };
  for (const Case& c : cases) {
    dir.Write("s.bin", c.bytes);
    CQelVariableDataBase store;
    ASSERT_EQ(store.SetKey(c.readKey.data(), static_cast<u32>(c.readKey.size())), hr::Ok);
    const std::u16string path = plat::Utf8ToUtf16(dir.Path() + "/s.bin");
    EXPECT_TRUE(Failed(store.ReadFromFile(path.c_str()))) << c.what;
  }
  // A name longer than the block can hold is not written.
  CQelVariableDataBase store;
  const QelVariableEntry longName = Entry(1, u"abcdefghijklmnopqrstuvwxyz0123456");
  ASSERT_EQ(store.Add(&longName), hr::Ok);
  ASSERT_EQ(store.SetKey(key.data(), 1), hr::Ok);
  EXPECT_EQ(store.WriteToFile(plat::Utf8ToUtf16(dir.Path() + "/w.bin").c_str()), hr::InvalidArg);
}

TEST(VariableStoreBlock, SelfTestWritesAndReadsTenVariables) {
  scntest::TempDir dir;
  EXPECT_EQ(TestScenarioVariableFile(plat::Utf8ToUtf16(dir.Path() + "/").c_str()), hr::Ok);
  EXPECT_FALSE(dir.Read("TestVar.dat").empty());
}

}  // namespace
