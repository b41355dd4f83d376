/*
 * Tests CRWFile, which handles a whole file, CPartialFile, which is a window on part of one, and
 * the free functions for opening, size and position. The fixture gives each test a temporary
 * folder and collects trace lines, so open attempts and refusals can be counted. Many files hold
 * bytes equal to their offset modulo 256, so a byte read tells where it came from. A window or
 * attached object shares its position with the source handle, so the order of seeks, opens and
 * reads matters in these tests.
 */
#include "Lib/app/File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace {

// The low 16 bits hold the Win32 code: 38 for end of file, 131 for a seek before the start, 32 for
// a sharing violation and 2 for file not found.
constexpr HRESULT kEof = static_cast<HRESULT>(0x80070026u);
constexpr HRESULT kNegSeek = static_cast<HRESULT>(0x80070083u);
constexpr HRESULT kSharing = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);

// Collects the lines that reach the trace hook.
std::vector<std::u16string>* g_lines = nullptr;
int CollectLine(u32, const char16_t* text, uintptr_t) {
  // The hook is a plain function without access to the fixture, so lines travel through g_lines
  // and are dropped while it is null.
  if (g_lines) g_lines->push_back(text);
  return 0;
}

class FileObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.Path();
    ASSERT_FALSE(dir_.empty());
    g_lines = &lines_;
    SetTraceCallback(&CollectLine, 0);
  }
  void TearDown() override {
    // lines_ ends with the fixture, so neither the hook nor the pointer may outlive it.
    SetTraceCallback(nullptr, 0);
    g_lines = nullptr;
  }
  // Adds no separator, so dir_ has to end with one for the file to land inside the folder.
  std::u16string Path(const char16_t* name) const { return dir_ + name; }
  // A file holding bytes 0, 1, 2, ... (mod 256).
  std::u16string MakeCounting(const char16_t* name, u32 n) {
    std::vector<u8> bytes(n);
    for (u32 i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i);
    return MakeFile(name, bytes.data(), n);
  }
  // The file is closed when f goes out of scope. Tests rely on that, since a file still open for
  // writing could not be opened again. Failures are reported with EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  std::u16string MakeFile(const char16_t* name, const void* data, u32 n) {
    std::u16string p = Path(name);
    CRWFile f;
    // The flags are read, write and truncate, in this order.
    EXPECT_EQ(f.Open(p.c_str(), true, true, true), hr::Ok);
    EXPECT_EQ(f.Write(data, n), hr::Ok);
    return p;
  }
  size_t CountLines(const char16_t* needle) const {
    size_t c = 0;
    for (const auto& l : lines_)
      if (l.find(needle) != std::u16string::npos) ++c;
    return c;
  }
  static u64 Pos(plat::FileHandle h) {
    FileOffset64 p;
    EXPECT_EQ(GetFilePosition64(h, &p), hr::Ok);
    return p.Value();
  }

  lwfix::TempDir tmp_;
  std::u16string dir_;
  std::vector<std::u16string> lines_;
};

TEST_F(FileObjectTest, MissingFileFailsAfterOneTracedAttempt) {
  CRWFile f;
  EXPECT_EQ(f.Open(Path(u"none.bin").c_str(), true, false, false), kNotFound);
  // A missing file is not tried again: waiting is of use only when another holder may let go.
  EXPECT_EQ(CountLines(u"file=\""), 1u);
  EXPECT_EQ(f.GetHandle(), plat::kInvalidFile);
}

TEST_F(FileObjectTest, SharingViolationIsTriedSixTimes) {
  std::u16string p = MakeCounting(u"held.bin", 10);
  CRWFile holder;
  ASSERT_EQ(holder.Open(p.c_str(), true, true, false), hr::Ok);
  // Drops what the setup may have traced, so the count below belongs to the next open alone.
  lines_.clear();
  plat::FileHandle h = plat::kInvalidFile;
  EXPECT_EQ(OpenFileHandle(&h, p.c_str(), true, false, false), kSharing);
  EXPECT_EQ(h, plat::kInvalidFile);
  // Each failed attempt traces one line, so the number of lines is the number of attempts.
  EXPECT_EQ(CountLines(u"hr=0x80070020, file=\""), kOpenFileAttempts);
  // Once the holder lets go, the same open succeeds.
  holder.Close();
  ASSERT_EQ(OpenFileHandle(&h, p.c_str(), true, false, false), hr::Ok);
  plat::CloseFile(h);
}

