#include "Game/KZTSceneUtil/CKZTYUTexture.h"

#include <gtest/gtest.h>

#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/posix/Clock.h"
#include "platform/posix/FileSystem.h"
#include "platform/base/Text.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace imgtest;

namespace {

// A clock on which every reading is one millisecond later.
class TickingClock : public plat::FakeClock {
 public:
  u32 TickMs() override {
    Advance(1);
    return FakeClock::TickMs();
  }
};

class SceneTextureTest : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    set_ = MakeFormsSet();
    ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"fm.arc"), {{u"map01.wag", lwfix::BuildWag(set_.set)}}));
  }
  // Adds the pictures of images 0..3 and one that no image carries.
  void AddPictures(CKZTTextureSet* s) {
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(s->Add((u"maps\\face0" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".png").c_str(), true),
                hr::Ok);
    ASSERT_EQ(s->Add(u"nowhere.png", true), hr::Ok);
  }
  void ExpectUploaded(CKZTYUTexture* t, u32 image) {
    ASSERT_NE(t->GetTexture(), nullptr);
    ExpectPixels(Level0(t->SystemTexture()), t->SystemTexture().Format(), lwfix::ExpectedWagPixels(set_, image),
                 set_.colour[image].width, set_.colour[image].height);
    const g::PixelBuffer& video = t->GetTexture()->Level(0)->Pixels();
    EXPECT_EQ(video.Read(3, 2), Level0(t->SystemTexture()).Read(3, 2));
  }
  lwfix::WagTestSet set_;
};

