#pragma once
// Seed inputs for the fuzz targets: for each target a few well-formed files
// in the layout its input takes (most targets read a first byte of knobs
// before the file itself), so that a run starts deep inside the reader
// rather than at its magic number. Written by "lwfixture seeds".
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

struct FuzzSeed {
  std::string name;
  std::vector<u8> bytes;
};

struct FuzzTargetSeeds {
  std::string target;  // the fuzz program's name, e.g. "fuzz_skin_file"
  std::vector<FuzzSeed> seeds;
};

// The seeds of every fuzz target, in a fixed order.
std::vector<FuzzTargetSeeds> AllFuzzSeeds();

}  // namespace lwfix