TEST_F(FileObjectTest, OpenModesShareAndTruncateAsTabled) {
  std::u16string p = MakeCounting(u"m.bin", 10);
  // Two readers share the file; a writer cannot join them.
  plat::FileHandle r1, r2, w;
  ASSERT_EQ(OpenFileHandle(&r1, p.c_str(), true, false, true), hr::Ok);  // truncate ignored for reading
  ASSERT_EQ(OpenFileHandle(&r2, p.c_str(), true, false, false), hr::Ok);
  EXPECT_EQ(OpenFileHandle(&w, p.c_str(), false, true, false), kSharing);
  plat::CloseFile(r1);
  plat::CloseFile(r2);
  FileOffset64 size;

  // Writing without truncate keeps the content and starts at 0.
  CRWFile keep;
  ASSERT_EQ(keep.Open(p.c_str(), false, true, false), hr::Ok);
  ASSERT_EQ(GetFileSize64(keep.GetHandle(), &size), hr::Ok);
  EXPECT_EQ(size.Value(), 10u);
  // Starts at a wrong value, so a call that succeeds without storing the position would show.
  u32 pos = 99;
  EXPECT_EQ(keep.GetPosition32(&pos), hr::Ok);
  EXPECT_EQ(pos, 0u);
  keep.Close();

  // Writing with truncate empties it.
  CRWFile trunc;
  ASSERT_EQ(trunc.Open(p.c_str(), true, true, true), hr::Ok);
  ASSERT_EQ(GetFileSize64(trunc.GetHandle(), &size), hr::Ok);
  EXPECT_EQ(size.Value(), 0u);
  trunc.Close();

  // Neither reading nor writing is refused by the platform.
  plat::FileHandle none;
  EXPECT_EQ(OpenFileHandle(&none, p.c_str(), false, false, false), hr::InvalidArg);
  EXPECT_EQ(OpenFileHandle(nullptr, p.c_str(), true, false, false), hr::InvalidArg);
  EXPECT_EQ(OpenFileHandle(&none, nullptr, true, false, false), hr::InvalidArg);
  // Write-only without truncate creates a missing file.
  CRWFile created;
  EXPECT_EQ(created.Open(Path(u"new.bin").c_str(), false, true, false), hr::Ok);
}

TEST_F(FileObjectTest, ReadsAreExact) {
  std::u16string p = MakeCounting(u"r.bin", 14);
  CRWFile f;
  ASSERT_EQ(f.Open(p.c_str(), true, false, false), hr::Ok);
  u8 buf[16] = {};
  // Reading no bytes succeeds and leaves the position alone.
  EXPECT_EQ(f.Read(buf, 0), hr::Ok);
  EXPECT_EQ(Pos(f.GetHandle()), 0u);
  ASSERT_EQ(f.Read(buf, 10), hr::Ok);
  EXPECT_EQ(buf[9], 9);
  // 10 asked, 4 left: end-of-file error, position at the end.
  EXPECT_EQ(f.Read(buf, 10), kEof);
  EXPECT_EQ(Pos(f.GetHandle()), 14u);
  // A seek past the end is allowed; one before the start is not.
  EXPECT_EQ(f.Seek(100, plat::kSeekBegin), hr::Ok);
  // 100 - 101 is -1. The refused seek leaves the position at 100.
  EXPECT_EQ(f.Seek(-101, plat::kSeekCurrent), kNegSeek);
  EXPECT_EQ(Pos(f.GetHandle()), 100u);
  // Four back from the end of 14 bytes is 10.
  i64 back = -4;
  EXPECT_EQ(f.SeekTo(&back, plat::kSeekEnd), hr::Ok);
  u64 pos64 = 0;
  EXPECT_EQ(f.GetPosition64(&pos64), hr::Ok);
  EXPECT_EQ(pos64, 10u);
}

