/*
 * Runs the sound command in process and reads its output back through the engine's own sound pack
 * functions. A pack is opened entry by entry, while the output of --once is a bare entry that is
 * read from the start of the file. Results are 0 for success, 1 for an input file that cannot be
 * read and 2 for refused arguments.
 */
#include <gtest/gtest.h>

#include "Lib/user/LumoraAudio/SoundPack.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace {

std::string SoundCommandU8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

TEST(SoundCommandTest, WritesPacksAndSingleEntries) {
  lwfix::TempDir dir;
  ASSERT_EQ(lwfix::RunSoundCommand({SoundCommandU8(dir / u"se.bin"), "--entries", "3", "--frames", "2000", "--channels", "1"}), 0);
  ASSERT_EQ(lwfix::RunSoundCommand({SoundCommandU8(dir / u"silent.bin"), "--once", "--wave", "silence", "--rate", "22050",
                                    "--loop", "0", "0", "--length", "5000"}),
            0);
  for (u32 i = 0; i < 3; ++i) {
    CPartialFile w;
    ASSERT_EQ(OpenSoundPackEntry(&w, (dir / u"se.bin").c_str(), i, nullptr), hr::Ok) << i;
    SoundEntryHeader h;
    ASSERT_EQ(ReadSoundEntryHeader(&w, &h), hr::Ok);
    EXPECT_EQ(h.length, 2000u);
    // The offset counts from the start of the entry, not of the pack, so it is the same for all
    // three entries.
    EXPECT_EQ(h.dataOffset, kSoundEntryHeaderSize);
  }
  CRWFile f;
  ASSERT_EQ(f.Open((dir / u"silent.bin").c_str(), true, false, false), hr::Ok);
  SoundEntryHeader h;
  ASSERT_EQ(ReadSoundEntryHeader(&f, &h), hr::Ok);
  EXPECT_EQ(h.length, 5000u);
  EXPECT_EQ(lwfix::RunSoundCommand({SoundCommandU8(dir / u"x.bin"), "--channels", "3"}), 2);
  EXPECT_EQ(lwfix::RunSoundCommand({}), 2);
  EXPECT_EQ(lwfix::RunSoundCommand({SoundCommandU8(dir / u"x.bin"), "--pcm", SoundCommandU8(dir / u"missing.raw")}), 1);
}

}  // namespace
