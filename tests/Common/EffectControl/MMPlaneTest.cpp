// The screen plane: positions in clip space, texture coordinates, the sine
// table, and the quad, outline and triangle on the device.
#include "Common/EffectControl/Geometric/MMPlane.h"

#include <gtest/gtest.h>

#include "Common/EffectControl/TransitionFixture.h"

namespace transtest {
namespace {

struct Corner {
  float x, y;
};
void ExpectCorners(const CMMPlane& p, const Corner (&c)[4]) {
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.Vertices()[i].x, c[i].x) << "corner " << i;
    EXPECT_FLOAT_EQ(p.Vertices()[i].y, c[i].y) << "corner " << i;
  }
}

TEST(MMPlane, PositionsInClipSpace) {
  CMMPlane p;
  p.BuildPositions(0, 0, 1280, 720, 1.0f, 1.0f, 0);
  ExpectCorners(p, {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}});
  // A negative scale mirrors without moving.
  p.BuildPositions(0, 0, 1280, 720, -1.0f, 1.0f, 0);
  ExpectCorners(p, {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}});
  p.BuildPositions(0, 0, 640, 360, 1.0f, -1.0f, 0);
  ExpectCorners(p, {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}});
  // The pivot is read once; a positive position moves right and up.
  p.SetPivot(640, 360);
  p.BuildPositions(1280, 720, 640, 360, 1.0f, 1.0f, 0);
  ExpectCorners(p, {{1, 1}, {2, 1}, {1, 0}, {2, 0}});
  p.BuildPositions(0, 0, 640, 360, 1.0f, 1.0f, 0);
  ExpectCorners(p, {{-1, 1}, {0, 1}, {-1, 0}, {0, 0}});
  // A quarter turn: (x, y) becomes (-y, x).
  p.BuildPositions(0, 0, 1280, 720, 1.0f, 1.0f, 90);
  ExpectCorners(p, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}});
  // Corner colours and depth go into every build.
  p.SetColor(0x80112233u);
  p.SetVertexRgb(2, 0xABCDEF);
  p.SetVertexAlpha(3, 0x10);
  p.SetDepth(0.25f);
  p.BuildPositions(0, 0, 10, 10, 1.0f, 1.0f, 0);
  EXPECT_EQ(p.Vertices()[2].diffuse, 0x80ABCDEFu);
  EXPECT_EQ(p.Vertices()[3].diffuse, 0x10112233u);
  EXPECT_EQ(p.Vertices()[1].z, 0.25f);
  EXPECT_EQ(p.GetAlpha(), 0x80u);
  EXPECT_EQ(p.GetRgb(), 0x112233u);
}

TEST(MMPlane, SineTable) {
  struct {
    i32 degrees;
    double sine;
  } table[] = {{0, 0}, {360, 0}, {-360, 0}, {90, 1}, {270, -1}, {-90, -1}, {30, 0.5}, {150, 0.5}, {210, -0.5}};
  for (const auto& t : table) EXPECT_NEAR(TableSin(t.degrees), t.sine, 1e-12) << t.degrees;
  EXPECT_NEAR(TableSinF(30.05f), std::sin(30.0 * 3.14159265358979 / 180), 1e-12);  // tenths, cut toward zero
  EXPECT_NEAR(TableSinF(-90.0f), -1.0, 1e-12);
  EXPECT_EQ(TableSinF(std::numeric_limits<float>::infinity()), 0.0);
  EXPECT_EQ(NormalizeDegrees(-1), 359);
  EXPECT_EQ(NormalizeDeciDegrees(-3601), 3599);
  EXPECT_FLOAT_EQ(DegreesToRadians(180.0f), 3.141594f);
  EXPECT_FLOAT_EQ(RadiansToDegrees(DegreesToRadians(45.0f)), 45.0f);
  char16_t text[] = u"Mask.WAG";
  AsciiToLowerW(text);
  EXPECT_EQ(std::u16string(text), u"mask.wag");
}

TEST_F(TransitionTest, PlaneTexCoordsAndDrawing) {
  CMMPlane p;
  const Rect r{0, 0, 640, 360};
  p.BuildPositions(0, 0, 640, 360, 1.0f, 1.0f, 0);
  p.BuildTexCoords(shared_, &r, nullptr, nullptr);
  EXPECT_NEAR(p.Vertices()[0].u0, 0.000244f, 1e-6f);
  EXPECT_NEAR(p.Vertices()[3].u0, 0.312794f, 1e-6f);
  EXPECT_NEAR(p.Vertices()[0].v0, 0.000244f, 1e-6f);
  EXPECT_NEAR(p.Vertices()[3].v0, 0.176075f, 1e-6f);
  // Without a rectangle the whole texture, with the edge bias.
  p.BuildTexCoords(shared_, nullptr, shared_, &r);
  EXPECT_FLOAT_EQ(p.Vertices()[3].u0, 1.00005f);
  EXPECT_NEAR(p.Vertices()[3].u1, 0.312794f, 1e-6f);

  // Without a device nothing is drawn and the pivot is spent all the same.
  p.SetPivot(5, 5);
  EXPECT_LT(p.Draw(0, 0, shared_, &r, nullptr, nullptr, 1.0f, 1.0f, 0), 0);
  p.BuildPositions(0, 0, 1280, 720, 1.0f, 1.0f, 0);
  EXPECT_FLOAT_EQ(p.Vertices()[0].x, -1.0f);

  // An untextured triangle over the screen: apex at the top middle.
  CGraphics& graphics = TheGraphics();
  ASSERT_EQ(graphics.BeginScene(), hr::Ok);
  graphics.RestoreDefaultStates();
  g::Device* d = graphics.GetDevice();
  d->Clear(0, nullptr, g::clearflag::Target | g::clearflag::ZBuffer, 0xFF000000u, 1.0f, 0);
  p.BindDevice(d);
  d->SetRenderState(g::RS::Lighting, 0);
  p.SetColor(0xFF00FF00u);
  EXPECT_EQ(p.DrawTriangle(0, 0, 1280, 720, 1.0f, 1.0f, 0), hr::Ok);
  // And the outline of the top-left quarter in red.
  p.SetColor(0xFFFF0000u);
  const Rect quarter{0, 0, 640, 360};
  EXPECT_EQ(p.DrawOutline(0, 0, &quarter, 1.0f, 1.0f, 0), hr::Ok);
  graphics.EndScene();
  const g::Image s = Screen();
  EXPECT_EQ(s.At(640, 700), 0xFF00FF00u);
  EXPECT_EQ(s.At(645, 30), 0xFF00FF00u);
  EXPECT_EQ(s.At(700, 30) & 0xFFFFFFu, 0u);
  EXPECT_EQ(s.At(20, 20) & 0xFFFFFFu, 0u);
  EXPECT_EQ(s.At(1260, 700), 0xFF00FF00u);
  // The outline's bottom edge runs along the line between rows 359 and 360.
  EXPECT_TRUE((s.At(320, 359) & 0xFFFFFFu) == 0xFF0000u || (s.At(320, 360) & 0xFFFFFFu) == 0xFF0000u);
  EXPECT_EQ(s.At(400, 600) & 0xFFFFFFu, 0x00FF00u);
}

}  // namespace
}  // namespace transtest
