/*
 * Loads generated PNG and JPEG pictures through the file, handle, archive entry and set job routes
 * into system textures and surfaces, and compares the pixels with a reference. The fixture stores
 * one picture of each kind before a test starts, and the tests load them by name. PNG results are
 * checked against the generator's expected pixels, JPEG results against a direct decode of the
 * same stream. The failing loads check the returned code and also that no texture or surface was
 * left behind. Set jobs run either through the job queue, where the test waits for the end, or
 * directly with a fake entry.
 */
#include "Common/Utilitys/PngUtility.h"

#include <gtest/gtest.h>

#include "Common/Utilitys/PngSetJob.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/user/wag/JpegLoader.h"
#include "Lib/user/wag/WagTestSupport.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/wag/TestPictures.h"

using namespace imgtest;

namespace {

class PngUtilityTest : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    // Colour type 6 is RGB with alpha. Neither 300 nor 200 is a power of two, so the texture has
    // to be larger than the picture and the tests can tell the two sizes apart.
    png_.width = 300, png_.height = 200, png_.colorType = 6, png_.seed = 3;
    Put(u"pic.png", lwfix::MakeTestPng(png_));
    jpeg_.width = 37, jpeg_.height = 21;
    Put(u"pic.jpg", lwfix::MakeTestJpeg(jpeg_));
  }
  // The JPEG reader's own decode of the stream, as R G B A.
  std::vector<u8> JpegReference() {
    plat::File f;
    EXPECT_TRUE(f.Open(Path(u"pic.jpg"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    // PngHandleAt only pairs a handle with a start offset, so the JPEG callbacks take it as well;
    // offset 0 is the start of the file.
    PngHandleAt at{f.Get(), 0};
    CJpegLoader reader;
    reader.Init(JpegReadHandleAt, JpegRewindHandleAt, 0, 0, &at);
    std::vector<u8> rgba(jpeg_.width * jpeg_.height * 4);
    ImageTarget t = wagtest::RgbaTarget(rgba, jpeg_.width);
    EXPECT_EQ(reader.Decode(&t, 1, nullptr, nullptr), 0u);
    // Every fourth byte is alpha. A JPEG stores none, so the reference is made opaque to match
    // what the loads are expected to write.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
  }
  lwfix::PngParams png_;
  lwfix::JpegParams jpeg_;
};

// With the create flag at 1, a load makes a texture only when the one it is given does not fit.
// The second load here has the same size and format, so the device texture must be the same object
// as before.
TEST_F(PngUtilityTest, CreateKeepsAFittingTexture) {
  CSTexture tex;
  u32 size[2];
  ASSERT_EQ(LoadPngFileToTexture(&tex, size, u"pic.png", 0, 1, nullptr, nullptr), hr::Ok);
  // 300 does not fit in 256, so the side becomes 512, while size still reports the picture's own
  // 300 x 200.
  EXPECT_EQ(tex.Size(), 512u);
  EXPECT_EQ(size[0], 300u);
  EXPECT_EQ(size[1], 200u);
  ExpectPixels(Level0(tex), tex.Format(), lwfix::ExpectedRgba(png_), 300, 200);
  // Kept only to compare addresses; it is not used after the format change below replaces the
  // texture.
  const g::Texture* kept = tex.DeviceTexture();
  ASSERT_EQ(LoadPngFileToTexture(&tex, size, u"pic.png", 0, 1, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(tex.DeviceTexture(), kept);
  // Another format makes it anew.
  ASSERT_EQ(LoadPngFileToTexture(&tex, size, u"pic.png", g::fmt::R5G6B5, 1, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(tex.Format(), g::fmt::R5G6B5);
  ExpectPixels(Level0(tex), g::fmt::R5G6B5, lwfix::ExpectedRgba(png_), 300, 200);
}

// With the create flag at 0 the load may only write into what it is given: a target that is too
// small is refused, and a larger one keeps the pixels outside the picture.
TEST_F(PngUtilityTest, WithoutCreateTheTargetMustFit) {
  CSTexture small, large;
  ASSERT_EQ(CTexture::CreateSystemTexture(&small, &TheGraphics(), 256, g::fmt::A8R8G8B8), hr::Ok);
  ASSERT_EQ(CTexture::CreateSystemTexture(&large, &TheGraphics(), 512, g::fmt::A8R8G8B8), hr::Ok);
  // The fill colour is a marker: wherever it is still found after a load, the load wrote nothing.
  small.DeviceTexture()->Level(0)->WritePixels().FillRect({0, 0, 256, 256}, 0x11223344u);
  large.DeviceTexture()->Level(0)->WritePixels().FillRect({0, 0, 512, 512}, 0x11223344u);
  // 256 is less than the picture's width of 300. The refusal must come before the first write, so
  // pixel (0, 0) still holds the marker.
  EXPECT_EQ(LoadPngFileToTexture(&small, nullptr, u"pic.png", 0, 0, nullptr, nullptr), kHrWagInvalidData);
  EXPECT_EQ(Level0(small).Read(0, 0), 0x11223344u);
  ASSERT_EQ(LoadPngFileToTexture(&large, nullptr, u"pic.png", 0, 0, nullptr, nullptr), hr::Ok);
  ExpectPixels(Level0(large), g::fmt::A8R8G8B8, lwfix::ExpectedRgba(png_), 300, 200);
  // Columns run from 0 to 299 and rows from 0 to 199, so (300, 0) is the first pixel to the right
  // of the picture and (0, 200) the first one below it.
  EXPECT_EQ(Level0(large).Read(300, 0), 0x11223344u);
  EXPECT_EQ(Level0(large).Read(0, 200), 0x11223344u);

  CSSurface surf;
  // One column short of 300 is already too small. The same surface is then loaded with the create
  // flag set and another format, which replaces it with one exactly 300 wide; surfaces are not
  // rounded up as textures are.
  ASSERT_EQ(CSurface::CreateSystemSurface(&surf, &TheGraphics(), 299, 200, g::fmt::A8R8G8B8), hr::Ok);
  EXPECT_EQ(LoadPngFileToSurface(&surf, nullptr, u"pic.png", 0, 0, nullptr, nullptr), kHrWagInvalidData);
  ASSERT_EQ(LoadPngFileToSurface(&surf, nullptr, u"pic.png", g::fmt::X1R5G5B5, 1, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(surf.Width(), 300u);
  ExpectPixels(Pixels(surf), g::fmt::X1R5G5B5, lwfix::ExpectedRgba(png_), 300, 200);
}

TEST_F(PngUtilityTest, CancelledOrBrokenLoadsReleaseACreatedTexture) {
  CSTexture tex;
  // A nonzero answer from the callback asks the load to stop.
  auto cancel = [](void*) { return 1; };
  // A cancelled texture load answers Cancelled, but the surface load at the end of this test
  // answers Abort for the same callback, so a caller has to know which of the two it called.
  EXPECT_EQ(LoadPngFileToTexture(&tex, nullptr, u"pic.png", 0, 1, cancel, nullptr), hr::Cancelled);
  EXPECT_EQ(tex.DeviceTexture(), nullptr);
  std::vector<u8> broken = lwfix::MakeTestPng(png_);
  // The last 12 bytes of a PNG are its IEND chunk, so the byte 30 from the end belongs to an
  // earlier chunk. The header at the front stays readable and the damage is met late in the load.
  broken[broken.size() - 30] ^= 0xFF;
  Put(u"broken.png", broken);
  EXPECT_TRUE(Failed(LoadPngFileToTexture(&tex, nullptr, u"broken.png", 0, 1, nullptr, nullptr)));
  EXPECT_EQ(tex.DeviceTexture(), nullptr);
  EXPECT_EQ(LoadPngFileToTexture(&tex, nullptr, u"missing.png", 0, 1, nullptr, nullptr), hr::FileNotFound);
  CSSurface surf;
  EXPECT_EQ(LoadPngFileToSurface(&surf, nullptr, u"pic.png", 0, 1, cancel, nullptr), hr::Abort);
  EXPECT_EQ(surf.DeviceSurface(), nullptr);
}

// The 37 x 21 picture needs a 64 texture. The same reference serves every target format, since
// ExpectPixels is told the format to compare in.
TEST_F(PngUtilityTest, JpegIntoTexturesAndSurfaces) {
  const std::vector<u8> want = JpegReference();
  CSTexture tex;
  u32 size[2];
  ASSERT_EQ(LoadJpegFileToTexture(&tex, size, u"pic.jpg", 0, 1, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(tex.Size(), 64u);
  EXPECT_EQ(size[0], 37u);
  ExpectPixels(Level0(tex), tex.Format(), want, 37, 21);
  CSSurface surf;
  ASSERT_EQ(LoadJpegFileToSurface(&surf, size, u"pic.jpg", g::fmt::R5G6B5, 1, nullptr, nullptr), hr::Ok);
  ExpectPixels(Pixels(surf), g::fmt::R5G6B5, want, 37, 21);
  // From a handle on the middle of a file, with and without the length.
  std::vector<u8> padded(13, 0xAA);
  const std::vector<u8> jpg = lwfix::MakeTestJpeg(jpeg_);
  padded.insert(padded.end(), jpg.begin(), jpg.end());
  Put(u"padded.bin", padded);
  // A length of 0 leaves the loader to find the end of the picture itself; here the JPEG is the
  // last thing in the file.
  for (u32 length : {static_cast<u32>(jpg.size()), 0u}) {
    plat::File f;
    ASSERT_TRUE(f.Open(Path(u"padded.bin"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    // The load starts at the handle's current position, so the pointer is moved past the 13 bytes
    // of padding first. The file is opened anew in each round because the previous load moved the
    // pointer.
    ASSERT_TRUE(plat::SetFilePointer(f.Get(), 13, plat::kSeekBegin, nullptr));
    CSTexture t2;
    ASSERT_EQ(LoadJpegToTexture(&t2, nullptr, f.Get(), length, u"padded", 0, 1, nullptr, nullptr), hr::Ok);
    ExpectPixels(Level0(t2), t2.Format(), want, 37, 21);
  }
  // A length past the end of the file fails before anything is made.
  plat::File f;
  ASSERT_TRUE(f.Open(Path(u"pic.jpg"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  CSTexture t3;
  // The handle stands at 0 and the file holds jpg.size() bytes, so one byte more is the smallest
  // length that runs past the end.
  EXPECT_EQ(LoadJpegToTexture(&t3, nullptr, f.Get(), static_cast<u32>(jpg.size()) + 1, u"x", 0, 1, nullptr, nullptr),
            hr::HandleEof);
  EXPECT_EQ(t3.DeviceTexture(), nullptr);
}

// A set job tries every request; a missing one makes it fail with broken data at the end.
TEST_F(PngUtilityTest, SetJobs) {
  // The archive holds a.jpg as entry 0 and c.jpg as entry 1. There is no b.jpg, which makes the
  // second request below the failing one.
  std::vector<lwfix::ArcEntry> entries = {{u"a.jpg", lwfix::MakeTestJpeg(jpeg_)}, {u"c.jpg", lwfix::MakeTestJpeg(jpeg_)}};
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"ef.arc"), entries));
  const std::vector<u8> want = JpegReference();
  // The job is allocated on the heap and handed to AddThreadJob; the test does not delete it.
  auto* job = new CThreadJob_LoadJpegSetForSTexture;
  // The job writes into these through the pointers it is given, so they must outlive it, and they
  // are read only after WaitJob has returned.
  CSTexture a, b, c, d;
  u32 sizeC[2] = {};
  EXPECT_EQ(job->AddRequest(u"ef.arc", u"a.jpg", &a, nullptr, 1, 0), hr::Ok);
  EXPECT_EQ(job->AddRequest(u"ef.arc", u"b.jpg", &b, nullptr, 1, 0), hr::Ok);
  // Index 1 is c.jpg, so this request covers the lookup by number and also the returned size.
  EXPECT_EQ(job->AddRequest(u"ef.arc", 1, &c, sizeC, 1, 0), hr::Ok);
  EXPECT_EQ(job->AddRequest(u"pic.jpg", &d, nullptr, 1, 0), hr::Ok);
  // An empty name, a negative index and an invalid handle are refused when added. They are not
  // queued, so the count stays at 4.
  EXPECT_EQ(job->AddRequest(u"ef.arc", u"", &b, nullptr, 1, 0), hr::InvalidArg);
  EXPECT_EQ(job->AddRequest(u"ef.arc", -1, &b, nullptr, 1, 0), hr::InvalidArg);
  EXPECT_EQ(job->AddRequest(plat::kInvalidFile, 10, &b, nullptr, 1, 0), hr::InvalidArg);
  EXPECT_EQ(job->GetRequestCount(), 4u);
  char16_t info[32];
  ASSERT_EQ(job->GetInfo(info, 32), hr::Ok);
  EXPECT_EQ(std::u16string(info), u"count=4");
  u32 id = 0;
  ASSERT_EQ(AddThreadJob(&id, job, 1000), hr::Ok);
  i32 detail = 0;
  EXPECT_EQ(WaitJob(id, &detail), kJobFailed);
  EXPECT_EQ(detail, kHrBrokenData);
  // The missing b.jpg stands second, so the pictures in c and d show that the job went on after
  // the failure.
  ExpectPixels(Level0(a), a.Format(), want, 37, 21);
  EXPECT_EQ(b.DeviceTexture(), nullptr);
  ExpectPixels(Level0(c), c.Format(), want, 37, 21);
  EXPECT_EQ(sizeC[0], 37u);
  ExpectPixels(Level0(d), d.Format(), want, 37, 21);

  // A PNG job on an open handle; a cancel found set ends it at once.
  plat::File f;
  ASSERT_TRUE(f.Open(Path(u"pic.png"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  CThreadJob_LoadPngSetForSTexture png;
  CSTexture e;
  ASSERT_EQ(png.AddRequest(f.Get(), 0, &e, nullptr, 1, 0), hr::Ok);
  // The fake entry lets Run be called directly on this thread, without the job queue.
  FakeJobEntry entry;
  EXPECT_EQ(png.Run(&entry), kJobSucceeded);
  ExpectPixels(Level0(e), e.Format(), lwfix::ExpectedRgba(png_), 300, 200);
  CSTexture never;
  // The job before has read through this handle. Going back to the start leaves the cancel as the
  // only reason for the second job to load nothing.
  ASSERT_TRUE(plat::SetFilePointer(f.Get(), 0, plat::kSeekBegin, nullptr));
  CThreadJob_LoadPngSetForSTexture cancelled;
  ASSERT_EQ(cancelled.AddRequest(f.Get(), 0, &never, nullptr, 1, 0), hr::Ok);
  cancelled.Cancel();
  EXPECT_EQ(cancelled.Run(&entry), kJobCancelled);
  EXPECT_EQ(never.DeviceTexture(), nullptr);
}

// Pictures of a whole archive that were cut, overwritten or emptied before it
// was packed: a load answers broken data and leaves no texture it made, so
// no half picture (or another entry's) is ever shown, and the failure of a
// load on the opened entry, or of a set job, carries the entry as the file
// it failed on (an empty one as empty).
TEST_F(PngUtilityTest, BrokenPicturesInAWholeArchiveAreBrokenEntries) {
  const std::vector<u8> jpg = lwfix::MakeTestJpeg(jpeg_);
  const std::vector<u8> png = lwfix::MakeTestPng(png_);
  struct Picture {
    std::string name;
    std::vector<u8> bytes;
    // Chooses the loader, the set job class and the file extension for this picture.
    bool jpeg;
  };
  std::vector<Picture> broken;
  for (const lwfix::BrokenJpeg& b : lwfix::BrokenJpegs(jpg)) broken.push_back({b.name, b.bytes, true});
  broken.push_back({"a PNG cut in half", std::vector<u8>(png.begin(), png.begin() + png.size() / 2), false});
  broken.push_back({"an empty PNG", {}, false});
  broken.push_back({"an empty JPEG", {}, true});
  // Each broken picture stands before a whole one, which a read on past its
  // end would find.
  std::vector<lwfix::ArcEntry> entries;
  for (size_t i = 0; i < broken.size(); ++i) {
    // Broken picture i becomes entry 2 * i and its whole neighbour entry 2 * i + 1; for i = 2
    // these are b02 at 4 and w02 at 5.
    entries.push_back({plat::FormatString(u"b%02u.%s", static_cast<u32>(i), broken[i].jpeg ? u"jpg" : u"png"), broken[i].bytes});
    entries.push_back({plat::FormatString(u"w%02u.%s", static_cast<u32>(i), broken[i].jpeg ? u"jpg" : u"png"),
                       broken[i].jpeg ? jpg : png});
  }
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"ef.arc"), entries));
  // The fault must name the archive's path followed by the entry in brackets, as in "ef.arc
  // (b00.jpg)". The ASSERT leaves only this lambda, so the calling test goes on with its next
  // check.
  const auto expectEntry = [&](const Result& r, const std::u16string& entry, bool empty) {
    EXPECT_EQ(r, kHrBrokenData);
    ASSERT_NE(r.Fault(), nullptr) << "the entry is not named as a broken file";
    EXPECT_EQ(r.Fault()->file, Path(u"ef.arc") + u" (" + entry + u")");
    EXPECT_EQ(r.Fault()->kind, empty ? DataFaultKind::Empty : DataFaultKind::Broken);
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    const Picture& b = broken[i];
    SCOPED_TRACE(b.name);
    const std::u16string entry = entries[2 * i].name;
    CPartialFile file;
    ASSERT_EQ(OpenArchiveEntry(&file, u"ef.arc", entry.c_str(), nullptr), hr::Ok);
    u32 length = 0;
    ASSERT_EQ(file.GetSize32(&length), hr::Ok);
    // For a raw handle a length of 0 means that no length is given, so an empty entry cannot be
    // expressed this way and is tried only through the opened file below.
    if (length != 0) {
      CSTexture direct;
      // The loads on a raw handle answer a plain HRESULT, so only the code is checked here; the
      // entry's name is checked on the Result of the next load.
      const HRESULT h = b.jpeg ? LoadJpegToTexture(&direct, nullptr, file.GetHandle(), length, entry.c_str(), 0, 1, nullptr, nullptr)
                               : LoadPngToTexture(&direct, nullptr, file.GetHandle(), length, entry.c_str(), 0, 1, nullptr, nullptr);
      EXPECT_EQ(h, kHrBrokenData);
      EXPECT_EQ(direct.DeviceTexture(), nullptr);
    }
    CSTexture onFile;
    expectEntry(b.jpeg ? LoadJpegToTexture(&onFile, nullptr, file, 0, 1, nullptr, nullptr)
                       : LoadPngToTexture(&onFile, nullptr, file, 0, 1, nullptr, nullptr),
                entry, length == 0);
    EXPECT_EQ(onFile.DeviceTexture(), nullptr);
    file.Close();
    // The cast gives both arms of the conditional one common type; the two job classes are
    // otherwise unrelated pointer types to it.
    CThreadJob_LoadImageSetBase* job = b.jpeg ? static_cast<CThreadJob_LoadImageSetBase*>(new CThreadJob_LoadJpegSetForSTexture)
                                              : new CThreadJob_LoadPngSetForSTexture;
    CSTexture loaded;
    ASSERT_EQ(job->AddRequest(u"ef.arc", entry.c_str(), &loaded, nullptr, 1, 0), hr::Ok);
    u32 id = 0;
    ASSERT_EQ(AddThreadJob(&id, job, 1000), hr::Ok);
    i32 detail = 0;
    // Receives the job's failure with its fault, which the plain detail code cannot carry.
    Result failure;
    EXPECT_EQ(WaitJob(id, &detail, &failure), kJobFailed);
    EXPECT_EQ(detail, kHrBrokenData);
    EXPECT_EQ(loaded.DeviceTexture(), nullptr);
    expectEntry(failure, entry, length == 0);
  }
}

}  // namespace

