#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "Common/Menu/MenuWork.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TextControl/EudcDatabase.h"
#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/user/DefFileFormA.h"
#include "Lib/user/LumoraAudio/SoundPack.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "Lib/user/wag/JpegLoader.h"
#include "lwfixture/lib/FontGoldenManifest.h"
#include "lwfixture/lib/advmenu/AdvMenuFixture.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/gfx/Image.h"
#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "Common/BackLogControl/BackLogImage.h"
#include "Common/SaveControl/SaveDataWindowImage.h"
#include "Common/WindowControl/DestImage.h"
#include "Common/WindowControl/SystemTrayImage.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/title/TitleLayout.h"
#include "Lib/app/VaunArc.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "platform/base/Text.h"
#include "platform/posix/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// The tree the build wrote (the demo-data target), read as the game reads it.
class DemoDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = plat::Utf8ToUtf16(LW_DEMO_DATA_DIR);
    ASSERT_TRUE(fs::is_directory(LW_DEMO_DATA_DIR)) << "the build writes " << LW_DEMO_DATA_DIR;
    oldRoot_ = GetDataRoot();
    SetDataRoot(root_.c_str());
  }
  void TearDown() override { SetDataRoot(oldRoot_.c_str()); }

  static std::vector<u8> ReadEntry(const char16_t* archive, const std::u16string& entry) {
    CPartialFile file;
    int fromArchive = 0;
    if (Failed(OpenArchiveEntry(&file, archive, entry.c_str(), &fromArchive))) return {};
    u32 size = 0;
    if (Failed(file.GetSize32(&size))) return {};
    std::vector<u8> bytes(size);
    if (size && Failed(file.Read(bytes.data(), size))) return {};
    EXPECT_EQ(fromArchive, 1) << U8(entry);
    return bytes;
  }

  // The statements of a definition entry as token texts; answers how many
  // open a block named `blockName`.
  static size_t ReadEntryStatements(const char16_t* archive, const std::u16string& entry, bool binary,
                                    std::vector<std::vector<std::u16string>>* out, std::u16string_view blockName) {
    CPartialFile file;
    int fromArchive = 0;
    EXPECT_EQ(OpenArchiveEntry(&file, archive, entry.c_str(), &fromArchive), 0) << U8(entry);
    u32 size = 0;
    EXPECT_EQ(file.GetSize32(&size), 0);
    std::vector<DefFileRawStatement> statements;
    EXPECT_EQ(ReadDefinitionStatements(file.GetHandle(), size, binary, &statements, nullptr, nullptr), 0) << U8(entry);
    size_t blocks = 0;
    for (const DefFileRawStatement& st : statements) {
      std::vector<std::u16string> tokens;
      for (const DefFileToken& t : st.tokens) tokens.push_back(t.text);
      out->push_back(tokens);
      blocks += st.kind == kDefBlockStart && !tokens.empty() && tokens[0] == blockName;
    }
    return blocks;
  }

  std::u16string root_;
  std::u16string oldRoot_;
};

// The screens' rows that are still empty write nothing and are listed once
// by file and owner. Which rows are empty the build's run of the command
// recorded (.demo-rows, a line per row of the table); a fresh run writes the
// same record (TwoRunsAreByteIdenticalAndKeepSaveData), so only the empty
// rows are run again here, not every writer of the tree.
TEST_F(DemoDataTest, EmptyRowsAreListedByName) {
  const std::vector<u8> bytes = lwfix::ReadWholeFile(root_ + plat::Utf8ToUtf16(lwfix::kDemoRowsName));
  std::vector<std::string> record;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) record.push_back(line);
  const std::vector<lwfix::DemoRow>& rows = lwfix::DemoRows();
  ASSERT_EQ(record.size(), rows.size()) << "the build's record of the rows is not the table's";
  for (size_t r = 0; r < rows.size(); ++r) {
    const lwfix::DemoRow& row = rows[r];
    const std::string written = std::string(lwfix::kRowWritten) + "\t" + row.owner;
    const std::string empty = std::string(lwfix::kRowNotAvailable) + "\t" + row.owner;
    ASSERT_TRUE(record[r] == written || record[r] == empty) << record[r];
    if (std::string(row.owner) == "Demo data") continue;  // the tree's own rows are checked by what they wrote
    if (record[r] == written) continue;
    lwfix::DemoTree probe(root_, lwfix::DemoSourceFolder());
    std::vector<std::string> lines;
    ASSERT_EQ(lwfix::RunDemoRow(row, probe, &lines), lwfix::RowStatus::NotAvailable) << row.owner;
    EXPECT_TRUE(probe.Files().empty() && probe.Archives().empty()) << row.owner;
    ASSERT_EQ(lines.size(), row.files.size()) << row.owner;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], row.files[i] + " (" + row.owner + ")");
  }
}

// The record of the rows says what each row answered, in the table's order.
TEST_F(DemoDataTest, TheRowsRecordSaysEachRowsAnswer) {
  const std::vector<lwfix::DemoRow>& rows = lwfix::DemoRows();
  ASSERT_GE(rows.size(), 2u);
  std::vector<lwfix::RowStatus> statuses(rows.size(), lwfix::RowStatus::Written);
  statuses[1] = lwfix::RowStatus::NotAvailable;
  std::string expected;
  for (size_t r = 0; r < rows.size(); ++r)
    expected += std::string(r == 1 ? "not available" : "written") + "\t" + rows[r].owner + "\n";
  EXPECT_EQ(lwfix::DemoRowsRecord(statuses), expected);
}

// The install settings name the tree, as the game's start-up reads them.
TEST_F(DemoDataTest, InstallSettingsNameTheTree) {
  plat::SettingsStore store;
  ASSERT_TRUE(store.Load(root_ + u"install.ini"));
  const std::u16string key = lwfix::kInstallKey;
  for (const auto& [name, value] : {std::pair<const char16_t*, std::u16string>{u"Install", root_},
                                    {u"Data", root_},
                                    {u"Voice", root_ + u"voice/"}}) {
    std::u16string text;
    ASSERT_TRUE(store.GetString(key, name, &text)) << U8(name);
    EXPECT_EQ(text, value);
  }
  for (const auto& [name, value] : {std::pair<const char16_t*, u8>{u"Patch", 1}, {u"SoundOff", 0}, {u"MultiUser", 0}}) {
    const plat::SettingsValue* v = store.Get(key, name);
    ASSERT_NE(v, nullptr) << U8(name);
    EXPECT_TRUE(v->isDword);
    EXPECT_EQ(v->bytes, (std::vector<u8>{value, 0, 0, 0}));
  }
}

