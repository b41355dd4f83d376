/*
 * Builds small inputs for the fuzz targets and writes them as files, one folder per target. A
 * builder fills source structures, passes them to the fixture writers and returns the bytes under
 * seed names; for targets that read one, WithKnobs puts a control byte in front. AllFuzzSeeds
 * gathers the results and RunSeedsCommand writes them, either for the targets named on the command
 * line or for the whole list. Several save seeds start from SeedGameState, so a change there
 * reaches all of them.
 */
#include "lwfixture/lib/FuzzSeeds.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/Trace.h"
#include "Lib/user/BitSwitch.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/DebugWindowIniWriter.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/SystemFileFixture.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "lwfixture/lib/movie/MovieWriter.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/scenario/FlagDatabaseWriter.h"
#include "lwfixture/lib/scenario/LegacyScenarioWriter.h"
#include "lwfixture/lib/scenario/OldCdWriter.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "lwfixture/lib/wag/PackWriter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "lwfixture/lib/wed/WedWriter.h"
#include "platform/base/Text.h"
#include "platform/gfx/Device.h"
#include "platform/posix/SettingsStore.h"

namespace lwfix {
namespace {

// The knob byte, then the file.
std::vector<u8> WithKnobs(u8 knobs, const std::vector<u8>& file) {
  // Sized once and filled: GCC 12 at -O2 takes an insert after a one-byte
  // vector for a copy out of its bounds and warns.
  std::vector<u8> out(file.size() + 1);
  out[0] = knobs;
  std::copy(file.begin(), file.end(), out.begin() + 1);
  return out;
}
// Takes the text forms, whose builders return strings; the bytes are carried over unchanged.
std::vector<u8> WithKnobs(u8 knobs, const std::string& file) {
  return WithKnobs(knobs, std::vector<u8>(file.begin(), file.end()));
}

// What one of the program's writers puts into a file, read back from an
// anonymous one; empty when the writer fails.
template <class Writer>
std::vector<u8> WrittenToFile(Writer write) {
  std::vector<u8> bytes;
  // An anonymous memory file gives the writer a real descriptor without a path to clean up.
  const int fd = memfd_create("seed", 0);
  if (fd < 0) return bytes;
  if (write(fd)) {
    // The end position gives the size. pread then reads from offset 0 on its own, so the position
    // the writer left behind doesn't matter.
    const off_t n = lseek(fd, 0, SEEK_END);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // A short read clears the result, so a caller gets the complete file or nothing.
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
  }
  close(fd);
  return bytes;
}

// For the targets that take both forms of a definition file, knob byte 0 goes with the text and 1
// with the binary. Swapping them would hand a seed to the wrong reader.
FuzzTargetSeeds SkinSeeds() {
  // The demo skin uses every statement of the vocabulary.
  return {"fuzz_skin_file", {{"text", WithKnobs(0, DemoSkinText())}, {"binary", WithKnobs(1, DemoSkinBinary())}}};
}

FuzzTargetSeeds EuddSeeds() {
  EuddSource src;
  const std::u16string md5 = u"0123456789abcdef0123456789abcdef";
  // The three fonts cover the shapes of a font statement: a single-byte block with two characters,
  // a double-byte block with one, and, last, a font without characters or block flag, which
  // becomes a plain statement.
  src.fonts.push_back({EuddFontKind::Single, 3, md5, true, {{u"[a]", 0x8140, 0x41}, {u"[b]", 0x8141, 0x42}}});
  src.fonts.push_back({EuddFontKind::Double, 0, u"fedcba9876543210fedcba9876543210", true, {{u"[c]", 0x8142, 0}}});
  src.fonts.push_back({EuddFontKind::Single, 7, md5});
  return {"fuzz_eudd", {{"text", WithKnobs(0, BuildEuddText(src))}, {"binary", WithKnobs(1, BuildEuddBinary(src).Bytes())}}};
}

FuzzTargetSeeds Md5ListSeeds() {
  // One digest is in lower case and one in upper case, so both spellings of the digits are among
  // the seeds.
  const std::vector<DefStatementSource> list = {
      {kDefStatement, {Id(u"file"), Str(u"font.ttf"), Str(u"0123456789abcdef0123456789abcdef")}},
      {kDefStatement, {Id(u"file"), Str(u"gaiji.ttf"), Str(u"FEDCBA9876543210FEDCBA9876543210")}},
  };
  return {"fuzz_external_md5_list",
          {{"text", WithKnobs(0, BuildDefText(list))}, {"binary", WithKnobs(1, BuildDefBinary(list).Bytes())}}};
}

FuzzTargetSeeds FlagDatabaseSeeds() {
  // Between them the entries have each optional field both filled and left out, and the two sets
  // carry different values, 1 and 0x20.
  std::vector<FlagSetSource> sets(2);
  sets[0].first = u"system", sets[0].second = u"common", sets[0].value = 1;
  sets[0].entries = {{false, u"opened_title", std::nullopt, u"title shown"},
                     {true, u"----", std::nullopt, std::nullopt},
                     {false, u"cleared", 10, std::nullopt}};
  sets[1].first = u"chapter", sets[1].second = u"one", sets[1].value = 0x20;
  sets[1].entries = {{false, u"met", std::nullopt, std::nullopt}, {true, u"----", std::nullopt, std::nullopt}};
  const std::string text = BuildFlagDatabaseText(sets);
  return {"fuzz_flag_database", {{"two_sets", std::vector<u8>(text.begin(), text.end())}}};
}

FuzzTargetSeeds MosaicSeeds() {
  CMosaicArea areas;
  // The third area begins with a negative number, so the seeds also hold signed values.
  const i32 circle[4] = {640, 360, 80, 120}, box[4] = {10, 20, 300, 40}, edge[4] = {-50, 700, 60, 60};
  areas.AddArea(mosaic::kEllipse, circle);
  areas.AddArea(mosaic::kRectangle, box);
  areas.AddArea(mosaic::kEllipse, edge);
  // SaveToHandle needs a descriptor, hence the detour through WrittenToFile. If it fails, the
  // block is empty and both seeds shrink to their knob byte.
  const std::vector<u8> block = WrittenToFile([&](int fd) { return areas.SaveToHandle(fd) == mosaic::kOk; });
  // Knob byte 1: checks patched; 0x18 also clips and moves far.
  return {"fuzz_mosaic_areas", {{"three_areas", WithKnobs(1, block)}, {"three_areas_moved", WithKnobs(0x19, block)}}};
}

FuzzTargetSeeds WaveSeeds() {
  std::vector<u8> pcm(64);
  // The cast wraps the ramp: byte 36 is 252 and byte 37 is 259 - 256 = 3. The 64 bytes make 32
  // frames in either format, mono with 16 bits or stereo with 8.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<u8>(i * 7);
  return {"fuzz_wave_header",
          {{"mono16", WithKnobs(0, BuildWave(22050, 1, 16, pcm))},
           {"stereo8_fact", WithKnobs(0, BuildWave(44100, 2, 8, pcm, true))}}};
}

FuzzTargetSeeds LocalSaveThumbnailSeeds() {
  // Three bytes per pixel, 43200 in all, to match the 160 by 90 RGB picture encoded below.
  std::vector<u8> rgb(size_t{160} * 90 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<u8>(i * 13 / 7);
  LocalSaveParams p;
  p.title = u"第一章";
  p.comment = u"seed";
  p.thumbnail = EncodePng8(160, 90, 2, rgb.data());
  // The four blobs have different lengths, 8 to 11 bytes, and each is filled with its own index,
  // so they can be told apart in the file.
  for (u32 i = 0; i < 4; ++i) p.blobs[i] = std::vector<u8>(8 + i, static_cast<u8>(i));
  // Knob byte 1: the digest resealed after the fuzzer's change.
  return {"fuzz_local_save_thumbnail", {{"slot", WithKnobs(1, LocalSaveImage::Of(p).Bytes())}}};
}

// The two records differ in size: three columns take 24 + 12 + 12 + 2 = 50 bytes, one column 34.
// The left edge of -8 is stored as 0xFFFFFFF8, which puts a negative position among the seeds.
FuzzTargetSeeds DebugWindowIniSeeds() {
  // Knob byte 1: the head's CRC rewritten after the fuzzer's change.
  return {"fuzz_debug_window_ini",
          {{"three_columns", WithKnobs(1, DebugWindowIniImage::Of({30, 40, 500, 320, {100, 45, 120}, {2, 0, 1}}).Bytes())},
           {"one_column", WithKnobs(1, DebugWindowIniImage::Of({-8, 0, 300, 200, {4096}, {0}}).Bytes())}}};
}

// ---- targets of the readers fuzzed earlier ----

FuzzTargetSeeds DefFileSeeds() {
  // The target's table: Skin "s" { Pos n n; Opt ...; Any [i] }.
  const std::vector<DefStatementSource> def = {
      {kDefBlockStart, {Id(u"Skin"), Str(u"Normal")}},
      {kDefStatement, {Id(u"Pos"), Num(u"10"), Num(u"-0x20")}},
      {kDefStatement, {Id(u"Opt"), Id(u"Left"), Str(u"text"), Num(u"3")}},
      {kDefStatement, {Id(u"Any")}},
      {kDefBlockEnd, {}},
  };
  // Both seeds come from one statement list, so the two readers start from the same content.
  return {"fuzz_deffile", {{"text", WithKnobs(0, BuildDefText(def))}, {"binary", WithKnobs(1, BuildDefBinary(def).Bytes())}}};
}

// Serves the PNG and the JPEG target. These files carry no knob byte; the target gets the picture
// from its first byte on.
FuzzTargetSeeds PictureSeeds(const char* target, bool jpeg) {
  FuzzTargetSeeds t{target, {}};
  if (jpeg) {
    JpegParams base;
    JpegParams progressive;
    progressive.progressive = true;
    JpegParams grey;
    grey.components = 1;
    // Colour, progressive and greyscale streams, so the baseline and the multi-scan decoding both
    // have a starting point.
    t.seeds = {{"rgb", MakeTestJpeg(base)}, {"progressive", MakeTestJpeg(progressive)}, {"grey", MakeTestJpeg(grey)}};
    // Streams that end early, in a scan and between the scans.
    for (const BrokenJpeg& b : BrokenJpegs(MakeTestJpeg(progressive))) {
      // The broken streams are picked by name. If BrokenJpegs renames one, its seed disappears
      // here without an error.
      if (b.name == "cut in half") t.seeds.push_back({"progressive_cut_in_half", b.bytes});
      if (b.name == "cut between its scans") t.seeds.push_back({"progressive_cut_between_scans", b.bytes});
    }
  } else {
    PngParams rgba;
    PngParams palette;
    // Colour type 3 with four bits per sample packs two palette indices into a byte.
    palette.colorType = 3, palette.bitDepth = 4;
    PngParams interlaced;
    // An interlaced picture stores its rows in several passes, which takes another path through a
    // decoder than the two pictures above.
    interlaced.colorType = 2, interlaced.interlaced = true;
    t.seeds = {{"rgba", MakeTestPng(rgba)}, {"palette4", MakeTestPng(palette)}, {"rgb_interlaced", MakeTestPng(interlaced)}};
  }
  return t;
}

FuzzTargetSeeds ImageSetSeeds() {
  std::vector<u8> grey(size_t{16} * 8);
  // 128 bytes in steps of 2 run from 0 to 254 without wrapping.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<u8>(i * 2);
  PngParams colour;
  colour.colorType = 2;
  // Colour type 0 is greyscale; the size of 16 by 8 accounts for the 128 bytes above.
  const std::vector<u8> alpha = EncodePng8(16, 8, 0, grey.data());
  WagSet set;
  set.images.push_back(WagSimpleImage(MakeTestPng(colour)));
  // Same colour picture as the first image, now with the alpha picture, so the set holds one image
  // of each sort.
  set.images.push_back(WagSimpleImage(MakeTestPng(colour), &alpha));
  return {"fuzz_gaf004", {{"two_images", BuildWag(set)}}};
}

FuzzTargetSeeds LocalSaveSeeds() {
  LocalSaveParams p;
  p.title = u"seed";
  // Just the first four bytes of the PNG signature: this seed has a thumbnail field but no picture
  // in it.
  p.thumbnail = {0x89, 'P', 'N', 'G'};
  // Lengths of 4 to 7 bytes and fill values of 0x00, 0x10, 0x20 and 0x30 keep the four blobs
  // distinct.
  for (u32 i = 0; i < 4; ++i) p.blobs[i] = std::vector<u8>(4 + i, static_cast<u8>(0x10 * i));
  return {"fuzz_local_save", {{"slot", LocalSaveImage::Of(p).Bytes()}}};
}

Cd1Source Cd1WithTexts() {
  Cd1Source src;
  // The pool entries are added before the commands because the commands carry the values these
  // calls return. Two commands share the one text.
  const u32 text = src.pool.AddScrambledText(u"はじめ", 0x21);
  const u32 number = src.pool.AddU32(7);
  src.commands = {{0x21, 8, text}, {0x10, 0, number}, {0x21, 30, text}, {0x01, 0, 0xFFFFFFFF}};
  src.jumps = {0, 16};
  return src;
}

FuzzTargetSeeds Cd1Seeds() {
  // Knob byte 1: the four sections' trailers patched after the fuzzer's change.
  return {"fuzz_cd_reader1", {{"records", WithKnobs(1, BuildCd1File(Cd1WithTexts()).Bytes())}}};
}

FuzzTargetSeeds Cd2Seeds() {
  Cd2Source src;
  // The pool comes first here too, since the first command refers to the value returned for this
  // text.
  const u32 text = src.pool.AddWideText(u"wide text");
  src.labels = {{u"start", 0}, {u"end", 8}};
  src.commands = {{0x05, 0, text}, {0x01, 0, 0xFFFFFFFF}};
  // Bit 1: the checked form; bit 0: its trailers patched.
  return {"fuzz_cd_reader2",
          {{"checked", WithKnobs(3, BuildCd2File(src, true).Bytes())}, {"plain", WithKnobs(0, BuildCd2File(src, false).Bytes())}}};
}

FuzzTargetSeeds LegacyScenarioSeeds() {
  LegacyScenarioSource src;
  src.runKey = u"key";  // the target's run key and file id
  src.fileId = 1;
  src.sourceName = u"first.txt";
  src.labels = {{1, 2, 0}, {3, 4, 12}};
  src.commands = {{0x10, 1, 5, 0}, {0x11, 2, 6, 0}, {0x01, 0, 0, 0}};
  return {"fuzz_legacy_scenario", {{"labels", WithKnobs(1, BuildLegacyScenario(src))}}};
}

FuzzTargetSeeds SoundPackSeeds() {
  PcmParams pcm;
  // 2048 frames at 22050 Hz last about 0.09 seconds, which keeps the pack short. Both entries use
  // these parameters, the second with two further arguments.
  pcm.rate = 22050, pcm.channels = 1, pcm.frames = 2048;
  SoundPackParams pack;
  pack.entries = {MakeToneEntry(pcm, pcm.frames).entry, MakeToneEntry(pcm, pcm.frames, 256, 1024).entry};
  return {"fuzz_soundpack", {{"two_tones", BuildSoundPack(pack)}}};
}

// ---- the scenario, its variable list and battle words ----

// Labels of all three tables, a text with a name, ruby and a voice, pool
// data, variables, a call with an argument frame and its return.
constexpr const char* kSeedScenario = R"(data pair 1 400002
@A start
op BgmPlay i:3 i:0 i:256
text name number=1 voice=300001 "アカリ" "灯籠祭りへようこそ。" ruby:1:0:2:1:"とうろう"
op Assign v:rv i:3
op Add v:rv v:lFlag
op QueryDialog s:"買いますか？" s:"はい" s:"いいえ"
op CallWithArgs s:"greet" i:0 v:rv s:"back"
@C back
op 1 value=1 p:pair s:"また来てください。"
op EndAdventure
@B greet
op Assign a:2 i:1
op Return
)";
// The Goto leads back to its own label, so this scenario has no end of its own.
constexpr const char* kSeedLoop = "@A start\nop Nop\nop Yield\nop Goto s:\"start\"\n";

std::vector<u8> SeedScenario(const char* source) {
  // The assembler gets the numbers of the variables that the source names with "v:".
  // VariableListSeeds gives "rv" and "lFlag" the same numbers, so change both places together.
  return BuildScenario(source, {{"rv", 0x8000u}, {"lFlag", 0x8001u}});
}

// This target takes the scenario bare, while ScenarioFileSeeds puts a knob byte before the same
// two files. Exchanging the forms would shift the contents by one byte.
FuzzTargetSeeds ScenarioLoaderSeeds() {
  return {"fuzz_scenario_loader", {{"labels_text_calls", SeedScenario(kSeedScenario)}, {"loop", SeedScenario(kSeedLoop)}}};
}

FuzzTargetSeeds ScenarioFileSeeds() {
  // Knob byte 1: every trailer patched after the fuzzer's change.
  return {"fuzz_scenario_file",
          {{"labels_text_calls", WithKnobs(1, SeedScenario(kSeedScenario))}, {"loop", WithKnobs(1, SeedScenario(kSeedLoop))}}};
}

FuzzTargetSeeds VariableListSeeds() {
  // Mixes a low number with numbers from 0x8000 up, and one name outside ASCII.
  const std::vector<VariableListEntry> entries = {{"flgCleared", 1}, {"rv", 0x8000}, {"lFlag", 0x8001}, {"好感度", 0x8002}};
  return {"fuzz_variable_list", {{"four_names", WithKnobs(1, WriteVariableList(entries))}}};
}

FuzzTargetSeeds BattleWordSeeds() {
  // Two groups: one of two alternatives (one line; two lines of two texts),
  // one alternative of three lines; then a line without texts.
  const std::vector<BattleWordGroupSource> groups = {
      {{{{10, {u"いくぞ"}}, {11, {u"はっ", u"せいっ"}}}, {{20, {u"まだまだ", u"これから", u"だ"}}}}},
      {{{{30, {}}}}}};
  // The words are stored as a Cd1 file, so this seed comes from the same file writer as Cd1Seeds,
  // from another source.
  return {"fuzz_battle_words", {{"two_groups", WithKnobs(1, BuildCd1File(MakeBattleWordSource(groups)).Bytes())}}};
}

// ---- settings, system file, trace log ----

FuzzTargetSeeds SettingsStoreSeeds() {
  // Stores a string, a number and a block of bytes, and creates one key without values, so the
  // saved file also has an empty section.
  plat::SettingsStore store;
  const std::u16string key = u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake";
  store.SetString(key, u"Data", u"/home/player/lanternwake/データ");
  store.SetDword(key, u"Installed", 1);
  const u8 window[6] = {0x40, 0x01, 0xF0, 0x00, 0x0A, 0xFF};
  store.SetBinary(key + u"\\Window", u"Place", window, sizeof window);
  store.CreateKey(u"HKEY_CURRENT_USER\\Software\\vendrasol\\empty");
  // The store writes only to a path.
  TempDir dir;
  std::vector<u8> text;
  // If saving fails, the first seed stays empty and the second holds only the lines added below.
  if (store.Save(dir / u"install.ini")) text = ReadWholeFile(dir / u"install.ini");
  // The same file with a later value of "Data" that holds a carriage return
  // inside its line: the writer could not write it back, so the reader
  // skips it and keeps the value before.
  std::vector<u8> carriageReturn = text;
  // Repeats the section name of `key` by hand, so both have to change together for the later value
  // to meet the earlier one.
  const std::string_view later = "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\r\nData=sz:a\rb\r\n";
  carriageReturn.insert(carriageReturn.end(), later.begin(), later.end());
  return {"fuzz_settings_store", {{"three_kinds", text}, {"carriage_return_inside", carriageReturn}}};
}

FuzzTargetSeeds SystemFileSeeds() {
  // Ends up as the "full_screen" seed: it starts from the defaults and sets the field `windowed`
  // to 0.
  SystemFileImage windowed = SystemFileImage::Defaults();
  // The offsets follow the structure through offsetof, but the widths 4, 1 and 4 are written by
  // hand and need attention when a field changes its type.
  windowed.SetStoredField(offsetof(CSystemInf, screenFormat), 4, plat::gfx::fmt::X8R8G8B8)
      .SetStoredField(offsetof(CSystemInf, windowed), 1, 0)
      .SetStoredField(offsetof(CSystemInf, windowX), 4, 200);
  // Knob byte 1: every block's CRC rewritten after the fuzzer's change.
  return {"fuzz_system_file",
          {{"defaults", WithKnobs(1, SystemFileImage::Defaults().Bytes())}, {"full_screen", WithKnobs(1, windowed.Bytes())}}};
}

FuzzTargetSeeds TraceLogSeeds() {
  TraceLogContents log;
  log.version = kTraceLogVersion;
  // A fixed time instead of the clock keeps the seed the same from run to run.
  log.created = {2026, 12, 2, 1, 14, 9, 30, 250};
  LogRecord text;
  // The severity sits in the upper 16 bits of the kind and the form in the lower ones; a text
  // record leaves the form at 0.
  text.kind = kTraceWarning << 16;
  text.time = {2026, 12, 2, 1, 14, 9, 31, 7};
  text.file = "Lib\\app\\VaunArc.cpp";
  text.line = 12;
  text.thread = 0x1A2B;
  text.message = plat::Utf16ToCp932(u"ファイル \"qel.arc\" がありません");
  // Copies time, file, line and thread from the first record; only the severity and the message
  // differ.
  LogRecord empty = text;
  empty.kind = kTraceInfo << 16;
  empty.message.clear();
  LogRecord binary = text;
  // The shift binds tighter than the OR, so the form flag lands in the low half beside the
  // severity. The payload then takes the place of the message.
  binary.kind = kTraceError << 16 | kLogFormBinary;
  binary.message.clear();
  binary.payload = {0xDE, 0xAD, 0x01, 0x5A};
  log.records = {text, empty, binary};
  // Knob byte 1: the header's and every record's CRC patched.
  return {"fuzz_trace_log", {{"three_records", WithKnobs(1, WriteTraceLog(log))}}};
}

// ---- archives and image packs ----

FuzzTargetSeeds ArchiveSeeds() {
  // The target's input: u16 length of the archive (or split index), the
  // archive, then the volume v0.dat. It opens entries 0 to 2, "start.bin"
  // and "a".
  const std::vector<ArcEntry> entries = {{u"start.bin", Bytes("scenario start"), 7},
                                         {u"a", Bytes("one letter"), 0},
                                         {u"画像\\背景０１.png", Bytes("japanese name"), 0x12345678},
                                         {u"Empty.dat", {}, 0}};
  auto input = [](const std::vector<u8>& index, const std::vector<u8>& volume) {
    // Low byte first: an index of 300 bytes, 0x012C, gives 2C 01. Two bytes can describe at most
    // 65535, so the entry list has to stay small.
    std::vector<u8> out = {static_cast<u8>(index.size()), static_cast<u8>(index.size() >> 8)};
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), volume.begin(), volume.end());
    return out;
  };
  FuzzTargetSeeds t{"fuzz_archive", {}};
  ArcImages single, split;
  // A single archive holds its data in the index image, so the volume part of the input is empty.
  if (BuildSingleArchive(entries, &single, nullptr)) t.seeds.push_back({"single", input(single.index.Bytes(), {})});
  // The input has room for one volume only, so a split into more would lose data and gives no
  // seed. A failed build is left out in the same way.
  if (BuildSplitArchive(entries, {u"v", u"dat", 1, static_cast<u32>(entries.size()), 0}, &split, nullptr) &&
      split.volumes.size() == 1)
    t.seeds.push_back({"split", input(split.index.Bytes(), split.volumes[0].image.Bytes())});
  return t;
}

