// The text window and the text history as members of the game state.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "lwfixture/lib/save/TextHistoryImage.h"
#include "lwfixture/lib/text/QbtsWriter.h"
#include "lwfixture/lib/text/TextPackWriter.h"

namespace {

using savetest::SaveEnv;

class GameStateText : public SaveEnv {};

// Adds one record to the history: AddLines opens it and AddText fills it, and a failed AddLines is
// returned without trying the text. The record stays uncommitted, so a caller that wants it in a
// save has to call Commit itself.
HRESULT AddText(CTextRecord* history, const std::vector<std::string>& lines, u8 nameFirst = 0,
                const std::vector<u32>& voices = {}, const CTextRubyInfoBuffer* ruby = nullptr) {
  const std::vector<u8> packed = lwfix::PackLines(lines);
  HRESULT h = history->AddLines(0);
  // AddText is given the line count separately, so the pointer skips the first four bytes of the
  // packed lines.
  if (Succeeded(h))
    h = history->AddText(packed.data() + 4, static_cast<u32>(lines.size()), static_cast<u32>(voices.size()),
                         voices.data(), 0, 2, 4, nameFirst, ruby, 0, 0);
  return h;
}

// Writes a single member of the state to a memory file and returns its bytes, so that a test can
// put a whole state together piece by piece.
std::vector<u8> MemberBytes(CLocalSavePrivateData& s, SaveStateSlot slot) {
  CRWFile f;
  // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
  EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(s.Member(slot)->Write(f.GetHandle()), hr::Ok);
  std::vector<u8> b;
  ReadWholeFileObject(&f, &b);
  return b;
}

// Describes a text window with a value in each part the test fills: speaker, skin, voices, text,
// ruby and face. The same description is loaded into the state and later gives the expected bytes.
lwfix::TextPackParams PopulatedPack() {
  lwfix::TextPackParams p;
  p.textNumber = 12;
  p.speaker = u"ミオ";
  p.skin = u"Harbour";
  p.voices = {100001, 300004};
  // The first literal is split because a hex escape takes in every hex digit that follows it:
  // written in one piece, the f of "first" would become part of \xa0.
  p.text.lines = {"\x82\xa0" "first", "second"};
  p.text.committedCount = 2;
  // The length of the last line, "second", in bytes.
  p.text.committedLength = 6;
  p.rubyB = {{.line = 0, .column = 0, .baseCount = 1, .type = 1, .ownerKey = 0, .text = "a"}};
  p.face = {{3, 1, 500, 0x41480000u, 0x3F800000u, 0}};
  return p;
}

TEST_F(GameStateText, WholeStatesCarryTheTextWindowAndHistoryAsTheFixtureWritesThem) {
  CTextRubyInfoBuffer ruby;
  // Ruby text carries its length in front: 2 in four bytes, low byte first, then the two bytes of
  // text.
  const std::vector<u8> rubyText = {2, 0, 0, 0, 0x82, 0xa9};
  ASSERT_EQ(ruby.Add(0, 0, 1, 1, 1, rubyText.data()), hr::Ok);
  for (bool populated : {false, true}) {
    CLocalSavePrivateData s;
    ASSERT_EQ(s.Initialize(), hr::Ok);
    lwfix::TextPackParams pack;
    // What a newly initialised state writes for its text window: the Normal skin and no text
    // buffer. The history description keeps its defaults, which stand for an empty history.
    pack.skin = u"Normal";
    pack.text.noBuffer = true;
    lwfix::TextHistoryParams history;
    if (populated) {
      Populate(s);
      pack = PopulatedPack();
      const std::vector<u8> packBytes = lwfix::TextPackImage(pack).Bytes();
      CRWFile f;
      ASSERT_EQ(OpenMemoryFile(&f, packBytes), hr::Ok);
      // The window is filled from the fixture's bytes and not through setters, so the load is
      // checked as well: whatever it loses is missing when the state is written.
      ASSERT_EQ(s.TextInfoPack()->Load(f.GetHandle()), hr::Ok);
      ASSERT_EQ(AddText(s.TextHistory(), {"Mio", "\x82\xa0\x82\xa2"}, 1, {100001}, &ruby), hr::Ok);
      // 75 bytes do not fit on one history line. They are stored as 72 and 3, which is why the
      // expected lines end with 72 letters and then "www".
      ASSERT_EQ(AddText(s.TextHistory(), {std::string(75, 'w')}), hr::Ok);
      ASSERT_EQ(s.TextHistory()->Commit(), hr::Ok);
      // Added after the Commit and therefore absent from the expected lines. Those are five: the
      // name, its text, a blank line between the records, and the two parts of the long text.
      ASSERT_EQ(AddText(s.TextHistory(), {"on screen, not saved"}), hr::Ok);
      history.serial = 3;
      history.lastLineCount = 1;
      history.lines = {lwfix::HistoryLine(1, 2, 4, "Mio", {100001}),
                       lwfix::HistoryLine(0, 2, 2, "\x82\xa0\x82\xa2", {100001}, {{0, 1, 1, 1, 0, "\x82\xa9", -1}}),
                       lwfix::BlankHistoryLine(), lwfix::HistoryLine(1, 3, 2, std::string(72, 'w')),
                       lwfix::HistoryLine(0, 3, 2, "www")};
    }
    const std::vector<u8> bytes = StateBytes(s);

    // The members in their order, the two text members as the fixture writes them.
    std::vector<u8> body;
    // Builds the body in slot order. The text window, the history and the movie words are made
    // independently of the members' own writing; the other slots are taken from the state itself,
    // so for them only the place and the absence of extra bytes are checked.
    for (u32 i = 0; i < kSaveStateSlotCount; ++i) {
      const auto slot = static_cast<SaveStateSlot>(i);
      std::vector<u8> part;
      if (slot == SaveStateSlot::TextWindow)
        part = lwfix::TextPackImage(pack).Bytes();
      else if (slot == SaveStateSlot::TextHistory)
        part = lwfix::TextHistoryImage(history).Bytes();
      else if (slot == SaveStateSlot::MovieNumber)
        part = {static_cast<u8>(s.GetMovieNumber()), 0, 0, 0};
      else if (slot == SaveStateSlot::MovieMode)
        part = {static_cast<u8>(s.GetMovieMode()), 0, 0, 0};
      else
        part = MemberBytes(s, slot);
      body.insert(body.end(), part.begin(), part.end());
    }
    // The size in the header counts the body alone, without the 14 header bytes, so it can be
    // filled in only once the body is complete.
    std::vector<u8> expected = lwfix::SaveChunkHeader({'L', 'S', 'P', 'D'}, 1, static_cast<u32>(body.size()));
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(bytes, expected) << populated;

    CLocalSavePrivateData back;
    ASSERT_EQ(back.Initialize(), hr::Ok);
    ASSERT_EQ(ReadState(back, bytes), hr::Ok) << populated;
    EXPECT_EQ(StateBytes(back), bytes) << populated;
    EXPECT_EQ(std::u16string(back.TextInfoPack()->SkinName()), populated ? u"Harbour" : u"Normal");
    EXPECT_EQ(back.TextHistory()->GetLineCount(), history.lines.size());
    // The limits belong to the game's history and must still be in force after a load has replaced
    // its lines.
    EXPECT_EQ(back.TextHistory()->GetMaxRecords(), kGameTextHistoryRecords);
    EXPECT_EQ(back.TextHistory()->GetDisplayParam(), kGameTextHistoryLineBytes);
  }
}

TEST_F(GameStateText, ALoadSwapsTheTextMembersInPlaceAndAFailedOneChangesNothing) {
  CTextRecord* history = GetTextHistory();
  CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history, State().TextHistory());
  ASSERT_EQ(pack, State().TextInfoPack());
  // A history line is passed with its length in front: 5 in four bytes, low byte first, then the
  // letters.
  const std::vector<u8> line = {5, 0, 0, 0, 's', 'a', 'v', 'e', 'd'};
  ASSERT_EQ(AddTextHistoryLine(line.data(), 1, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0), hr::Ok);
  ASSERT_EQ(history->Commit(), hr::Ok);
  ASSERT_EQ(pack->SetSkinName(u"Saved"), hr::Ok);
  ASSERT_EQ(WriteLocalSavePrivateData(122, &State()), hr::Ok);
  const std::vector<u8> saved = StateBytes(State());

