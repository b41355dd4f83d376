// Scene objects loading their pictures from image sets on the background
// worker: what the main thread may touch when, cancels, held pictures,
// restores, failed loads and the pictures' mosaic areas.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/ExitError.h"
#include "Common/HeadlessBoxes.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/posix/FileSystem.h"

namespace advtest {
namespace {

namespace g = plat::gfx;

constexpr u32 kBg = 1 * kImageBankUnit, kBu = 2 * kImageBankUnit;

class ImageLoad : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    // bg0000.wag: two pictures, the first with two mosaic ellipses;
    // bu0000.wag: three pictures.
    pictures_ = lwfix::MakeWagTestSet(2, 40, 30, true);
    pictures_.set.images[0].chunks.push_back(lwfix::WagMosaicChunk(
        lwfix::MosaicBlock({{mosaic::kEllipse, {10, 12, 4, 6}}, {mosaic::kEllipse, {30, 20, 5, 3}}})));
    ASSERT_TRUE(dir_.WriteFile(u"bg0000.wag", lwfix::BuildWag(pictures_.set)));
    busts_ = lwfix::MakeWagTestSet(3, 24, 20, false, 11);
    ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", lwfix::BuildWag(busts_.set)));
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    manager.DeleteAllObjects();
    g_ThreadWorker.Stop();
    SetDataRoot(oldRoot_.c_str());
    Scene::TearDown();
  }

  CObject* Make(u32 id) { return manager.CreateObject(id, id, kBandMiddle, nullptr); }

  // Runs the object's frame update until its load has ended and the
  // picture is built.
  void UpdateUntilShown(CObject* o) {
    ASSERT_EQ(o->Update(16), 1);
    ASSERT_TRUE(lwtest::FramesUntilLoaded(
        "the object's picture", [o] { return o->IsLoadPending(); }, [o] { EXPECT_EQ(o->Update(16), 1); }));
    ASSERT_NE(o->GetBaseTexture(nullptr), nullptr);
  }

  void ExpectPicture(CObject* o, const lwfix::WagTestSet& set, u32 image) {
    Size size{};
    CTexture* base = o->GetBaseTexture(&size);
    ASSERT_NE(base, nullptr);
    const u32 w = set.colour[image].width, h = set.colour[image].height;
    EXPECT_EQ(size.cx, static_cast<i32>(w));
    EXPECT_EQ(size.cy, static_cast<i32>(h));
    imgtest::ExpectPixels(imgtest::Level0(*base), base->Format(), lwfix::ExpectedWagPixels(set, image), w, h);
  }

  // Holds the worker with a gate job until the returned event is set.
  void HoldWorker() {
    u32 id = 0;
    ASSERT_EQ(g_ThreadWorker.AddJob(&id, new imgtest::CThreadJob_Gate(&gateStarted_, &gateRelease_), 0), twr::kOk);
    gateStarted_.Wait();
  }
  void ReleaseWorker() { gateRelease_.Set(); }

  // Two pictures, the second with a byte of its compressed pixels flipped:
  // the set and the picture's header read, its pixels do not decode.
  static lwfix::WagSet SetWithAnUndecodablePicture() {
    lwfix::WagSet set;
    for (u32 i = 0; i < 2; ++i) {
      lwfix::PngParams p;
      p.width = 64, p.height = 48, p.colorType = 2, p.smooth = true, p.seed = 4 + i;
      std::vector<u8> png = lwfix::MakeTestPng(p);
      const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
      EXPECT_GT(png.end() - idat, 40);
      if (i == 1 && png.end() - idat > 40) idat[20] ^= 0x5A;
      set.images.push_back(lwfix::WagSimpleImage(png));
    }
    return set;
  }

  lwfix::TempDir dir_;
  std::u16string oldRoot_;
  lwfix::WagTestSet pictures_, busts_;
  plat::ManualResetEvent gateStarted_, gateRelease_;
};

