// Frames kept between draw passes: a frame that draws what the last one drew
// is left out, and a picture that is already shown is not presented again;
// every change (vertices, states, a texture's pixels, a read in between)
// draws and shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GfxTestUtil.h"

namespace {

using namespace gfxtest;

// Counts the pictures shown and keeps what each was told: the one place
// that changed, or nothing (look everywhere).
struct CountingPresenter : Presenter {
  CountingPresenter(int* count, std::vector<std::optional<Rect>>* told) : count_(count), told_(told) {}
  HRESULT Present(const PixelBuffer&, const PresentParams&) override {
    ++*count_;
    told_->push_back(std::nullopt);
    return hr::Ok;
  }
  HRESULT PresentChanged(const PixelBuffer&, const PresentParams&, const Rect& changed) override {
    ++*count_;
    told_->push_back(changed);
    return hr::Ok;
  }
  int* count_;
  std::vector<std::optional<Rect>>* told_;
};

class FrameRecordTest : public ::testing::Test {
 public:
  void SetUp() override {
    SoftOptions o;
    o.presenter = [this](WindowRef) { return std::make_unique<CountingPresenter>(&shown_, &told_); };
    d_ = MakeDevice(fmt::X8R8G8B8, o);
    ASSERT_TRUE(d_);
    SpriteStates(d_.Get());
    Blend(d_.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    texture_ = MakeTexture(d_.Get(), 2, fmt::A8R8G8B8, {0xFFFF0000u, 0x80FFFFFFu, 0xFF00FF00u, 0xFF0000FFu});
    // Each test states the check mode it needs; the runs' own setting comes back afterwards.
    checkBefore_ = RedrawCheck();
    SetRedrawCheck(false);
  }
  void TearDown() override {
    SetRedrawCheck(checkBefore_);
    SetRedrawCheckFailure(nullptr);
  }

  // One frame as the task controller draws it: a clear of everything, then
  // a translucent textured quad at x and an untextured one below it.
  bool Frame(float x, u32 color = 0xFFFFFFFFu, bool present = true) {
    d_->BeginFrameRecord();
    // The states every frame starts from (the task controller restores them).
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(x, 10, x + 40, 50, color));
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(0, 100, 64, 120, 0x80FFFF00u));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    const bool kept = d_->EndFrameRecord();
    if (present) {
      EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
    }
    return kept;
  }
  Argb Pixel(u32 x, u32 y) { return d_->BackBufferRaw()->Pixels().Read(x, y); }
  std::vector<Argb> Picture() {
    std::vector<Argb> out;
    for (u32 y = 0; y < 720; ++y)
      for (u32 x = 0; x < 1280; ++x) out.push_back(Pixel(x, y));
    return out;
  }
  const FrameStats& Stats() { return d_->Testing().Stats(); }

  int shown_ = 0;
  std::vector<std::optional<Rect>> told_;
  Ref<Device> d_;
  Ref<Texture> texture_;
  bool checkBefore_ = false;
};

TEST_F(FrameRecordTest, AnUnchangedFrameIsNeitherDrawnNorShownAgainAndAChangeIsBoth) {
  EXPECT_FALSE(Frame(20));
  EXPECT_EQ(shown_, 1);
  const Argb at = Pixel(30, 20);
  EXPECT_NE(at, 0xFF102030u);
  const u64 pixels = Stats().pixels;
  EXPECT_TRUE(Frame(20));
  EXPECT_TRUE(Frame(20));
  EXPECT_EQ(shown_, 1) << "an unchanged picture was presented again";
  EXPECT_EQ(Stats().pixels, pixels) << "an unchanged frame was drawn";
  EXPECT_EQ(Stats().keptFrames, 2u);
  EXPECT_EQ(Pixel(30, 20), at);
  EXPECT_EQ(Stats().presents, 3u);
  // A tween moves the quad one pixel: drawn and shown.
  EXPECT_FALSE(Frame(21));
  EXPECT_EQ(shown_, 2);
  EXPECT_EQ(Pixel(20, 20), 0xFF102030u);
  EXPECT_NE(Pixel(60, 20), 0xFF102030u);
  // A colour, the same place.
  EXPECT_FALSE(Frame(21, 0x80FFFFFFu));
  EXPECT_EQ(shown_, 3);
  EXPECT_TRUE(Frame(21, 0x80FFFFFFu));
  EXPECT_EQ(shown_, 3);
}

TEST_F(FrameRecordTest, AChangeInOnePlaceIsDrawnAgainThereOnlyAndMatchesTheWholeFrame) {
  SetRedrawCheck(true);
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure = what; });
  Frame(20);
  const FrameStats before = Stats();
  // The textured quad (40 x 40 at 20, 10) changes colour: its place only;
  // the quad below it, away from that place, is not drawn again.
  EXPECT_FALSE(Frame(20, 0xFF80FF80u));
  EXPECT_EQ(Stats().partialFrames, before.partialFrames + 1);
  EXPECT_EQ(Stats().draws, before.draws + 2 + 1) << "the frame's check draws its two quads, the place one";
  EXPECT_TRUE(failure.empty()) << failure;
  const Argb inside = Pixel(30, 20);
  SetRedrawCheck(false);
  // The same change drawn in full gives the same picture.
  Frame(300);
  Frame(20, 0xFF80FF80u);
  EXPECT_EQ(Pixel(30, 20), inside);
  // A frame with another number of draws is drawn whole.
  const u64 partial = Stats().partialFrames;
  d_->BeginFrameRecord();
  ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
  EXPECT_FALSE(d_->EndFrameRecord());
  EXPECT_EQ(Stats().partialFrames, partial);
  EXPECT_EQ(Pixel(30, 20), 0xFF102030u);
}

