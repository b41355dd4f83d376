// A voiced text and the backlog's replay of its history line play the same
// voices: the same slots, so the same entries of the same voice files, at
// the same characters' volumes. A text's own voice is filed under the
// character who speaks it (by name, else by the voice's number), so the
// replay must not go back to the number the script wrote.
#include <algorithm>
#include <tuple>
#include <vector>

#include "AdvTextRig.h"
#include "Common/BackLogControl/BackLog.h"
#include "Common/BackLogControl/TextHistory.h"

namespace {

using AdvSound::CSndObject;
using AdvSound::kSndTypeVoice;
using AdvSound::MakeSoundSlotId;

// A voice object that plays: its sound id (the slot's entry code: file
// code >> 9, entry code & 0x1FF) and its volume class (the character).
struct Spoken {
  u32 soundId, character;
  bool operator==(const Spoken& o) const { return soundId == o.soundId && character == o.character; }
  bool operator<(const Spoken& o) const { return std::tie(soundId, character) < std::tie(o.soundId, o.character); }
};

std::ostream& operator<<(std::ostream& os, const Spoken& s) {
  return os << "{sound " << (s.soundId & 0xFFFFFF) << ", character " << s.character << "}";
}

std::vector<Spoken> VoicesPlaying() {
  std::vector<Spoken> out;
  for (CSndObject* o : g_SndManager.Objects())
    if (o && o->GetType() == kSndTypeVoice && o->IsPlaying() && o->IsSounding())
      out.push_back({o->GetSoundId(), o->GetVolumeClass()});
  std::sort(out.begin(), out.end());
  return out;
}

struct VoicedText {
  const char* name;
  const char* script;
  std::vector<u32> historyVoices;  // as the history line files them
  std::vector<Spoken> spoken;      // sorted
};

void PrintTo(const VoicedText& t, std::ostream* os) { *os << t.name; }

class AdvTextVoiceReplay : public advtext::AdvTextRig, public ::testing::WithParamInterface<VoicedText> {};

TEST_P(AdvTextVoiceReplay, TheBacklogPlaysTheVoicesTheTextPlayed) {
  const VoicedText& row = GetParam();
  Run(row.script);
  FramesToClickWait();
  ASSERT_TRUE(ClickWaiting());
  const std::vector<Spoken> heard = VoicesPlaying();
  EXPECT_EQ(heard, row.spoken) << "the text";

  CTextRecord* history = GetTextHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_GT(history->GetLineCount(), 0u);
  const CTextLine* line = history->GetLine(history->GetLineCount() - 1);
  std::vector<u32> filed;
  for (u32 i = 0; i < line->VoiceCount(); ++i) filed.push_back(line->Voice(i));
  EXPECT_EQ(filed, row.historyVoices);

  ASSERT_EQ(AdvSound::VoiceCommand(AdvSound::kSoundOpStop, 0, 0, false, 0), hr::Ok);
  Frames(2);
  ASSERT_TRUE(VoicesPlaying().empty());
  PlayTextLineVoices(line);
  Frames(2);
  EXPECT_EQ(VoicesPlaying(), heard) << "the replay";
}

constexpr u32 kVoice = kSndTypeVoice;

INSTANTIATE_TEST_SUITE_P(
    Texts, AdvTextVoiceReplay,
    ::testing::Values(
        // Akari (character 3) by name, with a voice added before: both
        // slots at her volume.
        VoicedText{"ByNameWithAnAddedVoice",
            "op 61 value=300003\ntext name number=1 voice=300001 \"アカリ\" \"こんにちは。\"",
            {300003, 300001},
            {{MakeSoundSlotId(1, kVoice), 3}, {MakeSoundSlotId(3, kVoice), 3}}},
        // Minato (4) speaks a voice numbered under character 3: filed and
        // played at his volume, slot 2 as numbered.
        VoicedText{"ANameOverTheVoicesNumber",
            "text name number=2 voice=300002 \"ミナト\" \"やあ。\"",
            {400002},
            {{MakeSoundSlotId(2, kVoice), 4}}},
        // No name: the voice's number names the character (5).
        VoicedText{"NoNameTheNumbersCharacter", "text number=3 voice=500001 \"……\"", {500001},
            {{MakeSoundSlotId(1, kVoice), 5}}}),
    [](const ::testing::TestParamInfo<VoicedText>& info) { return std::string(info.param.name); });

}  // namespace
