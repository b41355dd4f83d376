#pragma once
#include <string>
#include <vector>

namespace lwfix {

// lwfixture pack <out> [images [width [height [sizes [kind]]]]]: an image pack of procedural pictures.
int RunPackCommand(const std::vector<std::string>& args);

}  // namespace lwfix