FuzzTargetSeeds ImagePackSeeds() {
  PackParams several;
  // The two packs differ in their number of pictures, and the first asks for two sizes of them;
  // the second is a single 8 by 8 icon.
  several.sizeCount = 2;
  several.names = {u"face_smile", u"face_angry", u"顔"};
  PackParams one;
  one.kind = 0;
  one.width = 8;
  one.height = 8;
  one.names = {u"icon"};
  return {"fuzz_image_pack", {{"three_in_two_sizes", BuildPack(several).file.Bytes()}, {"one", BuildPack(one).file.Bytes()}}};
}

// ---- the save readers ----

// The game state's members as the fixture fills them; the local variables
// are those the fuzz targets name ("rv", "lFlag").
GameStateParams SeedGameState() {
  GameStateParams p = PopulatedGameState();
  // Replaces the variables that PopulatedGameState brought with the two names the targets know.
  p.variables = {{u"lFlag", 42}, {u"rv", -5}};
  return p;
}

std::vector<u8> SeedReadFlags() {
  CBitSwitchDynamic flags;
  // The numbers leave wide gaps, and the second name below adds a separate set, so the written
  // block is more than one dense run of bits.
  for (u32 n : {0u, 5u, 100u}) flags.Set(u"main", n);
  flags.Set(u"chapter02", 3);
  return WrittenToFile([&](int fd) { return Succeeded(flags.WriteToFile(fd)); });
}