// While the job is queued or running nothing of the loaded picture is used:
// no base image, no composition, nothing drawn; the first update after the
// job ended builds the picture.
TEST_F(ImageLoad, PictureIsBuiltOnlyAfterTheJobEnded) {
  CObject* o = Make(1);
  HoldWorker();
  o->SetImage(kBg + 1, false);
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(o->Update(16), 1);
  EXPECT_FALSE(o->HasBaseTexture());
  EXPECT_EQ(o->IsImageReady(), hr::False);
  EXPECT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  ReleaseWorker();
  UpdateUntilShown(o);
  ExpectPicture(o, pictures_, 1);
  Point size{};
  ASSERT_TRUE(o->GetSize(&size));
  EXPECT_EQ(size.x, static_cast<i32>(pictures_.colour[1].width));
}

// A picture is held in a texture one column and row larger than itself, not
// one of the next power of two (64 and 32 here; 2048 for a 1280x720
// background, more than twice the memory). The extra column and row stay
// transparent black, and the picture the object reads is the same.
TEST_F(ImageLoad, PicturesAreHeldInTexturesFittedToThem) {
  struct Case {
    u32 image;
    const lwfix::WagTestSet* set;
    u32 index;
  };
  u32 slot = 1;
  for (const Case& c : {Case{kBg + 1, &pictures_, 1}, Case{kBu + 2, &busts_, 2}}) {
    SCOPED_TRACE(c.image);
    CObject* o = Make(slot++);
    o->SetImage(c.image, false);
    UpdateUntilShown(o);
    ExpectPicture(o, *c.set, c.index);
    const CTexture* base = o->GetBaseTexture(nullptr);
    const u32 w = c.set->colour[c.index].width, h = c.set->colour[c.index].height;
    ASSERT_EQ(base->Size(), std::max(w, h) + 1);
    const g::PixelBuffer& pixels = imgtest::Level0(*base);
    for (u32 y = 0; y <= h; ++y) EXPECT_EQ(pixels.Read(w, y), 0u) << y;
    for (u32 x = 0; x <= w; ++x) EXPECT_EQ(pixels.Read(x, h), 0u) << x;
  }
}

// A new picture while a load waits cancels that load and lets the worker
// go on (also when it had been suspended); the new picture arrives.
TEST_F(ImageLoad, CancelDropsTheJobAndResumesTheWorker) {
  CObject* o = Make(1);
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  o->SetImage(kBu + 0, false);
  ASSERT_EQ(o->Update(16), 1);
  u32 queued = 0;
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&queued), twr::kOk);
  EXPECT_EQ(queued, 1u);
  const size_t cancels = trace.Count(u"cancel");
  o->SetImage(kBu + 2, false);
  EXPECT_EQ(trace.Count(u"cancel"), cancels + 1);
  EXPECT_FALSE(g_ThreadWorker.IsSuspended());
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&queued), twr::kOk);
  EXPECT_EQ(queued, 0u);
  UpdateUntilShown(o);
  ExpectPicture(o, busts_, 2);
}

// A cancel of a load that is running waits for the job to stop before the
// loaded texture is let go; the object then loads its next picture.
TEST_F(ImageLoad, CancelOfARunningLoadWaitsForIt) {
  lwfix::WagTestSet big = lwfix::MakeWagTestSet(1, 1024, 1024, true, 3);
  ASSERT_TRUE(dir_.WriteFile(u"bg0001.wag", lwfix::BuildWag(big.set)));
  CObject* o = Make(1);
  o->SetImage(kBg + 512, false);
  ASSERT_EQ(o->Update(16), 1);
  ASSERT_TRUE(lwtest::WaitUntilStarted(g_ThreadWorker, kNoThreadJob));
  o->SetImage(kBg + 0, false);
  EXPECT_FALSE(g_ThreadWorker.IsBusy());
  u32 jobs = 9;
  ASSERT_EQ(g_ThreadWorker.GetJobCount(&jobs), twr::kOk);
  EXPECT_EQ(jobs, 0u);
  UpdateUntilShown(o);
  ExpectPicture(o, pictures_, 0);
}

