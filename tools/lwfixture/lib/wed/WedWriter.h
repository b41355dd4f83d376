#pragma once
// The wed objects' files: key-frame definitions of the 3D sub-animation (in
// the definition-file text and binary forms) and the "AdWO" record of a wed
// object's parameter block.
//
//   KeyFrame <time> { <Key> <numbers...> <none|linear|spline>; ... }
//
// The record image names the whole record "record" (tag at 0, words from 4,
// the low byte of word 17 at 72, the CRC at 73), so tests break it with the
// image's knobs.
#include <array>
#include <string>
#include <vector>

#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

struct SubAnimKeySource {
  std::u16string statement;  // "BgColor", "CamFov", ...
  std::vector<i32> numbers;
  std::u16string interpolation = u"linear";
};

struct SubAnimKeyFrameSource {
  i32 time = 0;
  std::vector<SubAnimKeySource> keys;
  bool block = true;  // false: "KeyFrame <time>;" without a block
};

std::vector<DefStatementSource> SubAnimStatements(const std::vector<SubAnimKeyFrameSource>& frames);
std::string BuildSubAnimText(const std::vector<SubAnimKeyFrameSource>& frames);
FixtureImage BuildSubAnimBinary(const std::vector<SubAnimKeyFrameSource>& frames);

constexpr u64 kWedRecordWordsOffset = 4;
constexpr u64 kWedRecordLastByteOffset = 72;
FixtureImage WedObjectRecordImage(const std::array<u32, 18>& words);

}  // namespace lwfix