FuzzTargetSeeds GameStateSeeds() {
  // Everything but the variables stays at its default, as the counterpart to the populated state.
  GameStateParams fresh;
  fresh.variables = {{u"lFlag", 0}, {u"rv", 0}};
  return {"fuzz_game_state",
          {{"populated", GameStateImage::Of(SeedGameState()).Bytes()}, {"fresh", GameStateImage::Of(fresh).Bytes()}}};
}

FuzzTargetSeeds GlobalSaveSeeds() {
  GlobalSaveParams p;
  // These are bit masks: 0x21 marks entries 0 and 5 as seen, of which 0x1 marks entry 0 as viewed.
  // On the next line, 0x5 sets bits 0 and 2 and 0x80000000 the topmost bit.
  p.cgSeen[0] = 0x21, p.cgViewed[0] = 0x1;
  p.replayUnlocked = 0x5, p.musicHeard = 0x80000000u;
  p.name1 = u"アキ";
  // One flag block has contents and the other is empty, so the file shows both cases.
  p.flags1 = SeedReadFlags();
  p.flags2 = EmptyReadFlags();
  p.variables = VariableBlockImage({{u"flgCleared", 1}}).Bytes();
  return {"fuzz_global_save", {{"some_seen", GlobalSaveImage(p).Bytes()}}};
}

