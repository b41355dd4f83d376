/*
 * Checks how the pictures of WAG sets are listed and how list jobs load them. The fixture writes
 * sets to disk and keeps their source data in memory, so table entries and decoded pixels can be
 * compared with what went in. The table tests load one set, then several under separate id ranges.
 * The job tests queue a list on the worker and wait for it, then call Run directly with a fake
 * entry to see failure and cancellation.
 */
#include "Common/Utilitys/WagContentsInfo.h"

#include <gtest/gtest.h>

#include "Common/Utilitys/WagListJob.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/ArcWriter.h"

using namespace imgtest;

namespace {

class WagContentsInfoTest : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    set_ = MakeFormsSet();
    Put(u"forms.wag", lwfix::BuildWag(set_.set));
    plain_ = lwfix::MakeWagTestSet(2, 9, 5, false);  // images without names
    Put(u"plain.wag", lwfix::BuildWag(plain_.set));
  }
  lwfix::WagTestSet set_, plain_;
};

TEST_F(WagContentsInfoTest, TableOfOneSet) {
  C4agContentsInfo info;
  ASSERT_EQ(info.Load(Path(u"forms.wag").c_str(), nullptr, 0), hr::Ok);
  ASSERT_EQ(info.GetCount(), 6u);
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(info.GetAt(i)->index, i);
    EXPECT_EQ(info.GetAt(i)->width, set_.colour[i].width);
    EXPECT_EQ(info.GetAt(i)->height, set_.colour[i].height);
  }
  EXPECT_EQ(info.GetAt(6), nullptr);
  EXPECT_EQ(info.GetAt(2)->sourceName, u"chara\\face02.png");
  // The flag asks for the whole stored path. With false, the bare file name is enough to find
  // chara\face02.png; with true the same name gives -1. Case is ignored both ways, as
  // CHARA\face05.png shows below.
  EXPECT_EQ(info.FindIndexByName(u"FACE02.PNG", false), 2);
  EXPECT_EQ(info.FindIndexByName(u"FACE02.PNG", true), -1);
  EXPECT_EQ(info.FindByName(u"CHARA\\face05.png", true), info.GetAt(5));
  EXPECT_EQ(info.FindIndexByName(nullptr, true), -1);

  // Loading again into the same object replaces the table: the count goes from 6 to 2, not to 8.
  ASSERT_EQ(info.Load(Path(u"plain.wag").c_str(), nullptr, 0), hr::Ok);
  EXPECT_EQ(info.GetCount(), 2u);
  EXPECT_TRUE(info.GetAt(0)->sourceName.empty());
  EXPECT_EQ(info.FindIndexByName(u"", true), -1);
  EXPECT_EQ(info.Load(Path(u"missing.wag").c_str(), nullptr, 0), hr::FileNotFound);
  lwfix::WagSet empty;
  Put(u"empty.wag", lwfix::BuildWag(empty));
  // A set without pictures is an error, not an empty table.
  EXPECT_EQ(info.Load(Path(u"empty.wag").c_str(), nullptr, 0), kHrBrokenData);
}

TEST_F(WagContentsInfoTest, TableOfManySets) {
  C4agContentsInfo2 info;
  // The last argument is the id of the set's first picture, and later ones count up from it:
  // picture 3 here is 1003, and 2001 is the second picture of plain.wag. Loads add up in this
  // class, giving 6 + 2 = 8 entries.
  ASSERT_EQ(info.Load(Path(u"forms.wag").c_str(), nullptr, 0, 1000), hr::Ok);
  ASSERT_EQ(info.Load(Path(u"plain.wag").c_str(), nullptr, 0, 2000), hr::Ok);
  EXPECT_EQ(info.GetCount(), 8u);
  ASSERT_NE(info.FindById(1000), nullptr);
  EXPECT_EQ(info.FindById(1000)->index, 0u);
  EXPECT_EQ(info.FindById(999), nullptr);
  EXPECT_EQ(info.FindById(2001)->setName, Path(u"plain.wag"));
  const C4agContentsInfo2::Entry* e = info.FindByName(u"face03.png");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, 1003u);
  EXPECT_EQ(e->width, set_.colour[3].width);
  EXPECT_EQ(info.FindByName(u"FACE03.PNG"), nullptr);  // exact
  EXPECT_EQ(info.FindByName(u""), nullptr);
  info.Clear();
  EXPECT_EQ(info.GetCount(), 0u);
}