// Every entry of every archive reads through the data-file opener, and the
// entries of this tree's rows are there.
TEST_F(DemoDataTest, EveryArchiveEntryReadsBack) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"qel.arc", {"ランタンウェイク.var", "main2.bin", "main.bin", "rm.bin"}},
      {"wnd.arc",
       {"dialog.wag", "GameControllerNotice.wag", "window.wag", "Log.wag", "SystemTray.wag", "Dest.wag",
        "SaveDataWindow.wag", "MenuBase.png", "MenuItemAdv.png"}},
      {"gd.arc",
       {"mask.wag", "mvmask.wag", "SaveVoice.bin", "LoadVoice.bin", "TitleVoice.bin", "BrandVoice.bin",
        "ControlGuide.png", "logo.png", "TitleParts.wag", "ApxCommon.wag", "ApxCg.wag", "ApxCgThumb.wag", "ApxRm.wag",
        "ApxSong.wag", "ApxSongTitle.wag", "ApxSongCredit.wag"}},
      {"ef.arc", {"lantern001.jpg", "lantern006.jpg"}},
      {"o3d.arc", {"anim\\lanternglow.def", "anim\\lanternglow.dta"}},
      {"fm.arc", {"harbour.dtax", "island.bin"}},
  };
  for (const auto& [archive, names] : expected) {
    SCOPED_TRACE(archive);
    CXarxContentInfo info;
    ASSERT_EQ(info.Load((root_ + plat::Utf8ToUtf16(archive)).c_str()), 0u);
    for (const std::string& name : names) EXPECT_NE(info.FindByName(plat::Utf8ToUtf16(name).c_str()), nullptr) << name;
    for (u32 i = 0; i < info.GetCount(); ++i) {
      const CXarxContentInfo::Item* item = info.GetItem(i);
      EXPECT_TRUE(IsSafeDataName(item->name.c_str())) << U8(item->name);
      const std::vector<u8> bytes = ReadEntry(plat::Utf8ToUtf16(archive).c_str(), item->name);
      EXPECT_EQ(bytes.size(), item->contentSize) << U8(item->name);
    }
  }
}

// The variable list loads as start-up loads it, and both scenarios load with
// the labels the game starts them at.
TEST_F(DemoDataTest, ScenariosAndVariablesLoad) {
  SetScenarioEntryOpener(&OpenArchiveEntry);
  ASSERT_EQ(LoadScenarioVariableList(), 0);
  // Locals from 0x8000 ("rv" first), the globals the game's screens read.
  const std::pair<const char16_t*, i32> ids[] = {{u"rv", 0x8000},          {u"nLove_CH002", 0x8001},
                                                 {u"nLove_CH005", 0x8004}, {u"bStaffRolePassed", 0},
                                                 {u"flgCleared", 1},       {u"nDebugMode", 2}};
  for (const auto& [name, id] : ids) EXPECT_EQ(ScenarioVariableIdOf(name), id) << U8(name);
  EXPECT_NE(FindScenarioVariable(u"flgCleared"), nullptr);
  ReleaseScenarioVariableList();

  struct Case {
    const char16_t* entry;
    std::vector<const char16_t*> labels;
  };
  // Through the scenario file cache, as a script thread opens them.
  CScenarioFile cache;
  for (const Case& c : {Case{u"main2", {u"_begin", u"yes", u"end", u"harbour", u"lighthouse", u"finale"}}, Case{u"main", {u"root.おまけダンジョン"}}}) {
    CCdReader3Factor* reader = nullptr;
    CCdReader3Factor* debugReader = nullptr;
    u8 digest[16] = {};
    ASSERT_EQ(cache.Open(c.entry, &reader, &debugReader, digest), 0) << U8(c.entry);
    ASSERT_NE(reader, nullptr);
    for (const char16_t* label : c.labels)
      EXPECT_GE(CCdReader3Factor::FindLabel(reader->TableA(), reader->CountA(), label), 0) << U8(label);
  }
  SetScenarioEntryOpener(nullptr);
}

// The opcode of a scenario source line, "op <number>" or "op <name>"; false
// for any other line.
bool SourceOpcode(const std::string& line, unsigned* opcode) {
  std::istringstream words(line);
  std::string kind, op;
  if (!(words >> kind >> op) || kind != "op") return false;
  if (std::isdigit(static_cast<unsigned char>(op[0]))) {
    *opcode = static_cast<unsigned>(std::stoul(op));
    return true;
  }
  const int found = AdvPart::FindAdvOpcode(op);
  if (found < 0) return false;
  *opcode = static_cast<unsigned>(found);
  return true;
}

// The number after `key` ("value=", "voice=") on a line; 0 without it.
u32 SourceNumber(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? 0 : static_cast<u32>(std::stoul(line.substr(at + std::strlen(key))));
}

// The scenarios' names and texts stay inside the limits the game keeps:
// labels and names of 64 units at most (saves hold no more), save titles of
// 18 characters, choices of 60, at most 255 lines a text.
TEST_F(DemoDataTest, ScenarioTextsStayInsideTheLimits) {
  std::vector<u8> bytes;
  ASSERT_TRUE(lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/variables.txt", &bytes));
  std::vector<lwfix::VariableListEntry> entries;
  std::string listError;
  ASSERT_TRUE(lwfix::ParseVariableList(std::string(bytes.begin(), bytes.end()), &entries, &listError)) << listError;
  std::map<std::string, u32> variables;
  for (const lwfix::VariableListEntry& e : entries) variables[e.name] = e.id;
  for (const char* source : {"main2.scn", "main.scn"}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/" + source, &bytes));
    const std::string text(bytes.begin(), bytes.end());
    lwfix::ScenarioImage image;
    std::string error;
    ASSERT_TRUE(lwfix::AssembleScenario(text, variables, &image, &error)) << error;
    for (const auto* table : {&image.jump, &image.call, &image.ret})
      for (const lwfix::ScenarioLabel& l : *table) EXPECT_LE(plat::Cp932ToUtf16(l.name).size(), 64u) << l.name;
    // The strings of the commands that have limits, read from the source lines.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      std::vector<std::u16string> strings;
      for (size_t q = line.find("s:\""); q != std::string::npos; q = line.find("s:\"", q + 1)) {
        const size_t close = line.find('"', q + 3);
        strings.push_back(plat::Utf8ToUtf16(line.substr(q + 3, close - q - 3)));
      }
      unsigned opcode = 0;
      if (!SourceOpcode(line, &opcode)) continue;
      const u32 value = SourceNumber(line, "value=");
      const size_t limit = opcode == 54 ? 18 : opcode == 102 ? 60 : 64;
      for (const std::u16string& str : strings) EXPECT_LE(str.size(), limit) << line;
      if (opcode == 1 || opcode == 60) {
        EXPECT_LE(value & 0xFFFF, 255u) << line;
      }
    }
  }
}

