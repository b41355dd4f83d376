#include <gtest/gtest.h>

#include <cstring>

#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/SaveDataInfo.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/TraceCapture.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/ThreadWorker.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/FileSystem.h"

namespace {

using savetest::SaveEnv;

class SaveRing : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    WriteSnapshots();
  }
  void TearDown() override {
    GetAutoSaveRing().Clear();
    GetQuickSaveRing().Clear();
    SaveEnv::TearDown();
  }
  // Saves into a file at a given minute of the day (universal and local alike).
  void SaveAt(u32 index, u16 minute) {
    SystemTime t{2026, 12, 0, 1, 10, minute, 0, 0};
    clock_.SetLocalTime(t);
    clock_.SetUtcTime(t);
    ASSERT_EQ(SaveLocalSlot(index, nullptr), hr::Ok);
  }
  static std::vector<u32> Used(const CLocalSaveDeque& ring) {
    std::vector<u32> out;
    for (u32 i = 0; i < ring.GetUsedCount(); ++i) out.push_back(ring.GetEntry(i)->fileIndex);
    return out;
  }
  static std::vector<u32> Free(const CLocalSaveDeque& ring) {
    std::vector<u32> out;
    for (u32 i = 0; i < ring.GetFreeCount(); ++i) out.push_back(ring.GetFreeEntry(i)->fileIndex);
    return out;
  }
};

TEST_F(SaveRing, FillsFreeFilesFirstThenTheOldest) {
  SaveAt(101, 1);
  SaveAt(104, 2);
  SaveAt(107, 3);
  CLocalSaveDeque& ring = GetAutoSaveRing();
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  EXPECT_EQ(Used(ring), (std::vector<u32>{107, 104, 101}));
  EXPECT_EQ(Free(ring), (std::vector<u32>{102, 103, 105, 106, 108, 109, 110}));
  SystemTime t{2026, 12, 0, 1, 11, 0, 0, 0};
  clock_.SetLocalTime(t);
  clock_.SetUtcTime(t);
  ASSERT_EQ(AutoSave(nullptr), hr::Ok);
  EXPECT_EQ(Used(ring).front(), 102u);
  // Full: every further save replaces the oldest.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(AutoSave(nullptr), hr::Ok);
  EXPECT_EQ(ring.GetFreeCount(), 0u);
  EXPECT_EQ(Used(ring).back(), 101u);
  u32 index = 0;
  ASSERT_EQ(ring.SaveNext(&index), hr::Ok);
  EXPECT_EQ(index, 101u);
  EXPECT_EQ(Used(ring).front(), 101u);
  EXPECT_EQ(Used(ring).back(), 104u);
  EXPECT_EQ(ring.GetUsedCount(), 10u);
}

TEST_F(SaveRing, BrokenFilesCountAsFreeAndRingsOrderByUniversalTime) {
  SaveAt(111, 5);
  SaveAt(112, 6);
  // A clock put back by an hour (daylight saving ends): the local time of the
  // newer save is earlier, its universal time later.
  SystemTime local{2026, 12, 0, 1, 9, 30, 0, 0}, utc{2026, 12, 0, 1, 10, 30, 0, 0};
  clock_.SetLocalTime(local);
  clock_.SetUtcTime(utc);
  ASSERT_EQ(SaveLocalSlot(113, nullptr), hr::Ok);
  std::vector<u8> broken = FileBytes(112);
  broken[200] ^= 1;
  ASSERT_TRUE(plat::WriteFileAtomically(LocalSavePath(112), broken.data(), broken.size()));
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  CLocalSaveDeque& ring = GetQuickSaveRing();
  EXPECT_EQ(Used(ring), (std::vector<u32>{113, 111}));
  EXPECT_EQ(Free(ring).front(), 112u);
  EXPECT_EQ(GetQuickLoadFileIndex(), 113u);
  ASSERT_EQ(QuickSave(nullptr), hr::Ok);
  EXPECT_EQ(GetQuickLoadFileIndex(), 112u);
  EXPECT_EQ(VerifyLocalSaveIndex(112), hr::Ok);
  // Saves from before the universal stamp compare by their local time.
  LocalSaveHeader a, b;
  a.saveTime = 2, b.saveTime = 1, b.utcSaveTime = 9;
  EXPECT_TRUE(IsSavedLater(a, b));
}

