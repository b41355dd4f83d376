/*
 * Runs the save command in process and compares the files it writes with images built directly
 * from the library. The command takes a form (state, local or global), options and a target; the
 * state form names a file, the other two a folder in which the command picks the file name.
 * Results are 0 for success, 1 for a failed write and 2 for refused arguments.
 */
#include <gtest/gtest.h>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/base/Text.h"

namespace {

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

TEST(SaveCommandTest, WritesStatesSlotsAndTheGlobalSaveUnderTheGamesNames) {
  lwfix::TempDir dir;
  const std::string folder = U8(dir.Path());

  ASSERT_EQ(lwfix::RunSaveCommand({"state", "--populated", U8(dir / u"state.bin")}), 0);
  EXPECT_EQ(lwfix::ReadWholeFile(dir / u"state.bin"), lwfix::GameStateImage::Of(lwfix::PopulatedGameState()).Bytes());

  ASSERT_EQ(lwfix::RunSaveCommand({"local", "--slot", "7", "--title", "港の灯", "--play-ms", "5000", "--var", "rv=3",
                                   folder}),
            0);
  // The slot number becomes three digits in the name, so slot 7 is lanternwake007.bin. Number 000
  // belongs to the global save, and slot 0 is refused below.
  const std::vector<u8> slot = lwfix::ReadWholeFile(dir / u"lanternwake007.bin");
  lwfix::LocalSaveImage parsed = lwfix::LocalSaveImage::Parse(slot);
  // Guards the fixed offsets read below: a short file ends the test here.
  ASSERT_GT(slot.size(), 210u);
  EXPECT_EQ(parsed.Image().GetU64(53), 5000u);
  EXPECT_EQ(parsed.Image().GetU16(70), u'港');
  lwfix::GameStateParams state;
  state.variables = {{u"rv", 3}};
  const std::vector<u8> blob0(slot.begin() + parsed.BlobOffset(0),
                              slot.begin() + parsed.BlobOffset(0) + parsed.BlobSize(0));
  EXPECT_EQ(blob0, lwfix::GameStateImage::Of(state).Bytes());
  // Recomputing the digest of an intact file must change nothing. The same step on the file
  // written with --break-digest must change it, which proves that the stored digest was wrong.
  lwfix::LocalSaveImage resealed = parsed;
  resealed.RedoDigest();
  EXPECT_EQ(resealed.Bytes(), slot) << "the digest fits";

  // Broken variants: a digest that does not fit, a file cut short.
  ASSERT_EQ(lwfix::RunSaveCommand({"local", "--slot", "8", "--break-digest", folder}), 0);
  const std::vector<u8> broken = lwfix::ReadWholeFile(dir / u"lanternwake008.bin");
  lwfix::LocalSaveImage fixed = lwfix::LocalSaveImage::Parse(broken);
  fixed.RedoDigest();
  EXPECT_NE(fixed.Bytes(), broken);
  ASSERT_EQ(lwfix::RunSaveCommand({"local", "--slot", "9", "--cut", "300", folder}), 0);
  EXPECT_EQ(lwfix::ReadWholeFile(dir / u"lanternwake009.bin").size(), 300u);

  ASSERT_EQ(lwfix::RunSaveCommand({"global", "--all", "--name1", "アキラ先輩", "--var", "flgCleared=1", folder}), 0);
  // Spells out what --all stands for: every bit of the picture, replay, music and title words, but
  // only the low six bits for voices and one extra flag. The five-character name given above is
  // expected back as its first three characters.
  lwfix::GlobalSaveParams g;
  for (u32 i = 0; i < 22; ++i) g.cgSeen[i] = g.cgViewed[i] = 0xFFFFFFFFu;
  g.replayUnlocked = g.replayViewed = g.musicUnlocked = g.musicHeard = 0xFFFFFFFFu;
  g.voiceCharacters = 0x3F;
  g.titleFlags = 0xFFFFFFFFu;
  g.extraFlags = 1;
  g.name1 = u"アキラ";
  g.flags1 = g.flags2 = lwfix::EmptyReadFlags();
  g.variables = lwfix::VariableBlockImage({{u"flgCleared", 1}}).Bytes();
  EXPECT_EQ(lwfix::ReadWholeFile(dir / u"lanternwake000.bin"), lwfix::GlobalSaveImage(g).Bytes());

  // Refusals: no form, an unknown or misplaced option, slot 0, no folder.
  for (const lwfix::CommandArgs& bad : std::vector<lwfix::CommandArgs>{
           {},
           {"slot", folder},
           {"local", "--all", folder},
           {"local", "--slot", "0", folder},
           {"global", "--slot", "2", folder},
           {"state", "--var", "=3", U8(dir / u"x.bin")},
           {"local"},
       })
    EXPECT_EQ(lwfix::RunSaveCommand(bad), 2) << (bad.empty() ? "" : bad[0]) << " " << bad.size();
  // The arguments are well formed here, so the failure to write into a folder that does not exist
  // gives 1 and not 2.
  EXPECT_EQ(lwfix::RunSaveCommand({"global", U8(dir / u"missing/folder")}), 1);
}

}  // namespace
