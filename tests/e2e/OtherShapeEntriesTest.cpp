// A data file whose place holds a whole, readable file of another shape
// (another set, another scenario, packed whole into the archive in the
// entry's place, or the archive's index sending the entry's place to
// another entry's data): where the screen that needs it asks it for a
// picture it does not hold, a picture that does not fit where the screen
// puts it or a label it lacks, the run ends with the exit dialog naming
// exactly that file as broken, where it would end with no file named; the
// background set, which the game lives through, is told once in a box
// naming it instead, and the gallery comes back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "e2e/ExtrasScripts.h"
#include "e2e/FieldMapScripts.h"
#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/ArcWriter.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace e2e::othershape {
namespace {

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";

// The bytes of the entry `name` of `archive` in the data folder.
bool EntryBytes(Install &install, const char16_t *archive, const std::u16string &name, std::vector<u8> *bytes,
                std::string *error) {
  std::vector<lwfix::ArcEntry> entries;
  if (!lwfix::ReadSingleArchive(install.Data() + u"/" + archive, &entries, error))
    return false;
  for (lwfix::ArcEntry &e : entries)
    if (e.name == name) {
      *bytes = std::move(e.data);
      return true;
    }
  *error = "no entry " + plat::Utf16ToUtf8(name);
  return false;
}

// The entry `entry` of `archive` (a loose file under the data folder when
// null) given the bytes of the entry `other` of `otherArchive` (or of the
// loose file `other`), the archive packed anew whole around it.
bool PutOtherEntry(Install &install, const char16_t *archive, const std::u16string &entry,
                   const char16_t *otherArchive, const std::u16string &other, std::string *error) {
  std::vector<u8> bytes;
  if (!otherArchive) {
    std::ifstream in(plat::Utf16ToUtf8(install.Data() + u"/" + other), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) {
      *error = "no file " + plat::Utf16ToUtf8(other);
      return false;
    }
  } else if (!EntryBytes(install, otherArchive, other, &bytes, error)) {
    return false;
  }
  if (!archive)
    return install.PutData(entry, bytes);
  const std::u16string path = install.Data() + u"/" + archive;
  std::vector<lwfix::ArcEntry> entries;
  if (!lwfix::ReadSingleArchive(path, &entries, error))
    return false;
  bool put = false;
  for (lwfix::ArcEntry &e : entries)
    if (e.name == entry) {
      e.data = bytes;
      put = true;
    }
  if (!put) {
    *error = "no entry " + plat::Utf16ToUtf8(entry);
    return false;
  }
  return lwfix::WriteSingleArchive(path, entries, error);
}

std::string ErrorLines(const Outcome &o) {
  std::string out;
  for (size_t i = 0; i < o.trace.size(); ++i)
    if (o.traceLevels[i] == kTraceError)
      out += plat::Utf16ToUtf8(o.trace[i]) + "\n";
  return out;
}

using Road = std::function<std::vector<Step>()>;

Road TrayButton(u32 bit, i32 button) {
  return [=] {
    std::vector<Step> script = ToNewGame();
    script.push_back(
        {"the row's button", [=] { return AtPageEnd() && TrayReady(bit); }, [=] { ClickTrayButton(button); }});
    return script;
  };
}

std::vector<Step> NewGame() { return ToNewGame(); }

std::vector<Step> TitleButton(u32 button) {
  std::vector<Step> script = PastTheLogo();
  script.push_back({"the title's menu", &AtTitleMenu, [=] { ClickTitleButton(button); }});
  return script;
}

// The title's menu, at which the run is ended by a signal: a title that
// comes up at all fails its row at once.
std::vector<Step> TitleMenu() {
  std::vector<Step> script = PastTheLogo();
  script.push_back({"the title's menu", &AtTitleMenu, &SendTerminate});
  return script;
}

std::vector<Step> ReplaySceneZero() {
  std::vector<Step> script = TitleButton(kTitleSceneReplay);
  script.push_back({"the replay's grid", [] { return IdleReplay() != nullptr; },
                    [] { ClickCentre(IdleReplay()->Item(0).item->ScreenRect()); }});
  return script;
}

// A global save of a played demo: its replay scene unlocked, its pictures seen.
std::vector<u8> ExtrasUnlocked() {
  lwfix::GlobalSaveParams p;
  for (const u32 cg : kDemoSeenCgs)
    p.cgSeen[cg / 32] |= 1u << (cg % 32);
  p.replayUnlocked = 1u << kDemoReplayScene;
  p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
  p.variables = lwfix::VariableBlockImage({}).Bytes();
  return lwfix::GlobalSaveImage(p).Bytes();
}

// The gallery's viewer asked for the other seen picture: its set is told and
// the gallery comes back without it; the run is then ended by a signal.
std::vector<Step> ViewerOnItsPicture() {
  std::vector<Step> script = PastTheLogo();
  Append(script, TitleToCgGallery());
  const CgPlace at = FindCg(kDemoSeenCgs[1]);
  script.push_back({"the gallery on the picture's category", [] { return IdleGallery() != nullptr; },
                    [at] { ClickCentre(IdleGallery()->CategoryAt(at.category).item->ScreenRect()); }});
  script.push_back({"the picture's thumbnail",
                    [at] {
                      CTWork_AppendixCg *g = IdleGallery();
                      return g && g->CurrentCategory() == at.category && g->ThumbnailAt(at.thumbnail).unlocked;
                    },
                    [at] { ClickCentre(IdleGallery()->ThumbnailAt(at.thumbnail).item->ScreenRect()); }});
  script.push_back(WaitTrace(u"box : "));
  script.push_back({"the gallery back", [] { return Viewer() == nullptr && IdleGallery() != nullptr; },
                    &SendTerminate});
  return script;
}

std::vector<Step> ToTheFieldMap() {
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the field map", [] { return FieldMap() != nullptr; }));
  return script;
}

struct Row {
  const char *name;
  const char16_t *archive;
  const char16_t *entry;
  const char16_t *otherArchive;
  const char16_t *other;  // the entry whose bytes stand in its place
  Road road;
  bool extras = false;     // played with the extras unlocked
  bool livedThrough = false;  // told once in a box, and play goes on
  // The entry left as it is and the archive's index sending its place to
  // the other entry's data, the check sums sealed again.
  bool slotOfOther = false;
};

const Row kRows[] = {
    {"BacklogPicture", u"wnd.arc", u"Log.wag", u"wnd.arc", u"window.wag", TrayButton(traybit::Backlog, traybutton::Backlog)},
    {"SaveWindowPicture", u"wnd.arc", u"SaveDataWindow.wag", u"wnd.arc", u"window.wag",
     TrayButton(traybit::Save, traybutton::Save)},
    // Met by the first message window now, on the road to the save button.
    {"WindowSkin", u"wnd.arc", u"window.wag", u"wnd.arc", u"dialog.wag", TrayButton(traybit::Save, traybutton::Save)},
    {"ExtrasPictures", u"gd.arc", u"ApxCommon.wag", u"wnd.arc", u"window.wag", [] { return TitleButton(kTitleCgGallery); }},
    {"GalleryThumbnails", u"gd.arc", u"ApxCgThumb.wag", u"wnd.arc", u"window.wag",
     [] { return TitleButton(kTitleCgGallery); }},
    {"TitlePictureMovieMask", u"gd.arc", u"TitleParts.wag", u"gd.arc", u"mvmask.wag", TitleMenu},
    {"TitlePictureRules", u"gd.arc", u"TitleParts.wag", u"gd.arc", u"mask.wag", TitleMenu},
    {"FieldMapFaces", u"fm.arc", u"face.wag", u"wnd.arc", u"window.wag", ToTheFieldMap},
    {"BaseScene", u"qel.arc", u"main2.bin", u"qel.arc", u"rm.bin", NewGame},
    {"ReplayScript", u"qel.arc", u"rm.bin", u"qel.arc", u"main.bin", ReplaySceneZero, true},
    {"ViewerBackgrounds", nullptr, u"bg0000.wag", nullptr, u"fa0000.wag", ViewerOnItsPicture, true, true},
    {"BacklogPictureSlot", u"wnd.arc", u"Log.wag", u"wnd.arc", u"window.wag",
     TrayButton(traybit::Backlog, traybutton::Backlog), false, false, true},
    {"BaseSceneSlot", u"qel.arc", u"main2.bin", u"qel.arc", u"rm.bin", NewGame, false, false, true},
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class OtherShapeEntries : public ::testing::TestWithParam<Row> {};

TEST_P(OtherShapeEntries, EndTheRunOrAreToldOnceNamingTheEntryAsBroken) {
  const Row &row = GetParam();
  Install install;
  std::string error;
  if (row.slotOfOther) {
    ASSERT_TRUE(lwfix::LieInArchiveIndex(install.Data() + u"/" + row.archive, row.entry,
                                         lwfix::ArcIndexLie::PlaceOfAnother, row.other, &error))
        << error;
  } else {
    ASSERT_TRUE(PutOtherEntry(install, row.archive, row.entry, row.otherArchive, row.other, &error)) << error;
  }
  if (row.extras) {
    ASSERT_TRUE(install.PutSave(u"lanternwake000.bin", ExtrasUnlocked()));
  }
  std::vector<Step> script = row.road();
  script.push_back({"the run's end", [] { return false; }, {}});
  const Outcome o = install.Play(script, 6000);
  const std::string tail = o.output + ErrorLines(o);
  const std::string file = plat::Utf16ToUtf8(install.Data()) + "/" +
                           (row.archive ? plat::Utf16ToUtf8(row.archive) + " (" + plat::Utf16ToUtf8(row.entry) + ")"
                                        : plat::Utf16ToUtf8(row.entry));
  const size_t shown = o.output.find(kExitText);
  if (row.livedThrough) {
    EXPECT_EQ(o.failure, "the program ended waiting for: the run's end") << tail;
    EXPECT_EQ(shown, std::string::npos) << tail;
    EXPECT_EQ(o.Count(u"box : "), 1u) << tail;
    const std::u16string named = plat::Utf8ToUtf16("\n" + file + "\nファイルが壊れています。\n");
    size_t naming = 0;
    for (const std::u16string &line : o.trace)
      naming += line.rfind(u"box : ", 0) == 0 && line.find(named) != std::u16string::npos;
    EXPECT_EQ(naming, 1u) << tail;
    return;
  }
  EXPECT_EQ(o.exitCode, 1) << o.failure << tail;
  ASSERT_NE(shown, std::string::npos) << tail;
  EXPECT_EQ(shown, o.output.rfind(kExitText)) << o.output;
  const std::string dialog = o.output.substr(shown, 800);
  const std::string named = "\n【ファイル】\n" + file + "\nファイルが壊れています。\n";
  EXPECT_NE(dialog.find(named), std::string::npos) << "wanted:" << named << "\nshown:\n" << dialog << tail;
  EXPECT_NE(dialog.find("【エラー番号】\nhr8007049c\n"), std::string::npos) << dialog;
  EXPECT_FALSE(o.Traced(u"box : ")) << tail;
}

INSTANTIATE_TEST_SUITE_P(Entries, OtherShapeEntries, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e::othershape