FuzzTargetSeeds SaveChunkSeeds() {
  // The knob byte chooses the reader: 0 the status chunk, 1 "LSD_", 2
  // "LSPS", 3 "LSH_".
  const std::vector<u8> state = GameStateImage::Of(SeedGameState()).Bytes();
  // The values go in by position, so a new or moved member of PngParams changes their meaning
  // here.
  PngParams thumbnail{160, 90, 2, 8, false, 5, true};
  // The images nest: the game state and its thumbnail form a state set, which the save data wraps
  // once and the history holds twice.
  const std::vector<u8> set = StateSetImage(state, MakeTestPng(thumbnail)).Bytes();
  return {"fuzz_save_chunk",
          {{"status", WithKnobs(0, StatusChunk(4, 0, 1))},
           {"save_data", WithKnobs(1, SaveDataImage(set).Bytes())},
           {"state_set", WithKnobs(2, set)},
           {"history", WithKnobs(3, SaveHistoryImage({set, set}, 1).Bytes())}}};
}

FuzzTargetSeeds SceneParamSeeds() {
  // Uses only the threads of the seeded game state, written as a block of their own.
  return {"fuzz_scene_params", {{"three_threads", ScenePositionImage(SeedGameState().threads).Bytes()}}};
}

// Pairs the seeded state with a default-built one, so the reader starts from a filled chunk and a
// cleared one.
FuzzTargetSeeds AdvSaveSeeds() {
  return {"fuzz_adv_save",
          {{"shake_smooth", AdvChunkImage(SeedGameState().adventure).Bytes()}, {"cleared", AdvChunkImage({}).Bytes()}}};
}

