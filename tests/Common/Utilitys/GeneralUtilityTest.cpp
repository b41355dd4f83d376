/*
 * Exercises the general helpers on small inputs worked out by hand: copying bytes with a checksum,
 * moving a cursor through a grid, splitting times, loading digest lists, creating movie objects,
 * drawing into bitmaps, saving screenshots and mapping errors. Files are written to temporary
 * folders, and results are compared with literal values or pictures drawn as text. Several tests
 * change state shared by the whole process, such as the movie factory, the popup mode, the mouse
 * position and the play-time source. They restore or clear these before ending, so that a later
 * test doesn't start from leftovers.
 */
#include "Common/Utilitys/GeneralUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "Lib/app/InputPlus.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"

namespace {

TEST(ByteCursorTest, WriteRefusesWithoutRoomAndChangesNothing) {
  u8 buffer[8] = {};
  u8* cursor = buffer;
  // Less than the four bytes of data, although the buffer itself holds eight, so the refusal must
  // come from this count.
  u32 remaining = 3;
  u16 crc = 0x1234;
  const u8 data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WriteBytesWithCrc(&cursor, &remaining, data, 4, &crc));
  EXPECT_EQ(cursor, buffer);
  EXPECT_EQ(remaining, 3u);
  EXPECT_EQ(crc, 0x1234);
  // An exact fit is accepted and brings the count down to zero.
  remaining = 4;
  EXPECT_TRUE(WriteBytesWithCrc(&cursor, &remaining, data, 4, &crc));
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(cursor, buffer + 4);
  EXPECT_EQ(std::memcmp(buffer, data, 4), 0);
  const u8* in = buffer;
  u8 back[4];
  // Reading follows the same rule: two bytes left can't satisfy a request for four, and the cursor
  // stays put. The checksum pointer may be null.
  remaining = 2;
  EXPECT_FALSE(ReadBytesWithCrc(&in, &remaining, back, 4, nullptr));
  EXPECT_EQ(in, buffer);
}

TEST(ByteCursorTest, BlocksRoundTripWithTheSameCrc) {
  u32 a = 0xDEADBEEF;
  u16 b = 0x55AA;
  char c[5] = "text";
  const ByteBlock out[] = {{&a, 4}, {&b, 2}, {c, 5}};
  u8 buffer[16];
  u8* w = buffer;
  u32 room = sizeof buffer;
  u16 crcOut = 0;
  ASSERT_TRUE(WriteBlocksWithCrc(out, 3, &w, &room, &crcOut));
  u32 a2 = 0;
  u16 b2 = 0;
  char c2[5] = {};
  const ByteBlock in[] = {{&a2, 4}, {&b2, 2}, {c2, 5}};
  const u8* r = buffer;
  // 4 + 2 + 5, the sum of the block sizes, so the last block just fits.
  u32 left = 11;
  u16 crcIn = 0;
  ASSERT_TRUE(ReadBlocksWithCrc(in, 3, &r, &left, &crcIn));
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_STREQ(c2, c);
  EXPECT_EQ(crcIn, crcOut);
  // The second block has no memory behind it, so the call fails there. Unlike a single refused
  // copy, the cursor has already moved past the first block's four bytes; a caller that wants to
  // retry must put it back itself.
  const ByteBlock missing[] = {{&a2, 4}, {nullptr, 2}};
  r = buffer;
  EXPECT_FALSE(ReadBlocksWithCrc(missing, 2, &r, nullptr, nullptr));
  EXPECT_EQ(r, buffer + 4);  // the blocks before the failure were copied
}

// Ten items in four columns make rows 0-3, 4-7 and a partial row 8-9. Left and right stay within
// their row; up and down stay within their column and skip a row that lacks it.
TEST(GridTest, TenItemsInFourColumns) {
  bool wrapped = false;
  // The last row holds only 8 and 9, so moving right from 9 returns to 8 and not to an empty cell.
  EXPECT_EQ(GridMoveRight(10, 4, 0, 9, &wrapped), 8u);
  EXPECT_TRUE(wrapped);
  // Below 7 would be cell 11, which doesn't exist, so the move goes round to the top of column 3.
  EXPECT_EQ(GridMoveDown(10, 4, 0, 7, &wrapped), 3u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveUp(10, 4, 0, 1, &wrapped), 9u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveLeft(10, 4, 0, 4, &wrapped), 7u);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(GridMoveLeft(10, 4, 0, 5, &wrapped), 4u);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(GridMoveDown(10, 4, 0, 1, &wrapped), 5u);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(GridMoveUp(10, 4, 0, 3, &wrapped), 7u);  // column 3 skips the partial row
  // An empty grid answers 0, and the wrapped flag may be null.
  EXPECT_EQ(GridMoveRight(0, 4, 0, 0, nullptr), 0u);
  // The Rows forms take 3 and 4 for the same layout and land where the column forms do: 8 and 9
  // wrap into each other, and 7 goes down to 3.
  EXPECT_EQ(GridMoveLeftRows(10, 3, 4, 8), 9u);
  EXPECT_EQ(GridMoveRightRows(10, 3, 4, 9), 8u);
  EXPECT_EQ(GridMoveUpRows(10, 3, 4, 1), 9u);
  EXPECT_EQ(GridMoveDownRows(10, 3, 4, 7), 3u);
}

