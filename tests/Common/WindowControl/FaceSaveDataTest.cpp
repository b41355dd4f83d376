/*
 * Saves lists of face commands to a file and loads them again, checking the bytes on disk as well
 * as the commands that come back. The fixture writes a list to one file in a temporary directory
 * and reads test images from another. The round trip compares the written bytes with a block built
 * independently by the fixture library, then reads that block. The damage cases patch a good block
 * and expect a particular error and no commands left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/text/TextPackWriter.h"
#include "platform/posix/File.h"

namespace {

using AdvFaceWindow::CFaceSaveData;
using AdvFaceWindow::FaceCommand;

class FaceSaveFile : public ::testing::Test {
 protected:
  HRESULT Read(CFaceSaveData* data, const lwfix::FixtureImage& image) {
    image.Save(dir_ / u"f.bin");
    plat::FileHandle h = plat::kInvalidFile;
    plat::OpenFile(dir_ / u"f.bin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, &h);
    const HRESULT r = data->Read(h);
    plat::CloseFile(h);
    return r;
  }
  // The file is closed before it is read back, since it was opened with no sharing.
  std::vector<u8> Write(const CFaceSaveData& data) {
    plat::FileHandle h = plat::kInvalidFile;
    plat::OpenFile(dir_ / u"w.bin", plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways,
                   &h);
    EXPECT_EQ(data.Write(h), hr::Ok);
    plat::CloseFile(h);
    return lwfix::ReadWholeFile(dir_ / u"w.bin");
  }
  lwfix::TempDir dir_;
};

TEST_F(FaceSaveFile, EmptyAndFullListsRoundTrip) {
  CFaceSaveData empty;
  EXPECT_EQ(empty.First(), nullptr);
  EXPECT_EQ(Write(empty), (std::vector<u8>{0x46, 0x41, 0x4D, 0x73, 0, 0, 0, 0, 0xC4, 0x91, 0, 0}));
  CFaceSaveData data;
  // The fourth field, a2, carries the float's bits unchanged: 12.5 is stored as 0x41480000, the
  // value in the expected block below.
  FaceCommand position{3, 1, 500, 0, 0, 0};
  const float x = 12.5f;
  std::memcpy(&position.a2, &x, 4);
  data.Add(&position);
  data.Add(&position);  // duplicates are kept
  const FaceCommand create{0, 2, 1, 7, 0, 0};
  data.Add(&create);
  const std::vector<u8> bytes = Write(data);
  lwfix::FixtureImage expected;
  lwfix::AppendFaceCommands(&expected, {{3, 1, 500, 0x41480000u, 0, 0}, {3, 1, 500, 0x41480000u, 0, 0},
                                        {0, 2, 1, 7, 0, 0}});
  EXPECT_EQ(bytes, expected.Bytes());
  CFaceSaveData back;
  ASSERT_EQ(Read(&back, expected), hr::Ok);
  ASSERT_EQ(back.Count(), 3u);
  float y = 0;
  std::memcpy(&y, &back.First()->a2, 4);
  EXPECT_EQ(y, 12.5f);
  // First and Next walk one cursor: three commands take one First and two Next calls, and the call
  // after that returns null.
  EXPECT_EQ(back.Next()->kind, 3u);
  EXPECT_EQ(back.Next()->a2, 7u);
  EXPECT_EQ(back.Next(), nullptr);
  CFaceSaveData assigned;
  // The command held beforehand must be replaced, not added to, so the size after Assign is 3 and
  // not 4.
  assigned.Add(&create);
  ASSERT_EQ(assigned.Assign(&back), hr::Ok);
  EXPECT_EQ(assigned.Commands().size(), 3u);
  EXPECT_EQ(assigned.Commands()[2].a0, 2);
  EXPECT_EQ(assigned.Add(nullptr), hr::InvalidArg);
}

TEST_F(FaceSaveFile, BrokenBlocksLeaveAnEmptyList) {
  lwfix::FixtureImage good;
  lwfix::AppendFaceCommands(&good, {{1, 1, 100, 0, 0, 0}, {6, 1, 100, 128, 0, 0}});
  struct Case {
    const char* what;
    void (*patch)(lwfix::FixtureImage*);
    HRESULT expected;
  };
  const Case cases[] = {
      {"magic", [](lwfix::FixtureImage* i) { i->SetU8(0, 'f'); }, kHrBrokenData},
      {"header CRC", [](lwfix::FixtureImage* i) { i->FlipByte(4); }, kHrBrokenData},
      {"a command byte", [](lwfix::FixtureImage* i) { i->FlipByte(10 + 30); }, kHrBrokenData},
      {"cut after one command", [](lwfix::FixtureImage* i) { i->Cut(10 + 24); }, hr::HandleEof},
  };
  for (const Case& c : cases) {
    lwfix::FixtureImage image = good;
    c.patch(&image);
    CFaceSaveData data;
    // A command already in the list shows that a failed read also clears what was there before.
    const FaceCommand held{};
    data.Add(&held);
    EXPECT_EQ(Read(&data, image), c.expected) << c.what;
    EXPECT_EQ(data.Count(), 0u) << c.what;
  }
}

}  // namespace
