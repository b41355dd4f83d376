// Wed objects: the task and its states, animations from "o3d.arc" (the
// binary form first), playing to the end, the parameter block, the
// full-screen fade colour (golden) and the "AdWO" record with a corruption
// sweep.
#include "Game/AdvPart/Wed/WedObject.h"

#include <algorithm>
#include <cstring>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/MemoryRWFile.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wed/WedWriter.h"
#include "platform/gfx/Image.h"

namespace {

using namespace AdvPart;
using WedObjectFrames = std::vector<lwfix::SubAnimKeyFrameSource>;
namespace g = plat::gfx;

// Field of view 0 to 100 over a second; the fade track where asked.
WedObjectFrames FovFrames(bool fade, i32 to = 10000) {
  WedObjectFrames f = {{0, {{u"CamFov", {0}, u"linear"}}}, {1000, {{u"CamFov", {to}, u"linear"}}}};
  if (fade) f[1].keys.push_back({u"FadeColor", {255, 0, 0, 255}, u"none"});
  return f;
}

class WedObject : public advtest::Scene {
 protected:
  void SetUp() override {
    advtest::Scene::SetUp();
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir.Path().c_str());
    ASSERT_TRUE(lwfix::WriteSingleArchive(
        dir / u"o3d.arc",
        {{u"anim\\both.dta", lwfix::BuildSubAnimBinary(FovFrames(false, 5000)).Bytes()},
         {u"anim\\both.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(false, 9000)))},
         {u"anim\\text.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(true)))},
         {u"anim\\broken.def", ToBytes(lwfix::BuildSubAnimText({{0, {}}}))}}));
    AdvWedObjectCreateParams p;
    p.name = u"room";
    p.movePriority = 5;
    p.drawPriority = 7;
    p.valueA = 11;
    p.valueB = 12;
    ASSERT_EQ(CreateAdvWedObjectTask(&cell, nullptr, &p), hr::Ok);
    ASSERT_EQ(GetAdvWedObjectWork(cell, &work), hr::Ok);
  }
  void TearDown() override {
    g_FrameTimer.cappedElapsed = 0;
    SetDataRoot(oldRoot_.c_str());
    advtest::Scene::TearDown();
  }
  static std::vector<u8> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }
  void Run(int n, u32 ms = 100) {
    g_FrameTimer.cappedElapsed = ms;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Frame());
  }
  float Fov() {
    SubAnimValues v{};
    EXPECT_EQ(work->animation.GetValues(&v, nullptr), hr::Ok);
    return v.camFov.v[0];
  }

  lwfix::TempDir dir;
  CTaskInfo* cell = nullptr;
  CTWork_AdvWedObject* work = nullptr;

 private:
  std::u16string oldRoot_;
};

TEST_F(WedObject, CreationNamesTheFileAndGetsReady) {
  EXPECT_EQ(std::u16string(work->wedName), u"room.wed");
  EXPECT_EQ(work->valueA, 11);
  EXPECT_EQ(work->valueB, 12);
  EXPECT_EQ(cell->MovePriority(), 5u);
  EXPECT_EQ(cell->DrawPriority(), 7u);
  EXPECT_EQ(work->state, 1u);
  EXPECT_EQ(work->ready, 0);
  Run(1);
  EXPECT_EQ(work->ready, 0) << "a task attached in this frame runs from the next";
  Run(1);
  EXPECT_EQ(work->ready, 1);
  EXPECT_EQ(work->state, 2u);
  for (u32 s = 0; s < kWedObjectStateCount; ++s) EXPECT_EQ(AdvWedObjectSetState(cell, s), hr::Ok);
  EXPECT_EQ(AdvWedObjectSetState(cell, 5), hr::InvalidArg);
  EXPECT_EQ(work->state, 4u);
  EXPECT_EQ(AdvWedObjectSetVisible(cell, true), hr::Ok);
  EXPECT_TRUE(cell->IsVisible());
  EXPECT_EQ(AdvWedObjectSetVisible(cell, false), hr::Ok);
  EXPECT_FALSE(cell->IsVisible());
  for (auto op : {AdvWedObjectNoOp1, AdvWedObjectNoOp2, AdvWedObjectNoOp3, AdvWedObjectNoOp4}) {
    EXPECT_EQ(op(cell), hr::Ok);
  }
  // A task of another kind.
  CTaskInfo* other = Make("other", nullptr, 0, 0);
  CTWork_AdvWedObject* none = nullptr;
  EXPECT_EQ(GetAdvWedObjectWork(other, &none), hr::BadCast);
  EXPECT_EQ(AdvWedObjectPlay(other), hr::BadCast);
  EXPECT_EQ(AdvWedObjectSetScalar(other, 1.0f), hr::BadCast);
  EXPECT_FALSE(AdvWedObjectIsPlaying(other));
}