TEST_F(FileObjectTest, CrcRunsAlongWritesAndReads) {
  const std::u16string p = Path(u"crc.bin");
  u16 wcrc = 0;
  {
    CRWFile f;
    ASSERT_EQ(f.Open(p.c_str(), true, true, true), hr::Ok);
    // The state carries over from one write to the next, so "1234" and "56789" give the CRC of
    // "123456789".
    ASSERT_EQ(f.WriteCrc16("1234", 4, &wcrc), hr::Ok);
    ASSERT_EQ(f.WriteCrc16("56789", 5, &wcrc), hr::Ok);
    EXPECT_EQ(wcrc, 0x31C3);
    // The trailer goes out high byte first; in that order the CRC over data and trailer ends at 0
    // when read back.
    const u8 trailer[2] = {static_cast<u8>(wcrc >> 8), static_cast<u8>(wcrc)};
    ASSERT_EQ(f.Write(trailer, 2), hr::Ok);
  }
  CRWFile f;
  ASSERT_EQ(f.Open(p.c_str(), true, false, false), hr::Ok);
  u8 buf[11];
  u16 rcrc = 0;
  ASSERT_EQ(f.ReadCrc16(buf, 11, &rcrc), hr::Ok);
  EXPECT_EQ(rcrc, 0);  // block and trailer check
  // A null CRC state is refused before anything is read.
  ASSERT_EQ(f.Seek(0, plat::kSeekBegin), hr::Ok);
  EXPECT_EQ(f.ReadCrc16(buf, 4, nullptr), hr::InvalidArg);
  EXPECT_EQ(Pos(f.GetHandle()), 0u);
}

TEST_F(FileObjectTest, WindowStaysInsideItsBytes) {
  std::u16string p = MakeCounting(u"w.bin", 1200);
  CRWFile src;
  ASSERT_EQ(src.Open(p.c_str(), true, false, false), hr::Ok);
  // A window starts at the position its source has when it is opened, so this seek has to come
  // first. The window covers bytes 1000 to 1099.
  ASSERT_EQ(src.Seek(1000, plat::kSeekBegin), hr::Ok);
  CPartialFile w;
  ASSERT_EQ(w.Open(src.GetHandle(), 100), hr::Ok);
  u32 v = 7;
  EXPECT_EQ(w.GetSize32(&v), hr::Ok);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(w.GetPosition32(&v), hr::Ok);
  EXPECT_EQ(v, 0u);

  u8 buf[128] = {};
  // A whole file reads what is left and stops at the end; a window checks the length first and
  // moves nothing.
  EXPECT_EQ(w.Read(buf, 101), kEof);  // refused, nothing moved
  EXPECT_EQ(w.GetPosition32(&v), hr::Ok);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(w.Read(buf, 3), hr::Ok);
  // 1000 modulo 256 is 232, the byte at the window's first offset.
  EXPECT_EQ(buf[0], static_cast<u8>(1000));

  // The rows depend on each other, as each starts where the previous one left the position. From
  // 60, -61 would give -1 and 41 would give 101, so both are refused and 60 stays. Offset 100 is
  // allowed, being the end of the window. The INT64 limits check that adding the window's start or
  // length to the offset does not wrap round into a valid position.
  struct SeekCase {
    i64 offset;
    u32 method;
    HRESULT expect;
    u32 posAfter;
  } cases[] = {
      {0, plat::kSeekEnd, hr::Ok, 100},     {-1, plat::kSeekBegin, kNegSeek, 100},
      {101, plat::kSeekBegin, kEof, 100},   {100, plat::kSeekBegin, hr::Ok, 100},
      {-40, plat::kSeekCurrent, hr::Ok, 60}, {-61, plat::kSeekCurrent, kNegSeek, 60},
      {41, plat::kSeekCurrent, kEof, 60},   {-100, plat::kSeekEnd, hr::Ok, 0},
      {5, 3, hr::InvalidArg, 0},            {INT64_MIN, plat::kSeekBegin, kNegSeek, 0},
      {INT64_MAX, plat::kSeekEnd, kEof, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.SeekTo(&c.offset, c.method), c.expect) << c.offset << " method " << c.method;
    EXPECT_EQ(w.GetPosition32(&v), hr::Ok);
    EXPECT_EQ(v, c.posAfter) << c.offset << " method " << c.method;
  }
  ASSERT_EQ(w.Seek(0, plat::kSeekEnd), hr::Ok);
  // At the end of the window even one byte is refused, although the file itself goes on to 1200.
  EXPECT_EQ(w.Read(buf, 1), kEof);
}

