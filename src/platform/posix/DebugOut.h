#pragma once
// Output for an attached debugger. Here: standard error when the environment
// variable LANTERNWAKE_DEBUG_OUTPUT is set, otherwise dropped.
#include <string_view>

namespace plat {
void DebugOutput(std::u16string_view text);
}
