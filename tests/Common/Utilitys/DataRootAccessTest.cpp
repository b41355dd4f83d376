// Every image loader reads a picture only where it lies inside the data root:
// a link planted in the root that leads to a picture outside it is refused,
// and a pipe or a folder at a picture's place is broken data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Utilitys/PngSetJob.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/TraceCapture.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Mosaic.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

using namespace imgtest;

namespace {

// The data root is a folder below the test folder; the pictures the links
// lead to lie beside it, outside.
class DataRootAccess : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    root_ = dir_ / u"data/";
    ASSERT_TRUE(plat::CreateDirectoryTree(root_));
    SetDataRoot(root_.c_str());
    lwfix::PngParams png;
    png.width = 20, png.height = 10, png.colorType = 6, png.seed = 5;
    lwfix::JpegParams jpeg;
    jpeg.width = 16, jpeg.height = 8;
    const std::vector<u8> wag = lwfix::BuildWag(MakeFormsSet().set);
    for (const char* kind : {"", "outside/"}) {
      const std::u16string at = plat::Utf8ToUtf16(kind[0] ? kind : "data/");
      Put(at + u"pic.png", lwfix::MakeTestPng(png));
      Put(at + u"pic.jpg", lwfix::MakeTestJpeg(jpeg));
      Put(at + u"set.wag", wag);
      Put(at + u"bg0001.wag", wag);
    }
  }
  std::string Native(std::u16string_view relative) const { return plat::NativePath(dir_ / relative); }
  // Replaces the picture in the root by a link to the one outside.
  void LinkOut(const std::u16string& name) {
    ASSERT_TRUE(plat::DeleteFile(root_ + name));
    ASSERT_EQ(::symlink(Native(u"outside/" + name).c_str(), Native(u"data/" + name).c_str()), 0);
  }
  void PlantFifo(const std::u16string& name) {
    ASSERT_TRUE(plat::DeleteFile(root_ + name));
    ASSERT_EQ(::mkfifo(Native(u"data/" + name).c_str(), 0600), 0);
  }

  std::u16string root_;
};

// A set job run by hand: its result, and the failure it ended with. The job
// reports any failed picture as broken data, with that picture's file; the
// request's own code is traced.
Result RunSetJob(CThreadJob_LoadImageSetBase* job, const char16_t* name, CSTexture* tex) {
  if (HRESULT h = job->AddRequest(name, tex, nullptr, 1, 0); Failed(h)) return h;
  lwtest::TraceCapture trace;
  FakeJobEntry entry;
  const u32 result = job->Run(&entry);
  if (result == kJobSucceeded) return hr::Ok;
  if (trace.Has(u"hr=0x80070005")) return entry.failure.As(hr::AccessDenied);
  return Failed(entry.failure) ? entry.failure : Result(hr::Fail);
}

struct Loader {
  const char* name;
  const char16_t* file;
  std::function<Result()> load;
};

// A wag job started and waited for.
template <class Target, class Start>
Result RunWagJob(Start start) {
  Target target;
  u32 id = 0;
  if (Result h = start(&target, &id); Failed(h)) return h;
  i32 detail = 0;
  Result failure;
  const u32 result = lwtest::WaitJobEnd(g_ThreadWorker, id, &detail, &failure);
  return result == kJobSucceeded ? Result(hr::Ok) : detail ? failure : Result(hr::Fail);
}

