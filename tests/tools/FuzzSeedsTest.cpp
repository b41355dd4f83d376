// The fuzz targets' seeds are whole, well-formed inputs: each one, read the
// way its target reads it, is accepted by the reader, so a fuzz run starts
// from files that reach the records and not from bytes refused at the magic.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/DebugControl/DebugWindowIni.h"
#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioFlagDatabase.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/cdreader/BattleWordReader.h"
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"
#include "Common/ScenarioControl/cdreader/CdReader2.h"
#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/EudcDatabase.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/ImagePack.h"
#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "Lib/app/File.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/VaunArc.h"
#include "Lib/user/BitSwitch.h"
#include "Lib/user/Scenario.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/FuzzSeeds.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/audio/WaveFile.h"
#include "platform/base/Text.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/posix/File.h"
#include "platform/posix/SettingsStore.h"

namespace {

// Gathers the seed lists into a map keyed by target name, moving each list instead of copying it.
// A target listed twice would keep only its later list, since the assignment replaces the earlier
// one. The tests below take their inputs from this map, strip the knob byte where the target has
// one, and hand the rest to a reader from memory or through a file in the fixture's folder.
std::map<std::string, std::vector<lwfix::FuzzSeed>> Seeds() {
  std::map<std::string, std::vector<lwfix::FuzzSeed>> out;
  for (lwfix::FuzzTargetSeeds& t : lwfix::AllFuzzSeeds()) out[t.target] = std::move(t.seeds);
  return out;
}

// The seed without its first byte, the knob byte. The seed must hold at least one byte, since
// begin() + 1 on an empty vector is undefined.
std::vector<u8> File(const lwfix::FuzzSeed& s) { return std::vector<u8>(s.bytes.begin() + 1, s.bytes.end()); }
// Bit 0 of the knob byte: knobs 1 and 3 give true, 0 and 2 give false. An empty seed throws from
// at().
bool Binary(const lwfix::FuzzSeed& s) { return s.bytes.at(0) & 1; }

// GoogleTest builds a new fixture for each test, so files written and map entries added by one
// test are not seen by another.
class FuzzSeeds : public ::testing::Test {
 public:
  // Writes the seed below dir_ and returns the full path for readers that open files. Pass
  // withKnobs as false for targets whose seed has no knob byte; otherwise the first byte of real
  // data would be dropped. A failed write is recorded without stopping the test, and the path is
  // returned all the same.
  std::u16string Write(const lwfix::FuzzSeed& s, const char16_t* name, bool withKnobs = true) {
    const std::u16string path = dir_ / name;
    EXPECT_TRUE(dir_.WriteFile(name, withKnobs ? File(s) : s.bytes));
    return path;
  }
  lwfix::TempDir dir_;
  // Not const, because the tests look targets up with operator[]. An unknown name yields an empty
  // list, so a missing target shows up as a failed count and not as an exception.
  std::map<std::string, std::vector<lwfix::FuzzSeed>> seeds_ = Seeds();
};

#if LW_HAVE_FFMPEG
TEST_F(FuzzSeeds, MovieSeedsOpenAndShowTheirFirstPicture) {
  ASSERT_EQ(seeds_["fuzz_movie"].size(), 3u);
  for (const auto& s : seeds_["fuzz_movie"]) {
    // Declared before the decoder and so destroyed after it: the memory source is given a bare
    // pointer into these bytes.
    const std::vector<u8> bytes = File(s);
    std::unique_ptr<plat::movie::MovieDecoder> decoder;
    plat::movie::DecoderOptions options;
    options.stepMode = true;
    ASSERT_EQ(plat::movie::OpenMovieDecoder(plat::movie::MakeMemorySource(bytes.data(), bytes.size()), options,
                                            &decoder, nullptr),
              hr::Ok)
        << s.name;
    // The decoder is moved to time 0 before it is asked whether it has a picture.
    decoder->AdvanceVideo(0);
    EXPECT_TRUE(decoder->HasPicture()) << s.name;
    EXPECT_EQ(decoder->Info().width, 32u) << s.name;
  }
}
#endif

// Where a target has two seeds, bit 0 of the knob byte tells the loader which form to expect, so
// the same checks on the content must hold for both forms.
TEST_F(FuzzSeeds, DefinitionFileSeedsLoadInBothForms) {
  ASSERT_EQ(seeds_["fuzz_skin_file"].size(), 2u);
  for (const auto& s : seeds_["fuzz_skin_file"]) {
    AdvWindow::CSkinDatabase db;
    EXPECT_EQ(db.LoadFromFile(Write(s, u"skin").c_str(), Binary(s)), hr::Ok) << s.name;
    EXPECT_GE(db.GetSkinCount(), 1u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_eudd"].size(), 2u);
  for (const auto& s : seeds_["fuzz_eudd"]) {
    CEudcDatabase db;
    EXPECT_EQ(LoadEudcFile(&db, Write(s, u"eudd").c_str(), Binary(s)), hr::Ok) << s.name;
    EXPECT_EQ(db.FontCount(), 3u) << s.name;
    EXPECT_EQ(db.CharCount(), 3u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_external_md5_list"].size(), 2u);
  for (const auto& s : seeds_["fuzz_external_md5_list"]) {
    CExternalMD5List list;
    EXPECT_EQ(list.Load(Write(s, u"md5").c_str(), Binary(s)), hr::Ok) << s.name;
    EXPECT_EQ(list.GetCount(), 2u) << s.name;
    EXPECT_TRUE(list.Contains(u"FONT.TTF")) << s.name;
  }
  // This target has no knob byte, so the seed is written whole. The count of sets is an ASSERT
  // because the next line uses sets 0 and 1; the five flags are counted over both, however they
  // are divided.
  ASSERT_EQ(seeds_["fuzz_flag_database"].size(), 1u);
  CScenarioFlagDatabase flags;
  EXPECT_EQ(flags.LoadFile(Write(seeds_["fuzz_flag_database"][0], u"flags", false).c_str(), nullptr), hr::Ok);
  ASSERT_EQ(flags.GetCount(), 2);
  EXPECT_EQ(flags.GetSetAt(0)->GetCount() + flags.GetSetAt(1)->GetCount(), 5);
}

TEST_F(FuzzSeeds, BinarySeedsReadToTheirRecords) {
  ASSERT_EQ(seeds_["fuzz_mosaic_areas"].size(), 2u);
  for (const auto& s : seeds_["fuzz_mosaic_areas"]) {
    const std::vector<u8> block = File(s);
    CMosaicArea areas;
    EXPECT_EQ(areas.LoadFromMemory(block.data(), static_cast<u32>(block.size())), mosaic::kOk) << s.name;
    EXPECT_EQ(areas.GetCount(), 3u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_wave_header"].size(), 2u);
  for (const auto& s : seeds_["fuzz_wave_header"]) {
    plat::File f;
    ASSERT_TRUE(f.Open(Write(s, u"w.wav"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    plat::audio::WaveInfo info;
    // The knob bit is passed inverted: a seed with bit 0 set calls the reader with false. The data
    // size must come out as 64 either way.
    EXPECT_TRUE(plat::audio::ReadWaveHeader(f.Get(), &info, !Binary(s))) << s.name;
    EXPECT_EQ(info.dataSize, 64u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_local_save_thumbnail"].size(), 1u);
  // One slot is checked by two routes, as a file on disk and as an image in memory. Only the
  // second fills the header and the blob table, whose entry 3 must then be 11 bytes long.
  const lwfix::FuzzSeed& slot = seeds_["fuzz_local_save_thumbnail"][0];
  EXPECT_EQ(VerifyLocalSaveFile(Write(slot, u"lanternwake001.bin").c_str()), hr::Ok);
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  EXPECT_EQ(CheckLocalSaveImage(File(slot), &header, nullptr, blobs), hr::Ok);
  EXPECT_EQ(blobs[3].size, 11u);
  ASSERT_EQ(seeds_["fuzz_debug_window_ini"].size(), 2u);
  for (const auto& s : seeds_["fuzz_debug_window_ini"]) {
    const std::vector<u8> record = File(s);
    // The parser wants the column count from its caller, so it is taken from the record itself, at
    // offset 20 after the knob byte is removed. Only one byte is read, which limits a seed to 255
    // columns.
    const u32 columns = record.at(20);
    DebugWindowLayout layout;
    EXPECT_EQ(ParseDebugWindowIni(record.data(), record.size(), columns, &layout), hr::Ok) << s.name;
    // Building the record again from the parsed layout must give the same bytes, so the layout has
    // to keep everything the seed stores.
    EXPECT_EQ(BuildDebugWindowIni(layout), record) << s.name;
  }
}

TEST_F(FuzzSeeds, OlderReadersTakeTheirSeeds) {
  ASSERT_EQ(seeds_["fuzz_cd_reader1"].size(), 1u);
  const std::vector<u8> cd1 = File(seeds_["fuzz_cd_reader1"][0]);
  CCdReader1CRC reader1;
  ASSERT_EQ(reader1.LoadFromMemory(cd1.data(), static_cast<u32>(cd1.size())), hr::Ok);
  EXPECT_EQ(reader1.JumpCount(), 2u);
  for (const auto& s : seeds_["fuzz_cd_reader2"]) {
    const std::vector<u8> cd2 = File(s);
    CCdReader2 reader2;
    // The flag here is bit 1 of the knob byte, not the bit that Binary() reads: knobs 2 and 3 pass
    // true, 0 and 1 pass false.
    EXPECT_EQ(reader2.LoadFromMemory(cd2.data(), static_cast<u32>(cd2.size()), (s.bytes[0] & 2) != 0), hr::Ok) << s.name;
    EXPECT_EQ(reader2.Labels().size(), 2u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_legacy_scenario"].size(), 1u);
  CScenario legacy;
  int aux = 0;
  ASSERT_EQ(legacy.Open(Write(seeds_["fuzz_legacy_scenario"][0], u"legacy.bin").c_str(), &aux, 1, u"key"), hr::Ok);
  EXPECT_TRUE(legacy.JumpToLabel(1));
  ASSERT_EQ(seeds_["fuzz_gaf004"].size(), 1u);
  // Declared before the loader, so the file object is destroyed after the loader that works on its
  // handle.
  plat::File wag;
  ASSERT_TRUE(wag.Open(Write(seeds_["fuzz_gaf004"][0], u"set.wag", false), plat::kAccessRead, plat::kShareRead,
                       plat::FileDisposition::OpenExisting));
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFromHandle(wag.Get(), nullptr, 0), 0u);
  EXPECT_EQ(loader.GetImageCount(), 2u);
  ASSERT_EQ(seeds_["fuzz_local_save"].size(), 1u);
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  // The same check as for the thumbnail target, but on the whole seed, because this target has no
  // knob byte to strip.
  EXPECT_EQ(CheckLocalSaveImage(seeds_["fuzz_local_save"][0].bytes, &header, nullptr, blobs), hr::Ok);
  // These targets are only checked for having a seed; no reader is run on them here.
  for (const char* target : {"fuzz_png", "fuzz_jpeg", "fuzz_deffile", "fuzz_soundpack"}) EXPECT_FALSE(seeds_[target].empty()) << target;
}

// The readers below take every seed of their target, read as the target
// reads it; the knob byte, where the target has one, is set aside first
// (and chooses the reader where the target lets it choose).
TEST_F(FuzzSeeds, SaveScenarioAndToolReadersTakeTheirSeeds) {
  using Reads = std::function<bool(FuzzSeeds&, const lwfix::FuzzSeed&)>;
  // Opens a memory file over the bytes for the rows that need a handle but no path. The argument
  // may be a temporary, as in the fuzz_scenario_save_blocks row, so the memory file must not
  // depend on it after this call returns.
  auto memory = [](const std::vector<u8>& bytes, CRWFile* f) { return Succeeded(OpenMemoryFile(f, bytes)); };
  // One row per target: its name, the exact number of seeds expected, and a function that returns
  // true when the reader accepts a seed. Adding or removing a seed means changing the number here
  // too.
  const struct Row {
    const char* target;
    size_t seeds;
    Reads reads;
  } rows[] = {
      {"fuzz_scenario_loader", 2,
       [](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         CCdReader3Factor r;
         return Succeeded(r.LoadFromMemory(s.bytes.data(), static_cast<u32>(s.bytes.size()))) && r.CountA() == 1;
       }},
      {"fuzz_scenario_file", 2,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         plat::File f;
         CCdReader3Factor r;
         // The length passed is one less than the seed's size, because Write() left the knob byte
         // out of the file.
         return f.Open(t.Write(s, u"scenario.bin"), plat::kAccessRead, plat::kShareRead,
                       plat::FileDisposition::OpenExisting) &&
                Succeeded(r.Load(f.Get(), static_cast<u32>(s.bytes.size() - 1))) && r.CountA() == 1;
       }},
      {"fuzz_variable_list", 1,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         CRWFile f;
         // The variable list is held outside this function, so the outcome is stored first and the
         // list is released on success and failure alike. Returning early would leave the list
         // loaded for whatever runs next.
         const bool read = Succeeded(f.Open(t.Write(s, u"list.var").c_str(), true, false, false)) &&
                           Succeeded(LoadScenarioVariableListFrom(&f)) && GetScenarioVariableEntryCount() == 4;
         ReleaseScenarioVariableList();
         return read;
       }},
      {"fuzz_battle_words", 1,
       [](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         const std::vector<u8> bytes = File(s);
         CCdReader1CRC file;
         CBattleWordReader r;
         return Succeeded(file.LoadFromMemory(bytes.data(), static_cast<u32>(bytes.size()))) &&
                r.ReadGroup(&file, 0, 1) == hr::Ok && r.LineCount() == 2;
       }},
      {"fuzz_settings_store", 2,
       [](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         plat::SettingsStore store;
         store.Parse(std::string_view(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size()));
         std::u16string data;
         // The value under the first key is compared in full, including its Japanese characters,
         // so the text must be decoded correctly and not merely split into keys. Under the second
         // key the value only has to exist.
         return store.GetString(u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake", u"Data", &data) &&
                data == u"/home/player/lanternwake/データ" &&
                store.Get(u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake\\Window", u"Place") != nullptr;
       }},
      {"fuzz_system_file", 2,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         CSystemInf record;
         ResetSystemInfDefaults(&record);
         CKeyAssignInfo keys;
         CAnalogKeySettingPack analog;
         u32 read = 0;
         // The byte count reported must equal the file's length, which is the seed without its
         // knob byte, so a reader that stops early fails even if the record is valid.
         return Succeeded(ReadSystemFileAtPath(t.Write(s, u"sys.bin").c_str(), &record, &keys, &analog, &read)) &&
                IsStoredRecordValid(record) && read == s.bytes.size() - 1;
       }},
      {"fuzz_trace_log", 1,
       [](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         lwfix::TraceLogContents log;
         return lwfix::ReadTraceLog(File(s), &log) && log.records.size() == 3;
       }},
      {"fuzz_archive", 2,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         // The seed packs two files: a two-byte length, low byte first, then the index of that
         // length, then the volume. Bytes 0x2C 0x01 give 300, so the index is bytes 2 to 301 and
         // the volume starts at 302. The length must not run past the end of the seed, as the
         // iterators below are not checked.
         const size_t n = s.bytes.at(0) | s.bytes.at(1) << 8;
         const std::vector<u8> index(s.bytes.begin() + 2, s.bytes.begin() + 2 + n);
         const std::vector<u8> volume(s.bytes.begin() + 2 + n, s.bytes.end());
         // Both files go into one folder, but only the path of f.arc is passed to the opener
         // below.
         if (!t.dir_.WriteFile(u"f.arc", index) || !t.dir_.WriteFile(u"v0.dat", volume)) return false;
         // Every name must open; the first that does not fails the seed. Each handle is closed
         // before the next name is tried.
         for (const char16_t* name : {u"start.bin", u"a", u"Empty.dat"}) {
           plat::FileHandle h = plat::kInvalidFile;
           ArchiveEntryInfo info;
           if (ArchiveOpenEntryByName(&h, (t.dir_ / u"f.arc").c_str(), name, nullptr, &info, true) != kArcOk) return false;
           plat::CloseFile(h);
         }
         return true;
       }},
      {"fuzz_image_pack", 2,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         CRWFile f;
         S1PKHeader header;
         CS1PKContentNameList names;
         // Read1PKHeader reports success as 0. Both seeds share this row, so the entry count is
         // held to a range of 1 to 8 and not to one number.
         return Succeeded(f.Open(t.Write(s, u"pack", false).c_str(), true, false, false)) &&
                Read1PKHeader(&f, &header, &names) == 0 && header.count >= 1 && header.count <= 8;
       }},
      {"fuzz_sound_state", 2,
       [](FuzzSeeds& t, const lwfix::FuzzSeed& s) {
         plat::File f;
         if (!f.Open(t.Write(s, u"state.bin", false), plat::kAccessRead, plat::kShareRead,
                     plat::FileDisposition::OpenExisting))
           return false;
         // The seed's name, not a knob byte, chooses the reader, so renaming the "stack" seed
         // would send it to CSndManager instead.
         if (s.name == "stack") {
           AdvSound::CSoundStack stack;
           return Succeeded(stack.Initialize(nullptr)) && stack.Read(f.Get()) == hr::Ok;
         }
         AdvSound::CSndManager save;
         return save.Load(f.Get()) == hr::Ok;
       }},
      {"fuzz_scene_params", 1,
       [memory](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         CLocalSceneParamList list;
         list.Reset();
         CRWFile in;
         return memory(s.bytes, &in) && list.Read(&in) == hr::Ok;
       }},
      {"fuzz_scenario_save_blocks", 3,
       [memory](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         CRWFile in;
         if (!memory(File(s), &in)) return false;
         // The knob byte modulo 3 picks the block type: 0 a parameter stack, 1 the scenario
         // variables, 2 the bit switches. A knob of 5 gives 2 and reaches the default case.
         switch (s.bytes[0] % 3) {
           case 0: {
             ParamStack stack;
             return CParamAccess3::Read(in.GetHandle(), &stack) == hr::Ok;
           }
           case 1: {
             // The names must be in place before Create() takes the list, since the value read
             // from the file is looked up by name afterwards: lFlag has to come back as 42.
             CScenarioVariableNameList names;
             names.Add(u"rv", 0);
             names.Add(u"lFlag", 1);
             names.Add(u"flgCleared", 2);
             CScenarioVariable vars;
             return Succeeded(vars.Create(4, &names)) && vars.ReadFromFile(in.GetHandle(), nullptr, true) == hr::Ok &&
                    *vars.Find(u"lFlag") == 42;
           }
           default: {
             // The object starts fresh, so switch 100 of "main" can only be on if the seed turned
             // it on.
             CBitSwitchDynamic flags;
             return flags.ReadFromFile(in.GetHandle()) == hr::Ok && flags.IsSet(u"main", 100);
           }
         }
       }},
      {"fuzz_text_pack", 2,
       [memory](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         CRWFile in;
         CAdvTextInfoPack pack;
         return memory(s.bytes, &in) && pack.Load(in.GetHandle()) == hr::Ok;
       }},
      {"fuzz_text_history", 1,
       [memory](FuzzSeeds&, const lwfix::FuzzSeed& s) {
         CRWFile in;
         CTextRecord history;
         // The two limits are set before Load(), and the && chain stops at the first step that
         // fails.
         return memory(s.bytes, &in) && Succeeded(history.SetMaxRecords(500)) &&
                Succeeded(history.SetDisplayParam(72)) && history.Load(in.GetHandle()) == hr::Ok;
       }},
  };
  for (const Row& row : rows) {
    const std::vector<lwfix::FuzzSeed>& list = seeds_[row.target];
    // EXPECT and not ASSERT, so one bad row or seed does not hide the others.
    EXPECT_EQ(list.size(), row.seeds) << row.target;
    for (const lwfix::FuzzSeed& s : list) EXPECT_TRUE(row.reads(*this, s)) << row.target << "/" << s.name;
  }
}

// Every program the fuzz folder builds starts from seeds.
TEST_F(FuzzSeeds, EveryFuzzTargetHasSeeds) {
  const std::vector<u8> list = lwfix::ReadWholeFile(plat::Utf8ToUtf16(LW_FUZZ_TARGET_LIST));
  const std::string text(list.begin(), list.end());
  // Every call "lw_add_fuzzer(<name> ..." at the start of a line.
  std::set<std::string> targets;
  const std::string call = "lw_add_fuzzer(";
  // Each search resumes one character past the last match, so every occurrence is visited.
  for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    const size_t line = text.find_last_of('\n', at);
    // Only spaces may stand between the line's start and the call. A commented line such as "#
    // lw_add_fuzzer(" has "#" as its first non-space character and is skipped. On the first line
    // there is no newline before the call, so the scan starts at 0.
    if (text.find_first_not_of(' ', line == std::string::npos ? 0 : line + 1) != at) continue;
    const size_t name = at + call.size();
    // The name runs from just after the parenthesis to the next space or closing parenthesis, so
    // "lw_add_fuzzer(fuzz_eudd x.cpp)" gives "fuzz_eudd".
    targets.insert(text.substr(name, text.find_first_of(" )", name) - name));
  }
  // A fixed count, so that a scan that finds too few names fails here instead of letting the loop
  // below pass with little or nothing to check. It changes whenever a target is added or removed.
  EXPECT_EQ(targets.size(), 40u);
  for (const std::string& t : targets) {
#if !LW_HAVE_FFMPEG
    if (t == "fuzz_movie") continue;  // no encoder to make its seeds
#endif
    EXPECT_FALSE(seeds_[t].empty()) << t;
  }
}

TEST_F(FuzzSeeds, CommandWritesAFolderPerTarget) {
  const std::string out = plat::Utf16ToUtf8(dir_ / u"corpus");
  ASSERT_EQ(lwfix::RunSeedsCommand({out}), 0);
  for (const auto& [target, list] : seeds_)
    for (const auto& s : list) {
      const std::u16string path = dir_ / (u"corpus/" + plat::Utf8ToUtf16(target) + u"/" + plat::Utf8ToUtf16(s.name));
      // The files on disk are compared with the whole seed, knob byte included, since that is what
      // the fuzz target is fed.
      EXPECT_EQ(lwfix::ReadWholeFile(path), s.bytes) << target << "/" << s.name;
    }
  // Naming a target limits the run to it. A second folder is used because the first already holds
  // every target's seeds and would hide a filter that does nothing.
  EXPECT_EQ(lwfix::RunSeedsCommand({out + "2", "fuzz_eudd"}), 0);
  EXPECT_FALSE(lwfix::ReadWholeFile(dir_ / u"corpus2/fuzz_eudd/text").empty());
  EXPECT_TRUE(lwfix::ReadWholeFile(dir_ / u"corpus2/fuzz_wave_header/mono16").empty());
  // The exit codes differ: 1 for a target that does not exist, 2 when no output folder is given.
  EXPECT_EQ(lwfix::RunSeedsCommand({out, "no_such_target"}), 1);
  EXPECT_EQ(lwfix::RunSeedsCommand({}), 2);
}

}  // namespace
