// The backlog's voice helpers on the running sound system: a voice id plays
// entry (id % 100000) of its character's bank only while that character's
// voice is on, and is marked as heard either way; a line plays all of its
// voices; a voice fading out still counts as playing.
#include "Common/BackLogControl/BackLog.h"
#include "Common/BackLogControl/HistoryBuilder.h"
#include "Common/SaveControl/GlobalRecordGuard.h"
#include "Common/SoundControl/SoundRig.h"

namespace backlogtest {

class BackLogVoice : public sndtest::SoundGameRig {
 public:
  // A voice played marks its character's voice as heard.
  lwtest::GlobalRecordGuard globalRecord;
};

TEST_F(BackLogVoice, PlayedByIdWhileTheCharacterVoiceIsOn) {
  ClearAllGlobalOtherFlags();
  g_SystemInf.SetCharacterVoiceOn(0, false);
  EXPECT_EQ(PlayVoiceById(2), 1);  // bank 0, entry 2: off, nothing plays
  EXPECT_TRUE(IsGlobalOtherFlagSet(0));
  Frames(2);
  EXPECT_FALSE(IsBackLogVoicePlaying());
  g_SystemInf.SetCharacterVoiceOn(0, true);
  EXPECT_EQ(PlayVoiceById(2), hr::Ok);
  const std::vector<i16> heard = Frames(10, 5);
  EXPECT_TRUE(IsBackLogVoicePlaying());
  EXPECT_GT(sndtest::ToneLevel(heard, sndtest::kVoiceHz), 1000.0);
  // Stopped with a fade: still playing until the fade ends.
  ASSERT_EQ(AdvSound::VoiceCommand(AdvSound::kSoundOpStop, 0, 0, false, 100), hr::Ok);
  Frame();
  EXPECT_TRUE(IsBackLogVoicePlaying());
  Frames(20);
  EXPECT_FALSE(IsBackLogVoicePlaying());
}

TEST_F(BackLogVoice, ALinePlaysEachOfItsVoices) {
  CTextRecord record;
  HistoryBuilder(&record).Text({"ふたりの声"}, "二人", {1, 3});
  const CTextLine* first = record.GetLine(0);
  ASSERT_EQ(first->VoiceCount(), 2u);
  PlayTextLineVoices(first);
  Frames(3);
  EXPECT_NE(Voice(1), nullptr);
  EXPECT_NE(Voice(3), nullptr);
  PlayTextLineVoices(nullptr);  // nothing to play
}

}  // namespace backlogtest