// A lit button blinking over a still scene: each frame changes the button
// alone, and what lies under it is the same every frame.
TEST_F(FrameRecordTest, AChangeInThePlaceTheLastChangedInIsDrawnFromThePictureUnderIt) {
  SetRedrawCheck(true);
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  // The scene (a large textured quad), a shade under the button, the button
  // at `at` and its label.
  struct Look {
    u32 scene = 0xFFFFFFFFu;
    u32 shade = 0x80000000u;
    u32 lit = 0x40FFFFFFu;
    float at = 20;
    bool depth = false;
  };
  auto frame = [&](const Look& k) {
    d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    d_->SetRenderState(RS::ZEnable, 0);
    EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(0, 0, 200, 200, k.scene));
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(k.at + 5, 15, k.at + 35, 45, k.shade));
    if (k.depth) d_->SetRenderState(RS::ZEnable, 1);
    DrawQuads(d_.Get(), Quad(k.at, 10, k.at + 40, 50, k.lit));
    d_->SetRenderState(RS::ZEnable, 0);
    DrawQuads(d_.Get(), Quad(k.at + 10, 20, k.at + 30, 40, 0x80FFFF00u));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    const bool kept = d_->EndFrameRecord();
    EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
    return kept;
  };
  // Blinks: the first frame changed in the button's place keeps what lies
  // under it, the next ones start from that and draw the button and its
  // label alone. The check draws each whole and compares.
  u32 turn = 0;
  auto blink = [&](Look k, int frames) {
    for (int i = 0; i < frames; ++i) {
      k.lit = 0x40FFFFFFu + (turn++ % 3 + 1) * 0x20000000u;
      frame(k);
    }
  };
  // The pixels one blink draws. The check draws each frame whole besides:
  // a blink from the picture under the button draws the button and its
  // label on top of that alone.
  constexpr u64 kButton = 40 * 40 + 20 * 20, kWhole = 200 * 200 + 30 * 30 + kButton, kFromUnder = kButton + kWhole;
  auto blinkDrawn = [&](const Look& k) {
    const u64 before = Stats().pixels;
    blink(k, 1);
    return Stats().pixels - before;
  };
  Look still;
  frame(still);
  EXPECT_NE(blinkDrawn(still), kFromUnder) << "the first change in the place draws what lies under it";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(blinkDrawn(still), kFromUnder) << i;
  EXPECT_FALSE(frame(still));
  EXPECT_TRUE(frame(still)) << "a still frame between blinks is kept";
  EXPECT_EQ(blinkDrawn(still), kFromUnder) << "and leaves the picture under the button";

  // Whatever else changes what lies under the button, or the place, draws
  // everything in the place again.
  struct Case {
    const char* what;
    std::function<void(Look&)> change;
  };
  const Case cases[] = {
      {"the scene under the button", [](Look& k) { k.scene = 0xFF80FF80u; }},
      {"the shade under the button, in its place", [](Look& k) { k.shade = 0x80FF0000u; }},
      {"the button moves", [](Look& k) { k.at = 24; }},
      {"the button tests depth", [](Look& k) { k.depth = true; }},
      {"a frame drawn whole in between",
       [&](Look&) {
         d_->BeginFrameRecord();
         ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF000000u, 1.0f, 0), hr::Ok);
         d_->EndFrameRecord();
       }},
      {"a colour fill of the back buffer",
       [&](Look&) {
         const Rect r{30, 20, 40, 30};
         ASSERT_EQ(d_->ColorFill(d_->BackBufferRaw(), &r, 0xFFFFFFFFu), hr::Ok);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blink(still, 2);
    Look k = still;
    c.change(k);
    EXPECT_NE(blinkDrawn(k), kFromUnder);
    // Blinking on in the button's place keeps what lies under it again, and
    // the blink after starts from it.
    blink(k, 1);
    if (k.depth)
      EXPECT_NE(blinkDrawn(k), kFromUnder);
    else
      EXPECT_EQ(blinkDrawn(k), kFromUnder);
  }
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(FrameRecordTest, AChangeInOnePlaceIsShownThereOnlyAndEveryOtherWriteLeavesTheWindowToLookEverywhere) {
  Frame(20);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_FALSE(told_.back()) << "the first picture is shown whole";
  // The quad at (20, 10)-(60, 50) changes colour: the window is told that
  // place, and nothing outside it differs from the picture shown before.
  const std::vector<Argb> before = Picture();
  Frame(20, 0xFF80FF80u);
  ASSERT_EQ(told_.size(), 2u);
  ASSERT_TRUE(told_.back());
  const Rect place = *told_.back();
  EXPECT_TRUE(place.left <= 20 && place.top <= 10 && place.right >= 60 && place.bottom >= 50);
  EXPECT_LT(place.Width() * place.Height(), 80 * 80);
  const std::vector<Argb> after = Picture();
  int outside = 0, inside = 0;
  for (i32 y = 0; y < 720; ++y)
    for (i32 x = 0; x < 1280; ++x) {
      const bool in = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
      const bool differs = before[static_cast<size_t>(y) * 1280 + x] != after[static_cast<size_t>(y) * 1280 + x];
      (in ? inside : outside) += differs;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
  // Two such frames before one present: both places are told.
  Frame(20, 0xFF8080FFu, false);
  Frame(200, 0xFF8080FFu, false);
  ASSERT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
  ASSERT_EQ(told_.size(), 3u);
  ASSERT_TRUE(told_.back());
  EXPECT_TRUE(told_.back()->left <= 20 && told_.back()->right >= 240) << "the old place and the new one";
  // Anything else that writes the back buffer, and a window that lost its
  // picture, leave the window to look everywhere.
  const std::function<void()> others[] = {
      [&] { d_->ForgetPresented(); },
      [&] {
        const Rect r{600, 600, 610, 610};
        ASSERT_EQ(d_->ColorFill(d_->BackBufferRaw(), &r, 0xFF00FF00u), hr::Ok);
      },
  };
  float x = 20;
  for (const auto& other : others) {
    const u64 partial = Stats().partialFrames;
    Frame(x += 10, 0xFF8080FFu, false);
    EXPECT_EQ(Stats().partialFrames, partial + 1);
    other();
    ASSERT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
    EXPECT_FALSE(told_.back()) << "after case " << (&other - others);
  }
  EXPECT_EQ(Stats().shownChanged, 2u);
}

// The picture taken to be shown by other means (dialogs painted over it)
// counts its changes as a present does: none while frames are kept, the
// places frames drew again in one place, the whole target after any other
// write; presents in between do not move where it counts from.
TEST_F(FrameRecordTest, WhatChangedSinceThePictureWasTakenIsKnownByPlace) {
  Frame(20);
  Rect area;
  d_->NoteTaken();
  EXPECT_FALSE(d_->ChangedSinceTaken(&area));
  Frame(20);
  EXPECT_FALSE(d_->ChangedSinceTaken(&area)) << "a kept frame changed nothing";
  Frame(20, 0xFF80FF80u);
  ASSERT_TRUE(d_->ChangedSinceTaken(&area));
  EXPECT_TRUE(area.left <= 20 && area.top <= 10 && area.right >= 60 && area.bottom >= 50);
  EXPECT_LT(area.Width() * area.Height(), 80 * 80);
  Frame(200, 0xFF80FF80u);
  ASSERT_TRUE(d_->ChangedSinceTaken(&area));
  EXPECT_TRUE(area.left <= 20 && area.right >= 240) << "both places since the picture was taken";
  EXPECT_LT(area.Height(), 80);
  const Rect whole{0, 0, 1280, 720};
  const std::function<void()> others[] = {
      [&] {
        const Rect r{600, 600, 610, 610};
        ASSERT_EQ(d_->ColorFill(d_->BackBufferRaw(), &r, 0xFF00FF00u), hr::Ok);
      },
      [&] { ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1.0f, 0), hr::Ok); },
  };
  for (const auto& other : others) {
    d_->NoteTaken();
    Frame(30, 0xFF8080FFu);
    other();
    ASSERT_TRUE(d_->ChangedSinceTaken(&area));
    EXPECT_EQ(area, whole) << "after case " << (&other - others);
  }
}

