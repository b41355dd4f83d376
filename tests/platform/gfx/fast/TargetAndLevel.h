#pragma once
// The parameters of the equivalence suites that run on several targets and
// SIMD levels, and readable test names for them ("X8R8G8B8_Avx2").
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace gfxtest {

using TargetAndLevel = std::tuple<plat::gfx::Format, plat::gfx::fast::SimdLevel>;

inline std::string TargetAndLevelName(const ::testing::TestParamInfo<TargetAndLevel>& info) {
  namespace fmt = plat::gfx::fmt;
  using plat::gfx::fast::SimdLevel;
  const plat::gfx::Format f = std::get<0>(info.param);
  std::string name = f == fmt::X8R8G8B8   ? "X8R8G8B8"
                     : f == fmt::A8R8G8B8 ? "A8R8G8B8"
                     : f == fmt::R5G6B5   ? "R5G6B5"
                                          : "Format" + std::to_string(f);
  switch (std::get<1>(info.param)) {
    case SimdLevel::Scalar: return name + "_Scalar";
    case SimdLevel::Sse2: return name + "_Sse2";
    case SimdLevel::Avx2: return name + "_Avx2";
    case SimdLevel::Avx512: return name + "_Avx512";
  }
  return name + "_Level" + std::to_string(static_cast<int>(std::get<1>(info.param)));
}

}  // namespace gfxtest
