/*
 * Tests the system settings file from its exact bytes up to the global load and save. Settings
 * bundles the three objects that one file holds, and the fixture writes and reads them at a path
 * inside a fresh temporary folder. SystemFileImage builds the same bytes separately, so a test can
 * damage one spot, with or without repairing the CRCs, and see how the load reacts. A broken
 * structure must leave the live objects untouched, while a single refused value costs only its
 * field. The write tests check that a failed or refused save keeps the previous file.
 */
#include "Common/SaveControl/SystemFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/FileSizeLimit.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/SystemFileFixture.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

using lwfix::SystemFileImage;

// A 25-byte header, a 228-byte record, a key block of 10 bytes plus 51 entries of 21, and 17
// analog chunks of 80: 25 + 228 + 1081 + 1360 = 2694.
constexpr size_t kDefaultFileSize = 25 + 228 + (10 + 51 * 21) + 17 * 80;
static_assert(kDefaultFileSize == 2694);

// Gives an empty vector when the file can't be opened and reads at most 65536 bytes, far more than
// a settings file of 2694 needs.
std::vector<u8> ReadBytes(const std::u16string& path) {
  std::vector<u8> out;
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return out;
  out.resize(1 << 16);
  u32 got = 0;
  plat::ReadFile(f.Get(), out.data(), static_cast<u32>(out.size()), &got);
  out.resize(got);
  return out;
}

// The counts are compared first, so the iterator into b can't run past its end while a is walked.
// Order matters: the same entries in another order are not equal.
bool SameKeys(const CKeyAssignInfo& a, const CKeyAssignInfo& b) {
  if (a.Count() != b.Count()) return false;
  auto i = b.Entries().begin();
  for (const KeyAssignEntry& e : a.Entries()) {
    if (e.mask != i->mask || !e.key.SameKey(i->key)) return false;
    ++i;
  }
  return true;
}

// Compares the thresholds of every setting in the pack and nothing else.
bool SameAnalog(const CAnalogKeySettingPack& a, const CAnalogKeySettingPack& b) {
  for (u32 s = 0; s < kAnalogSettingCount; ++s)
    if (!a.At(s).SameThresholds(b.At(s))) return false;
  return true;
}

// The three objects a load fills.
struct Settings {
  CSystemInf record;
  CKeyAssignInfo keys;
  CAnalogKeySettingPack analog;

  void Defaults() {
    ResetSystemInfDefaults(&record);
    ResetKeyAssignDefaults(&keys);
    analog.ResetDefaults();
  }
  // Something recognisably unlike the defaults.
  void Sentinel() {
    // Starting from the defaults leaves the objects fully defined, and only the values set below
    // differ. The key list shrinks to one entry, so the file written from it is also shorter than
    // the default one.
    Defaults();
    record.SetTextSpeed(77);
    record.SetWindowPos(-12, 34);
    record.SetVolume(kVolumeVoice, 9);
    keys.Clear();
    const KeyAssignKey k{MakeKeyCode(0, 'Q'), 0, 1, 0};
    keys.Add(0x80, &k);
    analog.At(3).SetThreshold(5, false, -1234);
  }
  // The record is compared as raw bytes, padding included if it has any, so an expected record
  // should be made by copying the bytes of a real one.
  bool Equals(const Settings& o) const {
    return std::memcmp(&record, &o.record, sizeof(record)) == 0 && SameKeys(keys, o.keys) &&
           SameAnalog(analog, o.analog);
  }
};

// Every test gets its own temporary folder, so no settings file carries over from one test to the
// next.
class SystemFile : public ::testing::Test {
 protected:
  // folder_ keeps its closing separator so that a file name can be appended directly, while dir_
  // is the native form without it.
  void SetUp() override {
    folder_ = tmp_.Path();
    ASSERT_FALSE(folder_.empty());
    dir_ = plat::NativePath(folder_);
    dir_.pop_back();  // the folder without its closing separator
    path_ = folder_ + kSystemFileName;
  }
  // The folder and the configuration mode are global state, which a test that stopped at a failed
  // ASSERT may have left set.
  void TearDown() override {
    SetSystemFileFolder(u"");
    ClearConfigMode();
  }
  // Returns the code of the load itself; size may stay null when the caller doesn't need the
  // number of bytes.
  HRESULT Read(Settings* s, u32* size = nullptr) {
    return ReadSystemFileAtPath(path_.c_str(), &s->record, &s->keys, &s->analog, size);
  }
  HRESULT Write(const Settings& s, u32* size = nullptr) {
    return WriteSystemFileAtPath(path_.c_str(), &s.record, &s.keys, &s.analog, size);
  }