// A frame of many unchanged quads and one that blinks at its end (a band
// with a button's highlight over it) is compared with the last frame about
// once, not once as a whole and again command by command; the change is
// still found, in its place, whichever command it is in.
TEST_F(FrameRecordTest, AFrameIsComparedWithTheLastOneAboutOnce) {
  std::vector<SpriteVertex> band;
  for (int i = 0; i < 200; ++i) {
    const std::vector<SpriteVertex> q = Quad(static_cast<float>(i % 40) * 30, 300 + static_cast<float>(i / 40) * 20,
                                             static_cast<float>(i % 40) * 30 + 20, 310 + static_cast<float>(i / 40) * 20,
                                             0xC0FFFFFFu);
    band.insert(band.end(), q.begin(), q.end());
  }
  auto frame = [&](u32 bandColor, u32 blink) {
    band[0].color = bandColor;
    d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    DrawQuads(d_.Get(), band);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(500, 20, 620, 60, blink));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    d_->EndFrameRecord();
    EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
  };
  frame(0xC0FFFFFFu, 0x40FFFFFFu);
  u64 at = Stats().comparedBytes;
  frame(0xC0FFFFFFu, 0x40FFFFFFu);
  const u64 whole = Stats().comparedBytes - at;
  EXPECT_GT(whole, band.size() * sizeof(SpriteVertex));
  struct Case {
    const char* what;
    u32 bandColor, blink;
    Rect inside;  // a place the window must be told
  };
  const Case cases[] = {
      {"the blink", 0xC0FFFFFFu, 0x80FFFFFFu, {500, 20, 620, 60}},
      {"the blink again", 0xC0FFFFFFu, 0xC0FFFFFFu, {500, 20, 620, 60}},
      {"the band's first quad", 0xC0FF0000u, 0xC0FFFFFFu, {0, 300, 20, 310}},
      {"both", 0xC0FFFFFFu, 0x40FFFFFFu, {0, 20, 620, 310}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t told = told_.size();
    const std::vector<Argb> before = Picture();
    at = Stats().comparedBytes;
    frame(c.bandColor, c.blink);
    EXPECT_LT(Stats().comparedBytes - at, whole + whole / 8) << "compared again command by command";
    ASSERT_EQ(told_.size(), told + 1);
    ASSERT_TRUE(told_.back());
    const Rect place = *told_.back();
    EXPECT_TRUE(place.left <= c.inside.left && place.top <= c.inside.top && place.right >= c.inside.right &&
                place.bottom >= c.inside.bottom);
    EXPECT_NE(Picture(), before);
  }
}