TEST_F(FileObjectTest, WindowSharesThePositionWithItsSource) {
  std::u16string p = MakeCounting(u"s.bin", 300);
  CRWFile src;
  ASSERT_EQ(src.Open(p.c_str(), true, false, false), hr::Ok);
  ASSERT_EQ(src.Seek(100, plat::kSeekBegin), hr::Ok);
  CPartialFile a, b;
  ASSERT_EQ(a.Open(src.GetHandle(), 50), hr::Ok);
  // Both windows cover bytes 100 to 149, since the source has not moved between the two opens.
  ASSERT_EQ(b.Open(src.GetHandle(), 50), hr::Ok);
  u8 buf[10];
  ASSERT_EQ(a.Read(buf, 10), hr::Ok);
  // The source handle and the second window moved along.
  EXPECT_EQ(Pos(src.GetHandle()), 110u);
  u32 v = 0;
  EXPECT_EQ(b.GetPosition32(&v), hr::Ok);
  EXPECT_EQ(v, 10u);
  // Raw reads on the duplicate continue where the object stopped.
  u32 got = 0;
  ASSERT_TRUE(plat::ReadFile(a.GetHandle(), buf, 1, &got));
  EXPECT_EQ(buf[0], 110);
  // Moved outside the window by its source, the window reports where.
  ASSERT_EQ(src.Seek(99, plat::kSeekBegin), hr::Ok);
  // 99 is one before the window. Position 150 would still count as its end, while 151 below is
  // past it.
  EXPECT_EQ(a.GetPosition32(&v), kNegSeek);
  EXPECT_EQ(a.Read(buf, 1), kNegSeek);
  ASSERT_EQ(src.Seek(151, plat::kSeekBegin), hr::Ok);
  EXPECT_EQ(a.GetPosition32(&v), kEof);
  // Closing the window leaves the source open.
  a.Close();
  EXPECT_EQ(src.Read(buf, 1), hr::Ok);
  // The source was last placed at 151, so this is the byte there, and the next read starts at 152.
  EXPECT_EQ(buf[0], 151);

  // A file object attached to a handle shares its position too.
  CRWFile attached(src.GetHandle());
  ASSERT_NE(attached.GetHandle(), plat::kInvalidFile);
  ASSERT_EQ(attached.Read(buf, 2), hr::Ok);
  EXPECT_EQ(buf[0], 152);
  // Two bytes read through the attached object took the source from 152 to 154.
  EXPECT_EQ(Pos(src.GetHandle()), 154u);
}

TEST_F(FileObjectTest, WindowLongerThanTheRestIsRefused) {
  std::u16string p = MakeCounting(u"short.bin", 20);
  CRWFile src;
  ASSERT_EQ(src.Open(p.c_str(), true, false, false), hr::Ok);
  ASSERT_EQ(src.Seek(15, plat::kSeekBegin), hr::Ok);
  CPartialFile w;
  // 15 of 20 bytes are behind the position, so 6 do not fit and 5 just do.
  EXPECT_EQ(w.Open(src.GetHandle(), 6), hr::InvalidArg);
  EXPECT_EQ(w.GetHandle(), plat::kInvalidFile);
  EXPECT_EQ(w.Open(src.GetHandle(), 5), hr::Ok);
  EXPECT_EQ(w.Open(plat::kInvalidFile, 1), hr::InvalidArg);
  // A source positioned past the end leaves nothing, not a huge window.
  ASSERT_EQ(src.Seek(40, plat::kSeekBegin), hr::Ok);
  EXPECT_EQ(w.Open(src.GetHandle(), 0), hr::InvalidArg);
  // A refused Open leaves no handle behind, even though the 5-byte window had been open on the
  // same object.
  EXPECT_EQ(w.GetHandle(), plat::kInvalidFile);
}

TEST_F(FileObjectTest, SizesBeyond31BitsAreRefusedAs32Bits) {
  const std::u16string p = Path(u"big.bin");
  CRWFile f;
  ASSERT_EQ(f.Open(p.c_str(), true, true, true), hr::Ok);
  // 0x80000000 is one more than the largest value that fits in 31 bits. The position is set there
  // and the file is then ended at it, without writing any data.
  ASSERT_EQ(f.Seek(0x80000000ll, plat::kSeekBegin), hr::Ok);
  ASSERT_TRUE(plat::SetEndOfFile(f.GetHandle()));  // sparse
  u32 s32 = 0;
  // OutOfMemory is the answer for a size or position too large for the 32-bit calls; callers have
  // to use the 64-bit ones.
  EXPECT_EQ(f.GetSize32(&s32), hr::OutOfMemory);
  EXPECT_EQ(f.GetPosition32(&s32), hr::OutOfMemory);
  u64 s64 = 0;
  EXPECT_EQ(f.GetSize64(&s64), hr::Ok);
  EXPECT_EQ(s64, 0x80000000ull);
  FileOffset64 pair;
  EXPECT_EQ(f.GetSize(&pair), hr::Ok);
  EXPECT_EQ(pair.low, 0x80000000u);
  EXPECT_EQ(pair.high, 0u);
  ASSERT_EQ(f.Seek(-1, plat::kSeekEnd), hr::Ok);
  // The position is now 0x7FFFFFFF, but it is the size that counts here, and that is still too
  // large.
  EXPECT_EQ(f.GetSize32(&s32), hr::OutOfMemory);
  EXPECT_EQ(f.Seek(0, plat::kSeekBegin), hr::Ok);
  CPartialFile w;
  // The window has to start at 0, as set above, for its length to fit in the file exactly.
  ASSERT_EQ(w.Open(f.GetHandle(), 0x80000000u), hr::Ok);
  EXPECT_EQ(w.GetSize32(&s32), hr::OutOfMemory);
  EXPECT_EQ(w.GetSize64(&s64), hr::Ok);
  EXPECT_EQ(s64, 0x80000000ull);
}