// Everything the scenarios name exists in the tree: music n is entry n - 1 of
// bgm0000.bin, effect n entry n - 1 of se0000.bin, backgrounds and bust-ups
// by their 1-based numbers (bust-ups with a centre), and voice id
// c x 100000 + s entry (s - 1) & 0x1FF of voice/v%04d with (s - 1) >> 9.
TEST_F(DemoDataTest, ScenarioReferencesExist) {
  auto packCount = [&](const std::u16string& path) {
    CRWFile file;
    u32 count = 0;
    if (Failed(file.Open(path.c_str(), true, false, false)) || Failed(ReadSoundPackHeader(&file, &count))) return 0u;
    return count;
  };
  const u32 music = packCount(root_ + u"bgm0000.bin"), effects = packCount(root_ + u"se0000.bin");
  std::vector<u8> bytes;
  for (const char* source : {"main2.scn", "main.scn"}) {
    ASSERT_TRUE(lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/" + source, &bytes));
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(lines, line);) {
      SCOPED_TRACE(line);
      std::vector<long> ints;
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      for (std::string w; words >> w;)
        if (w.rfind("i:", 0) == 0) ints.push_back(std::stol(w.substr(2)));
      unsigned opcode = 0;
      // Voices: a data item {text number, voice id}, a text's voice= and the
      // voice commands' record word.
      u32 voice = 0;
      if (kind == "data") {
        std::istringstream d(line);
        std::string tag, name;
        u32 number = 0;
        d >> tag >> name >> number >> voice;
      } else if (kind == "text") {
        voice = SourceNumber(line, "voice=");
      } else if (SourceOpcode(line, &opcode) && (opcode == 61 || opcode == 94)) {
        voice = SourceNumber(line, "value=");
      }
      if (voice != 0) {
        const u32 s = voice % 100000;
        ASSERT_GT(s, 0u);
        char file[32];
        std::snprintf(file, sizeof file, "voice/v%04u", (s - 1) >> 9);
        EXPECT_GT(packCount(root_ + plat::Utf8ToUtf16(file)), (s - 1) & 0x1FF);
        continue;
      }
      if (!SourceOpcode(line, &opcode)) continue;
      u32 size[2] = {};
      if (opcode == 86) {
        EXPECT_LE(static_cast<u32>(ints.at(0)), music);
      } else if (opcode == 89) {
        EXPECT_LE(static_cast<u32>(ints.at(1)), music);
      } else if (opcode == 91) {
        EXPECT_LE(static_cast<u32>(ints.at(0)), effects);
      } else if (opcode == 99 && ints.at(1) != 0) {
        EXPECT_TRUE(GetBgWagSize(static_cast<u32>(ints.at(1)), size));
      } else if (opcode == 160) {
        // Fade time, then six cells an entry: flags, buffer, image, priority, x, y.
        for (size_t e = 1; e + 6 <= ints.size(); e += 6)
          EXPECT_TRUE(GetBustupWagSize(static_cast<u32>(ints.at(e + 2)), true, size));
      }
    }
  }
}

// ---- read-back of the pictures and sounds ------------------------------------

namespace demo = lwfix::demo;

struct DecodedImage {
  u32 width = 0, height = 0;
  std::vector<u8> rgba;
};

// Every image of a set through the GAF004 reader: sizes always, pixels for
// the images asked for (all when `pixels` is empty and `all` is set).
struct SetReader {
  CGaf004Loader loader;
  bool Open(const std::u16string& path) { return loader.OpenFile(path.c_str(), nullptr, 0) == 0; }
  bool Size(u32 index, u32* w, u32* h) {
    Gaf004ImageRecord record;
    if (loader.ReadImage(index, &record) != 0) return false;
    *w = record.colour.width, *h = record.colour.height;
    return true;
  }
  bool Decode(u32 index, DecodedImage* out) {
    if (!Size(index, &out->width, &out->height)) return false;
    out->rgba.assign(size_t{out->width} * out->height * 4, 0);
    Gaf004Target t;
    t.bits = out->rgba.data();
    t.pitch = static_cast<i32>(out->width * 4);
    t.bytesPerPixel = 4;
    t.mask[0] = 0xFF, t.mask[1] = 0xFF00, t.mask[2] = 0xFF0000, t.mask[3] = 0xFF000000;
    return loader.DecodeImage(index, &t, 1, nullptr, nullptr) == 0;
  }
};

// The path of a set: a loose file, or an archive entry (read through the
// data-file opener) copied out.
std::u16string SetPath(lwfix::TempDir& scratch, const std::u16string& root, const char* archive, const char* name) {
  if (!archive) return root + plat::Utf8ToUtf16(name);
  CPartialFile file;
  int fromArchive = 0;
  const std::u16string entry = plat::Utf8ToUtf16(name);
  u32 size = 0;
  if (Failed(OpenArchiveEntry(&file, plat::Utf8ToUtf16(archive).c_str(), entry.c_str(), &fromArchive)) ||
      Failed(file.GetSize32(&size)))
    return u"";
  std::vector<u8> bytes(size);
  if (Failed(file.Read(bytes.data(), size))) return u"";
  EXPECT_TRUE(scratch.WriteFile(entry, bytes));
  return scratch / entry;
}