  // From here both text members get values that differ from the saved ones, so the load at the end
  // has to change each of them and the failed load has something to leave alone.
  ClearTextHistory();
  EXPECT_EQ(history->GetLineCount(), 0u);
  const std::vector<u8> later = {5, 0, 0, 0, 'l', 'a', 't', 'e', 'r'};
  ASSERT_EQ(AddTextHistoryLine(later.data(), 1, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0), hr::Ok);
  ASSERT_EQ(history->Commit(), hr::Ok);
  ASSERT_EQ(pack->SetSkinName(u"Later"), hr::Ok);
  const std::vector<u8> now = StateBytes(State());

  // A work file whose history is damaged is refused before anything changes.
  std::vector<u8> broken = FileBytes(122);
  const auto trec = std::search(broken.begin(), broken.end(), std::begin("TREC"), std::end("TREC") - 1);
  ASSERT_NE(trec, broken.end());
  trec[5] ^= 1;
  {
    // The damaged bytes go to slot 123, which leaves the file in slot 122 whole for the load that
    // must succeed.
    lwfix::FixtureImage f;
    f.Append(broken.data(), broken.size());
    ASSERT_TRUE(f.Save(LocalSavePath(123)));
  }
  lwtest::TraceCapture trace;
  // The target is the live state. Had the history been read straight into it, the members in front
  // of the damaged one would already be overwritten when the error came up.
  EXPECT_EQ(LoadLocalSavePrivateData(123, &State(), 0), kHrBrokenData);
  EXPECT_EQ(StateBytes(State()), now);

