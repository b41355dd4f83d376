#include <gtest/gtest.h>

#include <array>

#include "PixelOps/ToneTables.h"

namespace {

using Table = std::array<u8, 256>;

Table Identity() {
  Table t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<u8>(i);
  return t;
}

TEST(ToneTables, IdentityIsOneConstantRamp) {
  EXPECT_EQ(IdentityTable(), IdentityTable());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(IdentityTable()[i], i);
}

TEST(ToneTables, GammaCurves) {
  Table t;
  EXPECT_TRUE(MakeGammaTable(t.data(), 2.2, IdentityTable()));
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 20);
  EXPECT_EQ(t[2], 28);
  EXPECT_EQ(t[64], 136);
  EXPECT_EQ(t[128], 186);
  EXPECT_EQ(t[255], 255);
  EXPECT_TRUE(MakeGammaTable(t.data(), 0.5, IdentityTable()));
  EXPECT_EQ(t[128], 64);
  // Gamma 1 with no source maps the table onto itself unchanged.
  Table ramp = Identity();
  ramp[3] = 200;
  Table same = ramp;
  EXPECT_TRUE(MakeGammaTable(same.data(), 1.0));
  EXPECT_EQ(same, ramp);
  // Gamma 0 empties the table whatever the source holds.
  EXPECT_TRUE(MakeGammaTable(same.data(), 0.0, IdentityTable()));
  EXPECT_EQ(same, Table{});
  EXPECT_TRUE(MakeGammaTable(ramp.data(), -0.0));
  EXPECT_EQ(ramp, Table{});
  EXPECT_FALSE(MakeGammaTable(nullptr, 2.2, IdentityTable()));
}

TEST(ToneTables, LevelsStretchAndStep) {
  struct Case {
    i32 low, high;
    std::array<std::pair<int, int>, 5> entries;  // index, value
  };
  const Case cases[] = {
      {0, 255, {{{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}}},
      {64, 192, {{{64, 0}, {65, 1}, {128, 127}, {191, 253}, {192, 255}}}},
      {16, 235, {{{0, 0}, {16, 0}, {235, 254}, {236, 255}, {255, 255}}}},
      {100, 101, {{{0, 0}, {100, 0}, {101, 255}, {200, 255}, {255, 255}}}},
      // An empty range is a hard step at low instead of a division by zero.
      {100, 100, {{{0, 0}, {100, 0}, {101, 255}, {200, 255}, {255, 255}}}},
      {0, 0, {{{0, 0}, {1, 255}, {128, 255}, {254, 255}, {255, 255}}}},
      // A range given high to low falls from 255 after low.
      {200, 100, {{{0, 255}, {200, 255}, {250, 127}, {255, 114}, {100, 255}}}},
  };
  for (const Case& c : cases) {
    Table t;
    EXPECT_TRUE(MakeLevelsTable(t.data(), c.low, c.high, IdentityTable()));
    for (auto [i, v] : c.entries) EXPECT_EQ(t[i], v) << c.low << ".." << c.high << " entry " << i;
    for (int i = 1; i < 256; ++i)
      if (c.low <= c.high) {
        EXPECT_GE(t[i], t[i - 1]) << "rising";
      }
  }
  EXPECT_FALSE(MakeLevelsTable(nullptr, 0, 255));
  EXPECT_FALSE(MakeLevelsTable(nullptr, 7, 7));
}

// Without a source a table maps its own entries: curves chain.
TEST(ToneTables, ChainsInPlace) {
  Table twice;
  MakeLevelsTable(twice.data(), 64, 192, IdentityTable());
  MakeLevelsTable(twice.data(), 64, 192);
  Table once;
  MakeLevelsTable(once.data(), 64, 192, IdentityTable());
  Table want;
  MakeLevelsTable(want.data(), 64, 192, once.data());
  EXPECT_EQ(twice, want);
  Table g;
  MakeGammaTable(g.data(), 2.2, IdentityTable());
  Table gl = g;
  MakeLevelsTable(gl.data(), 16, 235);
  Table wantGl;
  MakeLevelsTable(wantGl.data(), 16, 235, g.data());
  EXPECT_EQ(gl, wantGl);
}

}  // namespace