TEST_F(FrameRecordTest, EachKindOfChangeDrawsTheFrameAgain) {
  struct Case {
    const char* what;
    std::function<void(FrameRecordTest&)> change;
  };
  const Case cases[] = {
      {"a render state", [](FrameRecordTest& t) { t.d_->SetRenderState(RS::DestBlend, blend::One); }},
      {"a stage state", [](FrameRecordTest& t) { t.d_->SetTextureStageState(0, TSS::ColorOp, top::SelectArg1); }},
      {"a sampler state", [](FrameRecordTest& t) { t.d_->SetSamplerState(0, SS::MagFilter, 2); }},
      {"another texture",
       [](FrameRecordTest& t) {
         t.texture_ = MakeTexture(t.d_.Get(), 2, fmt::A8R8G8B8, {0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu});
       }},
      {"the texture's pixels",
       [](FrameRecordTest& t) {
         Ref<Texture> upload;
         ASSERT_EQ(t.d_->CreateTexture(2, 2, 1, 0, fmt::A8R8G8B8, pool::SystemMem, upload.Out()), hr::Ok);
         LockedRect l;
         ASSERT_EQ(upload->LockRect(0, &l, nullptr, 0), hr::Ok);
         *static_cast<u32*>(l.bits) = 0xFF000000u;
         ASSERT_EQ(upload->UnlockRect(0), hr::Ok);
         ASSERT_EQ(t.d_->UpdateTexture(upload.Get(), t.texture_.Get()), hr::Ok);
       }},
      {"the back buffer drawn over after the frame",
       [](FrameRecordTest& t) {
         ASSERT_EQ(t.d_->BeginScene(), hr::Ok);
         t.d_->SetTexture(0, nullptr);
         DrawQuads(t.d_.Get(), Quad(600, 600, 610, 610, 0xFFFFFFFFu));
         ASSERT_EQ(t.d_->EndScene(), hr::Ok);
       }},
      {"a colour fill of the back buffer",
       [](FrameRecordTest& t) {
         const Rect r{0, 700, 10, 710};
         ASSERT_EQ(t.d_->ColorFill(t.d_->BackBufferRaw(), &r, 0xFFFFFFFFu), hr::Ok);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame(5);
    ASSERT_TRUE(Frame(5));
    const int before = shown_;
    c.change(*this);
    EXPECT_FALSE(Frame(5));
    EXPECT_EQ(shown_, before + 1);
  }
}

TEST_F(FrameRecordTest, WhatReadsTheBackBufferDuringTheFrameSeesWhatWasDrawnSoFar) {
  Frame(20);
  d_->BeginFrameRecord();
  ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF000000u, 1.0f, 0), hr::Ok);
  ASSERT_EQ(d_->BeginScene(), hr::Ok);
  d_->SetTexture(0, nullptr);
  DrawQuads(d_.Get(), Quad(0, 0, 8, 8, 0xFFFFFFFFu));
  ASSERT_EQ(d_->EndScene(), hr::Ok);
  // A capture in the middle of the frame (as an effect takes one).
  Ref<Texture> capture;
  ASSERT_EQ(d_->CreateTexture(16, 16, 1, usage::RenderTarget, fmt::X8R8G8B8, pool::Default, capture.Out()), hr::Ok);
  const Rect src{0, 0, 16, 16};
  ASSERT_EQ(d_->StretchRect(d_->BackBufferRaw(), &src, capture->Level(0), nullptr, 0), hr::Ok);
  EXPECT_EQ(capture->Level(0)->Pixels().Read(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(capture->Level(0)->Pixels().Read(12, 12), 0xFF000000u);
  // A lock of the back buffer reads it too.
  ASSERT_EQ(d_->BeginScene(), hr::Ok);
  DrawQuads(d_.Get(), Quad(8, 8, 16, 16, 0xFF00FF00u));
  ASSERT_EQ(d_->EndScene(), hr::Ok);
  LockedRect l;
  ASSERT_EQ(d_->BackBufferRaw()->LockRect(&l, nullptr, lockflag::ReadOnly), hr::Ok);
  u32 px = 0;
  std::memcpy(&px, static_cast<const u8*>(l.bits) + 12 * l.pitch + 12 * 4, 4);
  EXPECT_EQ(px & 0xFFFFFFu, 0x00FF00u);
  ASSERT_EQ(d_->BackBufferRaw()->UnlockRect(), hr::Ok);
  // The rest of the frame draws at once; the frame is not one to keep.
  EXPECT_FALSE(d_->EndFrameRecord());
  EXPECT_FALSE(d_->EndFrameRecord());
}

// A question's band shows a half-size copy of the screen under it, taken
// each frame, and a highlight that blinks: a copy of what the frame drew so
// far that the texture holds already is left out, so the frame is kept or
// drawn again where the highlight changed only, and the picture is the one
// drawn with every copy taken.
TEST_F(FrameRecordTest, ACopyOfTheScreenThatIsHeldAlreadyLeavesTheFrameToBeKept) {
  SetRedrawCheck(true);
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  Ref<Texture> copy;
  ASSERT_EQ(d_->CreateTexture(1024, 512, 1, usage::RenderTarget, fmt::X8R8G8B8, pool::Default, copy.Out()), hr::Ok);
  // `x` moves the scene under the band, `glow` is the highlight's colour.
  auto frame = [&](float x, u32 glow) {
    d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(x, 300, x + 200, 500, 0xFFFFFFFFu));
    const Rect whole{0, 0, 1280, 720}, half{0, 0, 640, 360};
    EXPECT_EQ(d_->StretchRect(d_->BackBufferRaw(), &whole, copy->Level(0), &half, filter::Linear), hr::Ok);
    d_->SetTexture(0, copy.Get());
    DrawQuads(d_.Get(), Quad(0, 250, 1280, 550, 0xC0FFFFFFu, 0, 125.0f / 512, 640.0f / 1024, 275.0f / 512));
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(500, 400, 700, 450, glow));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    const bool kept = d_->EndFrameRecord();
    EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
    return kept;
  };
  // Each frame's picture as drawn with every copy taken (the first frame of
  // each scene takes it: nothing is held yet).
  auto drawnWhole = [&](float x, u32 glow) {
    frame(-1000, glow);
    copy->Level(0)->Touch();
    frame(x, glow);
    return Picture();
  };
  const std::vector<Argb> dim = drawnWhole(100, 0x40FFFFFFu), lit = drawnWhole(100, 0xC0FFFFFFu),
                          moved = drawnWhole(400, 0xC0FFFFFFu);

  // The whole copy taken (its texture written behind its back).
  copy->Level(0)->Touch();
  frame(100, 0x40FFFFFFu);
  const FrameStats start = Stats();
  EXPECT_FALSE(frame(100, 0x40FFFFFFu)) << "the frame after a copy taken is drawn whole";
  EXPECT_TRUE(frame(100, 0x40FFFFFFu)) << "then the same frame is kept";
  EXPECT_EQ(Picture(), dim);
  EXPECT_FALSE(frame(100, 0xC0FFFFFFu));
  EXPECT_EQ(Stats().partialFrames, start.partialFrames + 1) << "the highlight is drawn again in its place only";
  EXPECT_EQ(Stats().heldCopies, start.heldCopies + 3);
  EXPECT_EQ(Picture(), lit);
  // The scene under the band moves: the copy is taken again (where it
  // moved) and shows it; then it is held.
  EXPECT_FALSE(frame(400, 0xC0FFFFFFu));
  EXPECT_EQ(Stats().heldCopies, start.heldCopies + 3);
  EXPECT_EQ(Stats().retakenCopies, start.retakenCopies + 1);
  EXPECT_EQ(Picture(), moved);
  EXPECT_TRUE(frame(400, 0xC0FFFFFFu));
  EXPECT_EQ(Picture(), moved);
  // Something else writes into the copy's texture: taken again.
  const u64 held = Stats().heldCopies;
  copy->Level(0)->Touch();
  EXPECT_FALSE(frame(400, 0xC0FFFFFFu));
  EXPECT_EQ(Stats().heldCopies, held);
  EXPECT_EQ(Picture(), moved);
  EXPECT_TRUE(failure.empty()) << failure;
  // A write that slips past the device's notice: the check takes the copy
  // all the same and tells that the one held differs.
  frame(400, 0xC0FFFFFFu);
  const_cast<PixelBuffer&>(copy->Level(0)->Pixels()).Write(100, 200, 0xFFFF00FFu);
  frame(400, 0xC0FFFFFFu);
  EXPECT_NE(failure.find("copy of the screen"), std::string::npos) << failure;
}

