#pragma once
// The source position every trace and error call carries: the source file's
// path relative to src/, shown with '\' separators as the log expects, and
// the line. LW_HERE gives a pointer to a static position at the call site.
#include <array>
#include <cstddef>

#include "platform/base/Types.h"

struct SourcePos {
  const char* file;
  u32 line;
};

namespace lw::detail {
template <size_t N>
consteval std::array<char, N> BackslashPath(const char (&path)[N]) {
  std::array<char, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = path[i] == '/' ? '\\' : path[i];
  return out;
}
}  // namespace lw::detail

#define LW_HERE                                                                         \
  ([]() -> const ::SourcePos* {                                                         \
    static constexpr auto lw_path_ = ::lw::detail::BackslashPath(__FILE__);             \
    static constexpr ::SourcePos lw_pos_{lw_path_.data(), static_cast<u32>(__LINE__)}; \
    return &lw_pos_;                                                                    \
  }())
