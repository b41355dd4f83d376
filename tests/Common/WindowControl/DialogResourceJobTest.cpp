// The dialog picture as start-up brings it in: the message and query dialog
// resources loaded by a job on the background worker, the picture uploaded
// to video memory afterwards on the main thread (an upload tried on the
// worker is skipped), and a missing or broken picture failing the job with
// its error and leaving nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"

namespace {

namespace g = plat::gfx;

// What the job saw on the worker.
struct WorkerSide {
  std::atomic<u32> thread{0};
  std::atomic<HRESULT> upload{hr::None};
};
WorkerSide g_worker;

// The dialog steps of the start-up job: the message dialog's resources,
// then the query dialog's, which need them; the first failure ends the job.
// The upload tried at the end must be skipped here, off the device's thread.
HRESULT LoadDialogResourcesJob(IThreadJobHandlerInterface*, u32) {
  g_worker.thread = plat::CurrentThreadId();
  if (const Result r = InitMessageDialogResources(); Failed(r)) return r.Code();
  if (const Result r = InitQueryDialogResources(); Failed(r)) return r.Code();
  g_worker.upload = UploadMessageDialogResources();
  return hr::Ok;
}

class DialogResourceJob : public imgtest::ImageLoadEnv {
 protected:
  void TearDown() override {
    ReleaseMessageDialogResources();
    imgtest::ImageLoadEnv::TearDown();
  }
  // Queues the job, waits for it as the start-up task would; its result.
  u32 RunJob(i32* detail) {
    g_worker.thread = 0;
    g_worker.upload = hr::None;
    auto* job = new CThreadJob_ForGeneral;
    EXPECT_EQ(job->Set(&LoadDialogResourcesJob, 0, u"dialog resources"), hr::Ok);
    u32 id = kNoThreadJob;
    EXPECT_EQ(g_ThreadWorker.AddJob(&id, job, 1000), twr::kOk);
    return WaitJob(id, detail);
  }
  // How many pixels of the texture's level 0 differ from the dialog picture.
  static u32 Mismatches(const CTexture& t) {
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = lwfix::DialogPixels(&w, &h);
    const g::PixelBuffer& px = imgtest::Level0(t);
    u32 wrong = 0;
    for (u32 y = 0; y < h; ++y) {
      for (u32 x = 0; x < w; ++x) {
        const u8* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        const g::Argb want = static_cast<u32>(p[3]) << 24 | static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2];
        if (px.Read(x, y) != want) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(DialogResourceJob, ThePictureIsReadOnTheWorkerAndUploadedOnTheMainThread) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  i32 detail = 0;
  ASSERT_EQ(RunJob(&detail), kJobSucceeded) << std::hex << detail;
  EXPECT_EQ(g_worker.thread.load(), g_ThreadWorker.GetThreadId());
  EXPECT_NE(g_worker.thread.load(), plat::CurrentThreadId());
  EXPECT_EQ(g_worker.upload.load(), hr::False);  // skipped off the device's thread

  CVTexture* video = *GetDialogTexture();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->Source(), nullptr);
  EXPECT_EQ(video->Size(), 512u);
  EXPECT_EQ(Mismatches(*video->Source()), 0u);  // the system copy is filled on the worker
  EXPECT_NE(Mismatches(*video), 0u);            // video memory is not, yet
  EXPECT_EQ(MessageDialogLayout[0].texture, video);
  EXPECT_EQ(QueryDialogLayout[1].texture, video);

  ASSERT_EQ(UploadMessageDialogResources(), hr::Ok);
  EXPECT_EQ(Mismatches(*video), 0u);

  // Loaded once: the steps run again leave the picture as it is.
  ASSERT_EQ(RunJob(&detail), kJobSucceeded);
  EXPECT_EQ(*GetDialogTexture(), video);
}

TEST_F(DialogResourceJob, AMissingOrBrokenPictureFailsTheJobAndLeavesNothing) {
  const struct {
    const char* name;
    std::vector<u8> bytes;  // empty: no picture at all
    HRESULT detail;         // 0: any failure
  } cases[] = {
      {"missing", {}, hr::FileNotFound},
      {"not a picture", std::vector<u8>(64, 0x5A), 0},
      {"cut short", [] {
         std::vector<u8> w = lwfix::BuildDialogWag();
         w.resize(w.size() / 2);
         return w;
       }(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    if (c.bytes.empty()) {
      std::remove(plat::Utf16ToUtf8(dir_ / u"wnd/dialog.wag").c_str());
    } else {
      Put(u"wnd/dialog.wag", c.bytes);
    }
    i32 detail = 0;
    EXPECT_EQ(RunJob(&detail), kJobFailed);
    EXPECT_TRUE(Failed(detail));
    if (c.detail) {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_EQ(g_worker.upload.load(), hr::None);  // the job stopped at the first step
    EXPECT_EQ(*GetDialogTexture(), nullptr);
    EXPECT_EQ(MessageDialogLayout[0].texture, nullptr);
    EXPECT_EQ(UploadMessageDialogResources(), hr::NotReady);
  }
  // With the picture back, the next start-up loads it.
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  i32 detail = 0;
  EXPECT_EQ(RunJob(&detail), kJobSucceeded);
  EXPECT_EQ(UploadMessageDialogResources(), hr::Ok);
}

// The picture's own failure names the file it read, as the player is shown
// it; memory the device refused the picture's texture is told under the
// same file, which is whole.
TEST_F(DialogResourceJob, TheFailureNamesTheFileItWasReading) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  std::vector<u8> cut = lwfix::BuildDialogWag();
  cut.resize(cut.size() / 2);
  Put(u"wnd/dialog.wag", cut);
  Result r = InitMessageDialogResources();
  EXPECT_TRUE(Failed(r));
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->file, dir_ / u"wnd/dialog.wag");
  EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  Put(u"wnd/dialog.wag", {});
  r = InitQueryDialogResources();
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->kind, DataFaultKind::Empty);

  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, 1000);
  r = InitMessageDialogResources();
  TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, 0);
  EXPECT_TRUE(OutOfMemory(r));
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->file, dir_ / u"wnd/dialog.wag");
  EXPECT_EQ(*GetDialogTexture(), nullptr);
  EXPECT_EQ(InitMessageDialogResources(), hr::Ok);
}