// With hold the finished load waits: the old picture stays (and is drawn)
// until the picture is asked for.
TEST_F(ImageLoad, HoldKeepsTheOldPictureUntilAskedFor) {
  CObject* o = Make(1);
  o->SetImage(kBu + 0, false);
  UpdateUntilShown(o);
  ExpectPicture(o, busts_, 0);
  o->SetImage(kBu + 1, true);
  ASSERT_EQ(o->Update(16), 1);
  ASSERT_EQ(o->LoadImage(true), hr::Ok);  // waits for the file
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(o->Update(16), 1);
  ExpectPicture(o, busts_, 0);
  EXPECT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  ASSERT_EQ(o->IsImageReady(), hr::Ok);
  ExpectPicture(o, busts_, 1);
  EXPECT_EQ(o->IsImageReady(), hr::False);  // nothing further waits
}

// The base image is the texture the picture was decoded into, not a copy of
// it made on the main thread: its pixel block is one the device held before
// the base was built (the held picture's), and it still reads the picture
// with the column and row beyond it empty.
TEST_F(ImageLoad, BaseImageTakesTheDecodedPictureWithoutACopy) {
  CObject* o = Make(1);
  o->SetImage(kBu + 1, true);
  ASSERT_EQ(o->Update(16), 1);
  ASSERT_EQ(o->LoadImage(true), hr::Ok);
  ASSERT_EQ(o->Update(16), 1);
  std::vector<const void*> before;
  for (const auto& b : TheGraphics().GetDevice()->Testing().PixelBlocks()) before.push_back(b.start);
  ASSERT_EQ(o->IsImageReady(), hr::Ok);
  ExpectPicture(o, busts_, 1);
  const CTexture* base = o->GetBaseTexture(nullptr);
  ASSERT_NE(base, nullptr);
  const g::PixelBuffer& pixels = imgtest::Level0(*base);
  EXPECT_NE(std::find(before.begin(), before.end(), pixels.Block()), before.end());
  const u32 w = busts_.colour[1].width, h = busts_.colour[1].height;
  for (u32 y = 0; y <= h; ++y) EXPECT_EQ(pixels.Read(w, y), 0u) << y;
  for (u32 x = 0; x <= w; ++x) EXPECT_EQ(pixels.Read(x, h), 0u) << x;
}

// A restored object has its picture when the restore returns.
TEST_F(ImageLoad, RestoreWaitsForItsLoad) {
  CObject* o = Make(7);
  o->SetImage(kBu + 2, false);
  o->SetPosition(30, 40);
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  manager.DeleteAllObjects();
  HoldWorker();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  CObject* back = manager.FindObject(7);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->HasBaseTexture());
  ReleaseWorker();
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  ExpectPicture(back, busts_, 2);
}

