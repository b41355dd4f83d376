/*
 * Checks CPolyWindow, which builds a framed window from nine source parts of one texture, by
 * reading back its vertices and by comparing a rendered picture with a golden. The fixture makes a
 * software device first, since its painted textures need one, and Layout() describes the painted
 * frame. A test hands a layout to Setup, sets position, size and looks, calls Update or Draw, and
 * then reads the vertices or counts. The later tests use Builds() to tell when vertices are made
 * again and when a kept build serves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/PolyWindow.h"
#include "platform/gfx/Image.h"

namespace {

namespace g = plat::gfx;

// A 64 x 64 frame texture: state 0 in the top-left 32 x 32 block, state 1
// to its right, state 2 below it. In each block: 8-pixel corners, 8-pixel
// edges of 16 and a 16 x 16 centre.
u32 FramePixel(u32 x, u32 y) {
  // The bottom-right block gets state 3, whose tint no entry of kStates points to, so seeing it on
  // the screen means a wrong source offset.
  const u32 state = (x >= 32 ? 1 : 0) + (y >= 32 ? 2 : 0);
  const u32 bx = x % 32, by = y % 32;
  const u32 col = bx < 8 ? 0 : bx < 24 ? 1 : 2, row = by < 8 ? 0 : by < 24 ? 1 : 2;
  const u32 tint[4] = {0x000000, 0x003060, 0x604000, 0x306000};
  u32 rgb;
  if (col != 1 && row != 1) {
    // Corners: a diagonal ramp, so a cut corner shows which end it kept.
    const u32 v = 80 + (bx % 8 + by % 8) * 10;
    // Before the tint the ramp runs from 80 to 80 + 14 * 10 = 220, and green tells the corners
    // apart: 0 top left, 120 top right, 60 bottom left, 180 bottom right.
    rgb = (v << 16) | ((col * 60 + row * 30) << 8) | 40;
  } else if (col == 1 && row == 1) {
    rgb = ((bx / 4 + by / 4) & 1) ? 0xD0D0D0 : 0x909090;  // centre checker
  } else {
    // Edges: stripes across their length, so repeats and stretches differ.
    const u32 along = col == 1 ? bx - 8 : by - 8;
    rgb = (along % 4 < 2) ? 0x20A0E0 : 0x1060A0;
  }
  const u32 alpha = (col == 1 && row == 1) ? 0xC0 : 0xFF;
  // The tint is added to the whole number, so one byte can carry into the next: 0xD0D0D0 +
  // 0x003060 gives 0xD10130. The mask drops a carry out of red, which would otherwise disturb the
  // alpha byte.
  return alpha << 24 | ((rgb + tint[state]) & 0xFFFFFF);
}

// Owns the device and the textures made through MakeTexture; a test may use those pointers until
// it ends but must not release them.
class PolyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system = g::CreateSoftSystem({});
    g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system.Get(), 0, g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         g::fmt::X8R8G8B8, g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0,
                                         false),
              hr::Ok);
    frame = MakeTexture(64, &FramePixel, u"frame");
    ASSERT_NE(frame, nullptr);
  }
  void TearDown() override {
    // The video textures go back first, then the system copies they were made from, and the device
    // last. The system reference is a member, so it outlives this method.
    for (CVTexture* t : videos) TheGraphics().ReleaseVideoTexture(t);
    videos.clear();
    systems.clear();
    TheGraphics().Destroy();
  }
  // Paints a square texture in system memory and has the device make a video texture from it. The
  // first step that fails gives null; on success the fixture's lists keep both textures.
  CVTexture* MakeTexture(u32 size, u32 (*pixel)(u32, u32), const char16_t* name) {
    auto sys = std::make_unique<CSTexture>();
    if (Failed(CTexture::CreateSystemTexture(sys.get(), &TheGraphics(), size, g::fmt::A8R8G8B8))) return nullptr;
    void* bits = nullptr;
    i32 pitch = 0;
    if (Failed(sys->LockRect(0, nullptr, 0, &bits, &pitch))) return nullptr;
    for (u32 y = 0; y < size; ++y) {
      // The pitch counts bytes and may exceed size * 4, so the row is found on a byte pointer
      // before the cast.
      auto* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch);
      for (u32 x = 0; x < size; ++x) row[x] = pixel(x, y);
    }
    sys->UnlockRect(0);
    CVTexture* video = nullptr;
    if (Failed(TheGraphics().CreateVideoTextureFor(&video, sys.get(), 1, false, name, true))) return nullptr;
    systems.push_back(std::move(sys));
    videos.push_back(video);
    return video;
  }
  // Describes state 0 of the frame picture. The size limits keep their defaults, which the tests
  // read back after Setup as 32 by 32 and 1280 by 720. edgeMode is for the top and bottom edges
  // only.
  PolyWindowLayout Layout(u32 edgeMode = polymode::Wrap | polymode::VFixed) {
    PolyWindowLayout l;
    l.leftWidth = l.rightWidth = l.topHeight = l.bottomHeight = 8;
    l.centerWidth = l.centerHeight = 16;
    // In part order: four corners, top, bottom, left, right, centre. The vertex tests rely on
    // quads 0 to 3 being the corners.
    const Point at[9] = {{0, 0}, {24, 0}, {0, 24}, {24, 24}, {8, 0}, {8, 24}, {0, 8}, {24, 8}, {8, 8}};
    for (u32 i = 0; i < 9; ++i) l.parts[i] = {at[i].x, at[i].y, 0};
    l.parts[polypart::Top].mode = l.parts[polypart::Bottom].mode = edgeMode;
    l.parts[polypart::Left].mode = l.parts[polypart::Right].mode = polymode::Fixed | polymode::VWrap;
    l.parts[polypart::Center].mode = polymode::Stretch | polymode::VStretch;
    l.stateOffsets = kStates;
    l.stateCount = 3;
    l.texture = frame;
    return l;
  }
  // The x range of quad q on the screen (before the half-pixel shift) and its u range in texels.
  static void QuadX(const CPolyWindow& w, u32 q, float* x0, float* x1, float* u0, float* u1) {
    // Needs an updated window. The factor 64 gives texels only for a 64-pixel texture such as
    // frame.
    const SpriteVertex* v = w.Vertices() + q * 4;
    *x0 = v[0].x + 0.5f, *x1 = v[1].x + 0.5f, *u0 = v[0].u * 64, *u1 = v[1].u * 64;
  }

  static constexpr Point kStates[3] = {{0, 0}, {32, 0}, {0, 32}};
  g::Ref<g::System> system;
  CVTexture* frame = nullptr;
  std::vector<std::unique_ptr<CSTexture>> systems;
  std::vector<CVTexture*> videos;
};

TEST_F(PolyWindowTest, SetupRefusesBadLayoutsAndKeepsThePreviousOne) {
  CPolyWindow w;
  PolyWindowLayout good = Layout();
  ASSERT_EQ(w.Setup(&good), hr::Ok);
  struct Case {
    const char* name;
    void (*spoil)(PolyWindowLayout&);
  };
  // Each case spoils a fresh copy of the good layout in one respect, so the refusal can only come
  // from that.
  const Case cases[] = {
      {"no texture", [](PolyWindowLayout& l) { l.texture = nullptr; }},
      {"negative part size", [](PolyWindowLayout& l) { l.centerHeight = -1; }},
      {"negative source", [](PolyWindowLayout& l) { l.parts[3].srcY = -4; }},
      {"minimum above maximum", [](PolyWindowLayout& l) { l.minWidth = 500, l.maxWidth = 400; }},
  };
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolyWindowLayout bad = Layout();
    c.spoil(bad);
    EXPECT_EQ(w.Setup(&bad), hr::InvalidArg);
  }
  EXPECT_EQ(w.Setup(nullptr), hr::InvalidArg);
  PolyWindowLayout now;
  ASSERT_EQ(w.GetLayout(&now), hr::Ok);
  // 8 + 16 + 8 from the good layout. The last refused one asked for 500 to 400, which would show
  // here if Setup stored values before checking them.
  EXPECT_EQ(now.minWidth, 32);
  EXPECT_EQ(now.maxWidth, 1280);
  EXPECT_EQ(now.maxHeight, 720);
  EXPECT_EQ(trace.Count(u"error"), 5u);
}

TEST_F(PolyWindowTest, SizesClampAndStatesNeedOffsets) {
  CPolyWindow w;
  PolyWindowLayout l = Layout();
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  // Sizes outside the limits are pulled to the nearest one: 0 becomes 32, 5000 becomes 1280 or
  // 720. Limits that would cross are refused instead, such as a minimum of 2000 or a maximum of
  // 10.
  w.SetSize(0, 0);
  EXPECT_EQ(w.Width(), 32);
  EXPECT_EQ(w.Height(), 32);
  w.SetSize(5000, 5000);
  EXPECT_EQ(w.Width(), 1280);
  EXPECT_EQ(w.Height(), 720);
  EXPECT_EQ(w.SetMinSize(2000, 10), hr::InvalidArg);
  EXPECT_EQ(w.SetMaxSize(10, 10), hr::InvalidArg);
  EXPECT_EQ(w.SetMaxSize(-1, -1), hr::Ok);  // the maxima become the minima
  w.SetSize(100, 100);
  EXPECT_EQ(w.Width(), 32);
  // Three offsets allow states 0 to 2; after the Setup without offsets even state 0 is refused.
  EXPECT_EQ(w.SetStatus(2), hr::Ok);
  EXPECT_EQ(w.SetStatus(3), hr::InvalidArg);
  l.stateOffsets = nullptr;
  l.stateCount = 0;
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  EXPECT_EQ(w.SetStatus(0), hr::InvalidArg);
  EXPECT_EQ(w.SetBlendMode(8), hr::InvalidArg);
  EXPECT_EQ(w.SetTexture(nullptr), hr::InvalidArg);
  // Nothing is drawn before a layout and a size exist.
  CPolyWindow empty;
  EXPECT_EQ(empty.Draw(&TheGraphics(), nullptr), hr::Ok);
  EXPECT_EQ(empty.TriangleCount(), 0u);
}

TEST_F(PolyWindowTest, WrappedEdgeIsCutAtTheCellEnd) {
  CPolyWindow w;
  PolyWindowLayout l = Layout();
  l.centerWidth = 10;
  l.parts[polypart::Top].srcX = 8;
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  w.SetPosition(100, 50);
  // Leaves 25 pixels between the corners for cells of 10, so the top edge needs copies of 10, 10
  // and 5.
  w.SetSize(8 + 25 + 8, 40);
  ASSERT_EQ(w.Update(), hr::Ok);
  // Quads: the four corners, then the top edge's three copies.
  float x0, x1, u0, u1;
  // Columns are x0, x1, u0, u1. The row starts at 100 + 8, each copy starts again at texel 8, and
  // the last stops at 8 + 5 = 13 instead of being squeezed.
  const float want[3][4] = {{108, 118, 8, 18}, {118, 128, 8, 18}, {128, 133, 8, 13}};
  for (u32 k = 0; k < 3; ++k) {
    QuadX(w, 4 + k, &x0, &x1, &u0, &u1);
    EXPECT_FLOAT_EQ(x0, want[k][0]);
    EXPECT_FLOAT_EQ(x1, want[k][1]);
    EXPECT_FLOAT_EQ(u0, want[k][2]);
    EXPECT_FLOAT_EQ(u1, want[k][3]);
  }
  EXPECT_LE(w.VertexCount() / 4, w.QuadCapacity());
}

TEST_F(PolyWindowTest, NarrowWindowHalvesItsWidthAndKeepsTheOuterEnds) {
  CPolyWindow w;
  PolyWindowLayout l = Layout();
  // With the default minimum of 32 the width of 11 would be raised and no corner cut.
  l.minWidth = 0;
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  // Two corners of 8 do not fit in 11, so the left gets 11 / 2 = 5 and the right the other 6. The
  // right cell spans texels 24 to 32 and loses its inner end, leaving 26 to 32.
  w.SetSize(11, 40);
  ASSERT_EQ(w.Update(), hr::Ok);
  float x0, x1, u0, u1;
  QuadX(w, 0, &x0, &x1, &u0, &u1);  // top-left: 5 pixels, its left end
  EXPECT_FLOAT_EQ(x1 - x0, 5);
  EXPECT_FLOAT_EQ(u0, 0);
  EXPECT_FLOAT_EQ(u1, 5);
  QuadX(w, 1, &x0, &x1, &u0, &u1);  // top-right: 6 pixels, its right end
  EXPECT_FLOAT_EQ(x1 - x0, 6);
  EXPECT_FLOAT_EQ(u0, 26);
  EXPECT_FLOAT_EQ(u1, 32);
  // No top, bottom or centre column: the corners and two copies of each side edge.
  EXPECT_EQ(w.TriangleCount(), 2u * (4 + 2 * 2));
}

TEST_F(PolyWindowTest, OriginAndScaleMoveTheCorner) {
  CPolyWindow w;
  PolyWindowLayout l = Layout();
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  w.SetPosition(400, 300);
  w.SetSize(200, 100);
  // The fractions must not reach the corner: 100.7 * 0.5 would be 50.35, yet the vertex is
  // expected exactly 50 left of the position.
  w.SetOrigin(100.7f, 50.2f);
  w.SetScale(0.5f, 0.5f);
  ASSERT_EQ(w.Update(), hr::Ok);
  EXPECT_FLOAT_EQ(w.Vertices()[0].x, 400 - 50 - 0.5f);
  EXPECT_FLOAT_EQ(w.Vertices()[0].y, 300 - 25 - 0.5f);
  PolyWindowRectF b;
  ASSERT_EQ(w.GetBounds(&b), hr::Ok);
  // The bounds leave out the vertices' half-pixel shift; the bottom is 300 - 25 + 100 * 0.5 = 325.
  EXPECT_FLOAT_EQ(b.left, 350);
  EXPECT_FLOAT_EQ(b.bottom, 325);
}

TEST_F(PolyWindowTest, NegativeMarginsAreClampedSoTheBuildStaysInItsArrays) {
  CPolyWindow w;
  PolyWindowLayout l = Layout(polymode::Wrap | polymode::VFixed);
  l.marginLeft = l.marginTop = l.marginRight = l.marginBottom = -200;
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  PolyWindowLayout now;
  w.GetLayout(&now);
  EXPECT_EQ(now.marginLeft, 0);
  EXPECT_EQ(now.marginBottom, 0);
  // Cut to 1280 by 720, where wrapping needs the most copies: without margins (1280 - 16) / 16 =
  // 79 along the top and (720 - 16) / 16 = 44 down a side.
  w.SetSize(5000, 5000);
  w.SetAreaMargin(-300, -300, 4, -1);
  ASSERT_EQ(w.Update(), hr::Ok);
  EXPECT_LE(w.VertexCount() / 4, w.QuadCapacity());
  TheGraphics().BeginScene();
  EXPECT_EQ(w.Draw(&TheGraphics(), nullptr), hr::Ok);
  TheGraphics().EndScene();
}

TEST_F(PolyWindowTest, BuildRefusals) {
  CPolyWindow w;
  // Setup accepts this pair of modes; the refusal comes when Draw builds the vertices, which it
  // does without a separate Update.
  PolyWindowLayout l = Layout(polymode::Wrap | polymode::VStretch);  // many copies stretched down
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  w.SetSize(200, 100);
  lwtest::TraceCapture trace;
  EXPECT_EQ(w.Draw(&TheGraphics(), nullptr), hr::InvalidArg);
  l = Layout();
  ASSERT_EQ(w.Setup(&l), hr::Ok);
  w.SetBlendMode(4);  // a slot without functor
  EXPECT_EQ(w.Draw(&TheGraphics(), nullptr), hr::Fail);
  EXPECT_EQ(w.Draw(nullptr, nullptr), hr::InvalidArg);
  // The mask alpha alone marks nothing.
  w.SetBlendMode(0);
  ASSERT_EQ(w.Update(), hr::Ok);
  Rect r{0, 0, 64, 36};
  // Built once with alpha 200, so that the next call differs in alpha alone.
  w.SetMaskTexture(frame, &r, 200);
  ASSERT_EQ(w.Update(), hr::Ok);
  w.SetMaskTexture(frame, &r, 100);
  EXPECT_EQ(w.Marks(), 0u);
  EXPECT_EQ(w.SetMaskTexture(frame, nullptr, 1), hr::InvalidArg);
}

u32 MaskPixel(u32 x, u32 y);

// The screens set a window's position, size and alpha every frame; a draw
// after any value really changed must build from it, and one back at the
// first values gives the first vertices again.
TEST_F(PolyWindowTest, EveryValueTheVerticesAreBuiltFromRebuildsThem) {
  // Painted by the same function at twice the size, so only u and v change: texel 8 is 8 / 64 in
  // frame and 8 / 128 here.
  CVTexture* larger = MakeTexture(128, &FramePixel, u"larger frame");
  CVTexture* screen = MakeTexture(128, &MaskPixel, u"screen copy");
  ASSERT_TRUE(larger && screen);
  const Rect half{0, 0, 64, 36}, other{0, 36, 64, 72};
  auto start = [&](CPolyWindow& w) {
    PolyWindowLayout l = Layout();
    ASSERT_EQ(w.Setup(&l), hr::Ok);
    w.SetPosition(40, 30);
    w.SetSize(100, 60);
    w.SetMaskTexture(screen, &half, 255);
    ASSERT_EQ(w.Update(), hr::Ok);
  };
  // Takes the raw bytes of both vertex streams, so a change that shows only in the mask
  // coordinates counts too.
  auto vertices = [](const CPolyWindow& w) {
    std::vector<u8> out(reinterpret_cast<const u8*>(w.Vertices()),
                        reinterpret_cast<const u8*>(w.Vertices() + w.VertexCount()));
    out.insert(out.end(), reinterpret_cast<const u8*>(w.MaskedVertices()),
               reinterpret_cast<const u8*>(w.MaskedVertices() + w.VertexCount()));
    return out;
  };
  struct Case {
    const char* what;
    std::function<void(CPolyWindow&)> change, back;
  };
  // In a new case, change must alter at least one vertex byte and back must restore exactly the
  // value from start, because both results are compared with first.
  const Case cases[] = {
      {"position", [](CPolyWindow& w) { w.SetPosition(41, 30); }, [](CPolyWindow& w) { w.SetPosition(40, 30); }},
      {"size", [](CPolyWindow& w) { w.SetSize(100, 61); }, [](CPolyWindow& w) { w.SetSize(100, 60); }},
      {"origin", [](CPolyWindow& w) { w.SetOrigin(2, 0); }, [](CPolyWindow& w) { w.SetOrigin(0, 0); }},
      {"scale", [](CPolyWindow& w) { w.SetScale(1, 1.5f); }, [](CPolyWindow& w) { w.SetScale(1, 1); }},
      {"colour", [](CPolyWindow& w) { w.SetColor(255, 0, 255); }, [](CPolyWindow& w) { w.SetColor(255, 255, 255); }},
      {"alpha", [](CPolyWindow& w) { w.SetAlpha(128); }, [](CPolyWindow& w) { w.SetAlpha(255); }},
      {"state", [](CPolyWindow& w) { w.SetStatus(1); }, [](CPolyWindow& w) { w.SetStatus(0); }},
      {"margins", [](CPolyWindow& w) { w.SetAreaMargin(4, 0, 0, 0); },
       [](CPolyWindow& w) { w.SetAreaMargin(0, 0, 0, 0); }},
      {"a texture of another size", [&](CPolyWindow& w) { w.SetTexture(larger); },
       [&](CPolyWindow& w) { w.SetTexture(frame); }},
      {"the mask's place", [&](CPolyWindow& w) { w.SetMaskTexture(screen, &other, 255); },
       [&](CPolyWindow& w) { w.SetMaskTexture(screen, &half, 255); }},
      {"another mask", [&](CPolyWindow& w) { w.SetMaskTexture(frame, &half, 255); },
       [&](CPolyWindow& w) { w.SetMaskTexture(screen, &half, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPolyWindow w;
    start(w);
    const std::vector<u8> first = vertices(w);
    // The same values set again, as each frame does, change nothing.
    w.SetPosition(40, 30);
    w.SetSize(100, 60);
    w.SetAlpha(255);
    ASSERT_EQ(w.Update(), hr::Ok);
    EXPECT_EQ(w.Marks(), 0u);
    EXPECT_EQ(vertices(w), first);
    // Read after the repeated setters, so the counts below cover only change and back.
    const u64 builds = w.Builds();
    c.change(w);
    ASSERT_EQ(w.Update(), hr::Ok);
    EXPECT_NE(vertices(w), first);
    EXPECT_EQ(w.Builds(), builds + 1);
    // Back to values it was built for: the build kept then serves.
    c.back(w);
    ASSERT_EQ(w.Update(), hr::Ok);
    EXPECT_EQ(vertices(w), first);
    EXPECT_EQ(w.Builds(), builds + 1);
  }
}

// One window drawn for every button of a row, each frame: the highlight of
// the focused one blinks, the others stay. Only the blinking build is made
// again, and each draw has the vertices a window of its own would have.
TEST_F(PolyWindowTest, AWindowSharedByButtonsKeepsTheirBuilds) {
  PolyWindowLayout l = Layout();
  CPolyWindow shared;
  ASSERT_EQ(shared.Setup(&l), hr::Ok);
  struct Look {
    i32 x;
    u32 state;
    u8 alpha;
  };
  auto set = [](CPolyWindow& w, const Look& look) {
    w.SetStatus(look.state);
    w.SetSize(120, 40);
    w.SetAlpha(look.alpha);
    w.SetPosition(look.x, 300);
  };
  auto bytes = [](const CPolyWindow& w) {
    return std::vector<u8>(reinterpret_cast<const u8*>(w.Vertices()),
                           reinterpret_cast<const u8*>(w.Vertices() + w.VertexCount()));
  };
  u64 before = 0;
  // The counter hides the fixture's texture of the same name; the layout that holds the texture is
  // made before the loop.
  for (u32 frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    // The first two share a place, a button and its highlight. The highlight's alpha goes 40, 90,
    // 140, 190, so no frame can reuse an earlier build of it.
    const Look looks[3] = {{100, 0, 255}, {100, 1, static_cast<u8>(40 + 50 * frame)}, {240, 0, 255}};
    // Frame 0 builds each look for the first time. Counting starts after it, and frames 1 to 3
    // then add one build each.
    if (frame == 1) before = shared.Builds();
    for (const Look& look : looks) {
      set(shared, look);
      ASSERT_EQ(shared.Update(), hr::Ok);
      CPolyWindow own;
      ASSERT_EQ(own.Setup(&l), hr::Ok);
      set(own, look);
      ASSERT_EQ(own.Update(), hr::Ok);
      EXPECT_EQ(shared.VertexCount(), own.VertexCount());
      EXPECT_EQ(bytes(shared), bytes(own));
    }
  }
  EXPECT_EQ(shared.Builds(), before + 3) << "a build a frame, for the blink";
  // A new layout drops what was kept for the old one.
  ASSERT_EQ(shared.Setup(&l), hr::Ok);
  set(shared, {100, 0, 255});
  ASSERT_EQ(shared.Update(), hr::Ok);
  // This look was kept under the old layout, so the extra build shows that Setup drops builds even
  // when the layout's values are the same.
  EXPECT_EQ(shared.Builds(), before + 4);
}

// Red rises with x and green with y, so a colour tells where it was sampled. At 128 pixels the
// largest value is 127 * 2 = 254; a larger texture would carry out of the byte.
u32 MaskPixel(u32 x, u32 y) { return 0xFF000000u | (x * 2) << 16 | (y * 2) << 8 | 0x80; }

TEST_F(PolyWindowTest, FramedWindowsInTheirStates) {
  CVTexture* screen = MakeTexture(128, &MaskPixel, u"screen copy");
  ASSERT_NE(screen, nullptr);
  g::Device* d = TheGraphics().GetDevice();
  d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
  TheGraphics().BeginScene();
  CPolyWindow normal, hover, narrow, scaled, added, masked, stretched;
  PolyWindowLayout l = Layout();
  for (CPolyWindow* w : {&normal, &hover, &narrow, &scaled, &added, &masked}) ASSERT_EQ(w->Setup(&l), hr::Ok);
  normal.SetPosition(40, 40);
  normal.SetSize(300, 200);
  hover.SetPosition(380, 40);
  hover.SetSize(220, 130);
  hover.SetStatus(1);
  hover.SetColor(255, 200, 200);
  hover.SetAlpha(200);
  narrow.SetMinSize(0, 0);
  narrow.SetPosition(640, 40);
  narrow.SetSize(11, 90);
  scaled.SetPosition(900, 200);
  scaled.SetSize(200, 100);
  // The origin is the middle of 200 by 100, so scaling happens about (900, 200) and the window
  // covers (850, 125) to (950, 275).
  scaled.SetOrigin(100, 50);
  scaled.SetScale(0.5f, 1.5f);
  added.SetPosition(40, 300);
  added.SetSize(250, 150);
  added.SetStatus(2);
  added.SetBlendMode(1);
  added.SetAreaMargin(10, 6, 10, 6);
  Rect copyRect{0, 0, 128, 72};
  masked.SetPosition(380, 300);
  masked.SetSize(260, 160);
  masked.SetMaskTexture(screen, &copyRect, 255);
  PolyWindowLayout s = Layout(polymode::Stretch | polymode::VStretch);
  // The sides stretch as well, in place of the vertical wrap from Layout(), so this window repeats
  // no cell.
  s.parts[polypart::Left].mode = s.parts[polypart::Right].mode = polymode::Fixed | polymode::VStretch;
  ASSERT_EQ(stretched.Setup(&s), hr::Ok);
  stretched.SetPosition(700, 420);
  stretched.SetSize(400, 240);
  Rect viewport{0, 0, 1280, 720};
  for (CPolyWindow* w : {&normal, &hover, &narrow, &scaled, &added, &masked})
    ASSERT_EQ(w->Draw(&TheGraphics(), nullptr), hr::Ok);
  ASSERT_EQ(stretched.Draw(&TheGraphics(), &viewport), hr::Ok);
  TheGraphics().EndScene();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(g::ReadBackBuffer(d), "ui/polywindow.png", &report)) << report;
}

}  // namespace