TEST_F(WedObject, AnimationsComeFromTheArchiveBinaryFirst) {
  EXPECT_EQ(AdvWedObjectPlay(cell), hr::Abort) << "nothing loaded";
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"both", false), hr::Ok);
  EXPECT_EQ(work->binary, 1);
  ASSERT_EQ(AdvWedObjectStopAtEnd(cell), hr::Ok);
  EXPECT_EQ(Fov(), 50.0f) << "the .dta file";
  EXPECT_EQ(work->time, 1000);
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"text", true), hr::Ok);
  EXPECT_EQ(work->binary, 0);
  EXPECT_TRUE(AdvWedObjectIsLoop(cell));
  // The same data through an open file takes the form of the last load.
  CPartialFile file;
  ASSERT_EQ(OpenArchiveEntry(&file, u"o3d.arc", u"anim\\text.def", nullptr), hr::Ok);
  u32 size = 0;
  ASSERT_EQ(file.GetSize32(&size), hr::Ok);
  EXPECT_EQ(AdvWedObjectLoadAnimationData(cell, file.GetHandle(), size, false), hr::Ok);
  EXPECT_FALSE(AdvWedObjectIsLoop(cell));
  // Neither form present, or a broken file: the load fails and leaves nothing.
  lwtest::TraceCapture trace;
  CPartialFile none;
  const HRESULT missing = OpenArchiveEntry(&none, u"o3d.arc", u"anim\\missing.def", nullptr).Code();
  ASSERT_TRUE(Failed(missing));
  EXPECT_EQ(AdvWedObjectLoadAnimation(cell, u"missing", false), missing) << "the archive's own answer";
  EXPECT_FALSE(work->animation.HasKey(kSubAnimCamFov));
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"text", false), hr::Ok);
  EXPECT_EQ(AdvWedObjectLoadAnimation(cell, u"broken", false), kHrSubAnimBroken);
  EXPECT_FALSE(work->animation.HasKey(kSubAnimCamFov));
  EXPECT_EQ(AdvWedObjectPlay(cell), hr::Abort);
}

// An animation entry that cannot be read (cut in half, its first 64 bytes
// zeroed, empty) fails its load naming the entry of the archive and what
// ails it, with the reader's code: a short read or broken data, not a
// general failure or a bad argument.
TEST_F(WedObject, ABrokenAnimationEntryFailsNamingTheEntry) {
  std::vector<lwfix::ArcEntry> whole;
  ASSERT_TRUE(lwfix::ReadSingleArchive(dir / u"o3d.arc", &whole));
  const struct {
    const char* form;
    std::vector<u8> (*make)(std::vector<u8>);
    DataFaultKind kind;
  } forms[] = {
      {"cut in half", [](std::vector<u8> b) { return std::vector<u8>(b.begin(), b.begin() + b.size() / 2); },
       DataFaultKind::Broken},
      {"zeroed", [](std::vector<u8> b) {
         std::fill_n(b.begin(), std::min<size_t>(64, b.size()), u8{0});
         return b;
       },
       DataFaultKind::Broken},
      {"empty", [](std::vector<u8>) { return std::vector<u8>(); }, DataFaultKind::Empty},
  };
  const struct {
    const char16_t* name;   // the animation
    const char16_t* entry;  // the entry its load reads
    HRESULT cut;            // the code of the entry cut in half
  } entries[] = {{u"both", u"anim\\both.dta", hr::HandleEof}, {u"text", u"anim\\text.def", kHrBrokenData}};
  for (const auto& e : entries) {
    for (const auto& f : forms) {
      SCOPED_TRACE(plat::Utf16ToUtf8(e.entry) + " " + f.form);
      std::vector<lwfix::ArcEntry> broken = whole;
      for (lwfix::ArcEntry& a : broken)
        if (a.name == e.entry) a.data = f.make(a.data);
      ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"o3d.arc", broken));
      lwtest::TraceCapture trace;
      const Result r = AdvWedObjectLoadAnimation(cell, e.name, false);
      const HRESULT code = f.kind == DataFaultKind::Empty ? hr::HandleEof
                           : std::string(f.form) == "zeroed" ? kHrBrokenData
                                                            : e.cut;
      EXPECT_EQ(r.Code(), code) << testing::PrintToString(r);
      ASSERT_NE(r.Fault(), nullptr);
      EXPECT_EQ(r.Fault()->file, (dir / u"o3d.arc") + u" (" + e.entry + u")");
      EXPECT_EQ(r.Fault()->kind, f.kind);
      EXPECT_FALSE(work->animation.HasKey(kSubAnimCamFov));
    }
  }
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"o3d.arc", whole));
  EXPECT_EQ(AdvWedObjectLoadAnimation(cell, u"both", false), hr::Ok);
}

