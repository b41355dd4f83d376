/*
 * Turns flag sets into definition statements, one block per set, and hands that list to
 * BuildDefText for the file text.
 */
#include "lwfixture/lib/scenario/FlagDatabaseWriter.h"

#include "platform/base/Text.h"

namespace lwfix {

std::vector<DefStatementSource> FlagDatabaseStatements(const std::vector<FlagSetSource>& sets) {
  std::vector<DefStatementSource> out;
  auto number = [](i32 v) { return Num(plat::Utf8ToUtf16(std::to_string(v))); };
  for (const FlagSetSource& set : sets) {
    out.push_back({kDefBlockStart, {Id(u"flags"), Str(set.first), Str(set.second), number(set.value)}});
    for (const FlagEntrySource& e : set.entries) {
      // An entry's optional statements must follow its own, since nothing but their order ties
      // them to it.
      out.push_back({kDefStatement, {Id(e.separator ? u"separator" : u"flag"), Str(e.name)}});
      // Tests presence, not value, so an index of 0 is still written.
      if (e.index) out.push_back({kDefStatement, {Id(u"index"), number(*e.index)}});
      if (e.comment) out.push_back({kDefStatement, {Id(u"comment"), Str(*e.comment)}});
    }
    out.push_back({kDefBlockEnd, {}});
  }
  return out;
}

std::string BuildFlagDatabaseText(const std::vector<FlagSetSource>& sets) {
  return BuildDefText(FlagDatabaseStatements(sets));
}

}  // namespace lwfix