// Every image set reads with the sizes the screens read from it; bust-ups
// carry their centres; the tall CG has its mosaic area.
TEST_F(DemoDataTest, ImageSetsReadWithTheirSizes) {
  lwfix::TempDir scratch;
  struct Case {
    const char* archive;
    const char* name;
    u32 count;
    u32 width, height;  // of every image, 0: checked below
  };
  const Case cases[] = {
      {nullptr, "bg0000.wag", demo::kBgPerSet, 0, 0},
      {nullptr, "bg0001.wag", demo::kBgImages - demo::kBgPerSet, demo::kPlaceholderWidth, demo::kPlaceholderHeight},
      {nullptr, "bu0000.wag", demo::kBustupCharacters * demo::kBustupExpressions, demo::kBustupWidth, demo::kBustupHeight},
      {nullptr, "fa0000.wag", demo::kBustupCharacters * demo::kBustupExpressions, demo::kFaceWidth, demo::kFaceHeight},
      {"gd.arc", "mask.wag", demo::kMaskCount, demo::kMaskWidth, demo::kMaskHeight},
      {"gd.arc", "mvmask.wag", demo::kMovieMaskCount, demo::kMaskWidth, demo::kMaskHeight},
      {"wnd.arc", "dialog.wag", 1, 512, 512},
      {"wnd.arc", "GameControllerNotice.wag", 1, 81, 60},
      {"wnd.arc", "window.wag", 1, 1088, 256},
      {"wnd.arc", "SystemTray.wag", 1, trayimage::kImageWidth, trayimage::kImageHeight},
      {"wnd.arc", "Log.wag", 1, logimage::kImageWidth, logimage::kImageHeight},
      {"wnd.arc", "Dest.wag", 1, destimage::kWidth, destimage::kHeight},
      {"wnd.arc", "SaveDataWindow.wag", 1, savewinimage::kImageWidth, savewinimage::kImageHeight},
      {"gd.arc", "TitleParts.wag", 1, TitleLayout::kPictureWidth, TitleLayout::kPictureHeight},
      {"gd.arc", "ApxCommon.wag", 2, 0, 0},
      {"gd.arc", "ApxCg.wag", 1, ApxLayout::kCgImageWidth, ApxLayout::kCgImageHeight},
      {"gd.arc", "ApxCgThumb.wag", 3, ApxLayout::kThumbSheetWidth, ApxLayout::kThumbSheetHeight},
      {"gd.arc", "ApxRm.wag", 1, ApxLayout::kRmImageWidth, ApxLayout::kRmImageHeight},
      {"gd.arc", "ApxSong.wag", 1, ApxLayout::kSongImageWidth, ApxLayout::kSongImageHeight},
      {"gd.arc", "ApxSongTitle.wag", 19, ApxLayout::kSongTitleWidth, ApxLayout::kSongTitleHeight},
      {"gd.arc", "ApxSongCredit.wag", 19, ApxLayout::kSongCreditWidth, ApxLayout::kSongCreditHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReader set;
    ASSERT_TRUE(set.Open(SetPath(scratch, root_, c.archive, c.name)));
    ASSERT_EQ(set.loader.GetImageCount(), c.count);
    for (u32 i = 0; i < c.count; ++i) {
      u32 w = 0, h = 0;
      ASSERT_TRUE(set.Size(i, &w, &h)) << i;
      if (c.width) {
        EXPECT_EQ(w, c.width) << i;
        EXPECT_EQ(h, c.height) << i;
      }
      // Small sets decode whole; of the backgrounds the pictures a screen shows.
      const bool shown = (c.width && c.count < 100) || i <= demo::kBgInterior ||
                         std::find(std::begin(demo::kCgNumbers), std::end(demo::kCgNumbers), i) != std::end(demo::kCgNumbers) ||
                         std::find(std::begin(demo::kPlaceBgs), std::end(demo::kPlaceBgs), i) != std::end(demo::kPlaceBgs);
      if (!shown) continue;
      DecodedImage img;
      ASSERT_TRUE(set.Decode(i, &img)) << i;
    }
  }
  // Backgrounds by their script numbers (1-based) and CGs by their numbers.
  u32 size[2] = {};
  ASSERT_TRUE(GetBgWagSize(demo::kBgStreet + 1, size));
  EXPECT_EQ(size[0], demo::kScreenWidth);
  EXPECT_EQ(size[1], demo::kScreenHeight);
  ASSERT_TRUE(GetBgWagSize(demo::kCgTall + 1, size));
  EXPECT_EQ(size[1], demo::kCgTallHeight);
  for (u32 cg : demo::kCgNumbers) EXPECT_TRUE(GetBgWagSize(cg + 1, size)) << cg;
  for (u32 place : demo::kPlaceBgs) {
    ASSERT_TRUE(GetBgWagSize(place + 1, size)) << place;
    EXPECT_EQ(size[0], demo::kScreenWidth);
    EXPECT_EQ(size[1], demo::kScreenHeight);
  }
  EXPECT_TRUE(GetBgWagSize(demo::kBgImages, size));
  // Bust-ups need their centre; faces do not have one.
  for (u32 id = 1; id <= demo::kBustupCharacters * demo::kBustupExpressions; ++id) {
    ASSERT_TRUE(GetBustupWagSize(id, true, size)) << id;
    i32 centre[2] = {};
    ASSERT_EQ(GetWagImageCenter(centre, u"bu0000.wag", id - 1, nullptr, 0), 0) << id;
    EXPECT_EQ(centre[0], demo::kBustupCentre.x);
    EXPECT_EQ(centre[1], demo::kBustupCentre.y);
  }
  // The tall CG's mosaic area: a "MOZ0" block of one rectangle.
  SetReader bg;
  ASSERT_TRUE(bg.Open(root_ + u"bg0000.wag"));
  std::vector<u8> mosaic(64);
  ASSERT_EQ(bg.loader.ReadMosaicData(demo::kCgTall, mosaic.data(), static_cast<u32>(mosaic.size())), 0u);
  EXPECT_EQ(std::memcmp(mosaic.data(), "MOZ0", 4), 0);
}

// The popup menu's pictures: the menu's cells are opaque where its look
// reads an entry or a bar, and the item labels are as large as the rows
// they take.
TEST_F(DemoDataTest, MenuPicturesHaveTheirCells) {
  lwfix::TempDir scratch;
  const std::u16string basePath = SetPath(scratch, root_, "wnd.arc", "MenuBase.png");
  const std::u16string itemsPath = SetPath(scratch, root_, "wnd.arc", "MenuItemAdv.png");
  plat::gfx::Image base, items;
  ASSERT_TRUE(plat::gfx::ReadPng(U8(basePath), &base));
  ASSERT_TRUE(plat::gfx::ReadPng(U8(itemsPath), &items));
  EXPECT_EQ(base.width, lwfix::kMenuBaseSize);
  EXPECT_EQ(base.height, lwfix::kMenuBaseSize);
  EXPECT_EQ(items.width, lwfix::kMenuItemAdvWidth);
  EXPECT_EQ(items.height, lwfix::kMenuItemAdvHeight);
  const GsMenu::PopupMenuLook look = GsMenu::DefaultPopupMenuLook(nullptr);
  auto opaque = [&](Point at, i32 w, i32 h) {
    for (i32 y = at.y; y < at.y + h; ++y)
      for (i32 x = at.x; x < at.x + w; ++x)
        if (base.At(static_cast<u32>(x), static_cast<u32>(y)) >> 24 != 0xFF) return false;
    return true;
  };
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(opaque(look.entryImage[s], look.entryWidth, look.entryHeight)) << s;
  EXPECT_TRUE(opaque(look.separatorImage, look.separatorWidth, look.separatorHeight));
  // The marks lie on a clear ground: their cells are not filled whole.
  for (int s = 0; s < 4; ++s) EXPECT_FALSE(opaque(look.check.image[s], look.check.width, look.check.height)) << s;
  for (const lwfix::MenuLabel& label : lwfix::MenuItemAdvLabels())
    EXPECT_LE(label.v + lwfix::kMenuLabelCellHeight, static_cast<i32>(items.height)) << label.v;
}

// The animation frames are JPEGs the JPEG reader takes, at the animation's size.
TEST_F(DemoDataTest, AnimationFramesAreJpegs) {
  for (u32 i = 1; i <= demo::kAnimationFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03u.jpg", demo::kAnimationPrefix, i);
    struct Source {
      std::vector<u8> bytes;
      size_t pos = 0;
    } src{ReadEntry(u"ef.arc", plat::Utf8ToUtf16(name))};
    ASSERT_FALSE(src.bytes.empty()) << name;
    auto read = [](void* buffer, u32* length, int, void* user) {
      auto* s = static_cast<Source*>(user);
      const size_t n = std::min<size_t>(*length, s->bytes.size() - s->pos);
      std::memcpy(buffer, s->bytes.data() + s->pos, n);
      s->pos += n;
      *length = static_cast<u32>(n);
      return 0;
    };
    auto rewind = [](void* user) {
      static_cast<Source*>(user)->pos = 0;
      return 0;
    };
    CJpegLoader loader;
    ASSERT_EQ(loader.Init(read, rewind, 0, 0, &src), 0u);
    ASSERT_EQ(loader.ReadHeader(), 0u) << name;
    EXPECT_EQ(loader.GetWidth(), demo::kAnimationWidth);
    EXPECT_EQ(loader.GetHeight(), demo::kAnimationHeight);
    std::vector<u8> rgba(size_t{demo::kAnimationWidth} * demo::kAnimationHeight * 4);
    ImageTarget t;
    t.bits = rgba.data();
    t.pitch = static_cast<i32>(demo::kAnimationWidth * 4);
    t.bytesPerPixel = 4;
    t.mask[0] = 0xFF, t.mask[1] = 0xFF00, t.mask[2] = 0xFF0000, t.mask[3] = 0xFF000000;
    EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 0u) << name;
  }
}