FuzzTargetSeeds FieldMapSaveSeeds() {
  return {"fuzz_field_map_save",
          {{"events_places", FieldMapChunkImage(SeedGameState().fieldMap).Bytes()}, {"fresh", FieldMapChunkImage({}).Bytes()}}};
}

FuzzTargetSeeds ScenarioSaveBlockSeeds() {
  // The knob byte chooses the reader: 0 the call stack, 1 "SVAR", 2 "SWTC".
  return {"fuzz_scenario_save_blocks",
          {{"call_stack", WithKnobs(0, CallStackImage(SeedGameState().callStack).Bytes())},
           {"variables", WithKnobs(1, VariableBlockImage({{u"flgCleared", 1}, {u"lFlag", 42}, {u"rv", -5}}).Bytes())},
           {"read_flags", WithKnobs(2, SeedReadFlags())}}};
}

FuzzTargetSeeds TextPackSeeds() {
  // The dereference relies on PopulatedGameState filling in the text window. The temporary state
  // lives until the end of this statement, long enough for the image to be built.
  return {"fuzz_text_pack",
          {{"speaker_ruby_face", TextPackImage(*SeedGameState().textWindow).Bytes()},
           {"fresh", TextPackImage(GameStateParams::FreshTextWindow()).Bytes()}}};
}

