#include "Common/Utilitys/WagLoadJob.h"

#include <gtest/gtest.h>

#include <thread>

#include "Common/DirectGraphics/DividedTexture.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/NextPowerOfTwo.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/posix/File.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/ProcessMemory.h"

using namespace imgtest;

namespace {

class WagLoadJobTest : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    set_ = MakeFormsSet();
    Put(u"forms.wag", lwfix::BuildWag(set_.set));
  }
  u32 W(u32 i) const { return set_.colour[i].width; }
  u32 H(u32 i) const { return set_.colour[i].height; }
  std::vector<u8> Expected(u32 i) const { return lwfix::ExpectedWagPixels(set_, i); }
  lwfix::WagTestSet set_;
};

// A job is queued, polled frame by frame and collected once; the caller may
// close its own handle right after queueing.
TEST_F(WagLoadJobTest, QueuedPolledAndCollected) {
  plat::File file;
  ASSERT_TRUE(file.Open(Path(u"forms.wag"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  CSTexture tex;
  u32 size[2] = {};
  u32 id = 0;
  ASSERT_EQ(LoadWagToTextureAsync(&tex, size, file.Get(), 4, true, 0, 0, g::fmt::A4R4G4B4, u"forms.wag", nullptr, 0,
                                  &id, 1000),
            hr::Ok);
  file.Reset();  // the job has its own handle
  i32 detail = -1;
  EXPECT_EQ(WaitJob(id, &detail), kJobSucceeded);
  EXPECT_EQ(detail, 0);
  EXPECT_EQ(size[0], W(4));
  EXPECT_EQ(size[1], H(4));
  EXPECT_EQ(tex.Format(), g::fmt::A4R4G4B4);
  ExpectPixels(Level0(tex), g::fmt::A4R4G4B4, Expected(4), W(4), H(4));
  u32 result = 0;
  EXPECT_EQ(g_ThreadWorker.GetJobState(id, &result, nullptr), twr::kNoSuchJob);  // handed out once

  CSSurface surf;
  ASSERT_EQ(LoadWagFileToSurfaceAsync(&surf, size, u"forms.wag", 2, true, 0, 0, g::fmt::R5G6B5, nullptr, 0, &id, 1000),
            hr::Ok);
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
  ExpectPixels(Pixels(surf), g::fmt::R5G6B5, Expected(2), W(2), H(2));

  // Into an existing texture at an offset, and one that does not fit: the
  // set's failure, naming it.
  CSTexture target;
  ASSERT_EQ(CTexture::CreateSystemTexture(&target, &TheGraphics(), 32, g::fmt::X8R8G8B8), hr::Ok);
  ASSERT_EQ(LoadWagFileToTextureAsync(&target, nullptr, u"forms.wag", 0, false, 5, 6, 0, nullptr, 0, &id, 0), hr::Ok);
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
  ExpectPixels(Level0(target), g::fmt::X8R8G8B8, Expected(0), W(0), H(0), 5, 6);
  ASSERT_EQ(LoadWagFileToTextureAsync(&target, nullptr, u"forms.wag", 0, false, 32 - W(0) + 1, 0, 0, nullptr, 0, &id,
                                      0),
            hr::Ok);
  Result failure;
  EXPECT_EQ(WaitJob(id, &detail, &failure), kJobFailed);
  EXPECT_EQ(detail, kHrBrokenData);
  ASSERT_NE(failure.Fault(), nullptr);
  EXPECT_EQ(failure.Fault()->file, Path(u"forms.wag"));
  EXPECT_EQ(target.Size(), 32u);  // an existing target is kept
}

// Refusals leave no job, no id and no open handle behind.
TEST_F(WagLoadJobTest, StarterRefusals) {
  CSTexture tex;
  u32 id = 0xABCD;
  EXPECT_EQ(LoadWagFileToTextureAsync(&tex, nullptr, u"missing.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0),
            hr::FileNotFound);
  EXPECT_EQ(LoadWagFileToTextureAsync(nullptr, nullptr, u"forms.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0),
            hr::InvalidArg);
  EXPECT_EQ(LoadWagFileToTextureAsync(&tex, nullptr, u"forms.wag", 0, true, 0, 0, 0, nullptr, 0, nullptr, 0),
            hr::InvalidArg);
  EXPECT_EQ(LoadWagToTextureAsync(&tex, nullptr, plat::kInvalidFile, 0, true, 0, 0, 0, u"x.wag", nullptr, 0, &id, 0),
            hr::InvalidArg);
  std::vector<u8> key(1025, 7);
  EXPECT_EQ(LoadWagFileToTextureAsync(&tex, nullptr, u"forms.wag", 0, true, 0, 0, 0, key.data(), 1025, &id, 0),
            hr::InvalidArg);
  HRESULT offMain = hr::Ok;
  std::thread([&] {
    offMain = LoadWagFileToTextureAsync(&tex, nullptr, u"forms.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0).Code();
  }).join();
  EXPECT_EQ(offMain, hr::WrongThread);
  EXPECT_EQ(id, 0xABCDu);
  u32 count = 99;
  g_ThreadWorker.GetJobCount(&count);
  EXPECT_EQ(count, 0u);
  // No handle stayed open: the set can be opened without sharing.
  plat::File f;
  EXPECT_TRUE(f.Open(Path(u"forms.wag"), plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenExisting));
  f.Reset();
  // A key of exactly 1024 bytes is accepted.
  ASSERT_EQ(LoadWagFileToTextureAsync(&tex, nullptr, u"forms.wag", 0, true, 0, 0, 0, key.data(), 1024, &id, 0), hr::Ok);
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
}

// Failures inside the job: the result is 13 with the code as detail, and a
// texture the job created is released.
TEST_F(WagLoadJobTest, FailuresEndWithTheirCode) {
  lwfix::WagSet foreign = set_.set;
  foreign.productTag = "another";
  Put(u"foreign.wag", lwfix::BuildWag(foreign));
  lwfix::WagSet broken = set_.set;
  broken.images[1].chunks[0].stored[broken.images[1].chunks[0].stored.size() - 20] ^= 0xFF;
  Put(u"broken.wag", lwfix::BuildWag(broken));
  const struct {
    const char16_t* name;
    u32 index;
    HRESULT detail;
  } cases[] = {{u"forms.wag", 6, kHrBrokenData},  // a picture the set lacks
               {u"foreign.wag", 0, kHrWagInvalidData},
               {u"broken.wag", 1, 0}};
  for (const auto& c : cases) {
    CSTexture tex;
    u32 id = 0;
    ASSERT_EQ(LoadWagFileToTextureAsync(&tex, nullptr, c.name, c.index, true, 0, 0, 0, nullptr, 0, &id, 0), hr::Ok);
    i32 detail = 0;
    EXPECT_EQ(WaitJob(id, &detail), kJobFailed);
    if (c.detail) {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_LT(detail, 0);
    EXPECT_EQ(tex.DeviceTexture(), nullptr);
  }
}

// A cancel request that arrives once the job has made its texture stops the
// decode and gives the texture back; the creation ran under the worker's lock.
TEST_F(WagLoadJobTest, CancelMidLoadReleasesTheTexture) {
  plat::File file;
  ASSERT_TRUE(file.Open(Path(u"forms.wag"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  CSTexture tex;
  CThreadJob_Load4agForSTexture job(&tex);
  plat::FileHandle dup;
  ASSERT_TRUE(plat::DuplicateFile(file.Get(), &dup));
  ASSERT_EQ(job.Fill(dup, nullptr, 3, true, 0, 0, 0, u"forms.wag", u"forms.wag", nullptr, 0), hr::Ok);
  FakeJobEntry entry;
  entry.onLock = [&] { job.Cancel(); };
  EXPECT_EQ(job.Run(&entry), kJobCancelled);
  EXPECT_EQ(entry.detail, hr::Cancelled);
  EXPECT_EQ(entry.locks, 1);
  EXPECT_EQ(entry.unlocks, 1);
  EXPECT_EQ(tex.DeviceTexture(), nullptr);
  char16_t info[128];
  EXPECT_EQ(job.GetInfo(info, 128), hr::Ok);
  EXPECT_EQ(std::u16string(info), u"file=\"forms.wag\", index=3, handle=0xffffffff");
  EXPECT_EQ(job.GetInfo(info, 10), hr::InsufficientBuffer);
  EXPECT_EQ(job.GetInfo(nullptr, 10), hr::InvalidArg);
}

// A load asked to back a canvas's tiles leaves backed blocks for the tiles
// of the picture it decoded, and a canvas made over the picture takes them:
// a block for each tile's system texture and one for its video texture, so
// that the system ones, which the canvas writes, are all backed.
TEST_F(WagLoadJobTest, ALoadBacksTheTilesOfTheCanvasOverItsPicture) {
  lwfix::PngParams p;
  p.width = 600;
  p.height = 300;
  p.colorType = 6;
  lwfix::WagSet set;
  set.images.push_back(lwfix::WagSimpleImage(lwfix::MakeTestPng(p)));
  Put(u"wide.wag", lwfix::BuildWag(set));
  plat::DropKeptBlocks();
  const D3DFORMAT format = TheGraphics().ResolveTextureFormat(0);
  const size_t tile = plat::gfx::PixelBuffer::BlockBytes(256, 256, format);
  CSTexture picture;
  u32 size[2] = {};
  u32 id = 0;
  ASSERT_EQ(LoadWagFileToTextureAsync(&picture, size, u"wide.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0, true, 256),
            hr::Ok);
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
  EXPECT_EQ(plat::KeptBlockBytes(), 2 * 3 * 2 * tile);  // 600 x 300 in 256-pixel tiles
  CSTexture target;
  ASSERT_EQ(CTexture::CreateSystemTexture(&target, &TheGraphics(), 1024, 0), hr::Ok);
  CDividedTexture canvas;
  ASSERT_EQ(canvas.Create(600, 300, &target, CDividedTexture::TileSideFor(600, 300)), hr::Ok);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  for (u32 i = 0; i < canvas.TileCount(); ++i) {
    const plat::gfx::PixelBuffer& px = canvas.TileAt(i).system.DeviceTexture()->Level(0)->Pixels();
    const auto* block = static_cast<const u8*>(px.Block());
    const plat::TouchedPages touched(block, px.Bytes());
    size_t unbacked = 0;
    for (size_t at = 0; at < px.Bytes(); at += 4096) unbacked += !touched.Any(block + at, 1);
    EXPECT_EQ(unbacked, 0u) << "tile " << i;
  }
  // A load not asked for it backs nothing. (The picture it replaces would be
  // kept when the heap had backed its block before: it goes first.)
  picture.Release();
  plat::DropKeptBlocks();
  ASSERT_EQ(LoadWagFileToTextureAsync(&picture, size, u"wide.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0), hr::Ok);
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  EXPECT_EQ(CDividedTexture::TileSideFor(100, 40), 128u);
  EXPECT_EQ(CDividedTexture::TileSideFor(1280, 720), 256u);
  plat::DropKeptBlocks();
}

// Jobs cancelled on the real worker: one still queued never runs, one running
// stops; neither leaves a half-filled texture.
TEST_F(WagLoadJobTest, CancelOnTheWorker) {
  lwfix::PngParams big;
  big.width = 1024;
  big.height = 1024;
  big.colorType = 6;
  big.smooth = true;
  lwfix::WagSet bigSet;
  bigSet.images.push_back(lwfix::WagSimpleImage(lwfix::MakeTestPng(big)));
  Put(u"big.wag", lwfix::BuildWag(bigSet));

  plat::ManualResetEvent started, release;
  u32 gateId = 0, queuedId = 0;
  ASSERT_EQ(g_ThreadWorker.AddJob(&gateId, new CThreadJob_Gate(&started, &release), 0), twr::kOk);
  started.Wait();
  CSTexture queued;
  ASSERT_EQ(LoadWagFileToTextureAsync(&queued, nullptr, u"big.wag", 0, true, 0, 0, 0, nullptr, 0, &queuedId, 0), hr::Ok);
  EXPECT_EQ(g_ThreadWorker.CancelJob(queuedId), twr::kOk);
  release.Set();
  EXPECT_EQ(WaitJob(gateId), kJobSucceeded);
  EXPECT_EQ(queued.DeviceTexture(), nullptr);

  CSTexture running;
  u32 id = 0;
  ASSERT_EQ(LoadWagFileToTextureAsync(&running, nullptr, u"big.wag", 0, true, 0, 0, 0, nullptr, 0, &id, 0), hr::Ok);
  ASSERT_TRUE(lwtest::WaitUntilStarted(g_ThreadWorker, id));
  EXPECT_EQ(g_ThreadWorker.CancelJob(id), twr::kOk);  // returns once the job has stopped and is gone
  // Either the job finished before the request (a whole picture) or it left nothing.
  if (running.DeviceTexture()) {
    EXPECT_EQ(running.Size(), 1024u);
    ExpectPixels(Level0(running), running.Format(), lwfix::ExpectedRgba(big), 1024, 1024);
  }
}

}  // namespace