// An archive whose index cannot say whether it holds the binary form (its
// slot's check sum fails) fails the load naming the archive: the text form,
// found in another slot, is not loaded in its place.
TEST_F(WedObject, AnIndexThatCannotTellTheBinaryFormFailsNamingTheArchive) {
  // Sorted so that the search for the text form never reads the binary form's slot.
  const std::vector<lwfix::ArcEntry> entries = {
      {u"anim\\a1.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(false)))},
      {u"anim\\a2.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(false)))},
      {u"anim\\both.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(false, 9000)))},
      {u"anim\\both.dta", lwfix::BuildSubAnimBinary(FovFrames(false, 5000)).Bytes()},
      {u"anim\\z.def", ToBytes(lwfix::BuildSubAnimText(FovFrames(false)))}};
  lwfix::ArcImages images;
  ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, nullptr));
  images.index.FlipByte(images.index.Block("record[3].body")->offset);  // the check sum left stale
  ASSERT_TRUE(images.Save(dir / u"o3d.arc"));
  lwtest::TraceCapture trace;
  const Result r = AdvWedObjectLoadAnimation(cell, u"both", false);
  EXPECT_EQ(r.Code(), kHrBrokenData) << testing::PrintToString(r);
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->file, dir / u"o3d.arc");
  EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  EXPECT_FALSE(work->animation.HasKey(kSubAnimCamFov));
}

TEST_F(WedObject, PlayingRunsToTheEndAndStops) {
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"text", false), hr::Ok);
  Run(1);  // attached: the object runs from the next frame
  ASSERT_EQ(AdvWedObjectPlay(cell), hr::Ok);
  EXPECT_TRUE(AdvWedObjectIsPlaying(cell));
  Run(4, 125);
  EXPECT_EQ(work->time, 500);
  EXPECT_FALSE(AdvWedObjectIsFinished(cell));
  ASSERT_EQ(AdvWedObjectStop(cell), hr::Ok);
  Run(3, 125);
  EXPECT_EQ(work->time, 500) << "stopped";
  ASSERT_EQ(AdvWedObjectPlay(cell), hr::Ok);
  Run(5, 125);
  EXPECT_FALSE(AdvWedObjectIsPlaying(cell));
  EXPECT_TRUE(AdvWedObjectIsFinished(cell));
  EXPECT_EQ(work->time, 1000);
  ASSERT_EQ(AdvWedObjectRewind(cell), hr::Ok);
  EXPECT_EQ(work->time, 0);
  ASSERT_EQ(AdvWedObjectClearAnimation(cell), hr::Ok);
  EXPECT_TRUE(AdvWedObjectIsFinished(cell));
  // Looping never finishes.
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"text", true), hr::Ok);
  ASSERT_EQ(AdvWedObjectPlay(cell), hr::Ok);
  Run(20, 125);
  EXPECT_TRUE(AdvWedObjectIsPlaying(cell));
  EXPECT_EQ(work->time, 500);
}

TEST_F(WedObject, TheParameterBlock) {
  ASSERT_EQ(AdvWedObjectSetVectorA(cell, 1.0f, 2.0f, 3.0f), hr::Ok);
  ASSERT_EQ(AdvWedObjectSetVectorB(cell, -4.0f, 5.5f, 6.0f), hr::Ok);
  ASSERT_EQ(AdvWedObjectSetScalar(cell, 0.25f), hr::Ok);
  WedObjectParams p{};
  ASSERT_EQ(AdvWedObjectGetParams(cell, &p), hr::Ok);
  const float expected[7] = {1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 6.0f, 0.25f};
  for (u32 i = 0; i < 7; ++i) {
    float f;
    std::memcpy(&f, &p.words[1 + i], 4);
    EXPECT_EQ(f, expected[i]) << i;
  }
  EXPECT_EQ(p.words[0], 0u);
  EXPECT_EQ(p.words[8], 0u);
}

