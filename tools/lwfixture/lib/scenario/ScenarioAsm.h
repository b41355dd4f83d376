#pragma once
// Writer of compiled scenario files ("TIRN") and a small assembler for them.
//
// Assembly text, one item per line ('#' at the start of a word starts a comment):
//   @A name            jump label on the next command  (also @B call, @C return)
//   op <opcode> [mode=<n>] [value=<n>] [count=<n>] <params...>
//   data <name> <u32> <u32> ...        raw pool data, addressed by p:<name>
//   text [op=<n>] [name] [number=<n>] [voice=<n>] "line"... ruby:<l>:<c>:<b>:<p>:"ruby"...
//                      a text command: the header cell (aux 1 with `name`)
//                      points at the pool pair {number, voice}, one string
//                      cell per line, one cell per ruby record; the command
//                      word holds the line count and the ruby count.
//                      ruby:<l>:<c>:<b>:<p>:<stored length>:"ruby" stores
//                      another length, ruby:-1 a cell without a record;
//                      lines=, rubies= and count= override the counts.
// Parameters:
//   i:<int>    integer                r:<int>   referencable integer
//   v:<var>    variable (a name from the variable map, or a number: the id)
//   a:<n>      call argument n        as:<n>    string call argument n
//   s:"text"   string (UTF-8 in the source, code page 932 in the file)
//   s+:"text"  string that continues at the pool cursor (offset 0xFFFFFFFF)
//   p:<name>   pool address of a data item, p:#<offset> a raw pool offset;
//              p@<aux>:<name> the same with the record's aux word set
//   raw:<12 hex digits>   the record's last six bytes
//   t:<type>:<aux>:<value>  any record, as given (for broken files)
// <opcode> is a number or the name of an adventure command ("TextShow",
// "Choice", ...). `mode=` sets bytes 4-5 of the command word, `value=` the whole word, and
// `count=` the record's parameter count (default: the number of parameters).
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

struct ScenarioLabel {
  std::string name;  // code page 932
  u32 value = 0;     // offset of the labelled command in the command section
};

// A file before it is written: tests may change any part of it.
struct ScenarioImage {
  std::vector<ScenarioLabel> jump, call, ret;  // tables A, B, C
  std::vector<u8> commands;                    // section D
  std::vector<u8> pool;                        // section E, as stored (scrambled strings)
  bool sortLabels = true;
};

// Knobs for broken files. Header fields are overridden before the header's
// CRC is computed ("set a field, keep the CRC valid"); `badCrc` spoils the
// trailer of one block afterwards.
struct ScenarioWriteKnobs {
  std::optional<u32> magic, version;
  std::optional<u32> count[3], size[3];  // tables A, B, C
  std::optional<u32> sizeD, sizeE;
  int badCrc = -1;  // 0 header, 1..3 tables A..C, 4 commands, 5 pool
};

std::vector<u8> WriteScenarioImage(const ScenarioImage& image, const ScenarioWriteKnobs& knobs = {});

// Assembles text into an image. Variables map names to ids (global index, or
// 0x8000 + local index). Answers false with a message naming the line.
bool AssembleScenario(std::string_view source, const std::map<std::string, u32>& variables, ScenarioImage* out,
                      std::string* error);

// Assemble and write in one go; an assembly error is fatal to the caller's
// test, so it is returned as an empty vector with the message in *error.
std::vector<u8> BuildScenario(std::string_view source, const std::map<std::string, u32>& variables = {},
                              std::string* error = nullptr, const ScenarioWriteKnobs& knobs = {});

}  // namespace lwfix
