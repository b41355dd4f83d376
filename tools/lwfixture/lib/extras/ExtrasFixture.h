#pragma once
// The extras screens' pictures and scenes, for tests and the demo data: the
// seven "Apx" image sets of "gd.arc" painted at the rectangles the screens
// read (Game/appendixpart/AppendixLayout.h) so they look like a small real
// game, and "rm.bin", the replay script: its first label plays the demo's
// opening from the base scene (main2.bin, which ends a replay before its
// question), each of the twelve others a short scene that ends with command
// 199.
#include <map>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// Each empty with *error when a label cannot be drawn.
std::vector<u8> BuildApxCommonWag(std::string* error = nullptr);
std::vector<u8> BuildApxCgWag(std::string* error = nullptr);
std::vector<u8> BuildApxCgThumbWag(std::string* error = nullptr);
std::vector<u8> BuildApxRmWag(std::string* error = nullptr);
std::vector<u8> BuildApxSongWag(std::string* error = nullptr);
std::vector<u8> BuildApxSongTitleWag(std::string* error = nullptr);
std::vector<u8> BuildApxSongCreditWag(std::string* error = nullptr);
// Where the first replay scene goes on: the demo's base scene at its start.
inline constexpr const char* kOpeningScript = "main2";
inline constexpr const char* kOpeningLabel = "_begin";
// The replay script's assembly text.
std::string ReplayScenarioSource();
// The compiled replay script "rm" (empty with *error on an assembly fault).
std::vector<u8> BuildReplayScenario(std::string* error = nullptr);

struct NamedFile {
  std::string name;  // the entry name ("ApxCommon.wag", "rm.bin")
  std::string archive;  // "gd.arc" or "qel.arc"
  std::vector<u8> bytes;
};
// Every file above; false with *error naming the file that failed.
bool BuildExtrasFiles(std::vector<NamedFile>* out, std::string* error);

// A background image set for CG pictures: image n has the size given in
// `sizes` (a painted scene), every other image below the largest n is a
// small placeholder.
std::vector<u8> BuildCgPictureSet(const std::map<u32, Point>& sizes);

// Writes the files as loose entries under the data root ("gd/ApxCg.wag",
// "qel/rm.bin"). False with *error when drawing or writing fails.
bool WriteExtrasData(const std::u16string& dataRoot, std::string* error = nullptr);

}  // namespace lwfix