TEST_F(SceneTextureTest, NamesAreFileNameParts) {
  CKZTTextureSet s;
  ASSERT_EQ(s.Add(u"maps\\place01.png", true), hr::Ok);
  CKZTYUTexture* first = s.Find(u"place01.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.Find(u"maps\\place01.png"), nullptr);
  EXPECT_EQ(s.Find(u"PLACE01.PNG"), nullptr);
  ASSERT_EQ(s.Add(u"other\\place01.png", true), hr::Ok);
  EXPECT_EQ(s.Find(u"place01.png"), first);
  EXPECT_EQ(s.Names().GetCount(), 1u);
  ASSERT_EQ(s.Add(u"b.png", false), hr::Ok);
  ASSERT_EQ(s.Add(u"a.png", true), hr::Ok);
  CKZTTextureNameList& names = s.Names();
  EXPECT_EQ(std::u16string(names.GetAt(0)->name), u"a.png");
  EXPECT_EQ(std::u16string(names.Next()->name), u"b.png");
  EXPECT_EQ(std::u16string(names.Next()->name), u"place01.png");
  EXPECT_EQ(names.Next(), nullptr);
  EXPECT_EQ(names.FindContaining(u"ace")->texture, first);
  EXPECT_EQ(names.Find("b.png")->texture, nullptr);
  CKZTTextureNameList other;
  other.AddName(u"b.png", nullptr);
  other.AddName(u"c.png", nullptr);
  ASSERT_EQ(s.AddFrom(other), hr::Ok);
  EXPECT_NE(s.Find(u"b.png"), nullptr);
  EXPECT_NE(s.Find(u"c.png"), nullptr);
  EXPECT_EQ(s.Add(nullptr, true), hr::InvalidArg);
}

// Loaded now, uploaded, surrendered and restored; a picture in no image stays empty.
TEST_F(SceneTextureTest, LoadAllUpdateSurrender) {
  CKZTTextureSet s;
  AddPictures(&s);
  ASSERT_EQ(s.LoadAll(u"fm.arc", u"map01.wag"), hr::Ok);
  EXPECT_EQ(s.UpdateAll(), hr::Ok);
  for (u32 i = 0; i < 4; ++i) {
    CKZTYUTexture* t = s.Find((u"face0" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".png").c_str());
    ExpectUploaded(t, i);
    EXPECT_FALSE(t->NeedsUpload());
  }
  CKZTYUTexture* missing = s.Find(u"nowhere.png");
  EXPECT_EQ(missing->GetTexture(), nullptr);
  EXPECT_EQ(missing->Update(), hr::False);
  EXPECT_EQ(missing->LoadByName(u"fm.arc", u"map01.wag", s.Names().Find(u"nowhere.png")), kHrWagNotFound);

  s.SurrenderAll();
  CKZTYUTexture* t = s.Find(u"face02.png");
  EXPECT_TRUE(t->VideoTexture()->IsEvicted());
  EXPECT_TRUE(t->NeedsUpload());
  EXPECT_EQ(s.UpdateAll(), hr::Ok);
  EXPECT_FALSE(t->VideoTexture()->IsEvicted());
  ExpectUploaded(t, 2);

  // A set that cannot be opened ends the pass.
  CKZTTextureSet none;
  AddPictures(&none);
  EXPECT_TRUE(Failed(none.LoadAll(u"fm.arc", u"map99.wag")));
}

// A request to give the video textures back is only marked; the graphics
// object carries it out at its next pass over pending evictions, and the next
// update uploads the picture again. Textures without a video texture, and
// ones already given back, are left alone.
TEST_F(SceneTextureTest, RequestedSurrenderHappensAtThePendingEvictionPass) {
  CKZTTextureSet s;
  AddPictures(&s);
  ASSERT_EQ(s.LoadAll(u"fm.arc", u"map01.wag"), hr::Ok);
  EXPECT_EQ(s.UpdateAll(), hr::Ok);
  CKZTYUTexture* t = s.Find(u"face01.png");
  CKZTYUTexture* other = s.Find(u"face03.png");
  ASSERT_NE(t->VideoTexture(), nullptr);
  other->Surrender();
  ASSERT_TRUE(other->VideoTexture()->IsEvicted());

  s.RequestSurrenderAll();
  EXPECT_TRUE(t->VideoTexture()->IsEvictRequested());
  EXPECT_FALSE(t->VideoTexture()->IsEvicted()) << "only marked";
  EXPECT_FALSE(t->NeedsUpload());
  EXPECT_FALSE(other->VideoTexture()->IsEvictRequested()) << "already given back";
  EXPECT_EQ(s.Find(u"nowhere.png")->VideoTexture(), nullptr);
  EXPECT_NE(TheGraphics().GetStateFlags() & CGraphics::kEvictPending, 0u);

  ASSERT_EQ(TheGraphics().ProcessPendingEvictions(), hr::Ok);
  EXPECT_TRUE(t->VideoTexture()->IsEvicted());
  EXPECT_FALSE(t->VideoTexture()->IsEvictRequested());
  EXPECT_TRUE(t->NeedsUpload());
  EXPECT_EQ(TheGraphics().GetStateFlags() & CGraphics::kEvictPending, 0u);
  EXPECT_EQ(s.UpdateAll(), hr::Ok);
  EXPECT_FALSE(t->VideoTexture()->IsEvicted());
  ExpectUploaded(t, 1);
  ExpectUploaded(other, 3);
}

// A picture of another size gets a new video texture of the right size.
TEST_F(SceneTextureTest, UpdateFollowsTheSize) {
  CKZTYUTexture t;
  ASSERT_EQ(t.LoadFromArchive(u"fm.arc", u"map01.wag", 0), hr::Ok);
  ASSERT_EQ(t.Update(), hr::Ok);
  EXPECT_EQ(t.VideoTexture()->Size(), 32u);
  t.SystemTexture().Release();
  lwfix::WagSet big;
  lwfix::PngParams shape;
  shape.width = 70, shape.height = 20;
  big.images.push_back(lwfix::WagSimpleImage(lwfix::MakeTestPng(shape)));
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"gd.arc"), {{u"mvmask.wag", lwfix::BuildWag(big)}}));
  ASSERT_EQ(t.LoadFromArchive(u"gd.arc", u"mvmask.wag", 0), hr::Ok);
  EXPECT_TRUE(t.NeedsUpload());
  ASSERT_EQ(t.Update(), hr::Ok);
  EXPECT_EQ(t.VideoTexture()->Size(), 128u);
  // A picture the set does not hold is the set's broken data.
  const Result lacking = t.LoadFromArchive(u"gd.arc", u"mvmask.wag", 5);
  EXPECT_EQ(lacking, kHrBrokenData);
  ASSERT_NE(lacking.Fault(), nullptr);
  EXPECT_EQ(lacking.Fault()->file, Path(u"gd.arc") + u" (mvmask.wag)");
  EXPECT_TRUE(Failed(t.LoadFromArchive(u"gd.arc", u"none.wag", 0)));
}

// Queued loads spread over frames with a 1 ms limit, polled until all are ready.
TEST_F(SceneTextureTest, LoadAllAsyncWithATimeLimit) {
  TickingClock clock;
  plat::SetClock(&clock);
  CKZTTextureSet only;
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(only.Add((u"face0" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".png").c_str(), true), hr::Ok);
  int frames = 0;
  Result h = hr::False;
  while (h == hr::False && frames < 10) {
    h = only.LoadAllAsync(u"fm.arc", u"map01.wag", 1);
    ++frames;
  }
  EXPECT_EQ(h, hr::Ok);
  EXPECT_GE(frames, 4);
  EXPECT_FALSE(g_ThreadWorker.IsSuspended());
  plat::SetClock(nullptr);
  Result out = hr::Ok;
  bool ready = only.PollAll(&out);
  lwtest::FramesUntilLoaded(
      "the set's pictures", [&] { return !ready; },
      [&] {
        EXPECT_TRUE(Succeeded(out));
        ready = only.PollAll(&out);
      });
  ASSERT_TRUE(only.PollAll(&out));
  EXPECT_EQ(only.UpdateAll(), hr::Ok);
  for (u32 i = 0; i < 4; ++i)
    ExpectUploaded(only.Find((u"face0" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".png").c_str()), i);

  // A pass finds the worker suspended and leaves it so.
  CKZTTextureSet again;
  ASSERT_EQ(again.Add(u"face01.png", true), hr::Ok);
  g_ThreadWorker.Suspend();
  EXPECT_EQ(again.LoadAllAsync(u"fm.arc", u"map01.wag", 0), hr::Ok);
  EXPECT_TRUE(g_ThreadWorker.IsSuspended());
  g_ThreadWorker.Resume();
}