FuzzTargetSeeds TextHistorySeeds() {
  // Relies in the same way on a filled history.
  return {"fuzz_text_history", {{"two_texts", TextHistoryImage(*SeedGameState().history).Bytes()}}};
}

FuzzTargetSeeds SoundStateSeeds() {
  // An "AdvM" block (a preset set, a looping sound with a fade) and a stack
  // of two levels.
  SndObjectParams preset;
  preset.id = 7;
  preset.name = u"PresetModuleSet";
  preset.modules = {SndModuleParams::Null(2)};
  // Binding the reference to a member of the temporary keeps the whole game state alive to the end
  // of the function; through a pointer it would be gone after this line.
  const std::vector<SndObjectParams>& objects = SeedGameState().sounds.objects;
  // This block serves twice, as a seed of its own and as the first level of the stack. The second
  // level is an empty state, and the count 2 has to match the list of blocks.
  const std::vector<u8> block = SndStateImage::Of({preset}, objects).Block().Bytes();
  return {"fuzz_sound_state",
          {{"state", block},
           {"stack", SoundStackImage(2, {block, SndStateImage::Of({}, {}).Block().Bytes()}).Bytes()}}};
}

}  // namespace

// Small movies in the containers and codecs the fixture writer makes; the
// first byte's bit 0 asks the target to loop.
FuzzTargetSeeds MovieSeeds() {
  FuzzTargetSeeds t{"fuzz_movie", {}};
  // Each row pairs a container with a picture codec; a tone of 0 Hz belongs to the silent one.
  const struct {
    const char* name;
    const char* container;
    MoviePicture picture;
    u32 toneHz;
  } rows[] = {{"mkv_ffv1_pcm", "matroska", MoviePicture::Lossless, 440},
              {"avi_mpeg4_pcm", "avi", MoviePicture::Mpeg4, 220},
              {"nut_ffv1_silent", "nut", MoviePicture::Lossless, 0}};
  for (const auto& r : rows) {
    FixtureMovie m;
    m.width = 32;
    m.height = 16;
    m.frames = 3;
    m.container = r.container;
    m.picture = r.picture;
    m.toneHz = r.toneHz;
    m.sampleRate = 8000;
    m.channels = 1;
    std::vector<u8> bytes;
    // A movie that can't be encoded is left out. Its target still appears in the list, if need be
    // with no seeds at all.
    if (EncodeFixtureMovie(m, &bytes)) t.seeds.push_back({r.name, WithKnobs(0, bytes)});
  }
  return t;
}

