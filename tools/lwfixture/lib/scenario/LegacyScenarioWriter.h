#pragma once
// Writer of the older compiled scenario files and of their parameter files.
// The last 16 bytes of a scenario are the MD5 of everything before them:
// after changing a field, StampLegacyMd5 recomputes it (or leave it stale to
// make a broken file). Field offsets are in legacyfield.
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

namespace legacyfield {
constexpr size_t kRunKeyDigest = 0;
constexpr size_t kContentId = 16;
constexpr size_t kSourceName = 32;
constexpr size_t kLabelCount = 292;
constexpr size_t kCommandSize = 296;
constexpr size_t kThird = 300;
constexpr size_t kLabels = 304;
}  // namespace legacyfield

struct LegacyLabelSource {
  u32 a = 0, b = 0, offset = 0;
};
struct LegacyCommandSource {
  u16 code = 0;
  u16 word = 0;
  u32 value = 0;
  u32 paramOffset = 0;
};
struct LegacyScenarioSource {
  std::u16string runKey = u"run key";
  u32 fileId = 1;
  u8 contentId[16] = {1};
  std::u16string sourceName;  // written as code page 932, scrambled
  u32 third = 0;
  std::vector<LegacyLabelSource> labels;
  std::vector<LegacyCommandSource> commands;
  std::vector<u8> extra;  // bytes between the commands and the MD5
};
std::vector<u8> BuildLegacyScenario(const LegacyScenarioSource& source);
void StampLegacyMd5(std::vector<u8>* bytes);

// A parameter file: id, name, then chains of {u32 value; u32 n; n bytes}.
class LegacyParamFile {
 public:
  LegacyParamFile(const u8 id[16], std::u16string_view name);
  // Appends a chain; answers its offset from the file's first byte.
  u32 AddChain(const std::vector<std::pair<u32, std::string>>& blocks);
  const std::vector<u8>& Bytes() const { return bytes_; }

 private:
  std::vector<u8> bytes_;
};

// Text source of the command-line row: "source NAME", "third N",
// "label A B RECORD", "op CODE [PARAM_OFFSET]".
bool ParseLegacyScenarioSource(const std::string& text, LegacyScenarioSource* out, std::string* error);

}  // namespace lwfix