TEST_F(SaveRing, RefusalsAndReportedFailures) {
  CLocalSaveDeque ring;
  lwtest::TraceCapture trace;
  EXPECT_EQ(ring.Init(10, 9990, nullptr), hr::InvalidArg);
  EXPECT_EQ(ring.Init(0, 1, nullptr), hr::InvalidArg);
  u32 index = 7;
  EXPECT_EQ(ring.SaveNext(&index), hr::NotReady);
  EXPECT_EQ(GetQuickLoadFileIndex(), 0u);
  // A failed quick save is returned and shown, and leaves the ring as it was.
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(123)));
  savetest::Boxes().clear();
  EXPECT_EQ(QuickSave(nullptr), hr::FileNotFound);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text, u"クイックセーブできませんでした。[0x80070002]");
  EXPECT_TRUE(trace.Has(u"QuickSave : Save failed! : FileIndex=111"));
  EXPECT_EQ(GetQuickSaveRing().GetUsedCount(), 0u);
  UnregisterLocalSaveData();
  EXPECT_EQ(AutoSaveToRing(nullptr), hr::NotReady);
}

// ---- save information job ----

class SaveInfoJob : public SaveRing {
 protected:
  void SetUp() override {
    SaveRing::SetUp();
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    g_ThreadWorker.Stop();
    SaveRing::TearDown();
  }
  static u32 Finish(u32 id) { return lwtest::WaitJobEnd(g_ThreadWorker, id); }
  static bool OnlyWithData(const LocalSaveHeader* h) { return h != nullptr; }
};

TEST_F(SaveInfoJob, SlotsWithoutWithBrokenAndReadOnlyFiles) {
  ASSERT_EQ(SaveLocalSlot(1, nullptr), hr::Ok);
  ASSERT_EQ(SaveLocalSlot(2, nullptr), hr::Ok);
  ASSERT_EQ(SaveLocalSlot(3, nullptr), hr::Ok);
  std::vector<u8> cut = FileBytes(2);
  cut.resize(100);
  ASSERT_TRUE(plat::WriteFileAtomically(LocalSavePath(2), cut.data(), cut.size()));
  ASSERT_EQ(chmod(plat::NativePath(LocalSavePath(3)).c_str(), 0444), 0);
  struct {
    u32 index;
    u8 exists, loaded, readOnly, selectable;
  } cases[] = {{1, 1, 1, 0, 1}, {2, 1, 0, 0, 0}, {3, 1, 1, 1, 1}, {4, 0, 0, 0, 0}};
  lwtest::TraceCapture trace;
  for (auto c : cases) {
    CSaveDataInfo2 info;
    ASSERT_EQ(info.Reset(c.index, OnlyWithData), hr::Ok);
    u32 id = kNoThreadJob;
    ASSERT_EQ(AddSaveDataInfoLoadJob(&id, &info), hr::Ok);
    ASSERT_EQ(Finish(id), kJobSucceeded);
    EXPECT_EQ(info.exists, c.exists) << c.index;
    EXPECT_EQ(info.headerLoaded, c.loaded) << c.index;
    EXPECT_EQ(info.readOnly, c.readOnly) << c.index;
    EXPECT_EQ(info.selectable, c.selectable) << c.index;
    if (c.index == 2) {
      // The thumbnail stays black.
      const u8* px = info.thumbnail.DeviceSurface()->Pixels().At(80, 45);
      EXPECT_EQ(px[0] | px[1] | px[2], 0);
    }
  }
  // A read-only slot is not replaced by a save.
  EXPECT_EQ(SaveLocalSlot(3, nullptr), kHrSaveReadOnly);
}

