// The extras' sound of a sound pack in an archive: a pack or a sound in it
// that does not read fails naming what it read.
#include "Game/appendixpart/util/SZSound.h"

#include <algorithm>
#include <vector>

#include "Common/SoundControl/SoundRig.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"

namespace {

using namespace sndtest;

// The pack's entry in the archive, or the sound in it where the pack reads,
// with what ails it; a whole pack opens.
TEST_F(SoundGameRig, AnExtrasSoundThatDoesNotReadFailsNamingItsEntry) {
  lwfix::TempDir data;
  SetDataRoot(data.Path().c_str());
  const std::vector<u8> pack = TonePack({ToneEntry(440, 8820), ToneEntry(660, 8820)});
  std::vector<u8> zeroed = pack;
  std::fill_n(zeroed.begin(), 64, u8{0});
  lwfix::SoundEntryParams broken;
  broken.ogg = {1, 2, 3, 4};
  broken.length = 100;
  const std::vector<u8> brokenSounds = TonePack({lwfix::BuildSoundEntry(broken), lwfix::BuildSoundEntry(broken)});
  const std::u16string arc = data.Path() + u"gd.arc";
  const std::u16string entry = arc + u" (ApxSound.bin)";
  struct Row {
    const char* name;
    std::vector<lwfix::ArcEntry> entries;
    std::u16string file;
    DataFaultKind kind;
  } rows[] = {
      {"not in the archive", {{u"other.bin", pack}}, entry, DataFaultKind::Missing},
      {"empty", {{u"ApxSound.bin", {}}}, entry, DataFaultKind::Empty},
      {"its header zeroed", {{u"ApxSound.bin", zeroed}}, entry, DataFaultKind::Broken},
      {"its sound broken", {{u"ApxSound.bin", brokenSounds}}, entry + u" (1)", DataFaultKind::Broken},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(lwfix::WriteSingleArchive(arc, r.entries));
    CSZSound sound;
    sound.Set(u"gd.arc", u"ApxSound.bin", kVolumeSe);
    const Result opened = sound.Open(1);
    EXPECT_TRUE(Failed(opened));
    EXPECT_NE(opened.Code(), hr::Fail);
    ASSERT_NE(opened.Fault(), nullptr);
    EXPECT_EQ(opened.Fault()->file, r.file);
    EXPECT_EQ(opened.Fault()->kind, r.kind);
  }
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, {{u"ApxSound.bin", pack}}));
  CSZSound sound;
  sound.Set(u"gd.arc", u"ApxSound.bin", kVolumeSe);
  EXPECT_EQ(sound.Open(1), hr::Ok);
}

}  // namespace