TEST(TimeTextTest, SplitAndFormat) {
  u32 h, m, s, ms;
  // 3723004 = 1 x 3600000 + 2 x 60000 + 3 x 1000 + 4.
  SplitMilliseconds(3723004, &h, &m, &s, &ms);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(ms, 4u);
  // A time too large for the display is held at 9999:59:59.999, so hours never need more than four
  // digits.
  SplitMilliseconds(1ull << 63, &h, &m, &s, &ms);
  EXPECT_EQ(h, 9999u);
  EXPECT_EQ(m, 59u);
  EXPECT_EQ(s, 59u);
  EXPECT_EQ(ms, 999u);
  char16_t out[32];
  ASSERT_TRUE(FormatHms(out, 32, 3723004));
  EXPECT_EQ(std::u16string(out), u"1:02:03");
  // Here the hours are padded with spaces to four places, unlike in FormatHms.
  ASSERT_TRUE(FormatHmsMs(out, 32, 3723004));
  EXPECT_EQ(std::u16string(out), u"   1:02:03.004");
  EXPECT_EQ(std::u16string(YesNoText(true)), u"yes");
  EXPECT_EQ(std::u16string(GamePartName(8)), u"unknown");
  EXPECT_EQ(std::u16string(GamePartName(7)), u"StaffRoll");
  int parts[4];
  // One byte per part, highest byte first. The weighted sum below checks the values and their
  // order in one comparison.
  SetPackedProgramVersion(0x01020304);
  GetProgramVersion(&parts[0], &parts[1], &parts[2], &parts[3]);
  EXPECT_EQ(parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3], 1234);
  SetPackedProgramVersion(0xFFFFFFFF);
  std::u16string shape;
  EXPECT_EQ(GetVideoSpecText(&shape), hr::Ok);
  EXPECT_EQ(shape, u"検査機能は未実装です");
}

TEST(ExternalMd5ListTest, LoadsDigestsAndRefusesBadEntries) {
  using namespace lwfix;
  TempDir dir;
  const std::u16string digest = u"0123456789abcdef0123456789ABCDEF";
  // Each call overwrites the same file, so a list has to be loaded before the next one is written.
  auto write = [&](const std::vector<DefStatementSource>& s) {
    const std::string text = BuildDefText(s);
    dir.WriteFile(u"list.dtax", text);
    return dir / u"list.dtax";
  };
  CExternalMD5List list;
  // The path is a temporary that lives until the end of the full expression, so Load can use its
  // characters but nothing may keep them afterwards. The two entries share a digest, which is
  // allowed; only names must differ.
  ASSERT_EQ(list.Load(write({{kDefStatement, {Id(u"file"), Str(u"Font.ttf"), Str(digest)}},
                             {kDefStatement, {Id(u"file"), Str(u"b.ttf"), Str(digest)}}})
                          .c_str(),
                      false),
            hr::Ok);
  EXPECT_EQ(list.GetCount(), 2u);
  ASSERT_NE(list.Find(u"FONT.TTF"), nullptr);
  EXPECT_EQ(list.Find(u"font.ttf")->digest[0], 0x01);
  EXPECT_FALSE(list.Contains(u"c.ttf"));
  // The first list has a digest of 4 hex digits instead of 32. The second repeats a name that
  // differs only in case, which counts as a duplicate because lookups ignore case.
  const std::vector<std::vector<DefStatementSource>> bad = {
      {{kDefStatement, {Id(u"file"), Str(u"a"), Str(u"0123")}}},
      {{kDefStatement, {Id(u"file"), Str(u"a"), Str(digest)}}, {kDefStatement, {Id(u"file"), Str(u"A"), Str(digest)}}},
  };
  for (const auto& s : bad) {
    CExternalMD5List l;
    EXPECT_EQ(l.Load(write(s).c_str(), false), kHrBrokenData);
  }
  const u8 d[16] = {};
  // A duplicate added directly has its own error code, whereas in a loaded file it makes the whole
  // file count as broken.
  EXPECT_EQ(list.Add(u"b.TTF", d), kHrAlreadyListed);
  EXPECT_EQ(list.Add(u"", d), hr::InvalidArg);
  EXPECT_EQ(CExternalMD5List().Load((dir / u"none").c_str(), false), hr::FileNotFound);
}

}  // namespace