FuzzTargetSeeds SubAnimSeeds() {
  // The first key frame sets all eleven tracks with a mix of the three interpolation words; the
  // later ones, at 500 and 1000, set only one and two, so most tracks end after a single key.
  const std::vector<SubAnimKeyFrameSource> frames = {
      {0,
       {{u"BgColor", {0, 0, 0, 255}, u"none"},
        {u"CamPosition", {0, 100, -100}, u"linear"},
        {u"CamLookAt", {0, 0, 0}, u"spline"},
        {u"CamFov", {4500}, u"linear"},
        {u"CamRange", {1, 1000}, u"linear"},
        {u"FogColor", {10, 20, 30}, u"linear"},
        {u"FogRange", {100, 500}, u"linear"},
        {u"BloomBlur", {2}, u"linear"},
        {u"BloomPower", {3}, u"spline"},
        {u"BloomShade", {4}, u"none"},
        {u"FadeColor", {255, 255, 255, 0}, u"linear"}}},
      {500, {{u"CamLookAt", {10, 20, 30}, u"spline"}}},
      {1000, {{u"FadeColor", {0, 0, 0, 255}, u"none"}, {u"CamFov", {9000}, u"linear"}}},
  };
  return {"fuzz_sub_animation",
          {{"text", WithKnobs(0, BuildSubAnimText(frames))}, {"binary", WithKnobs(1, BuildSubAnimBinary(frames).Bytes())}}};
}