  ASSERT_EQ(LoadLocalSavePrivateData(122, &State(), 0), hr::Ok);
  // Code that fetched these pointers before the load goes on using them, so a load has to refill
  // the objects and must not put new ones in their place.
  EXPECT_EQ(GetTextHistory(), history) << "the members handed out stay the current ones";
  EXPECT_EQ(GetCurrentTextInfoPack(), pack);
  EXPECT_EQ(StateBytes(State()), saved);
  EXPECT_EQ(std::u16string(pack->SkinName()), u"Saved");
  ASSERT_EQ(history->GetLineCount(), 1u);
  EXPECT_EQ(history->GetLine(0)->GetText(), "saved");
}

// A member that provides no object.
class AbsentMember : public ISaveStateMember {
 public:
  // Each operation reports success, so only the null from Object sets this member apart and can
  // cause the refusal.
  HRESULT Reset() override { return hr::Ok; }
  void Clear() override {}
  HRESULT Write(plat::FileHandle) override { return hr::Ok; }
  HRESULT Read(plat::FileHandle) override { return hr::Ok; }
  HRESULT CopyFrom(ISaveStateMember*) override { return hr::Ok; }
  void* Object() override { return nullptr; }
};

TEST_F(GameStateText, RegistrationNeedsBothTextMembersAndAddingNeedsAHistory) {
  EXPECT_EQ(std::u16string(State().TextInfoPack()->SkinName()), u"Normal");
  UnregisterLocalSaveData();
  EXPECT_EQ(GetTextHistory(), nullptr);
  lwtest::TraceCapture trace;
  const std::vector<u8> line = {1, 0, 0, 0, 'x'};
  // Without a registered history the line is refused with its own error code and a single error
  // trace, while the clear below has to return quietly.
  EXPECT_EQ(AddTextHistoryLine(line.data(), 1, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0), kHrNoTextHistory);
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
  ClearTextHistory();

  for (SaveStateSlot slot : {SaveStateSlot::TextWindow, SaveStateSlot::TextHistory}) {
    // Replaces the factory for one slot, so the set declared next gets an absent member there and
    // normal ones elsewhere.
    ASSERT_EQ(RegisterSaveStateMember(slot, [] { return std::unique_ptr<ISaveStateMember>(new AbsentMember); }), hr::Ok);
    CLocalSaveData data;
    EXPECT_EQ(RegisterLocalSaveData(&data), hr::InvalidArg) << static_cast<u32>(slot);
    EXPECT_EQ(GetRegisteredLocalSaveData(), nullptr);
    EXPECT_EQ(GetCurrentTextInfoPack(), nullptr);
    // Takes the replacement factory out again. Left in place, the window's absent member would
    // also cause the second refusal, which would then say nothing about the history slot.
    ASSERT_EQ(RegisterSaveStateMember(slot, nullptr), hr::Ok);
  }
  ASSERT_EQ(RegisterLocalSaveData(&GetGameLocalSaveData()), hr::Ok);
  EXPECT_EQ(GetCurrentTextInfoPack(), State().TextInfoPack());
  EXPECT_EQ(GetTextHistory(), State().TextHistory());
  ASSERT_EQ(AddTextHistoryLine(line.data(), 1, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0), hr::Ok);
  EXPECT_EQ(State().TextHistory()->GetLineCount(), 1u);
}