// The skin file reads into the skin database as the skin job reads it: the
// skin "Normal" takes its pictures from window.wag, and every cell of its
// windows lies inside that one picture.
TEST_F(DemoDataTest, TheSkinFileReadsWithItsOnePicture) {
  AdvWindow::CSkinDatabase db;
  ASSERT_EQ(db.LoadFromFile((root_ + u"skin.dtax").c_str(), false), 0);
  AdvWindow::CSkinDatabase::CSkinData* skin = nullptr;
  ASSERT_GE(db.FindSkinIndex(u"Normal", &skin), 0);
  EXPECT_EQ(std::u16string(skin->GetImageSetName()), u"window.wag");
  u32 width = 0, height = 0;
  lwfix::SkinWindowPixels(&width, &height);
  for (const AdvWindow::CWindowSkinInfo* w : {&skin->MessageWindow(), &skin->NameWindow(), &skin->FaceWindow()}) {
    for (u32 i = 0; i < w->LayerCount(); ++i) {
      const AdvWindow::SkinLayerRecord& l = *w->LayerAt(i);
      EXPECT_EQ(l.image, 0);
      if (l.kind != AdvWindow::skinlayer::Fixed) continue;
      EXPECT_LE(static_cast<u32>(l.cellX + l.cellWidth), width);
      EXPECT_LE(static_cast<u32>(l.cellY + l.cellHeight), height);
    }
  }
}

// The definition files read through their readers: the external characters
// (one font, one character) and both forms of the wed object's animation.
TEST_F(DemoDataTest, DefinitionFilesRead) {
  ClearEudcDatabase();
  ASSERT_EQ(LoadEudcDatabase(root_.c_str()), 0);
  char16_t ch = u'灯';
  u32 face = 0;
  EXPECT_FALSE(LookupEudcChar(&ch, &face));  // the placeholder is "[灯]", not one character
  EXPECT_NE(TheEudcDatabase().FindChar(u"[灯]"), nullptr);
  ClearEudcDatabase();

  // Both forms give the same statements: three key frames.
  std::vector<std::vector<std::u16string>> forms[2];
  for (int binary = 0; binary < 2; ++binary) {
    const std::u16string entry =
        u"anim\\" + plat::Utf8ToUtf16(demo::kWedAnimation) + (binary ? u".dta" : u".def");
    EXPECT_EQ(ReadEntryStatements(u"o3d.arc", entry, binary != 0, &forms[binary], u"KeyFrame"), 3u);
  }
  EXPECT_EQ(forms[0], forms[1]);
}