  lwfix::TempDir tmp_;
  std::string dir_;
  std::u16string folder_, path_;
};

TEST_F(SystemFile, DefaultFileLayout) {
  Settings s;
  s.Defaults();
  u32 written = 0;
  ASSERT_EQ(Write(s, &written), hr::Ok);
  const std::vector<u8> b = ReadBytes(path_);
  ASSERT_EQ(b.size(), kDefaultFileSize);
  EXPECT_EQ(written, kDefaultFileSize);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 19), "MISTlanternwakeSYSM");
  // The header is 19 bytes of text, 4 bytes of version and a 2-byte CRC, which makes up its 25
  // bytes.
  EXPECT_EQ(b[19] | b[20] | b[21] | b[22], 0) << "version 0";
  // Every block sums to CRC 0 with its trailer.
  EXPECT_EQ(Crc16(b.data(), 25, nullptr), 0);
  // The record starts at 25 and its 228 bytes include the CRC, so the key block begins at 253.
  EXPECT_EQ(Crc16(b.data() + 25, 228, nullptr), 0);
  EXPECT_EQ(Crc16(b.data() + 253, 10, nullptr), 0);
  // Stored fields at their places (a few across the block, in file order).
  const struct {
    // Offsets count from the start of the file, so record data begins at 25. Numbers are
    // little-endian: E8 03 is 0x03E8, or 1000.
    size_t offset;
    std::vector<u8> bytes;
  } fields[] = {
      {29, {1, 0, 0, 0}},          // device type
      {37, {21, 0, 0, 0}},         // texture format
      {49, {1, 0, 1, 1, 0}},       // T&L, vsync, pixel and vertex shaders, mipmaps
      {63, {1, 2, 128, 0}},        // window mode, frame-rate index, opacity
      {83, {7, 1, 0x1F, 0, 0, 0}}, // spare bits A and B, then the sound switches
      {89, {127, 0, 0, 0, 153}},   // volumes
      {125, {0xE8, 0x03, 0, 0}},   // fade time 1000
      {131, {6, 1, 1, 0, 20}},     // antialias level, decorated, colours, simple text, text speed
      {152, {0xFF, 0xFF, 0xFF, 0xFF}},  // character 0: default colour
      {164, {0xFA, 0xCC, 0xAB, 0x00}},  // character 3: its own colour
      {176, {0xFF, 0xFF, 0xFF, 0xFF}},  // last settings page -1
      {196, {0xF4, 0x01, 0, 0, 1}},     // spare time 500, mouse step
      {206, {0x2C, 0x01, 0x88, 0x13, 0, 0}},  // cursor move 300, auto-hide 5000 off
      {212, {0, 1, 1}},                 // right click, middle click, pause when inactive
      {249, {0, 0}},                    // keep-aspect off, spare byte
  };
  for (const auto& f : fields)
    EXPECT_EQ(std::vector<u8>(b.begin() + f.offset, b.begin() + f.offset + f.bytes.size()), f.bytes) << f.offset;
  EXPECT_EQ(std::string(b.begin() + 253, b.begin() + 257), "KyAI");
  // The number of key entries follows the 4-byte tag, and the entries themselves start 10 bytes
  // into the block.
  EXPECT_EQ(b[257], 51);
  // 253 + 10 + 1071 = 1334. The last chunk then starts at 1334 + 16 * 80 = 2614 and ends with the
  // file at 2694.
  const size_t analog = 253 + 10 + 51 * 21;
  for (u32 c = 0; c < 17; ++c) {
    const size_t at = analog + c * 80;
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "AKSt") << c;
    // The size field holds the payload alone: 14 bytes of header and 66 of payload make a chunk of
    // 80. Both parts have their own CRC.
    EXPECT_EQ(b[at + 8], 66) << c;
    EXPECT_EQ(Crc16(b.data() + at, 14, nullptr), 0) << c;
    EXPECT_EQ(Crc16(b.data() + at + 14, 66, nullptr), 0) << c;
    // The first 16 settings share one default for their first threshold; the last setting has a
    // larger one.
    const i32 want = c < 16 ? 819 : 6553;
    EXPECT_EQ(b[at + 14] | b[at + 15] << 8, want) << c;
  }
  // The fixture writer gives the same bytes.
  EXPECT_EQ(SystemFileImage::Defaults().Bytes(), b);
}