#include "../../platform/gfx/GfxTestUtil.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "platform/movie/MovieDecoder.h"

namespace {

namespace g = plat::gfx;

TEST(MovieLibraryTest, TheLibraryMakesMoviesThatOpenOnlyWhatTheyCanPlay) {
  // Clearing the factory also undoes a library load from an earlier test, which the next check
  // depends on.
  SetDsMovieFactory(nullptr);
  IDsMovie* movie = nullptr;
  EXPECT_EQ(CreateDsMovieObject(&movie), kHrMovieNotLoaded);
  EXPECT_EQ(LoadMovieLibrary(nullptr), hr::InvalidArg);
  EXPECT_EQ(LoadMovieLibrary(u"/opt/game/"), hr::Ok);
  EXPECT_TRUE(IsMovieLibraryLoaded());
  lwfix::TempDir dir;
  const std::u16string present = dir / u"mv0001.dat";
  ASSERT_TRUE(dir.WriteFile(u"mv0001.dat", std::string_view("not a movie")));
  // The built-in movie object (the decoder's, or the stand-in in a build
  // without one) and the stand-in itself.
  const HRESULT notPlayable = plat::movie::HaveMovieDecoder() ? static_cast<HRESULT>(0x8007000Du) : hr::NotImpl;
  // The row without a factory must come first: it uses what LoadMovieLibrary installed, and the
  // second row replaces that.
  const struct {
    DsMovieFactory factory;
    HRESULT onBytes;
  } rows[] = {{nullptr, notPlayable}, {&CreateUnplayableMovie, hr::NotImpl}};
  const g::Ref<g::Device> device = gfxtest::MakeDevice();
  for (const auto& r : rows) {
    if (r.factory) SetDsMovieFactory(r.factory);
    ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
    ASSERT_NE(movie, nullptr);
    // A missing file is told apart from a file that exists but can't be played.
    EXPECT_EQ(movie->Open(device.Get(), 0, (dir / u"mv0002.dat").c_str(), 1, false), hr::FileNotFound);
    EXPECT_EQ(movie->Open(device.Get(), 0, present.c_str(), 1, false), r.onBytes);
    // After a failed Open the object has no frame and can't play, but it still has to be
    // destroyed.
    EXPECT_EQ(movie->GetFrameTexture(), nullptr);
    EXPECT_TRUE(Failed(movie->Play()));
    EXPECT_EQ(DrawDsMovieFrame(nullptr, nullptr, 0, 0), hr::InvalidArg);
    movie->Destroy();
  }
  SetDsMovieFactory(nullptr);
}

}  // namespace


