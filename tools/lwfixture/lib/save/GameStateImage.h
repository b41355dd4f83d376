#pragma once
// Builder of a whole game state ("LSPD" chunk, version 1) for tests and the
// demo data, written from the byte layout alone: the script threads'
// position records, the text-window pack, the local scenario variables, the
// call stack's argument frames, the text history, the scene objects, the
// sound objects and the sound stack, the playing movie (two plain words),
// the adventure chunk, the field-map chunk and the status chunk, in that
// order. The defaults give the bytes of a fresh state; PopulatedGameState()
// fills every member.
//
// Block names: "LSPDHead", then each member's blocks under a prefix:
// "pos." (ScenePositionImage), "text." (TextPackImage), "vars.SVAR",
// "calls.frames", "hist." (TextHistoryImage), "objs." and "snds." (the "AdvM" blocks),
// "stack." (SoundStackImage), "adv." and "fmap." (AdvChunkImage); the status
// chunk "GCMDHead" and "GCMD".
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "lwfixture/lib/advobj/AdvStateWriter.h"
#include "lwfixture/lib/save/AdvChunkImage.h"
#include "lwfixture/lib/save/ScenePositionImage.h"
#include "lwfixture/lib/save/TextHistoryImage.h"
#include "lwfixture/lib/sound/SndStateWriter.h"
#include "lwfixture/lib/text/TextPackWriter.h"
#include "platform/base/Types.h"

namespace lwfix {

// One cell of an argument frame: kind 3, 5, 6 and 7 carry `value`, kind 4
// `text` (code page 932), other kinds nothing.
struct ParamCellParams {
  u32 kind = 3;
  u32 value = 0;
  std::string text;
};
using ParamFrameParams = std::vector<ParamCellParams>;

// The call stack block: frames from the top of the stack down, every word
// and text byte XORed with the scenario key, then a plain CRC.
FixtureImage CallStackImage(const std::vector<ParamFrameParams>& frames);

// An "SVAR" block of (name, value) pairs in the order given (the engine
// writes its names in ascending order); `countField` replaces the count.
FixtureImage VariableBlockImage(const std::vector<std::pair<std::u16string, i32>>& variables, i64 countField = -1);

struct SoundStateParams {
  std::vector<SndObjectParams> presets, objects;
};

enum class GameStateMember : u32 {
  ScenePositions = 0,
  TextWindow,
  Variables,
  CallStack,
  TextHistory,
  SceneObjects,
  SoundObjects,
  SoundStack,
  MovieNumber,
  MovieMode,
  Adventure,
  FieldMap,
  Status,
};
constexpr u32 kGameStateMemberCount = 13;

struct GameStateParams {
  u32 version = 1;
  std::vector<ScenePositionParams> threads = {ScenePositionParams{}};
  // A fresh window of the skin "Normal"; none leaves the member out (a state
  // of a game whose text window registered no member).
  std::optional<TextPackParams> textWindow = FreshTextWindow();
  // The local variables' names and values ("rv", ... as the name list has them).
  std::vector<std::pair<std::u16string, i32>> variables;
  std::vector<ParamFrameParams> callStack;
  // The committed history (none: a state without the member, as above).
  std::optional<TextHistoryParams> history = TextHistoryParams{};
  std::vector<AdvObjectParams> objectPresets, objects;
  SoundStateParams sounds;
  std::vector<SoundStateParams> soundStack;  // the stored levels, oldest first
  u32 movieNumber = 0, movieMode = 0;
  AdvChunkParams adventure;
  FieldMapChunkParams fieldMap;
  i32 status[3] = {0, 0, 0};

  static TextPackParams FreshTextWindow();
};

class GameStateImage {
 public:
  static GameStateImage Of(const GameStateParams& p);

  FixtureImage& Image() { return image_; }
  const std::vector<u8>& Bytes() const { return image_.Bytes(); }
  // Where a member begins, and the end of the chunk.
  u64 MemberOffset(GameStateMember m) const { return offsets_[static_cast<u32>(m)]; }
  u64 MemberSize(GameStateMember m) const;

 private:
  FixtureImage image_;
  u64 offsets_[kGameStateMemberCount + 1] = {};
};

// The containers around states that the save interfaces keep (no file of
// the game holds them): "LSPS" (a state and its thumbnail block), "LSD_" (one
// "LSPS") and "LSH_" (the "LSHH" head with count and cursor, then the sets).
// Block names: "LSPSHead", "LSD_Head", "LSH_Head", "LSHH".
FixtureImage StateSetImage(const std::vector<u8>& state, const std::vector<u8>& thumbnailPng);
FixtureImage SaveDataImage(const std::vector<u8>& set);
FixtureImage SaveHistoryImage(const std::vector<std::vector<u8>>& sets, u32 cursor, i64 countField = -1);

// A state with every member filled: the main thread and the threads (0, 3)
// and (0, 3, 1) with call stacks and a title stack, variables for the names
// "rv", "lFlag", "lCount", an argument frame, a text window with a speaker,
// lines, ruby, a voice and face commands, a text history of two texts with
// ruby, voices and a name line, a scene
// object, a looping sound with a fade and one stored sound level, movie 3 in
// mode 2, an active shake and smoothing, field-map events, set events and
// places, and status values.
GameStateParams PopulatedGameState();

}  // namespace lwfix
