// The 3D sub-animation on good and broken key-frame definitions in both
// file forms, and its values at fixed times in each interpolation mode.
#include "Game/AdvPart/Wed/Object3DSubAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Common/TraceCapture.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wed/WedWriter.h"

namespace {

using namespace AdvPart;
using lwfix::SubAnimKeyFrameSource;
using Frames = std::vector<SubAnimKeyFrameSource>;

// Writes key frames to a file in one of the two forms, loads it and reads values at chosen times.
// Each form has a fixed file name, so a later load in the same test replaces the earlier file.
class SubAnim : public ::testing::Test {
 protected:
  // Loads the frames in the text form (binary = false) or the binary form.
  HRESULT Load(const Frames& frames, bool binary) {
    // The binary flag decides the file name, the writer and the loader's mode together. They have
    // to agree, or the loader would read one form as the other.
    const std::u16string path = dir.Path() + (binary ? u"a.dta" : u"a.def");
    const bool written = binary ? dir.WriteFile(u"a.dta", lwfix::BuildSubAnimBinary(frames).Bytes())
                                : dir.WriteFile(u"a.def", lwfix::BuildSubAnimText(frames));
    EXPECT_TRUE(written);
    return anim.LoadFile(path.c_str(), binary);
  }
  SubAnimValues At(i32 time, i32* outTime = nullptr) {
    // Restart jumps straight to the time, so calls do not depend on each other and may go in any
    // order.
    EXPECT_EQ(anim.Restart(time), hr::Ok);
    // Zeroed first because GetValues leaves a key without key frames untouched.
    SubAnimValues v{};
    i32 t = -1;
    EXPECT_EQ(anim.GetValues(&v, &t), hr::Ok);
    if (outTime) *outTime = t;
    return v;
  }