TEST_F(FrameRecordTest, ThePictureIsAsWhenLastAskedOnlyAfterTheSameDrawsFromAClearOfEverything) {
  int blur = 0, band = 0;
  // A frame that asks for `asker` after its textured quad at x, with what
  // `between` does just before the asking; the answer.
  auto ask = [&](float x, const void* asker, const std::function<void()>& between = {}, bool clear = true) {
    d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    const Rect part{0, 0, 64, 64};
    EXPECT_EQ(d_->Clear(clear ? 0 : 1, clear ? nullptr : &part, clearflag::Target, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(x, 10, x + 40, 50, 0xFFFFFFFFu));
    if (between) between();
    const bool same = d_->PictureAsWhenLastAsked(asker);
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(0, 100, 64, 120, 0x80FFFF00u));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    d_->EndFrameRecord();
    return same;
  };
  auto newPixels = [&] {
    Ref<Texture> upload;
    ASSERT_EQ(d_->CreateTexture(2, 2, 1, 0, fmt::A8R8G8B8, pool::SystemMem, upload.Out()), hr::Ok);
    LockedRect l;
    ASSERT_EQ(upload->LockRect(0, &l, nullptr, 0), hr::Ok);
    *static_cast<u32*>(l.bits) = 0xFF000000u;
    ASSERT_EQ(upload->UnlockRect(0), hr::Ok);
    ASSERT_EQ(d_->UpdateTexture(upload.Get(), texture_.Get()), hr::Ok);
  };
  EXPECT_FALSE(ask(5, &blur)) << "never asked";
  EXPECT_TRUE(ask(5, &blur));
  EXPECT_FALSE(ask(5, &band)) << "each asker for itself";
  EXPECT_TRUE(ask(5, &blur)) << "another's asking changes nothing";
  EXPECT_FALSE(ask(6, &blur)) << "drawn elsewhere";
  EXPECT_TRUE(ask(6, &blur));
  EXPECT_TRUE(ask(6, &blur, [&] { d_->SetTexture(0, nullptr); })) << "a state no draw has used yet";
  newPixels();
  EXPECT_FALSE(ask(6, &blur)) << "the texture's pixels";
  EXPECT_TRUE(ask(6, &blur));
  EXPECT_FALSE(ask(6, &blur, [&] { d_->FlushFrameRecord(); })) << "drawn at once before the asking";
  EXPECT_FALSE(ask(6, &blur)) << "nothing kept from a frame drawn at once";
  EXPECT_TRUE(ask(6, &blur));
  EXPECT_FALSE(ask(6, &blur, {}, false));
  EXPECT_FALSE(ask(6, &blur, {}, false)) << "without a clear of everything the earlier frames show through";
  EXPECT_FALSE(d_->PictureAsWhenLastAsked(&blur)) << "outside a kept frame";
}

// A question over a question: each band takes its own copy of the screen
// as drawn so far, the second one with the first band in it. Both copies
// are held from frame to frame, so the frame is kept and a blinking
// highlight on the upper band is drawn again in its place only; two copies
// into one texture are taken each frame and still give the picture drawn
// with every copy taken.
TEST_F(FrameRecordTest, TwoCopiesOfTheScreenInOneFrameAreBothHeld) {
  SetRedrawCheck(true);
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  Ref<Texture> lower, upper;
  for (Ref<Texture>* t : {&lower, &upper})
    ASSERT_EQ(d_->CreateTexture(1024, 512, 1, usage::RenderTarget, fmt::X8R8G8B8, pool::Default, t->Out()), hr::Ok);
  const Rect whole{0, 0, 1280, 720}, half{0, 0, 640, 360};
  auto band = [&](Texture* copy, float top, float bottom) {
    EXPECT_EQ(d_->StretchRect(d_->BackBufferRaw(), &whole, copy->Level(0), &half, filter::Linear), hr::Ok);
    d_->SetTexture(0, copy);
    DrawQuads(d_.Get(), Quad(0, top, 1280, bottom, 0xC0FFFFFFu, 0, top / 2 / 512, 640.0f / 1024, bottom / 2 / 512));
    d_->SetTexture(0, nullptr);
  };
  auto frame = [&](Texture* second, u32 glow) {
    d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    d_->SetTexture(0, nullptr);
    EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
    EXPECT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, texture_.Get());
    DrawQuads(d_.Get(), Quad(100, 300, 300, 500, 0xFFFFFFFFu));
    band(lower.Get(), 200, 600);
    DrawQuads(d_.Get(), Quad(400, 450, 600, 500, 0x80FF8040u));
    DrawQuads(d_.Get(), Quad(0, 0, 1280, 720, 0x40000000u));
    band(second, 250, 550);
    DrawQuads(d_.Get(), Quad(500, 400, 700, 450, glow));
    EXPECT_EQ(d_->EndScene(), hr::Ok);
    const bool kept = d_->EndFrameRecord();
    EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
    return kept;
  };
  for (Texture* second : {upper.Get(), lower.Get()}) {
    SCOPED_TRACE(second == upper.Get() ? "two textures" : "one texture");
    // Each picture as drawn with both copies taken.
    auto drawnWhole = [&](u32 glow) {
      lower->Level(0)->Touch();
      upper->Level(0)->Touch();
      frame(second, glow);
      return Picture();
    };
    const std::vector<Argb> dim = drawnWhole(0x40FFFFFFu), lit = drawnWhole(0xC0FFFFFFu);
    int kept = 0;
    for (int i = 0; i < 4; ++i) kept += frame(second, 0x40FFFFFFu);
    EXPECT_EQ(Picture(), dim);
    const u64 partial = Stats().partialFrames;
    EXPECT_FALSE(frame(second, 0xC0FFFFFFu));
    EXPECT_EQ(Picture(), lit);
    if (second == upper.Get()) {
      EXPECT_GE(kept, 2) << "the unchanged frame is kept once both copies are held";
      EXPECT_EQ(Stats().partialFrames, partial + 1) << "the highlight is drawn again in its place only";
    }
    EXPECT_TRUE(failure.empty()) << failure;
  }
}