TEST_F(FileObjectTest, ClosedObjectsAndNullArgumentsAreRefused) {
  CRWFile rw;
  CPartialFile part;
  u8 buf[4] = {};
  u16 crc = 0;
  CMD5 md5;
  md5.Init();
  i64 off = 0;
  FileOffset64 pair;
  u64 v64;
  u32 v32;
  // Both classes are called through IRFile, so the same answers are required of each: Handle for a
  // closed object, InvalidArg for a null argument.
  for (IRFile* f : {static_cast<IRFile*>(&rw), static_cast<IRFile*>(&part)}) {
    EXPECT_EQ(f->GetSize(&pair), hr::Handle);
    EXPECT_EQ(f->GetSize64(&v64), hr::Handle);
    EXPECT_EQ(f->GetSize32(&v32), hr::Handle);
    EXPECT_EQ(f->GetPosition(&pair), hr::Handle);
    EXPECT_EQ(f->GetPosition64(&v64), hr::Handle);
    EXPECT_EQ(f->GetPosition32(&v32), hr::Handle);
    EXPECT_EQ(f->SeekTo(&off, 0), hr::Handle);
    EXPECT_EQ(f->Seek(0, 0), hr::Handle);
    EXPECT_EQ(f->Read(buf, 1), hr::Handle);
    EXPECT_EQ(f->ReadCrc16(buf, 1, &crc), hr::Handle);
    EXPECT_EQ(f->ReadMd5(buf, 1, &md5), hr::Handle);
    u8 digest[16];
    EXPECT_EQ(f->ComputeMd5(digest), hr::Handle);
    f->Close();  // nothing to close, no failure
    EXPECT_EQ(f->GetHandle(), plat::kInvalidFile);
    // Null arguments come first, even on a closed object.
    EXPECT_EQ(f->GetSize(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->GetSize64(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->GetSize32(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->GetPosition(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->GetPosition64(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->GetPosition32(nullptr), hr::InvalidArg);
    EXPECT_EQ(f->SeekTo(nullptr, 0), hr::InvalidArg);
    EXPECT_EQ(f->Read(nullptr, 1), hr::InvalidArg);
    EXPECT_EQ(f->ReadCrc16(buf, 1, nullptr), hr::InvalidArg);
    EXPECT_EQ(f->ReadMd5(buf, 1, nullptr), hr::InvalidArg);
    EXPECT_EQ(f->ComputeMd5(nullptr), hr::InvalidArg);
  }
  EXPECT_EQ(rw.Write(buf, 1), hr::Handle);
  EXPECT_EQ(rw.WriteCrc16(buf, 1, &crc), hr::Handle);
  EXPECT_EQ(rw.WriteMd5(buf, 1, &md5), hr::Handle);
  EXPECT_EQ(rw.Write(nullptr, 1), hr::InvalidArg);
  EXPECT_EQ(rw.WriteCrc16(buf, 1, nullptr), hr::InvalidArg);
  EXPECT_EQ(rw.WriteMd5(buf, 1, nullptr), hr::InvalidArg);
  EXPECT_EQ(rw.AttachHandle(plat::kInvalidFile), hr::InvalidArg);
  EXPECT_EQ(GetFileSize64(0, nullptr), hr::InvalidArg);
  EXPECT_EQ(GetFilePosition64(0, nullptr), hr::InvalidArg);
  EXPECT_EQ(SetFilePosition64(0, nullptr, 0), hr::InvalidArg);
  // Every refusal left a trace.
  EXPECT_GE(CountLines(u"error"), 30u);
}

TEST_F(FileObjectTest, Md5CoversTheWholeFileOrWindow) {
  // 3000 bytes: several 1024-byte pieces and a short last one.
  std::vector<u8> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7 + 3);
  std::u16string p = MakeFile(u"md5.bin", bytes.data(), 3000);
  // Digests the bytes in memory, without going through the file objects, as an independent
  // reference for a range given by start and length.
  auto expect = [&](size_t from, size_t n) {
    CMD5 m;
    m.Init();
    m.Update(bytes.data() + from, static_cast<u32>(n));
    std::vector<u8> d(16);
    m.Final(d.data());
    return d;
  };
  CRWFile f;
  ASSERT_EQ(f.Open(p.c_str(), true, false, false), hr::Ok);
  ASSERT_EQ(f.Seek(17, plat::kSeekBegin), hr::Ok);  // starts from 0 wherever it was
  std::vector<u8> d(16);
  ASSERT_EQ(f.ComputeMd5(d.data()), hr::Ok);
  EXPECT_EQ(d, expect(0, 3000));
  // The window begins here, so its digest must cover bytes 1000 to 2499 and nothing around them.
  // Its 1500 bytes are again one full piece and a shorter one.
  ASSERT_EQ(f.Seek(1000, plat::kSeekBegin), hr::Ok);
  CPartialFile w;
  ASSERT_EQ(w.Open(f.GetHandle(), 1500), hr::Ok);
  ASSERT_EQ(w.ComputeMd5(d.data()), hr::Ok);
  EXPECT_EQ(d, expect(1000, 1500));
  u32 pos = 0;
  EXPECT_EQ(w.GetPosition32(&pos), hr::Ok);
  // Computing the digest reads through to the end and does not restore the position.
  EXPECT_EQ(pos, 1500u);

  // The empty file gives the digest of no bytes.
  std::u16string e = MakeFile(u"empty.bin", "", 0);
  CRWFile ef;
  ASSERT_EQ(ef.Open(e.c_str(), true, false, false), hr::Ok);
  ASSERT_EQ(ef.ComputeMd5(d.data()), hr::Ok);
  EXPECT_EQ(d, expect(0, 0));

  // WriteMd5 and ReadMd5 run the digest along the transfer.
  CMD5 wm, rm;
  wm.Init();
  rm.Init();
  CRWFile o;
  ASSERT_EQ(o.Open(Path(u"m2.bin").c_str(), true, true, true), hr::Ok);
  ASSERT_EQ(o.WriteMd5(bytes.data(), 3000, &wm), hr::Ok);
  // Writing left the position at the end, so the object has to go back to the start before it can
  // read the same bytes.
  ASSERT_EQ(o.Seek(0, plat::kSeekBegin), hr::Ok);
  std::vector<u8> back(3000);
  ASSERT_EQ(o.ReadMd5(back.data(), 3000, &rm), hr::Ok);
  std::vector<u8> a(16), b(16);
  wm.Final(a.data());
  rm.Final(b.data());
  EXPECT_EQ(a, expect(0, 3000));
  EXPECT_EQ(b, a);
}

TEST_F(FileObjectTest, ReopeningReplacesTheFile) {
  std::u16string p1 = MakeFile(u"one.bin", "1", 1);
  std::u16string p2 = MakeFile(u"two.bin", "22", 2);
  CRWFile f;
  ASSERT_EQ(f.Open(p1.c_str(), true, true, false), hr::Ok);
  // Opening an object that is already open closes its old file first; size 2 shows that it now
  // holds the second one.
  ASSERT_EQ(f.Open(p2.c_str(), true, true, false), hr::Ok);
  u32 n = 0;
  EXPECT_EQ(f.GetSize32(&n), hr::Ok);
  EXPECT_EQ(n, 2u);
  // The first file was let go: it can be opened exclusively again.
  CRWFile g;
  // This asks for write access, which would fail with a sharing violation if f still held the
  // first file.
  EXPECT_EQ(g.Open(p1.c_str(), true, true, false), hr::Ok);
  // A failed open leaves the object closed.
  EXPECT_EQ(f.Open(p1.c_str(), true, true, false), kSharing);
  EXPECT_EQ(f.GetHandle(), plat::kInvalidFile);
}

}  // namespace