TEST_F(SystemFile, DefaultsReadBackEqual) {
  Settings written, read;
  written.Defaults();
  // The target starts out different from the defaults, so equality afterwards can't be left over
  // from before the load.
  read.Sentinel();
  ASSERT_EQ(Write(written), hr::Ok);
  u32 size = 0;
  ASSERT_EQ(Read(&read, &size), hr::Ok);
  EXPECT_EQ(size, kDefaultFileSize);
  u32 count = 0;
  const SystemFileField* f = SystemFileFields(&count);
  ASSERT_EQ(count, 99u);
  // Comparing field by field first names the offset of a bad field, where the whole comparison at
  // the end could only say that something differs.
  for (u32 i = 0; i < count; ++i) {
    EXPECT_EQ(std::memcmp(reinterpret_cast<const u8*>(&read.record) + f[i].recordOffset,
                          reinterpret_cast<const u8*>(&written.record) + f[i].recordOffset, f[i].size),
              0)
        << "field at record offset " << f[i].recordOffset;
  }
  EXPECT_TRUE(read.Equals(written));
}

TEST_F(SystemFile, ChangedSettingsRoundTripButUnstoredFieldsStartFresh) {
  Settings s;
  s.Sentinel();
  s.record.SetCursorShape(5);
  s.record.SetCharacterColorRgb(1, 0x102030);
  s.record.SetAutoHideCursor(true);
  // optionED and optionEE get values here, but the file doesn't store them, so they must come back
  // as 0.
  s.record.SetOptionED(9);
  s.record.SetOptionEE(2);
  s.record.SetKeepAspectOff(3);
  // Index 16 is the last of the 17 analog chunks, so this change is read from the very end of the
  // file.
  s.analog.At(16).SetThreshold(0, true, 32000);
  ASSERT_EQ(Write(s), hr::Ok);
  Settings back;
  back.Defaults();
  ASSERT_EQ(Read(&back), hr::Ok);
  EXPECT_EQ(back.record.optionED, 0);
  EXPECT_EQ(back.record.GetOptionEE(), 0);
  // With the two unstored fields cleared in the expected settings as well, everything else has to
  // match exactly.
  s.record.optionED = 0;
  s.record.optionEE = 0;
  EXPECT_TRUE(back.Equals(s));
  EXPECT_EQ(back.record.keepAspectOff, 3);
}

// edit changes a fresh default image, and expected is the exact code the load must return for it.
struct BrokenCase {
  const char* name;
  std::function<void(SystemFileImage&)> edit;
  HRESULT expected;
};