// A band showing a copy of the screen over a scene whose wait icon changes
// its cell: the copy is taken again only where the icon is, and the frame
// is drawn again only there and where the band shows that part of the copy
// (nowhere, when the icon lies outside the band), giving the picture drawn
// with the whole copy taken. Taking the whole copy again drew the whole
// screen at every change of the icon.
TEST_F(FrameRecordTest, AChangeUnderACopyOfTheScreenIsCopiedAndDrawnAgainThereOnly) {
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  Ref<Texture> copy;
  ASSERT_EQ(d_->CreateTexture(1024, 512, 1, usage::RenderTarget, fmt::X8R8G8B8, pool::Default, copy.Out()), hr::Ok);
  struct Case {
    const char* name;
    float x, y;  // the icon's place
    bool underBand;
  };
  const Case cases[] = {{"beside the band", 1200, 640, false},
                        {"under the band", 600, 380, true},
                        {"at the band's edge", 300, 540, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto frame = [&](u32 cell) {
      d_->BeginFrameRecord();
      d_->SetFVF(kSpriteFvf);
      d_->SetTexture(0, nullptr);
      EXPECT_EQ(d_->Clear(0, nullptr, clearflag::Target | clearflag::ZBuffer, 0xFF102030u, 1.0f, 0), hr::Ok);
      EXPECT_EQ(d_->BeginScene(), hr::Ok);
      d_->SetTexture(0, texture_.Get());
      DrawQuads(d_.Get(), Quad(100, 200, 900, 650, 0xFFFFFFFFu));
      d_->SetTexture(0, nullptr);
      DrawQuads(d_.Get(), Quad(k.x, k.y, k.x + 24, k.y + 24, cell));
      const Rect whole{0, 0, 1280, 720}, half{0, 0, 640, 360};
      EXPECT_EQ(d_->StretchRect(d_->BackBufferRaw(), &whole, copy->Level(0), &half, filter::Linear), hr::Ok);
      d_->SetTexture(0, copy.Get());
      DrawQuads(d_.Get(), Quad(0, 250, 1280, 550, 0xC0FFFFFFu, 0, 125.0f / 512, 640.0f / 1024, 275.0f / 512));
      d_->SetTexture(0, nullptr);
      DrawQuads(d_.Get(), Quad(500, 400, 700, 450, 0x40FFFFFFu));
      EXPECT_EQ(d_->EndScene(), hr::Ok);
      const bool kept = d_->EndFrameRecord();
      EXPECT_EQ(d_->Present(nullptr, nullptr, nullptr, nullptr), hr::Ok);
      return kept;
    };
    // Each cell's picture drawn with the whole copy taken, and the pixels
    // such a frame draws.
    const u32 cells[2] = {0xFFE0C040u, 0xFF4060E0u};
    std::vector<Argb> drawn[2];
    u64 wholePixels = 0;
    SetRedrawCheck(false);
    for (int i = 0; i < 2; ++i) {
      copy->Level(0)->Touch();
      const u64 pixels = Stats().pixels;
      frame(cells[i]);
      wholePixels = Stats().pixels - pixels;
      drawn[i] = Picture();
    }
    for (const bool check : {false, true}) {
      SCOPED_TRACE(check ? "check mode" : "");
      SetRedrawCheck(check);
      for (int i = 0; i < 3; ++i) frame(cells[0]);
      EXPECT_TRUE(frame(cells[0]));
      for (int i = 1; i < 5; ++i) {
        const FrameStats before = Stats();
        EXPECT_FALSE(frame(cells[i % 2]));
        EXPECT_EQ(Stats().retakenCopies, before.retakenCopies + 1);
        EXPECT_EQ(Stats().partialFrames, before.partialFrames + 1) << "drawn whole";
        EXPECT_EQ(Picture(), drawn[i % 2]);
        ASSERT_TRUE(told_.back().has_value());
        const Rect& shown = *told_.back();
        EXPECT_LE(shown.left, k.x);
        EXPECT_GE(shown.right, k.x + 24);
        if (!check) {
          // The icon's place twice (the copy's source, then the frame),
          // and where the band shows it when it is under the band.
          const u64 pixels = Stats().pixels - before.pixels;
          EXPECT_LT(pixels * 50, wholePixels) << pixels << " of " << wholePixels;
          EXPECT_LT(static_cast<i64>(shown.right - shown.left) * (shown.bottom - shown.top), k.underBand ? 8000 : 2000);
        }
        EXPECT_TRUE(frame(cells[i % 2])) << "the copy taken again is held";
      }
      EXPECT_TRUE(failure.empty()) << failure;
    }
    // A write into the copy that slips past the device's notice, away from
    // the icon: the check takes the whole copy all the same and tells that
    // the one taken again in part differs.
    frame(cells[0]);
    const_cast<PixelBuffer&>(copy->Level(0)->Pixels()).Write(20, 140, 0xFFFF00FFu);
    frame(cells[1]);
    EXPECT_NE(failure.find("taken again where it changed"), std::string::npos) << failure;
    failure.clear();
  }
}

TEST_F(FrameRecordTest, AFrameThatDoesNotStartByClearingEverythingIsAlwaysDrawn) {
  // Without a clear each frame blends over the last one: never the same picture.
  u32 last = Pixel(4, 4) & 0xFF;
  for (int i = 0; i < 3; ++i) {
    d_->BeginFrameRecord();
    ASSERT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(0, 0, 8, 8, 0x40FFFFFFu));
    ASSERT_EQ(d_->EndScene(), hr::Ok);
    EXPECT_FALSE(d_->EndFrameRecord());
    EXPECT_GT(Pixel(4, 4) & 0xFF, last) << "each frame lightens the pixel again";
    last = Pixel(4, 4) & 0xFF;
  }
  // A clear of a part only is no clean start either.
  for (int i = 0; i < 2; ++i) {
    d_->BeginFrameRecord();
    Viewport vp{0, 0, 100, 100, 0, 1};
    d_->SetViewport(vp);
    ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1.0f, 0), hr::Ok);
    EXPECT_FALSE(d_->EndFrameRecord());
  }
}