TEST_F(GameStateText, ANewGameResetsTheWindowToNormalAndEmptiesTheHistory) {
  CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
  ASSERT_EQ(pack->SetSkinName(u"Other"), hr::Ok);
  ASSERT_EQ(pack->AddVoice(100001), hr::Ok);
  // Not committed, yet the line count below includes it: Commit matters for what is written, not
  // for what is counted.
  ASSERT_EQ(AddText(GetTextHistory(), {"read"}), hr::Ok);
  // Back to the start of the script: the history stays.
  ASSERT_EQ(GetGameLocalSaveData().ResetToStart(), hr::Ok);
  EXPECT_EQ(GetTextHistory()->GetLineCount(), 1u);
  EXPECT_EQ(pack->VoiceCount(), 0u);
  // A new game goes further than ResetToStart: it empties the history too and brings back the
  // Normal skin, in the same pack object.
  ResetLocalSaveState();
  EXPECT_EQ(std::u16string(pack->SkinName()), u"Normal");
  EXPECT_EQ(GetTextHistory()->GetLineCount(), 0u);
  EXPECT_EQ(GetCurrentTextInfoPack(), pack);
}

TEST_F(GameStateText, TheScenarioEngineResetsAndFindsTheOnePack) {
  CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
  ASSERT_NE(pack, nullptr);
  CLocalSceneParam scene;
  scene.Reset();
  EXPECT_EQ(GetSceneTextInfoPack(&scene), pack);
  lwtest::TraceCapture trace;
  EXPECT_EQ(GetSceneTextInfoPack(nullptr), nullptr);
  const struct {
    i32 index;
    bool resets;
  } cases[] = {{0, true}, {-1, true}, {1, false}, {-2, false}};
  // Index 0 and -1 both reach the one pack. 1 and -2 leave it alone, so the voice just added is
  // still there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(pack->AddVoice(7), hr::Ok);
    ResetTextInfoPack(c.index);
    EXPECT_EQ(pack->VoiceCount() == 0, c.resets);
    // Clears what a refused index left behind, so that each case starts without voices.
    pack->Reset();
  }
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 3u);  // the missing record and the two other indexes
}

}  // namespace