TEST_F(SystemFile, BrokenFilesChangeNothing) {
  // The file offsets of the key block and of the first analog chunk, 1334, shared by the cases
  // that cut or change those blocks.
  const u32 kyai = 253;
  const u32 analog = kyai + 10 + 51 * 21;
  // Cases that call RecomputeCrcs repair the checksums, so the check of the value itself has to
  // catch the damage. Cases that only flip a byte leave the CRC wrong and test that check instead.
  const BrokenCase cases[] = {
      // Cut inside every block.
      {"cut in header", [](SystemFileImage& f) { f.Truncate(10); }, hr::HandleEof},
      {"cut in record", [](SystemFileImage& f) { f.Truncate(100); }, hr::HandleEof},
      {"cut before record CRC", [](SystemFileImage& f) { f.Truncate(252); }, hr::HandleEof},
      {"cut in key header", [=](SystemFileImage& f) { f.Truncate(kyai + 6); }, hr::HandleEof},
      {"cut in key entry", [=](SystemFileImage& f) { f.Truncate(kyai + 10 + 21 * 20 + 7); }, hr::HandleEof},
      {"cut in analog header", [=](SystemFileImage& f) { f.Truncate(analog + 80 * 5 + 9); }, hr::HandleEof},
      {"last byte missing", [](SystemFileImage& f) { f.Truncate(kDefaultFileSize - 1); }, hr::HandleEof},
      {"empty file", [](SystemFileImage& f) { f.Truncate(0); }, hr::HandleEof},
      // Header.
      {"magic", [](SystemFileImage& f) { f.SetU8(0, 'm').RecomputeCrcs(); }, kHrBrokenData},
      {"product word", [](SystemFileImage& f) { f.SetU8(10, 'W').RecomputeCrcs(); }, kHrBrokenData},
      {"system tag", [](SystemFileImage& f) { f.SetU8(18, 'X').RecomputeCrcs(); }, kHrBrokenData},
      {"version 1", [](SystemFileImage& f) { f.SetU32(SystemFileImage::kVersionOffset, 1).RecomputeCrcs(); }, kHrBrokenData},
      {"header CRC", [](SystemFileImage& f) { f.FlipByte(23, 0x01); }, kHrBrokenData},
      // Record.
      {"record CRC", [](SystemFileImage& f) { f.FlipByte(135, 0x10); }, kHrBrokenData},
      // Key assignment.
      {"key tag", [=](SystemFileImage& f) { f.SetU8(kyai, 'k').RecomputeCrcs(); }, kHrBrokenData},
      {"key entry CRC", [=](SystemFileImage& f) { f.FlipByte(kyai + 10 + 21 * 3 + 5); }, kHrBrokenData},
      {"shift byte 2", [=](SystemFileImage& f) { f.SetU8(f.KeyAssignEntryOffset(7) + 17, 2).RecomputeCrcs(); }, kHrBrokenData},
      {"duplicate key", [=](SystemFileImage& f) {
         // Copies the seven key bytes at 12 to 18 of entry 0 over those of entry 1. Both entries
         // are well formed on their own, and only adding the second one fails, hence the different
         // code.
         for (u32 i = 0; i < 7; ++i) f.SetU8(f.KeyAssignEntryOffset(1) + 12 + i, f.Bytes()[f.KeyAssignEntryOffset(0) + 12 + i]);
         f.RecomputeCrcs();
       }, hr::Fail},
      // Analog chunks.
      {"analog tag", [=](SystemFileImage& f) { f.SetU8(f.AnalogChunkOffset(16), 'a').RecomputeCrcs(); }, kHrSaveChunkBroken},
      {"analog version", [=](SystemFileImage& f) { f.SetU32(f.AnalogChunkOffset(2) + 4, 1).RecomputeCrcs(); }, kHrSaveVersionUnsupported},
      {"analog size", [=](SystemFileImage& f) { f.SetU32(f.AnalogChunkOffset(2) + 8, 64).RecomputeCrcs(); }, kHrSaveChunkBroken},
      {"analog header CRC", [=](SystemFileImage& f) { f.FlipByte(f.AnalogChunkOffset(0) + 13); }, kHrSaveChunkBroken},
      {"analog payload CRC", [=](SystemFileImage& f) { f.FlipByte(f.AnalogChunkOffset(9) + 20); }, kHrSaveChunkBroken},
  };
  Settings sentinel;
  sentinel.Sentinel();
  for (const BrokenCase& c : cases) {
    // Each case begins with a whole image, so no damage is carried over from the one before.
    SystemFileImage image = SystemFileImage::Defaults();
    ASSERT_EQ(image.Size(), kDefaultFileSize);
    c.edit(image);
    ASSERT_TRUE(image.WriteTo(path_)) << c.name;
    Settings live;
    // The live objects hold the sentinel, not the defaults, so a partial load of the default image
    // would show up as a change.
    live.Sentinel();
    // A new capture for each case ties the error counted below to this load.
    lwtest::TraceCapture trace;
    EXPECT_EQ(Read(&live), c.expected) << c.name;
    EXPECT_GT(trace.Count(kTraceError, u"error"), 0u) << c.name;
    // Some cases break only the last chunks, after the record and the keys have been read, so a
    // load may hand over its results only once the whole file has passed.
    EXPECT_TRUE(live.Equals(sentinel)) << c.name << ": the live objects changed";
  }
}