TEST_F(WedObject, TheFadeColourCoversTheScreen) {
  g::Device* d = TheGraphics().GetDevice();
  auto render = [&] {
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
    EXPECT_EQ(TheGraphics().BeginScene(), hr::Ok);
    EXPECT_EQ(AdvWedObjectDraw(cell), TASK_CONTINUE);
    TheGraphics().EndScene();
    return g::ReadBackBuffer(d);
  };
  work->params.words[kWedParamColor] = 0xFFC080;
  work->params.words[kWedParamAlpha] = 0x1280;  // the low byte: 0x80
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"text", false), hr::Ok);
  const g::Image before = render();
  EXPECT_EQ(before.At(640, 360), 0xFF203040u) << "not ready before its first frame";
  Run(2);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(render(), "wed/fade_colour.png", &report)) << report;
  // Without a fade track nothing is drawn.
  ASSERT_EQ(AdvWedObjectLoadAnimation(cell, u"both", false), hr::Ok);
  EXPECT_EQ(render().At(640, 360), 0xFF203040u);
}

TEST(WedObjectRecord, RoundTripAndCorruptionSweep) {
  std::array<u32, 18> words{};
  for (u32 i = 0; i < 18; ++i) words[i] = 0x01020304u * (i + 1) + i;
  WedObjectParams params;
  std::memcpy(params.words, words.data(), sizeof(params.words));
  CRWFile out;
  ASSERT_EQ(OpenMemoryFile(&out), hr::Ok);
  ASSERT_EQ(WriteAdvWedObjectRecord(&out, &params), hr::Ok);
  std::vector<u8> bytes;
  ASSERT_EQ(out.Seek(0, plat::kSeekBegin), hr::Ok);
  ASSERT_EQ(ReadWholeFileObject(&out, &bytes), hr::Ok);
  const lwfix::FixtureImage image = lwfix::WedObjectRecordImage(words);
  ASSERT_EQ(bytes, image.Bytes()) << "the writer and the fixture agree byte for byte";
  ASSERT_EQ(bytes.size(), kWedObjectRecordBytes);

  auto read = [](const std::vector<u8>& b, WedObjectParams* p) {
    CRWFile in;
    EXPECT_EQ(OpenMemoryFile(&in, b), hr::Ok);
    return ReadAdvWedObjectRecord(&in, p);
  };
  WedObjectParams back{};
  ASSERT_EQ(read(bytes, &back), hr::Ok);
  for (u32 i = 0; i < 17; ++i) EXPECT_EQ(back.words[i], words[i]) << i;
  EXPECT_EQ(back.words[17], words[17] & 0xFF) << "only the low byte of the last word is kept";

  lwtest::TraceCapture trace;
  // Every flipped bit is caught by the CRC (or the tag), and leaves the block alone.
  for (u64 at = 0; at < bytes.size(); ++at) {
    for (u8 mask : {0x01, 0x80}) {
      lwfix::FixtureImage broken = lwfix::WedObjectRecordImage(words);
      broken.FlipByte(at, mask);
      WedObjectParams p{};
      p.words[3] = 77;
      EXPECT_EQ(read(broken.Bytes(), &p), kHrSubAnimBroken) << at;
      EXPECT_EQ(p.words[3], 77u);
    }
  }
  // Another tag with a CRC that fits.
  lwfix::FixtureImage tag = lwfix::WedObjectRecordImage(words);
  tag.SetU8(3, 'X');
  tag.RecomputeCrc("record");
  EXPECT_EQ(read(tag.Bytes(), &back), kHrSubAnimBroken);
  // A short record fails in the read.
  for (u64 size : {0ull, 4ull, 74ull}) {
    lwfix::FixtureImage cut = lwfix::WedObjectRecordImage(words);
    cut.Cut(size);
    EXPECT_TRUE(Failed(read(cut.Bytes(), &back))) << size;
  }
}

}  // namespace