namespace {

std::string DibPicture(const CDIBSurface& dib) {
  const DibDescription& d = dib.Description();
  std::string out;
  for (i32 y = 0; y < d.height; ++y) {
    // Rows are found through the stride in bytes, not through the width.
    const u32* row = reinterpret_cast<const u32*>(d.bits + static_cast<size_t>(y) * d.widthBytes);
    // The drawing calls take colours with blue in the high byte, while the bitmap stores blue in
    // the low byte, so 0xFF0000 is found here as 0x000000FF.
    for (i32 x = 0; x < d.width; ++x) out += row[x] == 0x000000FFu ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(UtilityDrawing, RectOutlineRunsInsideAndCrossIsTwoSizePlusOneLong) {
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(8, 6));
  // Right and bottom are exclusive: the outline covers columns 1 to 4 and rows 1 to 3.
  const Rect r{1, 1, 5, 4};
  EXPECT_TRUE(DrawRectOutline(&r, &dib, 0xFF0000));  // blue
  // With size 1 the arms reach columns 5 to 7 and rows 1 to 3, touching the outline at column 4
  // without overlapping it.
  const Point c{6, 2};
  EXPECT_TRUE(DrawCross(&c, 1, &dib, 0xFF0000));
  EXPECT_EQ(DibPicture(dib),
            "........\n"
            ".####.#.\n"
            ".#..####\n"
            ".####.#.\n"
            "........\n"
            "........\n");
  EXPECT_FALSE(DrawRectOutline(nullptr, &dib, 0));
  EXPECT_FALSE(DrawCross(&c, 1, nullptr, 0));
}

TEST(UtilityBitmap, SixteenBitFileWithMasksRowsBottomUpAndPaddedRows) {
  namespace g = plat::gfx;
  dgtest::GraphicsFixture fx;
  ASSERT_EQ(fx.result, 0);
  g::Device* device = fx.graphics.GetDevice();
  struct Case {
    g::Format format;
    u32 redMask, greenMask, blueMask;
    u16 topLeft;  // the pixel (0, 0) as stored: pure red
  };
  const Case cases[] = {
      {g::fmt::R5G6B5, 0xF800, 0x07E0, 0x001F, 0xF800},
      {g::fmt::X1R5G5B5, 0x7C00, 0x03E0, 0x001F, 0x7C00},
      {g::fmt::X8R8G8B8, 0xF800, 0x07E0, 0x001F, 0xF800},  // converted to 5-6-5
  };
  lwfix::TempDir dir;
  for (const Case& c : cases) {
    g::Ref<g::Surface> s;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(3, 2, c.format, g::pool::SystemMem, s.Out()), 0);
    g::LockedRect lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), 0);
    // Marking two opposite corners in different colours shows up a picture flipped either way.
    s->WritePixels().Write(0, 0, 0xFFFF0000u);
    s->WritePixels().Write(2, 1, 0xFF0000FFu);
    s->UnlockRect();
    const std::u16string path = dir / u"shot.bmp";
    ASSERT_TRUE(SaveSurfaceToBmp16(path.c_str(), s.Get()));
    const std::vector<u8> f = lwfix::ReadWholeFile(path);
    // The top byte is widened before the shift, because shifting it as an int could run into the
    // sign bit.
    auto le32 = [&](size_t at) { return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<u32>(f[at + 3]) << 24; };
    auto le16 = [&](size_t at) { return static_cast<u16>(f[at] | f[at + 1] << 8); };
    const u32 rowBytes = 8;  // 3 pixels of 2 bytes, padded to 4
    // 66 = 14 bytes of file header + 40 of info header + 12 for three colour masks; with two rows
    // of 8 the file has 82.
    ASSERT_EQ(f.size(), 66u + rowBytes * 2) << c.format;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(2), f.size());
    EXPECT_EQ(le32(10), 66u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 3u);
    // A positive height means that rows are stored bottom up.
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(le16(26), 1u);
    EXPECT_EQ(le16(28), 16u);
    // Compression 3 is BI_BITFIELDS, which tells readers to use the masks that start at byte 54.
    EXPECT_EQ(le32(30), 3u);
    EXPECT_EQ(le32(34), rowBytes * 2);
    EXPECT_EQ(le32(54), c.redMask);
    EXPECT_EQ(le32(58), c.greenMask);
    EXPECT_EQ(le32(62), c.blueMask);
    // The top row is stored last.
    EXPECT_EQ(le16(66 + rowBytes), c.topLeft) << c.format;
    EXPECT_EQ(le16(66 + 4), c.blueMask) << c.format;  // (2, 1): first stored row
  }
  EXPECT_FALSE(SaveSurfaceToBmp16(nullptr, nullptr));
}

TEST(UtilityPopups, OriginFollowsTheSettingsMode) {
  const u8 before = g_SystemInf.GetPopupOriginMode();
  // y sits in the high 16 bits and x in the low ones, so this is the point (300, 200).
  g_InputPlus.SetMousePosition((200u << 16) | 300u);
  // Mode 9 isn't a known mode and behaves like 2, following the mouse.
  const std::pair<u8, Point> table[] = {{0, {1280, 720}}, {1, {0, 0}}, {2, {300, 200}}, {9, {300, 200}}};
  for (auto [mode, want] : table) {
    g_SystemInf.SetPopupOriginMode(mode);
    // Starting from a point no mode yields reveals a call that leaves it unset.
    Point p{-1, -1};
    GetPopupOrigin(&p);
    EXPECT_EQ(p, want) << int{mode};
  }
  g_SystemInf.SetPopupOriginMode(before);
  g_InputPlus.SetMousePosition(0);
}

// The direct mapping and the detour through an HRESULT must agree, for reading as well as writing.
TEST(UtilityErrors, Win32ErrorsMapLikeTheirResultCodes) {
  for (u32 e : {0u, 2u, 5u, 32u, 112u}) {
    for (bool writing : {false, true})
      EXPECT_EQ(Win32ErrorToExitError(e, writing), HResultToExitError(hr::FromWin32(e), writing)) << e;
  }
}

TEST(UtilityPlayTime, ComesFromTheInstalledCounterClamped) {
  // Without a source the time is 0, which holds only if no earlier test left one installed.
  EXPECT_EQ(GetPlayTimeMs(), 0u);
  SetPlayTimeSource([] { return u64{3723004}; });
  EXPECT_EQ(GetPlayTimeMs(), 3723004u);
  SetPlayTimeSource([] { return ~u64{0}; });
  EXPECT_EQ(GetPlayTimeMs(), kMillisecondsLimit);
  SetPlayTimeSource(nullptr);
}

}  // namespace