// A stored value that its setter would refuse costs only that setting: the
// field reads as its default (traced), everything else in the file is kept.
TEST_F(SystemFile, ARefusedValueResetsOnlyItsField) {
  // offset is the place in the CSystemInf record, not in the file; size is the width of the stored
  // value in bytes.
  struct Case {
    const char* name;
    size_t offset;
    u32 size;
    u64 value;
  };
  // Most values lie just outside what is allowed, such as 256 for an opacity stored in 2 bytes.
  // The low half of 0x80001388 is 5000, an ordinary time, so the bits above it alone must be
  // enough to refuse the value. An offset of volumes + 8 is the third 4-byte volume.
  const Case cases[] = {
      {"cursor shape 7", offsetof(CSystemInf, cursorShape), 1, 7},
      {"frame-rate index 9", offsetof(CSystemInf, frameRateIndex), 1, 9},
      {"window mode 2", offsetof(CSystemInf, windowed), 1, 2},
      {"opacity 256", offsetof(CSystemInf, windowOpacity), 2, 256},
      {"voice volume 300", offsetof(CSystemInf, volumes) + 8, 4, 300},
      {"music volume -1", offsetof(CSystemInf, volumes), 4, 0xFFFFFFFF},
      {"character volume 256", offsetof(CSystemInf, characterVolumes) + 2, 2, 256},
      {"fade time 100", offsetof(CSystemInf, volumeFadeTime), 4, 100},
      {"mouse step 0", offsetof(CSystemInf, mouseStep), 1, 0},
      {"cursor move 0", offsetof(CSystemInf, cursorMoveTime), 2, 0},
      {"auto-hide 500", offsetof(CSystemInf, autoHideCursor), 4, 500},
      {"auto-hide high bits", offsetof(CSystemInf, autoHideCursor), 4, 0x80001388},
      {"right click 2", offsetof(CSystemInf, optionC8), 1, 2},
      {"vibration pad 17", offsetof(CSystemInf, diVibrationEffect), 1, 17},
      {"drive 3", offsetof(CSystemInf, optionD6), 1, 3},
      {"strength 101", offsetof(CSystemInf, xiVibrationStrength), 1, 101},
      {"spare choice 4", offsetof(CSystemInf, optionDE), 1, 4},
      {"spare switch 2", offsetof(CSystemInf, optionE8), 1, 2},
  };
  Settings defaults;
  defaults.Defaults();
  for (const Case& c : cases) {
    // The sentinel's settings, with one stored value broken.
    Settings stored;
    stored.Sentinel();
    SystemFileImage image = SystemFileImage::Of(stored.record, stored.keys, stored.analog);
    // The offset is given within the record, and the rest of the image keeps the sentinel's
    // settings.
    image.SetStoredField(static_cast<u32>(c.offset), c.size, c.value);
    ASSERT_TRUE(image.WriteTo(path_)) << c.name;
    Settings live;
    live.Defaults();
    lwtest::TraceCapture trace;
    ASSERT_EQ(Read(&live), hr::Ok) << c.name;
    EXPECT_TRUE(trace.Has(u"out of range, set to its default")) << c.name;
    // The broken field holds its default ...
    const u8* got = reinterpret_cast<const u8*>(&live.record) + c.offset;
    const u8* def = reinterpret_cast<const u8*>(&defaults.record) + c.offset;
    EXPECT_EQ(std::memcmp(got, def, c.size), 0) << c.name;
    // ... and everything else is what was stored.
    CSystemInf expected;
    // The expected record is a byte copy of the stored one with just the broken field replaced by
    // its default, so the comparison below covers every other byte as well.
    std::memcpy(&expected, &stored.record, sizeof expected);
    std::memcpy(reinterpret_cast<u8*>(&expected) + c.offset, def, c.size);
    EXPECT_EQ(std::memcmp(&live.record, &expected, sizeof expected), 0) << c.name;
    EXPECT_TRUE(SameKeys(live.keys, stored.keys)) << c.name;
    EXPECT_TRUE(SameAnalog(live.analog, stored.analog)) << c.name;
  }
  // Several broken values at once: each is reset, each is traced.
  SystemFileImage image = SystemFileImage::Defaults();
  // Of the three values set here, the text speed of 42 is allowed. That is why exactly two resets
  // are traced and the 42 is kept.
  image.SetStoredField(offsetof(CSystemInf, cursorShape), 1, 9).SetStoredField(offsetof(CSystemInf, textSpeed), 4, 42);
  image.SetStoredField(offsetof(CSystemInf, volumes) + 4, 4, 999);
  ASSERT_TRUE(image.WriteTo(path_));
  Settings live;
  lwtest::TraceCapture trace;
  ASSERT_EQ(Read(&live), hr::Ok);
  EXPECT_EQ(trace.Count(u"out of range, set to its default"), 2u);
  EXPECT_EQ(live.record.cursorShape, defaults.record.cursorShape);
  EXPECT_EQ(live.record.volumes[1], defaults.record.volumes[1]);
  EXPECT_EQ(live.record.GetTextSpeed(), 42);
}