// A loose set is read only where it lies inside the data root: a link to a
// set outside, or a FIFO in its place, is refused at once.
TEST_F(SceneTextureTest, LoadAllAsyncReadsALooseSetOnlyInsideTheDataRoot) {
  const std::u16string root = Path(u"data/");
  ASSERT_TRUE(plat::CreateDirectoryTree(root));
  SetDataRoot(root.c_str());
  Put(u"map01.wag", lwfix::BuildWag(set_.set));  // beside the root, outside it
  Put(u"data/real.wag", lwfix::BuildWag(set_.set));
  const std::string native = plat::NativePath(Path(u""));
  ASSERT_EQ(symlink((native + "map01.wag").c_str(), (native + "data/linked.wag").c_str()), 0);
  ASSERT_EQ(symlink("real.wag", (native + "data/inside.wag").c_str()), 0);
  ASSERT_EQ(mkfifo((native + "data/fifo.wag").c_str(), 0600), 0);
  for (const char16_t* name : {u"linked.wag", u"fifo.wag", u"inside.wag"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(name));
    CKZTTextureSet s;
    ASSERT_EQ(s.Add(u"face01.png", true), hr::Ok);
    // A pipe in a set's place is no file at all: broken data.
    const HRESULT want = std::u16string_view(name) == u"inside.wag" ? hr::Ok
                         : std::u16string_view(name) == u"fifo.wag" ? kHrBrokenData
                                                                     : hr::AccessDenied;
    EXPECT_EQ(s.LoadAllAsync(u"", name, 0), want);
    Result out = hr::Ok;
    if (want == hr::Ok) {
      bool ready = s.PollAll(&out);
      EXPECT_TRUE(lwtest::FramesUntilLoaded(
          "the set's picture", [&] { return !ready; }, [&] { ready = s.PollAll(&out); }));
    }
  }
}

// Releasing a texture whose job is still queued cancels it and leaves the texture empty.
TEST_F(SceneTextureTest, ReleaseWhileTheJobIsPending) {
  plat::ManualResetEvent started, release;
  u32 gate = 0;
  ASSERT_EQ(g_ThreadWorker.AddJob(&gate, new CThreadJob_Gate(&started, &release), 0), twr::kOk);
  started.Wait();
  CKZTYUTexture t;
  ASSERT_EQ(t.LoadFromArchiveAsync(u"fm.arc", u"map01.wag", 1), hr::Ok);
  HRESULT out = hr::Fail;
  EXPECT_FALSE(t.Poll(&out));
  EXPECT_EQ(out, hr::Ok);
  EXPECT_EQ(t.Update(), hr::False);
  t.Release();
  EXPECT_EQ(t.GetJobId(), CKZTYUTexture::kNoJob);
  EXPECT_EQ(t.SystemTexture().DeviceTexture(), nullptr);
  t.Release();
  release.Set();
  EXPECT_EQ(WaitJob(gate), kJobSucceeded);
  EXPECT_FALSE(t.Poll(&out));

  // A job that fails hands out its code once and frees its id.
  CKZTYUTexture bad;
  ASSERT_EQ(bad.LoadFromArchiveAsync(u"fm.arc", u"map01.wag", 17), hr::Ok);
  lwtest::FramesUntilLoaded(
      "the failing load", [&] { return bad.GetJobId() != CKZTYUTexture::kNoJob; }, [&] { bad.Poll(&out); });
  EXPECT_EQ(out, kHrBrokenData);  // the set does not hold the picture
  EXPECT_FALSE(bad.Poll(&out));
  EXPECT_EQ(out, hr::Ok);

  // A job that succeeds: ready on the poll after the one that collects it.
  CKZTYUTexture good;
  ASSERT_EQ(good.LoadFromArchiveAsync(u"fm.arc", u"map01.wag", 3), hr::Ok);
  bool ready = good.Poll(&out);
  lwtest::FramesUntilLoaded("the load", [&] { return !ready; }, [&] { ready = good.Poll(&out); });
  ASSERT_EQ(good.Update(), hr::Ok);
  ExpectUploaded(&good, 3);
}

}  // namespace
