#pragma once
// Writer of the script threads' position records as a game state holds them:
// the "LSLh" chunk with the number of threads besides the main one, then for
// every thread its "LSNP" record and its "CLST" call stack. The records are
// written in the order given (the engine writes the main thread first and
// the others ordered by path, parents before children).
//
// Block names for the knobs: "LSLhHead", "LSLh" (count and CRC), and per
// thread i "LSNP<i>", "CLST<i>" and "CLST<i>.<e>" per call-stack entry.
#include <array>
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct ScenarioCallParams {
  std::u16string file;   // the first 64 characters are stored
  std::u16string label;  // the first 64
  u32 position = 0;
  u8 argumentFrame = 0;
};

struct ScenePositionParams {
  u32 version = 1;
  std::vector<u16> path = {0};  // up to ten numbers, root first
  i64 pathLengthField = -1;     // knob: a length written in place of path.size()
  std::u16string saveTitle;     // the first 18 characters are stored
  std::u16string scriptName = u"main";
  u32 scriptOffset = 0, subPosition = 0;
  std::array<u8, 16> returnPoint = {};
  std::u16string label = u"main";
  std::u16string jump1File = u"main", jump1Label, jump2File = u"main", jump2Label;
  u32 reservedA = 0, userWord = 0, kind1 = 0, kind2 = 0;
  u32 textSize = 100, textColour = 0xFFFFFF, subColour = 0x202020, subColour2 = 0x202020;
  u32 reservedB = 0, currentWindow = 0, pictureAlign = 0;
  u8 reservedByte = 0;
  // Saved titles, entry 0 pushed first; each entry is stored whole (36
  // characters). Entries beyond the depth keep what they held.
  std::vector<std::u16string> titleStack;
  i64 titleDepthField = -1;  // knob: a depth in place of titleStack.size()
  std::vector<ScenarioCallParams> calls;  // oldest first
  i64 callCountField = -1;                // knob: a count in place of calls.size()
};

// "LSLh" with its count, then each record's "LSNP" and "CLST" (threads[0] is
// the main thread); `countField` (when not negative) replaces the count.
FixtureImage ScenePositionImage(const std::vector<ScenePositionParams>& threads, i64 countField = -1);
// One thread's "LSNP" and "CLST" blocks, named with the index `i`.
void AppendScenePosition(FixtureImage* image, const ScenePositionParams& p, u32 i);

}  // namespace lwfix