TEST_F(SystemFile, TheFixtureKnobsOnlyBreakWhatTheyAreAskedTo) {
  // Setting a field to a value it may hold, with the CRCs recomputed, reads fine.
  SystemFileImage image = SystemFileImage::Defaults();
  // This guards the tests above: if the image writer itself damaged the file, they could see an
  // error for the wrong reason.
  image.SetStoredField(offsetof(CSystemInf, textSpeed), 4, 42);
  ASSERT_TRUE(image.WriteTo(path_));
  Settings s;
  s.Defaults();
  ASSERT_EQ(Read(&s), hr::Ok);
  EXPECT_EQ(s.record.GetTextSpeed(), 42);
}

// A link planted at the temporary name is removed, not written through.
TEST_F(SystemFile, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  Settings first;
  first.Defaults();
  first.record.SetTextSpeed(42);
  ASSERT_EQ(Write(first), hr::Ok);

  const std::string victim = dir_ + "/victim.txt";
  ASSERT_TRUE(lwfix::WriteFileBytes(victim, "keep", 4));
  // A save first writes to the path with .tmp added and then replaces the real file, so that is
  // the name where the link is placed.
  const std::string temp = plat::NativePath(path_) + ".tmp";
  ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
  Settings second;
  second.Sentinel();
  // The save must succeed in spite of the link, and the file it points to must still hold its four
  // bytes.
  ASSERT_EQ(Write(second), hr::Ok);
  std::vector<u8> kept;
  ASSERT_TRUE(lwfix::ReadFileBytes(victim, &kept));
  EXPECT_EQ(kept, lwfix::Bytes("keep"));
  Settings back;
  ASSERT_EQ(Read(&back), hr::Ok);
  EXPECT_TRUE(back.Equals(second));
}

TEST_F(SystemFile, MissingFileAndBadArguments) {
  Settings s;
  s.Sentinel();
  lwtest::TraceCapture trace;
  EXPECT_EQ(Read(&s), hr::FileNotFound);
  EXPECT_EQ(ReadSystemFileAtPath(path_.c_str(), nullptr, &s.keys, &s.analog, nullptr), hr::InvalidArg);
  EXPECT_EQ(WriteSystemFileAtPath(path_.c_str(), &s.record, nullptr, &s.analog, nullptr), hr::InvalidArg);
  EXPECT_EQ(WriteSystemFileAtPath(nullptr, &s.record, &s.keys, &s.analog, nullptr), hr::InvalidArg);
  // A refused call must not leave a file behind, not even an empty one.
  EXPECT_FALSE(plat::FileExists(path_));
}