// The field map's demo map is one map in both forms: four places, two aliases.
TEST_F(DemoDataTest, FieldMapDefinitionsReadInBothForms) {
  std::vector<std::vector<std::u16string>> forms[2];
  EXPECT_EQ(ReadEntryStatements(u"fm.arc", u"harbour.dtax", false, &forms[0], u"Place"), 4u);
  EXPECT_EQ(ReadEntryStatements(u"fm.arc", u"island.bin", true, &forms[1], u"Alias"), 2u);
  EXPECT_EQ(forms[0], forms[1]);
}

// The demo scene's field map, read from its source as the scene runs it:
// every map command of the script's table is used; the map's definition is
// in fm.arc; events and flags name places of that map (or their aliases),
// labels of the scene and faces of face.wag; events are stored before the
// map opens (the running map refuses them), the effect indices are chosen
// while it runs, and the scene hands the map control with a label it has.
TEST_F(DemoDataTest, TheDemoSceneSetsUpTheFieldMapItOpens) {
  std::vector<u8> bytes;
  ASSERT_TRUE(lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/variables.txt", &bytes));
  std::vector<lwfix::VariableListEntry> entries;
  std::string error;
  ASSERT_TRUE(lwfix::ParseVariableList(std::string(bytes.begin(), bytes.end()), &entries, &error)) << error;
  std::map<std::string, u32> variables;
  for (const lwfix::VariableListEntry& e : entries) variables[e.name] = e.id;
  ASSERT_TRUE(lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/main2.scn", &bytes));
  const std::string text(bytes.begin(), bytes.end());
  lwfix::ScenarioImage image;
  ASSERT_TRUE(lwfix::AssembleScenario(text, variables, &image, &error)) << error;
  std::set<std::u16string> labels;
  for (const lwfix::ScenarioLabel& l : image.jump) labels.insert(plat::Cp932ToUtf16(l.name));

  // The places of the map, each alias counted as the place it names.
  std::map<std::u16string, std::u16string> places;  // name or alias -> place
  const auto readMap = [&](const std::u16string& name) {
    for (const char16_t* form : {u".dtax", u".bin"}) {
      CPartialFile file;
      int fromArchive = 0;
      if (Failed(OpenArchiveEntry(&file, u"fm.arc", (name + form).c_str(), &fromArchive))) continue;
      u32 size = 0;
      std::vector<DefFileRawStatement> statements;
      if (Failed(file.GetSize32(&size)) ||
          Failed(ReadDefinitionStatements(file.GetHandle(), size, form[1] == u'b', &statements, nullptr, nullptr)))
        return false;
      std::u16string alias;
      for (const DefFileRawStatement& st : statements) {
        if (st.tokens.size() < 2) continue;
        const std::u16string& word = st.tokens[0].text;
        const std::u16string& arg = st.tokens[1].text;
        if (st.kind == kDefBlockStart) alias = word == u"Alias" ? arg : u"";
        if (word == u"Place" && st.kind == kDefBlockStart) places[arg] = arg;
        if (word == u"Place" && st.kind != kDefBlockStart && !alias.empty()) places[alias] = arg;
      }
      return true;
    }
    return false;
  };

  lwfix::TempDir scratch;
  SetReader faces;
  ASSERT_TRUE(faces.Open(SetPath(scratch, root_, "fm.arc", "face.wag")));
  const u32 faceCount = faces.loader.GetImageCount();

  std::set<unsigned> used;
  bool loaded = false, open = false, handed = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned opcode = 0;
    if (!SourceOpcode(line, &opcode) || opcode < 205 || opcode > 228) continue;
    SCOPED_TRACE(line);
    used.insert(opcode);
    std::vector<std::u16string> strings;
    for (size_t q = line.find("s:\""); q != std::string::npos; q = line.find("s:\"", q + 1)) {
      const size_t close = line.find('"', q + 3);
      strings.push_back(plat::Utf8ToUtf16(line.substr(q + 3, close - q - 3)));
    }
    std::vector<long> ints;
    std::istringstream words(line);
    for (std::string w; words >> w;)
      if (w.rfind("i:", 0) == 0) ints.push_back(std::stol(w.substr(2)));
    const auto knownPlace = [&](const std::u16string& name) {
      EXPECT_TRUE(name == u"_all" || places.count(name)) << U8(name);
    };
    switch (opcode) {
      case 205:
        EXPECT_TRUE(loaded);
        open = true;
        break;
      case 206:
        EXPECT_TRUE(open);
        EXPECT_TRUE(labels.count(strings.at(0))) << U8(strings.at(0));
        handed = true;
        break;
      case 207:
        EXPECT_FALSE(open);
        EXPECT_TRUE(readMap(strings.at(0))) << U8(strings.at(0));
        loaded = true;
        break;
      case 208:
      case 215: {
        EXPECT_TRUE(loaded);
        EXPECT_FALSE(open);
        // Place, heading, label and file: the events go on in this scene.
        ASSERT_EQ(strings.size(), 4u);
        knownPlace(strings[0]);
        EXPECT_LE(strings[1].size(), 17u);
        EXPECT_TRUE(labels.count(strings[2])) << U8(strings[2]);
        EXPECT_TRUE(strings[3].empty());
        if (opcode == 208) {
          EXPECT_LT(static_cast<u32>(ints.at(1)), faceCount);
        }
        break;
      }
      case 211:
      case 212:
      case 213:
      case 214:
        EXPECT_TRUE(open && !handed);
        break;
      case 216:
      case 219:
      case 221:
      case 223:
        knownPlace(strings.at(0));
        break;
      case 224:
        EXPECT_LE(static_cast<u32>(ints.at(0)), 3u);
        break;
      case 228:
        EXPECT_LE(strings.at(0).size(), 31u);
        break;
    }
  }
  EXPECT_TRUE(handed);
  for (unsigned op = 205; op <= 228; ++op) {
    if (op != 220) {
      EXPECT_TRUE(used.count(op)) << AdvPart::kAdvOpcodeNames[op];
    }
  }
}

// Every sound pack reads through the pack reader, every entry's Ogg stream
// decodes (mono, 22050 Hz) to the header's length; music loops, the system
// sounds (played from memory by three voices) do not. The staff roll's
// music, played once, lasts as long as the roll.
TEST_F(DemoDataTest, SoundPacksDecode) {
  lwfix::TempDir scratch;
  struct Case {
    const char* archive;
    const char* name;
    u32 entries;  // 0: a single entry "ONCE"
    bool loops;
  };
  const Case cases[] = {
      {nullptr, "silent.bin", 0, false},
      {nullptr, "se0000.bin", demo::kSystemSounds + demo::kSceneEffects, false},
      {nullptr, "bgm0000.bin", demo::kMusicTracks, true},
      {nullptr, "cgv.bin", 2, false},
      {nullptr, "voice/v0000", 3, false},
      {"gd.arc", "SaveVoice.bin", 10, false},
      {"gd.arc", "LoadVoice.bin", 10, false},
      {"gd.arc", "TitleVoice.bin", 5, false},
      {"gd.arc", "BrandVoice.bin", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = SetPath(scratch, root_, c.archive, c.name);
    for (u32 i = 0; i < std::max(c.entries, 1u); ++i) {
      CPartialFile window;
      CRWFile single;
      IRFile* file = &window;
      if (c.entries) {
        ASSERT_EQ(OpenSoundPackEntry(&window, path.c_str(), i, nullptr), 0) << i;
      } else {
        ASSERT_EQ(single.Open(path.c_str(), true, false, false), 0);
        file = &single;
      }
      SoundEntryHeader header;
      ASSERT_EQ(ReadSoundEntryHeader(file, &header), 0) << i;
      u32 size = 0;
      ASSERT_EQ(file->GetSize32(&size), 0);
      std::vector<u8> ogg(size - header.dataOffset);
      ASSERT_EQ(file->Read(ogg.data(), static_cast<u32>(ogg.size())), 0);
      for (u8& b : ogg) b = static_cast<u8>(b << 4 | b >> 4);
      const lwfix::DecodedPcm pcm = lwfix::DecodeVorbis(ogg);
      ASSERT_TRUE(pcm.ok) << i;
      EXPECT_EQ(pcm.rate, demo::kSoundRate);
      EXPECT_EQ(pcm.channels, 1);
      EXPECT_EQ(pcm.samples.size(), header.length) << i;
      EXPECT_EQ(header.HasLoopPoints(), c.loops) << i;
      if (c.loops) {
        EXPECT_GT(header.loopStart, 0u);
        // The staff roll's music goes on past its loop: the roll plays it once.
        const bool roll = std::string(c.name) == "bgm0000.bin" && i == demo::kStaffRollMusic - 1;
        if (roll) {
          EXPECT_LT(header.loopEnd, header.length);
          EXPECT_GE(u64{header.length} * 1000, u64{demo::kStaffRollMs} * demo::kSoundRate) << "shorter than the roll";
          // Heard all along: no ten seconds before the roll's fade are quiet.
          const size_t window = size_t{demo::kSoundRate} * 10;
          const size_t fade = size_t{demo::kSoundRate} * (demo::kStaffRollMs - 2000) / 1000;
          for (size_t at = 0; at + window <= std::min(fade, pcm.samples.size()); at += window) {
            double sum = 0;
            for (size_t k = at; k < at + window; ++k) sum += double(pcm.samples[k]) * pcm.samples[k];
            EXPECT_GT(std::sqrt(sum / window), 1000.0) << "quiet from " << at / demo::kSoundRate << " s";
          }
        } else {
          EXPECT_EQ(header.loopEnd, header.length) << i;
        }
      }
    }
  }
}

// The tree: every file of this tree's rows exists, reads and lies inside the data root.
TEST_F(DemoDataTest, TreeFilesLieInsideTheRoot) {
  const char* files[] = {"qel.arc", "wnd.arc", "gd.arc", "ef.arc", "o3d.arc", "eudd.dtax", "bg0000.wag", "bu0000.wag",
                         "bg0001.wag", "fa0000.wag", "silent.bin", "se0000.bin", "bgm0000.bin", "cgv.bin", "voice/v0000", "install.ini"};
  for (const char* f : files) {
    const std::u16string path = root_ + plat::Utf8ToUtf16(f);
    EXPECT_EQ(LocateInDataRoot(root_.c_str(), path), DataPlace::File) << f;
    EXPECT_FALSE(lwfix::ReadWholeFile(path).empty()) << f;
  }
}

// A second run writes the same bytes as the build's (only install.ini names
// its own folder) and keeps an existing SaveData/.
TEST_F(DemoDataTest, TwoRunsAreByteIdenticalAndKeepSaveData) {
  lwfix::TempDir other;
  const std::u16string root2 = other.Path() + u"demo/";
  ASSERT_TRUE(other.WriteFile(u"demo/SaveData/lanternwake000.bin", std::string("keep")));
  ASSERT_EQ(lwfix::RunDemoDataCommand({U8(root2)}), 0);
  EXPECT_EQ(lwfix::ReadWholeFile(root2 + u"SaveData/lanternwake000.bin"), lwfix::Bytes("keep"));
  size_t compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(U8(root_))) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), U8(root_)).generic_string();
    if (rel.rfind("SaveData/", 0) == 0) continue;
    std::vector<u8> a = lwfix::ReadWholeFile(plat::Utf8ToUtf16(e.path().string()));
    std::vector<u8> b = lwfix::ReadWholeFile(root2 + plat::Utf8ToUtf16(rel));
    if (rel == "install.ini") {
      std::string ta(a.begin(), a.end()), tb(b.begin(), b.end());
      for (size_t at; (at = tb.find(U8(root2))) != std::string::npos;) tb.replace(at, U8(root2).size(), U8(root_));
      EXPECT_EQ(ta, tb);
    } else {
      EXPECT_TRUE(a == b) << rel;
    }
    ++compared;
  }
  EXPECT_GT(compared, 10u);
}