TEST_F(SaveInfoJob, CancelledJobsAnswerCancelled) {
  ASSERT_EQ(SaveLocalSlot(1, nullptr), hr::Ok);
  CSaveDataInfo2 infos[4];
  u32 ids[4];
  g_ThreadWorker.Suspend();
  for (u32 i = 0; i < 4; ++i) {
    ASSERT_EQ(infos[i].Reset(1, nullptr), hr::Ok);
    ASSERT_EQ(AddSaveDataInfoLoadJob(&ids[i], &infos[i]), hr::Ok);
  }
  CancelSaveDataInfoLoadJobs(ids, 4);
  EXPECT_TRUE(g_ThreadWorker.IsSuspended()) << "suspended before: it stays so";
  g_ThreadWorker.Resume();
  for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(g_ThreadWorker.HasJob(ids[i]));
  for (const auto& info : infos) EXPECT_EQ(info.headerLoaded, 0);
}

// ---- thumbnails coded ahead on the worker ----

class PreparedThumbnail : public SaveInfoJob {
 protected:
  void SetUp() override {
    SaveInfoJob::SetUp();
    DropPreparedThumbnailPngs();
    ASSERT_EQ(CreateThumbnailSurface(&thumbnail_), hr::Ok);
    Paint(1);
    ASSERT_EQ(InitSaveRings(), hr::Ok);
  }
  void TearDown() override {
    DropPreparedThumbnailPngs();
    SaveInfoJob::TearDown();
  }
  // A seeded picture of its own for each seed.
  void Paint(u32 seed) {
    plat::gfx::PixelBuffer& px = thumbnail_.DeviceSurface()->WritePixels();
    for (u32 y = 0; y < thumbnail_.Height(); ++y)
      for (u32 x = 0; x < thumbnail_.Width(); ++x) {
        seed = seed * 1103515245u + 12345u;
        const u32 v = (seed >> 8) | 0xFF000000u;
        std::memcpy(px.At(x, y), &v, 4);
      }
  }
  // The next automatic save with the thumbnail: the file it wrote, and
  // whether it took the PNG the worker had coded.
  std::vector<u8> Save(bool* tookPrepared) {
    const u32 before = PreparedThumbnailPngsTaken();
    u32 index = 0;
    EXPECT_EQ(AutoSaveToRing(&thumbnail_), hr::Ok);
    index = GetAutoSaveRing().GetEntry(0)->fileIndex;
    *tookPrepared = PreparedThumbnailPngsTaken() != before;
    return FileBytes(index);
  }
  CSSurface thumbnail_;
};

TEST_F(PreparedThumbnail, ASaveTakesThePngCodedAheadOnlyForTheSamePixelsAndWritesTheSameBytes) {
  bool took = false;
  // Coded on the worker when the picture was made: the save takes it.
  PrepareThumbnailPng(&thumbnail_);
  ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
  const std::vector<u8> ahead = Save(&took);
  EXPECT_TRUE(took);
  // Coded at the save: the same file, byte for byte.
  DropPreparedThumbnailPngs();
  EXPECT_EQ(Save(&took), ahead);
  EXPECT_FALSE(took);
  // The picture changed after it was coded: the save codes the new one.
  PrepareThumbnailPng(&thumbnail_);
  ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
  Paint(2);
  const std::vector<u8> changed = Save(&took);
  EXPECT_FALSE(took);
  EXPECT_NE(changed, ahead);
  DropPreparedThumbnailPngs();
  EXPECT_EQ(Save(&took), changed);
  // Still waiting on the worker: the save does not wait, it codes the PNG.
  Paint(3);
  g_ThreadWorker.Suspend();
  PrepareThumbnailPng(&thumbnail_);
  const std::vector<u8> waiting = Save(&took);
  EXPECT_FALSE(took);
  g_ThreadWorker.Resume();
  ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
  EXPECT_EQ(Save(&took), waiting);
  EXPECT_TRUE(took) << "finished later, it is taken by the next save of the same picture";
  // A save that fails with a prepared thumbnail is still returned and shown.
  PrepareThumbnailPng(&thumbnail_);
  ASSERT_EQ(g_ThreadWorker.WaitJob(kNoThreadJob), twr::kOk);
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(123)));
  savetest::Boxes().clear();
  EXPECT_EQ(AutoSave(&thumbnail_), hr::FileNotFound);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text, u"オートセーブできませんでした。[0x80070002]");
}

}  // namespace