  // Declared before the animation and therefore destroyed after it.
  lwfix::TempDir dir;
  CObject3DSubAnimation anim;
};

TEST_F(SubAnim, DefinitionsGoodAndBroken) {
  struct Case {
    const char* what;
    Frames frames;
    HRESULT result;
  };
  // Key-frame times must rise strictly and start at 0 or later, a block must be present and hold
  // something, colours stay within 0 to 255, and a range may be equal but not reversed. An unknown
  // statement is the one case with the general failure code instead of the broken-definition one.
  const Case cases[] = {
      {"field of view in hundredths",
       {{0, {{u"CamFov", {4500}, u"linear"}}}, {1000, {{u"CamFov", {9000}, u"linear"}}}},
       hr::Ok},
      {"equal KeyFrame times",
       {{0, {{u"CamFov", {4500}}}}, {0, {{u"CamFov", {9000}}}}},
       kHrSubAnimBroken},
      {"a smaller KeyFrame time", {{500, {{u"CamFov", {1}}}}, {100, {{u"CamFov", {2}}}}}, kHrSubAnimBroken},
      {"a negative KeyFrame time", {{-1, {{u"CamFov", {1}}}}}, kHrSubAnimBroken},
      {"an empty block", {{0, {{u"CamFov", {1}}}}, {100, {}}}, kHrSubAnimBroken},
      {"a KeyFrame without block", {{0, {{u"CamFov", {1}}}}, {100, {}, false}}, kHrSubAnimBroken},
      {"colour above 255", {{0, {{u"BgColor", {0, 0, 256, 0}}}}}, kHrSubAnimBroken},
      {"colour below 0", {{0, {{u"FadeColor", {0, -1, 0, 0}}}}}, kHrSubAnimBroken},
      {"fog colour above 255", {{0, {{u"FogColor", {0, 300, 0}}}}}, kHrSubAnimBroken},
      {"a range the wrong way round", {{0, {{u"CamRange", {10, 5}}}}}, kHrSubAnimBroken},
      {"an equal range", {{0, {{u"FogRange", {5, 5}}}}}, hr::Ok},
      {"an unknown interpolation", {{0, {{u"CamFov", {1}, u"cubic"}}}}, kHrSubAnimBroken},
      {"an unknown statement", {{0, {{u"CamZoom", {1}}}}}, hr::Fail},
      {"too few numbers", {{0, {{u"CamPosition", {1, 2}}}}}, kHrSubAnimBroken},
  };
  for (bool binary : {false, true}) {
    for (const Case& c : cases) {
      // Both forms have to give the same result for each definition, so the form is part of the
      // trace.
      SCOPED_TRACE(std::string(c.what) + (binary ? " (binary)" : " (text)"));
      // A good animation first: a broken load clears it.
      ASSERT_EQ(Load({{0, {{u"BgColor", {1, 2, 3, 4}}}}, {300, {{u"BgColor", {1, 2, 3, 4}}}}}, binary), hr::Ok);
      const HRESULT h = Load(c.frames, binary);
      EXPECT_EQ(h, c.result);
      if (Failed(h)) {
        // After a failed load the object looks as if nothing had been loaded: no length, no keys
        // and already finished. Nothing of the good animation may survive.
        EXPECT_EQ(anim.GetLength(), 0);
        for (u32 k = 0; k < kSubAnimKeyCount; ++k) EXPECT_FALSE(anim.HasKey(k)) << k;
        EXPECT_TRUE(anim.IsFinished());
      }
    }
  }
}

// Each stretch between two key frames uses the mode of the key frame that begins it. Keys may be
// missing from a key frame, and the order of statements within a block makes no difference.
TEST_F(SubAnim, ValuesAtFixedTimesInEachMode) {
  const Frames frames = {
      {0,
       {{u"BgColor", {10, 20, 30, 40}, u"none"},
        {u"CamPosition", {0, 100, -100}, u"linear"},
        {u"CamLookAt", {0, 0, 0}, u"spline"},
        {u"CamFov", {4500}, u"linear"},
        {u"FadeColor", {0, 0, 0, 0}, u"linear"}}},
      {1000,
       {{u"BgColor", {200, 100, 0, 255}, u"linear"},
        {u"CamPosition", {1000, 300, 100}, u"linear"},
        {u"CamLookAt", {100, 200, 300}, u"spline"},
        {u"CamFov", {9000}, u"linear"},
        {u"FadeColor", {100, 100, 100, 100}, u"none"}}},
      {2000,
       {{u"CamLookAt", {200, 400, 600}, u"spline"},
        {u"BgColor", {0, 0, 0, 0}, u"none"},
        {u"FadeColor", {200, 200, 200, 200}, u"none"}}},
  };
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    ASSERT_EQ(Load(frames, binary), hr::Ok);
    // The length is the time of the last key frame, even though some keys end earlier.
    EXPECT_EQ(anim.GetLength(), 2000);
    i32 t = 0;
    SubAnimValues v = At(0, &t);
    // Definitions give the field of view in hundredths: 4500 reads back as 45.
    EXPECT_EQ(v.camFov.v[0], 45.0f);
    EXPECT_EQ(v.camFov.mode, kSubAnimLinear);
    EXPECT_EQ(v.bgColor.v[2], 30.0f);

    v = At(500, &t);
    EXPECT_EQ(t, 500);
    // Held: the key frame's own value until the next one.
    EXPECT_EQ(v.bgColor.v[0], 10.0f);
    // The mode comes from the key frame at 0. The linear one at 1000 takes effect only from there
    // on.
    EXPECT_EQ(v.bgColor.mode, kSubAnimNone);
    // Half way, each component is blended by itself: 0 to 1000 gives 500, 100 to 300 gives 200,
    // and -100 to 100 gives 0.
    EXPECT_EQ(v.camPosition.v[0], 500.0f);
    EXPECT_EQ(v.camPosition.v[1], 200.0f);
    EXPECT_EQ(v.camPosition.v[2], 0.0f);
    // Half way from 4500 to 9000 is 6750, in hundredths 67.5.
    EXPECT_EQ(v.camFov.v[0], 67.5f);
    // A spline through evenly spaced points on a line stays on the line.
    EXPECT_NEAR(v.camLookAt.v[0], 50.0f, 0.01f);
    EXPECT_NEAR(v.camLookAt.v[1], 100.0f, 0.01f);
    EXPECT_NEAR(v.camLookAt.v[2], 150.0f, 0.01f);
    EXPECT_EQ(v.camLookAt.mode, kSubAnimSpline);

    v = At(1500);
    EXPECT_EQ(v.bgColor.v[0], 100.0f) << "linear from 200 to 0";
    // The fourth component is blended like the others, from 255 to 0, and keeps its fraction.
    EXPECT_EQ(v.bgColor.v[3], 127.5f);
    EXPECT_EQ(v.camFov.v[0], 90.0f) << "held after its last key frame";
    EXPECT_EQ(v.camPosition.v[0], 1000.0f);
    EXPECT_NEAR(v.camLookAt.v[2], 450.0f, 0.01f);
    EXPECT_EQ(v.fadeColor.v[0], 100.0f) << "held at the current key frame's value, not the one before";

    v = At(2000);
    // At exactly the end time the last key frame's own values apply.
    EXPECT_EQ(v.bgColor.v[0], 0.0f);
    EXPECT_EQ(v.camLookAt.v[1], 400.0f);
  }
}