TEST_F(SystemFile, FailedWriteKeepsThePreviousFile) {
  Settings old;
  old.Sentinel();
  ASSERT_EQ(Write(old), hr::Ok);
  const std::vector<u8> before = ReadBytes(path_);
  // The sentinel has a single key, so this file is 25 + 228 + 10 + 21 + 1360 = 1644 bytes, shorter
  // than the default file.
  ASSERT_EQ(before.size(), 25u + 228u + 10u + 21u + 17u * 80u);

  Settings fresh;
  fresh.Defaults();
  // Declared outside the block so that the code can be checked after the size limit is gone.
  HRESULT h;
  {
    lwtest::TraceCapture trace;
    // The new file needs 2694 bytes, so the write stops partway, after some of it is already in
    // the temporary file.
    FileSizeLimit limit(600);
    h = Write(fresh);
    EXPECT_GT(trace.Count(kTraceError, u"error"), 0u);
  }
  EXPECT_EQ(h, hr::FromWin32(win32err::DiskFull));  // a disk-full code, not "invalid function"
  // The old file is compared byte for byte: a failed write may touch only the temporary file.
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_FALSE(plat::FileExists(path_ + u".tmp")) << "the half-written file is removed";
  Settings back;
  back.Defaults();
  ASSERT_EQ(Read(&back), hr::Ok);
  EXPECT_TRUE(back.Equals(old));
}

// A system file the player marked read-only is refused as a read-only save
// is, and stays as it was; once writable again it is replaced.
TEST_F(SystemFile, AReadOnlyFileIsRefusedAndKept) {
  Settings old;
  old.Sentinel();
  ASSERT_EQ(Write(old), hr::Ok);
  const std::vector<u8> before = ReadBytes(path_);
  const std::string native = plat::NativePath(path_);
  // On POSIX, renaming over a file needs write permission on the folder, not on the file. A
  // read-only mode alone would not stop the replacement, so the save has to look for it.
  ASSERT_EQ(::chmod(native.c_str(), 0444), 0);
  Settings fresh;
  fresh.Defaults();
  {
    lwtest::TraceCapture trace;
    EXPECT_EQ(Write(fresh), kHrSaveReadOnly);
    EXPECT_TRUE(trace.Has(u"read-only"));
  }
  EXPECT_EQ(ReadBytes(path_), before);
  ASSERT_EQ(::chmod(native.c_str(), 0644), 0);
  EXPECT_EQ(Write(fresh), hr::Ok);
  // The defaults differ from the sentinel, so changed bytes show that the file was really
  // replaced.
  EXPECT_NE(ReadBytes(path_), before);
}

TEST_F(SystemFile, LeftoverTemporaryFileDoesNotGetInTheWay) {
  // A writer killed after creating its temporary file leaves it behind.
  SystemFileImage::Defaults().Truncate(300).WriteTo(path_ + u".tmp");
  Settings s;
  s.Sentinel();
  // The leftover has 300 bytes of another file. The save must neither fail on it nor mix its bytes
  // into the new one.
  ASSERT_EQ(Write(s), hr::Ok);
  Settings back;
  back.Defaults();
  ASSERT_EQ(Read(&back), hr::Ok);
  EXPECT_TRUE(back.Equals(s));
  // The temporary name is free again, since the new file was moved to the real path.
  EXPECT_FALSE(plat::FileExists(path_ + u".tmp"));
}

TEST_F(SystemFile, GlobalLoadAndSave) {
  // This test changes the global settings objects, so the guard is made before the first change.
  lwtest::SystemSettingsGuard settings;
  SetSystemFileFolder(folder_);
  EXPECT_EQ(GetSystemFilePath(), path_);
  ResetAllSystemSettings();
  g_SystemInf.SetTextSpeed(55);
  ASSERT_EQ(SaveSystemSettings(), hr::Ok);
  const std::vector<u8> saved = ReadBytes(path_);

  // Configuration mode refuses to save and leaves the file alone.
  SetConfigMode();
  // The value now differs from the saved 55, so a save that went through by mistake would change
  // the file.
  g_SystemInf.SetTextSpeed(66);
  {
    lwtest::TraceCapture trace;
    EXPECT_EQ(SaveSystemSettings(), kHrRefused);
    EXPECT_TRUE(trace.Has(u"構成モード"));
  }
  // Leaving the mode here lets the rest of the test run under normal conditions.
  ClearConfigMode();
  EXPECT_EQ(ReadBytes(path_), saved);

  // The reset removes the 66 from memory, so the 55 checked below can only come from the file.
  ResetAllSystemSettings();
  ASSERT_EQ(LoadSystemSettings(), hr::Ok);
  EXPECT_EQ(g_SystemInf.GetTextSpeed(), 55);
  EXPECT_EQ(g_KeyAssignInfo.Count(), 51u);
}

}  // namespace