// The first draw of a frame covers the whole target: where every pixel it
// writes is its own whatever the target held, the clear before it is left
// out, and the picture is the one drawn with the clear all the same.
TEST_F(FrameRecordTest, TheClearIsLeftOutOnlyWhereTheFirstDrawCoversEveryPixelOpaquely) {
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure = what; });
  const Ref<Texture> solid = MakeTexture(d_.Get(), 2, fmt::A8R8G8B8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  const Ref<Texture> noAlpha = MakeTexture(d_.Get(), 2, fmt::X8R8G8B8, {0x00FF0000u, 0x1000FF00u, 0x200000FFu, 0});
  // A screen's picture in the corner of a larger texture, clear texels around it.
  constexpr u32 kSide = 2048;
  std::vector<u32> cornerTexels(kSide * kSide, 0);
  for (u32 y = 0; y < 720; ++y)
    for (u32 x = 0; x < 1280; ++x) cornerTexels[y * kSide + x] = 0xFF000000u | (x * 255 / 1280) << 16 | (y & 0xFF);
  const Ref<Texture> corner = MakeTexture(d_.Get(), kSide, fmt::A8R8G8B8, cornerTexels);
  struct Case {
    const char* what;
    bool leftOut;
    std::function<void(FrameRecordTest&)> states;  // after the sprite states and the "Normal" blend
    u32 color = 0xFFFFFFFFu;
    float x0 = 0, y0 = 0, x1 = 1280, y1 = 720;
    Texture* texture = nullptr;  // the fixture's translucent one unless set
    float u1 = 1;
    float u0 = 0, v1 = 1;
  };
  auto none = [](FrameRecordTest&) {};
  auto blendOff = [](FrameRecordTest& t) { t.d_->SetRenderState(RS::AlphaBlendEnable, 0); };
  auto sampled = [](u32 f) {
    return [f](FrameRecordTest& t) {
      t.d_->SetSamplerState(0, SS::MagFilter, f);
      t.d_->SetSamplerState(0, SS::MinFilter, f);
    };
  };
  const float texel = 1.0f / kSide, across = 1280 * texel, down = 720 * texel;
  const Case cases[] = {
      {"translucent texels, blending off", true, [](FrameRecordTest& t) {
         t.d_->SetRenderState(RS::AlphaBlendEnable, 0);
         t.d_->SetRenderState(RS::AlphaTestEnable, 0);
       }},
      {"opaque texels blended", true, none, 0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"texels without alpha blended", true, none, 0xFF808080u, 0, 0, 1280, 720, noAlpha.Get()},
      {"one and zero", true, [](FrameRecordTest& t) { Blend(t.d_.Get(), blend::One, blend::Zero, blendop::Add); },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"one and zero, translucent texels under an alpha test", false,
       [](FrameRecordTest& t) { Blend(t.d_.Get(), blend::One, blend::Zero, blendop::Add); }},
      {"larger than the target", true, none, 0xFFFFFFFFu, -30, -20, 1400, 800, solid.Get()},
      {"translucent texels blended", false, none},
      {"translucent vertices over opaque texels", false, none, 0xFEFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"translucent texels under an alpha test, blending off", false, blendOff},
      {"a column short", false, blendOff, 0xFFFFFFFFu, 0, 0, 1279, 720, solid.Get()},
      {"a row short", false, blendOff, 0xFFFFFFFFu, 0, 1, 1280, 720, solid.Get()},
      {"blended with the target's colour", false,
       [](FrameRecordTest& t) { Blend(t.d_.Get(), blend::DestColor, blend::Zero, blendop::Add); }, 0xFFFFFFFFu, 0, 0,
       1280, 720, solid.Get()},
      {"the larger of source and target", false,
       [](FrameRecordTest& t) { Blend(t.d_.Get(), blend::One, blend::Zero, blendop::Max); }, 0xFFFFFFFFu, 0, 0, 1280,
       720, solid.Get()},
      {"three channels written", false,
       [](FrameRecordTest& t) {
         t.d_->SetRenderState(RS::AlphaBlendEnable, 0);
         t.d_->SetRenderState(RS::ColorWriteEnable, 0x7);
       },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"both triangles culled", false,
       [](FrameRecordTest& t) {
         t.d_->SetRenderState(RS::AlphaBlendEnable, 0);
         t.d_->SetRenderState(RS::CullMode, cull::Cw);
       },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"the other winding culled", true,
       [](FrameRecordTest& t) {
         t.d_->SetRenderState(RS::AlphaBlendEnable, 0);
         t.d_->SetRenderState(RS::CullMode, cull::Ccw);
       },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      {"a border of clear texels", false,
       [](FrameRecordTest& t) {
         t.d_->SetSamplerState(0, SS::AddressU, address::Border);
         t.d_->SetSamplerState(0, SS::BorderColor, 0x00000000u);
       },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get(), 2},
      {"a viewport of a part", false,
       [](FrameRecordTest& t) {
         t.d_->SetRenderState(RS::AlphaBlendEnable, 0);
         Viewport vp{0, 0, 640, 720, 0, 1};
         t.d_->SetViewport(vp);
       },
       0xFFFFFFFFu, 0, 0, 1280, 720, solid.Get()},
      // Only the texels that take a share in a pixel count.
      {"a picture in a corner of its texture, point sampled", true, sampled(filter::Point), 0xFFFFFFFFu, 0, 0, 1280,
       720, corner.Get(), across, 0, down},
      {"a picture in a corner of its texture, bilinear: the next texels weigh nothing", true, sampled(filter::Linear),
       0xFFFFFFFFu, 0, 0, 1280, 720, corner.Get(), across, 0, down},
      {"bilinear half a texel on: the clear column beside weighs in", false, sampled(filter::Linear), 0xFFFFFFFFu, 0,
       0, 1280, 720, corner.Get(), across + texel / 2, texel / 2, down},
      {"point sampled a little beyond the picture", false, sampled(filter::Point), 0xFFFFFFFFu, 0, 0, 1280, 720,
       corner.Get(), across + texel, 0, down},
      {"bilinear half a texel before it: the last column wraps in", false, sampled(filter::Linear), 0xFFFFFFFFu, 0, 0,
       1280, 720, corner.Get(), across - texel / 2, -texel / 2, down},
      {"its right half magnified, bilinear: the clear column beside weighs in", false, sampled(filter::Linear),
       0xFFFFFFFFu, 0, 0, 1280, 720, corner.Get(), across, 640 * texel, down},
      {"its right half magnified, point sampled", true, sampled(filter::Point), 0xFFFFFFFFu, 0, 0, 1280, 720,
       corner.Get(), across, 640 * texel, down},
  };
  // The frame: a clear, the quad, a small quad over it.
  auto frame = [&](const Case& c, bool record) {
    if (record) d_->BeginFrameRecord();
    d_->SetFVF(kSpriteFvf);
    SpriteStates(d_.Get());
    Blend(d_.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    d_->SetRenderState(RS::ColorWriteEnable, 0xF);
    d_->SetSamplerState(0, SS::AddressU, address::Wrap);
    d_->SetSamplerState(0, SS::MagFilter, filter::Point);
    d_->SetSamplerState(0, SS::MinFilter, filter::Point);
    d_->SetViewport(Viewport{0, 0, 1280, 720, 0, 1});
    ASSERT_EQ(d_->Clear(0, nullptr, clearflag::Target, 0xFF102030u, 1.0f, 0), hr::Ok);
    c.states(*this);
    ASSERT_EQ(d_->BeginScene(), hr::Ok);
    d_->SetTexture(0, c.texture ? c.texture : texture_.Get());
    DrawQuads(d_.Get(), Quad(c.x0, c.y0, c.x1, c.y1, c.color, c.u0, 0, c.u1, c.v1));
    d_->SetTexture(0, nullptr);
    DrawQuads(d_.Get(), Quad(10, 10, 20, 20, 0x80FFFF00u));
    ASSERT_EQ(d_->EndScene(), hr::Ok);
    if (record) d_->EndFrameRecord();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Something else on the target first, in every place.
    for (int i = 0; i < 2; ++i) {
      const Rect r{0, 0, 1280, 720};
      ASSERT_EQ(d_->ColorFill(d_->BackBufferRaw(), &r, i == 0 ? 0xFFFFFFFFu : 0x00000000u), hr::Ok);
      // The second time in the check mode, which draws the clear to compare.
      SetRedrawCheck(i == 1);
      const u64 clears = Stats().clears;
      frame(c, true);
      if (i == 0) {
        EXPECT_EQ(Stats().clears == clears, c.leftOut);
      }
      const std::vector<Argb> kept = Picture();
      EXPECT_TRUE(failure.empty()) << failure;
      frame(c, false);  // drawn at once, clear and all
      EXPECT_TRUE(Picture() == kept) << "another picture than with the clear";
    }
  }
}

TEST_F(FrameRecordTest, TheWindowGetsThePictureAgainAfterItLostIt) {
  Frame(20);
  Frame(20);
  EXPECT_EQ(shown_, 1);
  // Exposed, resized, another mode: the window's own copy is gone.
  d_->ForgetPresented();
  Frame(20);
  EXPECT_EQ(shown_, 2);
  PresentParams p = ScreenParams();
  texture_.Reset();  // a reset wants every default-pool object gone
  ASSERT_EQ(d_->Reset(&p), hr::Ok);
  SpriteStates(d_.Get());
  Blend(d_.Get(), blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
  texture_ = MakeTexture(d_.Get(), 2, fmt::A8R8G8B8, {0xFFFF0000u, 0x80FFFFFFu, 0xFF00FF00u, 0xFF0000FFu});
  EXPECT_FALSE(Frame(20)) << "a reset makes a new back buffer";
  EXPECT_EQ(shown_, 3);
}

TEST_F(FrameRecordTest, TheCheckModeDrawsLeftOutFramesAndCatchesAPictureThatWouldBeWrong) {
  SetRedrawCheck(true);
  std::string failure;
  SetRedrawCheckFailure([&](const std::string& what) { failure = what; });
  Frame(20);
  const u64 pixels = Stats().pixels;
  EXPECT_TRUE(Frame(20));
  EXPECT_GT(Stats().pixels, pixels) << "the check draws the frame all the same";
  EXPECT_EQ(shown_, 1) << "and it still counts as unchanged";
  EXPECT_TRUE(failure.empty());
  // A write that slips past the device's notice (as a missed change would):
  // the kept picture is no longer what the frame draws.
  const_cast<PixelBuffer&>(d_->BackBufferRaw()->Pixels()).Write(1000, 500, 0xFFFFFFFFu);
  Frame(20);
  EXPECT_NE(failure.find("left out"), std::string::npos) << failure;
}

}  // namespace