TEST_F(SubAnim, AMiddleKeySpansTheWholeLengthAndOthersStayUntouched) {
  // The fog keys have a single key frame in the middle, while the background colour has one at
  // each end.
  ASSERT_EQ(Load({{0, {{u"BgColor", {0, 0, 0, 255}}}},
                  {400, {{u"FogRange", {10, 20}, u"linear"}, {u"FogColor", {1, 2, 3}, u"none"}}},
                  {1000, {{u"BgColor", {100, 0, 0, 255}}}}},
                 false),
            hr::Ok);
  EXPECT_TRUE(anim.HasKey(kSubAnimFogRange));
  EXPECT_FALSE(anim.HasKey(kSubAnimCamFov));
  EXPECT_FALSE(anim.HasKey(kSubAnimFadeColor));
  {
    lwtest::TraceCapture trace;
    // The count is one past the last key. Asking for it is answered with false and logged.
    EXPECT_FALSE(anim.HasKey(kSubAnimKeyCount));
    EXPECT_TRUE(trace.Has(u"error"));
  }
  // The times lie before, on and after the fog's key frame at 400. Its values hold at all of them,
  // so a lone key frame also applies backwards to the start.
  for (i32 time : {0, 200, 400, 700, 1000}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(anim.Restart(time), hr::Ok);
    SubAnimValues v;
    // A pattern instead of zeros, because a stray write of zero could not be told from an
    // untouched field.
    std::memset(&v, 0x5A, sizeof(v));
    EXPECT_EQ(anim.GetValues(&v, nullptr), hr::Ok);
    EXPECT_EQ(v.fogRange.v[0], 10.0f);
    EXPECT_EQ(v.fogRange.v[1], 20.0f);
    EXPECT_EQ(v.fogColor.v[3], 255.0f) << "the fog's fourth component";
    // No mode is given for this key and it runs linearly from 0 to 100 over 1000, so time 700
    // gives 70.
    EXPECT_NEAR(v.bgColor.v[0], time / 10.0f, 0.001f) << "progress in 16.16";
    u32 untouched;
    // Copied as raw bytes, since the pattern is no valid value of the mode.
    std::memcpy(&untouched, &v.camFov.mode, 4);
    EXPECT_EQ(untouched, 0x5A5A5A5Au) << "a key without key frames";
  }
}

TEST_F(SubAnim, FinishingAndLooping) {
  const Frames frames = {{0, {{u"CamFov", {0}, u"linear"}}}, {1000, {{u"CamFov", {10000}, u"linear"}}}};
  EXPECT_TRUE(anim.IsFinished()) << "nothing loaded";
  ASSERT_EQ(Load(frames, false), hr::Ok);
  EXPECT_FALSE(anim.IsFinished());
  EXPECT_EQ(anim.Step(600), hr::Ok);
  EXPECT_FALSE(anim.IsFinished());
  // 1200 in total, past the length of 1000. Without looping the time stops at the end, and the
  // value below is the last key frame's 10000 in hundredths.
  EXPECT_EQ(anim.Step(600), hr::Ok);
  EXPECT_TRUE(anim.IsFinished());
  SubAnimValues v{};
  EXPECT_EQ(anim.GetValues(&v, nullptr), hr::Ok);
  EXPECT_EQ(v.camFov.v[0], 100.0f);

  // Set before the load, which keeps the setting.
  anim.SetLoop(true);
  ASSERT_EQ(Load(frames, true), hr::Ok);
  EXPECT_TRUE(anim.IsLoop());
  // Loading starts again from 0, so 1500 wraps to 500 and gives 50. Had the earlier 1200 remained,
  // the result would be 70.
  EXPECT_EQ(anim.Step(1500), hr::Ok);
  EXPECT_FALSE(anim.IsFinished());
  EXPECT_EQ(anim.GetValues(&v, nullptr), hr::Ok);
  EXPECT_EQ(v.camFov.v[0], 50.0f) << "half way through the second round";
  // A huge step is limited, not refused.
  EXPECT_EQ(anim.Step(0x7FFFFFFFFFFFll), hr::Ok);

  // Clear leads back to the state before the first load, in which the animation counts as
  // finished.
  anim.Clear();
  EXPECT_EQ(anim.GetLength(), 0);
  EXPECT_TRUE(anim.IsFinished());
}

TEST(SubAnimRoutines, SmallOnes) {
  EXPECT_EQ(SubAnimBlend(10.0f, 20.0f, 0.25f), 12.5f);
  // Start plus duration times factor: 100 + 40 * 1.5 = 160. The factor does not touch the start.
  EXPECT_EQ(SubAnimScaleTime(100, 40, 1.5f), 160);
  lwtest::TraceCapture trace;
  EXPECT_EQ(SubAnimTestModeStep(), hr::NotImpl);
  EXPECT_TRUE(trace.Has(u"error"));
}

}  // namespace
