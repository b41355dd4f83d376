// The fuzz targets' seeds are whole, well-formed inputs: each one, read the
// way its target reads it, is accepted by the reader, so a fuzz run starts
// from files that reach the records and not from bytes refused at the magic.
#include <gtest/gtest.h>

#include <map>

#include "Common/DebugControl/DebugWindowIni.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"
#include "Common/ScenarioControl/cdreader/CdReader2.h"
#include "Common/ScenarioControl/ScenarioFlagDatabase.h"
#include "Common/TextControl/EudcDatabase.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "Lib/app/Mosaic.h"
#include "Lib/user/Scenario.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/FuzzSeeds.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/audio/WaveFile.h"
#include "platform/base/Text.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/posix/File.h"

namespace {

std::map<std::string, std::vector<lwfix::FuzzSeed>> Seeds() {
  std::map<std::string, std::vector<lwfix::FuzzSeed>> out;
  for (lwfix::FuzzTargetSeeds& t : lwfix::AllFuzzSeeds()) out[t.target] = std::move(t.seeds);
  return out;
}

std::vector<u8> File(const lwfix::FuzzSeed& s) { return std::vector<u8>(s.bytes.begin() + 1, s.bytes.end()); }
bool Binary(const lwfix::FuzzSeed& s) { return s.bytes.at(0) & 1; }

class FuzzSeeds : public ::testing::Test {
 protected:
  std::u16string Write(const lwfix::FuzzSeed& s, const char16_t* name, bool withKnobs = true) {
    const std::u16string path = dir_ / name;
    EXPECT_TRUE(dir_.WriteFile(name, withKnobs ? File(s) : s.bytes));
    return path;
  }
  lwfix::TempDir dir_;
  std::map<std::string, std::vector<lwfix::FuzzSeed>> seeds_ = Seeds();
};

#if LW_HAVE_FFMPEG
TEST_F(FuzzSeeds, MovieSeedsOpenAndShowTheirFirstPicture) {
  ASSERT_EQ(seeds_["fuzz_movie"].size(), 3u);
  for (const auto& s : seeds_["fuzz_movie"]) {
    const std::vector<u8> bytes = File(s);
    std::unique_ptr<plat::movie::MovieDecoder> decoder;
    plat::movie::DecoderOptions options;
    options.stepMode = true;
    ASSERT_EQ(plat::movie::OpenMovieDecoder(plat::movie::MakeMemorySource(bytes.data(), bytes.size()), options,
                                            &decoder, nullptr),
              hr::Ok)
        << s.name;
    decoder->AdvanceVideo(0);
    EXPECT_TRUE(decoder->HasPicture()) << s.name;
    EXPECT_EQ(decoder->Info().width, 32u) << s.name;
  }
}
#endif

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
    EXPECT_TRUE(plat::audio::ReadWaveHeader(f.Get(), &info, !Binary(s))) << s.name;
    EXPECT_EQ(info.dataSize, 64u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_local_save_thumbnail"].size(), 1u);
  const lwfix::FuzzSeed& slot = seeds_["fuzz_local_save_thumbnail"][0];
  EXPECT_EQ(VerifyLocalSaveFile(Write(slot, u"lanternwake001.bin").c_str()), hr::Ok);
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  EXPECT_EQ(CheckLocalSaveImage(File(slot), &header, nullptr, blobs), hr::Ok);
  EXPECT_EQ(blobs[3].size, 11u);
  ASSERT_EQ(seeds_["fuzz_debug_window_ini"].size(), 2u);
  for (const auto& s : seeds_["fuzz_debug_window_ini"]) {
    const std::vector<u8> record = File(s);
    const u32 columns = record.at(20);
    DebugWindowLayout layout;
    EXPECT_EQ(ParseDebugWindowIni(record.data(), record.size(), columns, &layout), hr::Ok) << s.name;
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
    EXPECT_EQ(reader2.LoadFromMemory(cd2.data(), static_cast<u32>(cd2.size()), (s.bytes[0] & 2) != 0), hr::Ok) << s.name;
    EXPECT_EQ(reader2.Labels().size(), 2u) << s.name;
  }
  ASSERT_EQ(seeds_["fuzz_legacy_scenario"].size(), 1u);
  CScenario legacy;
  int aux = 0;
  ASSERT_EQ(legacy.Open(Write(seeds_["fuzz_legacy_scenario"][0], u"legacy.bin").c_str(), &aux, 1, u"key"), hr::Ok);
  EXPECT_TRUE(legacy.JumpToLabel(1));
  ASSERT_EQ(seeds_["fuzz_gaf004"].size(), 1u);
  plat::File wag;
  ASSERT_TRUE(wag.Open(Write(seeds_["fuzz_gaf004"][0], u"set.wag", false), plat::kAccessRead, plat::kShareRead,
                       plat::FileDisposition::OpenExisting));
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFromHandle(wag.Get(), nullptr, 0), 0u);
  EXPECT_EQ(loader.GetImageCount(), 2u);
  ASSERT_EQ(seeds_["fuzz_local_save"].size(), 1u);
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  EXPECT_EQ(CheckLocalSaveImage(seeds_["fuzz_local_save"][0].bytes, &header, nullptr, blobs), hr::Ok);
  for (const char* target : {"fuzz_png", "fuzz_jpeg", "fuzz_deffile", "fuzz_soundpack"}) EXPECT_FALSE(seeds_[target].empty()) << target;
}

TEST_F(FuzzSeeds, CommandWritesAFolderPerTarget) {
  const std::string out = plat::Utf16ToUtf8(dir_ / u"corpus");
  ASSERT_EQ(lwfix::RunSeedsCommand({out}), 0);
  for (const auto& [target, list] : seeds_)
    for (const auto& s : list) {
      const std::u16string path = dir_ / (u"corpus/" + plat::Utf8ToUtf16(target) + u"/" + plat::Utf8ToUtf16(s.name));
      EXPECT_EQ(lwfix::ReadWholeFile(path), s.bytes) << target << "/" << s.name;
    }
  EXPECT_EQ(lwfix::RunSeedsCommand({out + "2", "fuzz_eudd"}), 0);
  EXPECT_FALSE(lwfix::ReadWholeFile(dir_ / u"corpus2/fuzz_eudd/text").empty());
  EXPECT_TRUE(lwfix::ReadWholeFile(dir_ / u"corpus2/fuzz_wave_header/mono16").empty());
  EXPECT_EQ(lwfix::RunSeedsCommand({out, "no_such_target"}), 1);
  EXPECT_EQ(lwfix::RunSeedsCommand({}), 2);
}

}  // namespace
