#pragma once
// Writer of scenario flag database files (definition text, code page 932):
// sets of flags and separators in the order given.
#include <optional>
#include <string>
#include <vector>

#include "lwfixture/lib/DefWriter.h"

namespace lwfix {

struct FlagEntrySource {
  bool separator = false;
  std::u16string name;  // the flag's name, or the separator's text
  std::optional<i32> index;             // an "index" statement after the flag
  std::optional<std::u16string> comment;  // a "comment" statement after it
};

struct FlagSetSource {
  std::u16string first, second;  // the two texts of the "flags" statement
  i32 value = 0;
  std::vector<FlagEntrySource> entries;
};

std::vector<DefStatementSource> FlagDatabaseStatements(const std::vector<FlagSetSource>& sets);
// The text form, ready to be read (code page 932).
std::string BuildFlagDatabaseText(const std::vector<FlagSetSource>& sets);

}  // namespace lwfix