std::vector<Loader> Loaders() {
  return {
      {"wag to texture", u"set.wag",
       [] {
         CSTexture t;
         return LoadWagFileToTexture(&t, nullptr, u"set.wag", 0, true, 0, 0, 0, nullptr, 0);
       }},
      {"wag to surface", u"set.wag",
       [] {
         CSurface s;
         return LoadWagFileToSurface(&s, nullptr, u"set.wag", 0, true, 0, 0, 0, nullptr, 0);
       }},
      {"wag image size", u"set.wag",
       [] {
         u32 size[2];
         return GetWagFileImageSize(u"set.wag", 0, size);
       }},
      {"wag source name", u"set.wag",
       [] {
         char16_t out[kWagNameUnits];
         return GetWagFileImageSourceName(u"set.wag", 0, out);
       }},
      {"wag texture array", u"set.wag",
       [] {
         CSTextureArray array;
         return array.LoadFromFile(u"set.wag", nullptr, nullptr);
       }},
      {"background by id", u"bg0001.wag",
       [] {
         CSTexture t;
         u32 size[2];
         return LoadBgWagToTexture(&t, 1u << kWagIdImageBits, true, size, nullptr, nullptr);
       }},
      {"background's mosaic areas", u"bg0001.wag",
       [] {
         CSTexture t;
         u32 size[2];
         COxMosaicArea mosaic;
         return LoadBgWagToTexture(&t, 1u << kWagIdImageBits, true, size, &mosaic, nullptr);
       }},
      {"wag job to texture", u"set.wag",
       [] {
         return RunWagJob<CSTexture>([](CSTexture* t, u32* id) {
           return LoadWagFileToTextureAsync(t, nullptr, u"set.wag", 0, true, 0, 0, 0, nullptr, 0, id, 0);
         });
       }},
      {"wag job to surface", u"set.wag",
       [] {
         return RunWagJob<CSurface>([](CSurface* s, u32* id) {
           return LoadWagFileToSurfaceAsync(s, nullptr, u"set.wag", 0, true, 0, 0, 0, nullptr, 0, id, 0);
         });
       }},
      {"png to texture", u"pic.png",
       [] {
         CSTexture t;
         return LoadPngFileToTexture(&t, nullptr, u"pic.png", 0, 1, nullptr, nullptr);
       }},
      {"png to surface", u"pic.png",
       [] {
         CSurface s;
         return LoadPngFileToSurface(&s, nullptr, u"pic.png", 0, 1, nullptr, nullptr);
       }},
      {"jpeg to texture", u"pic.jpg",
       [] {
         CSTexture t;
         return LoadJpegFileToTexture(&t, nullptr, u"pic.jpg", 0, 1, nullptr, nullptr);
       }},
      {"jpeg to surface", u"pic.jpg",
       [] {
         CSurface s;
         return LoadJpegFileToSurface(&s, nullptr, u"pic.jpg", 0, 1, nullptr, nullptr);
       }},
      {"png set job", u"pic.png",
       [] {
         CThreadJob_LoadPngSetForSTexture job;
         CSTexture t;
         return RunSetJob(&job, u"pic.png", &t);
       }},
      {"jpeg set job", u"pic.jpg",
       [] {
         CThreadJob_LoadJpegSetForSTexture job;
         CSTexture t;
         return RunSetJob(&job, u"pic.jpg", &t);
       }},
  };
}

TEST_F(DataRootAccess, ALinkToAPictureOutsideIsRefusedByEveryLoader) {
  for (const Loader& l : Loaders()) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.load(), hr::Ok);  // the picture inside the root loads
    LinkOut(l.file);
    EXPECT_EQ(l.load(), hr::AccessDenied);
    // A link that stays inside the root is followed.
    ASSERT_TRUE(plat::DeleteFile(root_ + l.file));
    ASSERT_TRUE(plat::ReplaceFile(dir_ / (u"outside/" + std::u16string(l.file)), root_ + u"real-" + l.file));
    ASSERT_EQ(::symlink(("real-" + plat::Utf16ToUtf8(l.file)).c_str(), Native(u"data/" + std::u16string(l.file)).c_str()),
              0);
    EXPECT_EQ(l.load(), hr::Ok);
    ASSERT_TRUE(plat::DeleteFile(root_ + l.file));
    ASSERT_TRUE(plat::ReplaceFile(root_ + u"real-" + l.file, root_ + l.file));
    ASSERT_TRUE(dir_.WriteFile(u"outside/" + std::u16string(l.file), lwfix::ReadWholeFile(root_ + l.file)));
  }
}

// A pipe or a folder at a picture's place is no file at all: every loader
// reports it as broken installed data (a pipe at once, though nobody writes
// to it: a blocking open would hang here), with the file it failed on.
TEST_F(DataRootAccess, APipeOrAFolderInPlaceOfAPictureIsBrokenDataToEveryLoader) {
  for (const bool pipe : {true, false}) {
    for (const Loader& l : Loaders()) {
      SCOPED_TRACE(std::string(l.name) + (pipe ? " (pipe)" : " (folder)"));
      const std::vector<u8> kept = lwfix::ReadWholeFile(root_ + l.file);
      if (pipe) {
        PlantFifo(l.file);
      } else {
        ASSERT_TRUE(plat::DeleteFile(root_ + l.file));
        ASSERT_TRUE(plat::CreateDirectory(root_ + l.file));
      }
      const Result r = l.load();
      EXPECT_EQ(r, kHrBrokenData);
      ASSERT_NE(r.Fault(), nullptr);
      EXPECT_EQ(r.Fault()->file, root_ + l.file);
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::NotAFile);
      if (pipe) ASSERT_TRUE(plat::DeleteFile(root_ + l.file));
      else ASSERT_EQ(::rmdir(Native(u"data/" + std::u16string(l.file)).c_str()), 0);
      ASSERT_TRUE(dir_.WriteFile(u"data/" + std::u16string(l.file), kept));
    }
  }
}

}  // namespace
