#pragma once
// The "wag" command for the fixture writer's command line:
//   wag <out.wag> [images [width [height [alpha 0|1 [seed]]]]]
// writes an image set of procedural test pictures (odd images get an alpha
// stream when alpha is 1). Answers the process exit code; usage errors give 2.
#include <string>
#include <vector>

namespace lwfix {
int RunWagCommand(const std::vector<std::string>& args);
}