// The second of three items names a missing set: the first loads, the third is not tried.
TEST_F(WagContentsInfoTest, ListJobs) {
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"gd.arc"), {{u"forms.wag", lwfix::BuildWag(set_.set)}}));
  CSTexture a, b, c;
  u32 sizeA[2] = {};
  auto* job = new CThreadJob_Load4agForSTextureList;
  ASSERT_EQ(job->AddItem(&a, sizeA, u"gd.arc", 4, true, 0, 0, 0, u"forms.wag", nullptr, 0), hr::Ok);
  // Adding an item for a missing set still succeeds; the failure appears when the job runs.
  ASSERT_EQ(job->AddItem(&b, nullptr, nullptr, 0, true, 0, 0, 0, Path(u"nothere.wag").c_str(), nullptr, 0), hr::Ok);
  ASSERT_EQ(job->AddItem(&c, nullptr, u"", 1, true, 0, 0, 0, Path(u"forms.wag").c_str(), nullptr, 0), hr::Ok);
  EXPECT_EQ(job->AddItem(nullptr, nullptr, u"", 1, true, 0, 0, 0, u"forms.wag", nullptr, 0), hr::InvalidArg);
  // Filled beforehand so that the zero at the front proves GetInfo wrote to the buffer.
  char16_t info[8] = u"keep";
  EXPECT_EQ(job->GetInfo(info, 8), hr::Ok);
  EXPECT_EQ(info[0], 0);
  u32 id = 0;
  ASSERT_EQ(AddThreadJob(&id, job, 1000), hr::Ok);
  i32 detail = 0;
  // The textures and sizeA are locals the job writes to, so it must have ended before they are
  // read.
  EXPECT_EQ(WaitJob(id, &detail), kJobFailed);
  EXPECT_EQ(detail, hr::FileNotFound);
  EXPECT_EQ(sizeA[0], set_.colour[4].width);
  ExpectPixels(Level0(a), a.Format(), lwfix::ExpectedWagPixels(set_, 4), set_.colour[4].width, set_.colour[4].height);
  EXPECT_EQ(b.DeviceTexture(), nullptr);
  EXPECT_EQ(c.DeviceTexture(), nullptr);

  // Surfaces; an image that does not fit its surface fails as the set's broken data and keeps it.
  CSSurface s1, s2;
  ASSERT_EQ(CSurface::CreateSystemSurface(&s2, &TheGraphics(), 8, 8, g::fmt::R5G6B5), hr::Ok);
  CThreadJob_Load4agForSSurfaceList list;
  ASSERT_EQ(list.AddItem(&s1, nullptr, nullptr, 2, true, 0, 0, g::fmt::X8R8G8B8, Path(u"forms.wag").c_str(), nullptr,
                         0),
            hr::Ok);
  // With false the picture goes into the existing 8 x 8 surface, whereas s1 above has its surface
  // made by the job.
  ASSERT_EQ(list.AddItem(&s2, nullptr, nullptr, 2, false, 0, 0, 0, Path(u"forms.wag").c_str(), nullptr, 0), hr::Ok);
  FakeJobEntry entry;
  EXPECT_EQ(list.Run(&entry), kJobFailed);
  EXPECT_EQ(entry.detail, kHrBrokenData);
  ExpectPixels(Pixels(s1), g::fmt::X8R8G8B8, lwfix::ExpectedWagPixels(set_, 2), set_.colour[2].width,
               set_.colour[2].height);
  EXPECT_EQ(s2.Width(), 8u);

  // A cancelled item releases the target it made.
  CThreadJob_Load4agForSTextureList cancelled;
  CSTexture d;
  ASSERT_EQ(cancelled.AddItem(&d, nullptr, nullptr, 0, true, 0, 0, 0, Path(u"forms.wag").c_str(), nullptr, 0), hr::Ok);
  // The hook cancels when the job takes the lock under which it makes its texture, so there is a
  // target to give back.
  entry.onLock = [&] { cancelled.Cancel(); };
  EXPECT_EQ(cancelled.Run(&entry), kJobCancelled);
  EXPECT_EQ(entry.detail, hr::Cancelled);
  EXPECT_EQ(d.DeviceTexture(), nullptr);
}

}  // namespace