FuzzTargetSeeds FieldMapDefSeeds() {
  // Both forms are written from this one map, so they describe the same content.
  const FieldMapDefSource map = DemoFieldMapDef();
  return {"fuzz_field_map_def",
          {{"text", WithKnobs(0, BuildFieldMapDefText(map))}, {"binary", WithKnobs(1, BuildFieldMapDefBinary(map).Bytes())}}};
}

FuzzTargetSeeds WedObjectRecordSeeds() {
  std::array<u32, 18> words{};
  // 0x3F800000 is 1.0 as a single-precision float, and adding 1 to 17 gives the next larger
  // floats. Every word is thus an ordinary number and differs from the others.
  for (u32 i = 0; i < words.size(); ++i) words[i] = 0x3F800000u + i;
  return {"fuzz_wed_object_record", {{"record", WedObjectRecordImage(words).Bytes()}}};
}

// A builder reaches the command only through this list. PictureSeeds appears twice, once for each
// picture format.
std::vector<FuzzTargetSeeds> AllFuzzSeeds() {
  return {SkinSeeds(),
          EuddSeeds(),
          Md5ListSeeds(),
          FlagDatabaseSeeds(),
          MosaicSeeds(),
          WaveSeeds(),
          LocalSaveThumbnailSeeds(),
          DebugWindowIniSeeds(),
          DefFileSeeds(),
          PictureSeeds("fuzz_png", false),
          PictureSeeds("fuzz_jpeg", true),
          ImageSetSeeds(),
          LocalSaveSeeds(),
          Cd1Seeds(),
          Cd2Seeds(),
          LegacyScenarioSeeds(),
          SoundPackSeeds(),
          MovieSeeds(),
          SubAnimSeeds(),
          FieldMapDefSeeds(),
          WedObjectRecordSeeds(),
          ScenarioLoaderSeeds(),
          ScenarioFileSeeds(),
          VariableListSeeds(),
          BattleWordSeeds(),
          SettingsStoreSeeds(),
          SystemFileSeeds(),
          TraceLogSeeds(),
          ArchiveSeeds(),
          ImagePackSeeds(),
          GameStateSeeds(),
          GlobalSaveSeeds(),
          SaveChunkSeeds(),
          SceneParamSeeds(),
          AdvSaveSeeds(),
          FieldMapSaveSeeds(),
          ScenarioSaveBlockSeeds(),
          TextPackSeeds(),
          TextHistorySeeds(),
          SoundStateSeeds()};
}

int RunSeedsCommand(const CommandArgs& args) {
  namespace fs = std::filesystem;
  if (args.empty()) {
    std::fprintf(stderr, "usage: lwfixture seeds OUT_DIR [TARGET...]\n");
    return 2;
  }
  const fs::path out(args[0]);
  // Without target names this stays empty, which means no filter.
  const std::vector<std::string> only(args.begin() + 1, args.end());
  int written = 0;
  // The whole list is built even when only a few targets are asked for; the filter applies
  // afterwards and compares full names.
  for (const FuzzTargetSeeds& t : AllFuzzSeeds()) {
    if (!only.empty() && std::find(only.begin(), only.end(), t.target) == only.end()) continue;
    // The error code keeps a failure from throwing. A folder that could not be made shows up
    // below, when its files can't be opened.
    std::error_code ec;
    fs::create_directories(out / t.target, ec);
    for (const FuzzSeed& s : t.seeds) {
      // Replaces a seed of the same name but removes nothing, so files of renamed seeds remain in
      // the folder.
      std::ofstream f(out / t.target / s.name, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
      if (!f) {
        std::fprintf(stderr, "lwfixture seeds: cannot write %s\n", (out / t.target / s.name).c_str());
        return 1;
      }
    }
    ++written;
  }
  // Counts targets, not files. An unknown name is therefore reported only when none of the names
  // given matched.
  if (written == 0) {
    std::fprintf(stderr, "lwfixture seeds: no target of that name has seeds\n");
    return 1;
  }
  return 0;
}

}  // namespace lwfix