// Another set in the picture's place (the controller notice's pad), or a
// picture that ends before the check box's looks or the buttons' lit looks
// the dialogs read, is the picture's file, broken; one just large enough
// is taken as it is.
TEST_F(DialogResourceJob, APictureTooSmallForTheDialogsIsItsFileBroken) {
  const auto picture = [](u32 w, u32 h) {
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(lwfix::CanvasPng(lwfix::Canvas(w, h))));
    return lwfix::BuildWag(set);
  };
  const struct {
    const char* name;
    std::vector<u8> bytes;
    bool broken;
  } cases[] = {
      {"the controller notice's set", lwfix::BuildControllerNoticeWag(), true},
      {"one column short", picture(kDialogPictureRight - 1, kDialogPictureBottom), true},
      {"one row short", picture(kDialogPictureRight, kDialogPictureBottom - 1), true},
      {"just large enough", picture(kDialogPictureRight, kDialogPictureBottom), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    Put(u"wnd/dialog.wag", c.bytes);
    const Result r = InitMessageDialogResources();
    if (!c.broken) {
      EXPECT_EQ(r, hr::Ok);
      ReleaseMessageDialogResources();
      continue;
    }
    EXPECT_EQ(r, kHrBrokenData);
    EXPECT_NE(r.Fault(), nullptr) << testing::PrintToString(r);
    if (r.Fault()) {
      EXPECT_EQ(r.Fault()->file, dir_ / u"wnd/dialog.wag");
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
    }
    EXPECT_EQ(*GetDialogTexture(), nullptr);
  }
}

}  // namespace