// Faults name the file and fail the run: a folder in the way of a file, an
// output folder that cannot be made, a missing argument.
TEST_F(DemoDataTest, FaultsNameTheFile) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"root/bg0000.wag/x", std::string("a folder in the way")));
  lwfix::DemoTree tree(dir / u"root/", lwfix::DemoSourceFolder());
  tree.AddFile("bg0000.wag", {1, 2, 3});
  tree.AddFile("ok.bin", {4});
  tree.AddArchiveEntry("gd.arc", "mask.wag", {5});
  tree.AddArchiveEntry("gd.arc", "MASK.wag", {6});  // the archive's names ignore case
  tree.AddFile("../outside", {7});
  EXPECT_FALSE(tree.Write(nullptr));
  std::string all;
  for (const std::string& e : tree.Errors()) all += e + "\n";
  EXPECT_NE(all.find("bg0000.wag"), std::string::npos) << all;
  EXPECT_NE(all.find("gd.arc:MASK.wag"), std::string::npos) << all;
  EXPECT_NE(all.find("../outside"), std::string::npos) << all;
  EXPECT_TRUE(fs::exists(U8(dir / u"root/ok.bin")));

  ASSERT_TRUE(dir.WriteFile(u"file", std::string("not a folder")));
  EXPECT_EQ(lwfix::RunDemoDataCommand({U8(dir / u"file")}), 1);
  EXPECT_EQ(lwfix::RunDemoDataCommand({}), 2);
}