// A picture that cannot be loaded ends the program from the move pass: a
// missing file at once, a broken picture when its job fails.
TEST_F(ImageLoad, FailedLoadInTheMovePassIsFatal) {
  lwfix::WagSet broken = busts_.set;
  broken.images[1].chunks[0].stored[20] ^= 0xFF;  // inside the PNG stream
  ASSERT_TRUE(dir_.WriteFile(u"bu0001.wag", lwfix::BuildWag(broken)));
  struct Case {
    const char* name;
    u32 image;
  } cases[] = {{"missing file", kBu + 5 * 512}, {"broken picture", kBu + 512 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFatalErrorState();
    manager.DeleteAllObjects();
    CObject* o = Make(1);
    o->SetImage(c.image, false);
    TaskResult r = AdvObjectMoveProc(o->GetTask());
    lwtest::FramesUntilLoaded(
        "the move pass", [&] { return r == TASK_CONTINUE; }, [&] { r = AdvObjectMoveProc(o->GetTask()); });
    EXPECT_EQ(r, TASK_ERROR);
    EXPECT_TRUE(HasFatalError());
    EXPECT_FALSE(o->HasBaseTexture());
  }
}

// A picture whose set cannot be read fails the object's frame with the set
// and what ails it, whether the set fails before the worker's job starts (a
// missing or cut set) or inside it (a picture that does not decode): the
// exit dialog names the set. An object showing a background picture tells
// it once instead and goes on without a picture, in both ways alike.
TEST_F(ImageLoad, ASetThatCannotBeReadFailsTheFrameNamingIt) {
  const std::vector<u8> whole = lwfix::BuildWag(busts_.set);
  const std::vector<u8> cut(whole.begin(), whole.begin() + 40);
  const std::vector<u8> undecodable = lwfix::BuildWag(SetWithAnUndecodablePicture());
  struct Case {
    const char* name;
    const char16_t* file;
    const std::vector<u8>* bytes;  // none: the set is missing
    u32 image;
    bool livedThrough;  // a background picture: told once, and the frames go on
    bool inTheJob;  // else it fails before its job is queued
    DataFaultKind kind;
  } cases[] = {
      {"a missing set", u"bu0001.wag", nullptr, kBu + 512 + 1, false, false, DataFaultKind::Missing},
      {"a cut set", u"bu0001.wag", &cut, kBu + 512 + 1, false, false, DataFaultKind::Broken},
      {"a picture that does not decode", u"bu0001.wag", &undecodable, kBu + 512 + 1, false, true,
       DataFaultKind::Broken},
      {"a cut background set, told", u"bg0001.wag", &cut, kBg + 512 + 1, true, false, DataFaultKind::Broken},
      {"a background picture that does not decode, told", u"bg0001.wag", &undecodable, kBg + 512 + 1, true, true,
       DataFaultKind::Broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string set = dir_.Path() + c.file;
    plat::DeleteFile(dir_.Path() + u"bu0001.wag");
    plat::DeleteFile(dir_.Path() + u"bg0001.wag");
    if (c.bytes) {
      ASSERT_TRUE(dir_.WriteFile(c.file, *c.bytes));
    }
    ResetFatalErrorState();
    ForgetDataFaults();
    lwtest::HeadlessBoxes boxes;
    manager.DeleteAllObjects();
    CObject* o = Make(1);
    o->SetImage(c.image, false);
    // The worker held: a set that fails before its job leaves none queued.
    ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
    TaskResult r = AdvObjectMoveProc(o->GetTask());
    EXPECT_EQ(o->IsLoadPending(), c.inTheJob);
    g_ThreadWorker.Resume();
    lwtest::FramesUntilLoaded(
        "the move pass", [&] { return r == TASK_CONTINUE && o->IsLoadPending(); },
        [&] { r = AdvObjectMoveProc(o->GetTask()); });
    EXPECT_FALSE(o->HasBaseTexture());
    const std::u16string named = u"\n" + set + u"\n" + DataFaultText(c.kind);
    if (c.livedThrough) {
      EXPECT_EQ(r, TASK_CONTINUE);
      EXPECT_FALSE(HasFatalError());
      EXPECT_EQ(o->GetImage(), kNoImage);
      ASSERT_EQ(boxes.host.Boxes().size(), 1u);
      EXPECT_NE(boxes.host.Boxes()[0].text.find(named), std::u16string::npos)
          << plat::Utf16ToUtf8(boxes.host.Boxes()[0].text);
      EXPECT_EQ(AdvObjectMoveProc(o->GetTask()), TASK_CONTINUE) << "and the frames go on";
    } else {
      EXPECT_EQ(r, TASK_ERROR);
      ASSERT_TRUE(HasFatalError());
      EXPECT_NE(ExitDialogText().find(u"【ファイル】" + named), std::u16string::npos)
          << plat::Utf16ToUtf8(ExitDialogText());
      EXPECT_TRUE(boxes.host.Boxes().empty());
    }
  }
  ResetFatalErrorState();
}

// What a picture's failure does follows the picture, not the object: a
// background slot that goes on to show a bust-up whose set is broken ends
// the run naming the set, as any bust-up does.
TEST_F(ImageLoad, ABustupOnABackgroundSlotFailsAsABustup) {
  ASSERT_EQ(CreateBgObject(&manager, 1, 0, 0, kBgImage, 0), hr::Ok);
  CObject* o = manager.FindObject(1);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->LoadImage(true), hr::Ok);
  ASSERT_TRUE(dir_.WriteFile(u"bu0001.wag", lwfix::BuildWag(SetWithAnUndecodablePicture())));
  ResetFatalErrorState();
  ForgetDataFaults();
  lwtest::HeadlessBoxes boxes;
  o->SetImage(kBu + 512 + 1, false);
  TaskResult r = AdvObjectMoveProc(o->GetTask());
  lwtest::FramesUntilLoaded(
      "the move pass", [&] { return r == TASK_CONTINUE && o->IsLoadPending(); },
      [&] { r = AdvObjectMoveProc(o->GetTask()); });
  EXPECT_EQ(r, TASK_ERROR);
  ASSERT_TRUE(HasFatalError());
  EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + dir_.Path() + u"bu0001.wag"), std::u16string::npos)
      << plat::Utf16ToUtf8(ExitDialogText());
  EXPECT_TRUE(boxes.host.Boxes().empty());
  ResetFatalErrorState();
}

