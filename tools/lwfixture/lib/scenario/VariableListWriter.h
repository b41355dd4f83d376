#pragma once
// Writer of the variable list file (".var") and of "SVAR" blocks, with knobs
// for broken files.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

struct VariableListEntry {
  std::string name;  // UTF-8; written as code page 932
  u32 id = 0;        // global index, or 0x8000 + local index
};

struct VariableListKnobs {
  std::optional<u32> version;
  std::optional<u32> count;     // the header's entry count
  std::optional<u32> magic;     // the first four bytes, read little-endian
  int flipByte = -1;            // a byte to change after writing (the CRC stays)
};

std::vector<u8> WriteVariableList(const std::vector<VariableListEntry>& entries, const VariableListKnobs& knobs = {});

// Reads "global <index> <name>" / "local <index> <name>" lines.
bool ParseVariableList(const std::string& text, std::vector<VariableListEntry>* out, std::string* error);

}  // namespace lwfix