// The contact sheet: the street with both characters, the faces and the
// rule images, as the reader decodes them from the tree, at half size.
TEST_F(DemoDataTest, ContactSheetMatchesItsGolden) {
  const std::string why = lwfix::FontGoldenMismatch("font/manifest.txt");
  ASSERT_TRUE(why.empty()) << why;
  const u32 w = demo::kScreenWidth / 2, h = demo::kScreenHeight / 2 + demo::kFaceHeight / 2 + demo::kMaskHeight / 4;
  plat::gfx::Image sheet{w, h, std::vector<plat::gfx::Argb>(size_t{w} * h, 0xFF202020u)};
  std::vector<u8> canvas(size_t{demo::kScreenWidth} * demo::kScreenHeight * 4);
  // Lays `img` over the full-size canvas at (x, y) with its alpha.
  auto over = [&](const DecodedImage& img, i32 x, i32 y) {
    for (u32 sy = 0; sy < img.height; ++sy)
      for (u32 sx = 0; sx < img.width; ++sx) {
        const i32 dx = x + static_cast<i32>(sx), dy = y + static_cast<i32>(sy);
        if (dx < 0 || dy < 0 || dx >= static_cast<i32>(demo::kScreenWidth) || dy >= static_cast<i32>(demo::kScreenHeight)) continue;
        const u8* s = &img.rgba[(size_t{sy} * img.width + sx) * 4];
        u8* d = &canvas[(size_t(dy) * demo::kScreenWidth + dx) * 4];
        for (int k = 0; k < 3; ++k) d[k] = static_cast<u8>((s[k] * s[3] + d[k] * (255 - s[3]) + 127) / 255);
        d[3] = 255;
      }
  };
  // Puts a full-size block down at half size (2 x 2 averages) into the sheet.
  auto half = [&](const u8* rgba, u32 sw, u32 sh, u32 x, u32 y) {
    for (u32 yy = 0; yy < sh / 2; ++yy)
      for (u32 xx = 0; xx < sw / 2; ++xx) {
        u32 acc[3] = {};
        for (u32 k = 0; k < 4; ++k) {
          const u8* p = &rgba[(size_t(yy * 2 + k / 2) * sw + xx * 2 + k % 2) * 4];
          for (int c = 0; c < 3; ++c) acc[c] += p[c];
        }
        sheet.pixels[size_t(y + yy) * w + x + xx] =
            0xFF000000u | ((acc[0] + 2) / 4) << 16 | ((acc[1] + 2) / 4) << 8 | ((acc[2] + 2) / 4);
      }
  };
  SetReader bg, bu, fa, mask;
  ASSERT_TRUE(bg.Open(root_ + u"bg0000.wag"));
  ASSERT_TRUE(bu.Open(root_ + u"bu0000.wag"));
  ASSERT_TRUE(fa.Open(root_ + u"fa0000.wag"));
  lwfix::TempDir scratch;
  ASSERT_TRUE(mask.Open(SetPath(scratch, root_, "gd.arc", "mask.wag")));
  DecodedImage img;
  ASSERT_TRUE(bg.Decode(demo::kBgStreet, &img));
  over(img, 0, 0);
  for (u32 c = 0; c < demo::kBustupCharacters; ++c) {
    ASSERT_TRUE(bu.Decode(c * demo::kBustupExpressions, &img));
    // Placed as the scenario places them: the centre at (x, 400).
    over(img, (c == 0 ? 400 : 880) - demo::kBustupCentre.x, 400 - demo::kBustupCentre.y);
  }
  half(canvas.data(), demo::kScreenWidth, demo::kScreenHeight, 0, 0);
  for (u32 i = 0; i < demo::kBustupCharacters * demo::kBustupExpressions; ++i) {
    ASSERT_TRUE(fa.Decode(i, &img));
    std::fill(canvas.begin(), canvas.end(), 0x30);
    over(img, 0, 0);
    for (u32 y = 0; y < demo::kFaceHeight / 2; ++y)
      for (u32 x = 0; x < demo::kFaceWidth / 2; ++x) {
        u32 acc[3] = {};
        for (u32 k = 0; k < 4; ++k) {
          const u8* p = &canvas[(size_t(y * 2 + k / 2) * demo::kScreenWidth + x * 2 + k % 2) * 4];
          for (int ch = 0; ch < 3; ++ch) acc[ch] += p[ch];
        }
        sheet.pixels[size_t(demo::kScreenHeight / 2 + y) * w + i * (demo::kFaceWidth / 2 + 4) + x] =
            0xFF000000u | ((acc[0] + 2) / 4) << 16 | ((acc[1] + 2) / 4) << 8 | ((acc[2] + 2) / 4);
      }
  }
  for (u32 i = 0; i < demo::kMaskCount; ++i) {
    ASSERT_TRUE(mask.Decode(i, &img));
    for (u32 y = 0; y < demo::kMaskHeight / 4; ++y)
      for (u32 x = 0; x < demo::kMaskWidth / 4; ++x) {
        const u8 g = img.rgba[(size_t(y * 4) * demo::kMaskWidth + x * 4) * 4];
        sheet.pixels[size_t(demo::kScreenHeight / 2 + demo::kFaceHeight / 2 + y) * w + i * (demo::kMaskWidth / 4) + x] =
            0xFF000000u | u32{g} << 16 | u32{g} << 8 | g;
      }
  }
  std::string report;
  EXPECT_TRUE(plat::gfx::MatchesGolden(sheet, "demo/contact_sheet.png", &report)) << report;
}

}  // namespace