// A restored object whose set cannot be read fails the restore with the set
// and what ails it, the set failing before its job or inside it.
TEST_F(ImageLoad, ARestoreOverASetThatCannotBeReadFailsWithTheSet) {
  const std::vector<u8> whole = lwfix::BuildWag(busts_.set);
  const std::vector<u8> brokenPicture = lwfix::BuildWag(SetWithAnUndecodablePicture());
  const std::vector<u8> cut(whole.begin(), whole.begin() + 40);
  CObject* o = Make(7);
  o->SetImage(kBu + 1, false);
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  for (const std::vector<u8>* bytes : {&cut, &brokenPicture}) {
    SCOPED_TRACE(bytes == &cut ? "cut, before the job" : "a picture that does not decode, in the job");
    ASSERT_TRUE(dir_.WriteFile(u"bu0000.wag", *bytes));
    manager.DeleteAllObjects();
    ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
    const Result r = manager.RestoreAllObjects();
    EXPECT_TRUE(Failed(r));
    EXPECT_NE(r.Fault(), nullptr);
    if (r.Fault() != nullptr) {
      EXPECT_EQ(r.Fault()->file, dir_.Path() + u"bu0000.wag");
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
    }
  }
}

// The picture's mosaic areas come with it and follow the object on screen:
// moved when drawn plainly, scaled when transformed.
TEST_F(ImageLoad, MosaicAreasFollowTheDrawnPicture) {
  CObject* o = Make(1);
  o->SetImage(kBg + 0, false);
  UpdateUntilShown(o);
  EXPECT_TRUE(o->HasMosaicAreas());
  o->SetPosition(500, 300);
  COxMosaicArea* screen = TaskGetMosaicArea();
  ASSERT_NE(screen, nullptr);
  screen->ReleaseAreas();
  ASSERT_EQ(o->Update(16), 1);
  ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  std::vector<MosaicArea> areas = screen->GetAreas();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].kind, mosaic::kEllipse);
  EXPECT_EQ((std::vector<i32>(areas[0].values, areas[0].values + 4)), (std::vector<i32>{510, 312, 4, 6}));
  EXPECT_EQ((std::vector<i32>(areas[1].values, areas[1].values + 4)), (std::vector<i32>{530, 320, 5, 3}));

  screen->ReleaseAreas();
  o->SetScale(200, 200);
  ASSERT_EQ(o->Update(16), 1);
  ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  areas = screen->GetAreas();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ((std::vector<i32>(areas[0].values, areas[0].values + 4)), (std::vector<i32>{520, 324, 8, 12}));
  EXPECT_EQ((std::vector<i32>(areas[1].values, areas[1].values + 4)), (std::vector<i32>{560, 340, 10, 6}));

  // A picture without areas leaves none behind.
  o->SetImage(kBg + 1, false);
  UpdateUntilShown(o);
  EXPECT_FALSE(o->HasMosaicAreas());
  screen->ReleaseAreas();
  ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  EXPECT_EQ(screen->GetAreaCount(), 0u);
}

}  // namespace
}  // namespace advtest
