// The "scn" and "var" sub-commands: compiled scenarios and variable lists
// from their text sources.
#include <cstdio>
#include <map>
#include <string>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"

namespace lwfix {
namespace {

// The bytes are copied unchanged, with no decoding or line-end conversion; out is left as it was
// when the read fails.
bool ReadText(const std::string& path, std::string* out) {
  std::vector<u8> bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

// Reports both kinds of failure on stderr itself, so callers only have to return 1. When a line
// does not parse, entries may already hold those of the lines before it.
bool LoadVariables(const std::string& path, std::vector<lwfix::VariableListEntry>* entries) {
  std::string text, error;
  if (!ReadText(path, &text)) {
    std::fprintf(stderr, "lwfixture: cannot read %s\n", path.c_str());
    return false;
  }
  if (!lwfix::ParseVariableList(text, entries, &error)) {
    std::fprintf(stderr, "lwfixture: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 for a failed read, build or write, 0 on success. The
// output is written only after the build has succeeded.
int RunScenarioCommand(const CommandArgs& args) {
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr, "usage: lwfixture scn OUT.bin SOURCE [VARIABLES]\n");
    return 2;
  }
  // Stays empty when no VARIABLES file is given.
  std::map<std::string, u32> variables;
  if (args.size() == 3) {
    std::vector<lwfix::VariableListEntry> entries;
    if (!LoadVariables(args[2], &entries)) return 1;
    // A repeated name keeps its last id: "global 3 a" followed by "local 1 a" leaves a at 0x8001.
    for (const auto& e : entries) variables[e.name] = e.id;
  }
  std::string source, error;
  if (!ReadText(args[1], &source)) {
    std::fprintf(stderr, "lwfixture: cannot read %s\n", args[1].c_str());
    return 1;
  }
  std::vector<u8> bytes = lwfix::BuildScenario(source, variables, &error);
  // An empty result is the sign of failure, and error then holds the reason.
  if (bytes.empty()) {
    std::fprintf(stderr, "lwfixture: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  if (!WriteBytes(args[0], bytes)) {
    std::fprintf(stderr, "lwfixture: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

int RunVariableListCommand(const CommandArgs& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: lwfixture var OUT.var VARIABLES\n");
    return 2;
  }
  std::vector<lwfix::VariableListEntry> entries;
  if (!LoadVariables(args[1], &entries)) return 1;
  // An empty list is still written, as a 32-byte header and the two CRC bytes.
  if (!WriteBytes(args[0], lwfix::WriteVariableList(entries))) {
    std::fprintf(stderr, "lwfixture: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
