/*
 * Checks the trace log from both ends: the bytes that reach the log file and the lines handed to
 * the trace callback. The fixture installs a fake clock, a fixed thread id and a recording hook,
 * so file contents and hook lines are predictable. Most tests then call TraceLogInit,
 * TraceLogCreate and a trace function in that order, read the file back and check it by CRC or
 * through lwfix::ReadTraceLog. TearDown ends the log before it withdraws the hook and the
 * providers, which are global and point into the fixture. One test forks a child process to end
 * the log under load, and the last ones check the text helpers without the fixture.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/File.h"
#include "platform/posix/Thread.h"

namespace {

// Each hook call becomes a pair of level and text, in call order. The text is copied into a string
// of its own, so the hook's pointer need not stay valid after the call.
struct HookLog {
  std::vector<std::pair<u32, std::u16string>> lines;
};

// The context is the address of a HookLog, which must outlive its registration. Appending takes no
// lock, so this hook suits traces from one thread only.
int RecordHook(u32 level, const char16_t* text, uintptr_t context) {
  reinterpret_cast<HookLog*>(context)->lines.emplace_back(level, text);
  return 0;
}

// The value shows up as 0xBEEF in a record's thread field and as [0xbeef] in a hook line.
u32 FixedThreadId() { return 0xBEEF; }

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size before they index into the result.
std::vector<u8> ReadAll(const std::u16string& path) {
  plat::File f;
  std::vector<u8> v;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return v;
  i64 size = 0;
  plat::GetFileSize(f.Get(), &size);
  v.resize(static_cast<size_t>(size));
  u32 got = 0;
  plat::ReadFile(f.Get(), v.data(), static_cast<u32>(v.size()), &got);
  return v;
}

// Reads four bytes with the lowest first, so 01 00 00 00 gives 1. The top byte is widened before
// its shift because a promoted int could not hold a byte of 0x80 or more moved up by 24 bits. The
// caller makes sure that at + 3 is in range.
u32 Le32(const std::vector<u8>& v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<u32>(v[at + 3]) << 24);
}

// The records of a log that must read whole: every record's CRC checks.
std::vector<lwfix::LogRecord> Records(const std::vector<u8>& v) {
  // EXPECT is used since ASSERT cannot return from a function with a result. After a bad read the
  // test goes on, so callers still assert the number of records.
  lwfix::TraceLogContents log;
  EXPECT_TRUE(lwfix::ReadTraceLog(v, &log)) << lwfix::LogStopName(log.stop) << " at " << log.stopOffset;
  return log.records;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    plat::SetThreadIdProvider(&FixedThreadId);
    // Stops here on an empty path, because pop_back below needs at least one character.
    ASSERT_FALSE(tmp_.Path().empty());
    dir_ = plat::NativePath(tmp_.Path());
    dir_.pop_back();  // the folder without its closing separator
    path_ = plat::Utf8ToUtf16(dir_ + "/lanternwake.log");
    SetTraceCallback(&RecordHook, reinterpret_cast<uintptr_t>(&hook_));
  }
  // Runs after a failed assertion too. The log ends first, while the clock and hook still exist;
  // then the global pointers into this object are cleared before its members are destroyed.
  // TraceLogTerm has to accept a log that was never started or has already been ended, since some
  // tests leave it in those states.
  void TearDown() override {
    TraceLogTerm();
    SetTraceCallback(nullptr, 0);
    SetDebugStringCallback(nullptr, 0);
    plat::SetThreadIdProvider(nullptr);
    plat::SetClock(nullptr);
  }
  plat::FakeClock clock_;
  lwfix::TempDir tmp_;
  std::string dir_;
  std::u16string path_;
  HookLog hook_;
};

TEST_F(TraceTest, FreshLogIsAChecked26ByteHeader) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  std::vector<u8> v = ReadAll(path_);
  // An ASSERT, as the reads below index up to byte 9.
  ASSERT_EQ(v.size(), 26u);
  EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "LOG ");
  EXPECT_EQ(Le32(v, 4), 1u);
  EXPECT_EQ(v[8] | (v[9] << 8), 2026);  // the fake clock's year
  // A CRC taken over a block together with its stored CRC comes to 0, so the check covers the
  // whole header without naming the CRC field.
  EXPECT_EQ(Crc16(v.data(), 26, nullptr), 0);
}

TEST_F(TraceTest, RecordHoldsMessagePositionAndThreadWhileTheHookGetsTheLine) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  // A hand-made position gives a known file and line to compare with, which LW_HERE would not.
  static const SourcePos where{"Lib\\app\\CRC", 42};
  // Formatting turns %% into one sign and puts the argument in for %s, giving "100% sure: yes".
  TraceLog(&where, kTraceWarning, u"100%% sure: %s", u"yes");
  // The message begins with an escaped sign, so it also shows that the hr text placed before it in
  // the hook line does not disturb the formatting.
  TraceLogHr(static_cast<HRESULT>(0x80070057u), &where, kTraceError, u"%%start");
  // An empty message still makes a record of its own, which is why three are expected.
  TraceLog(&where, kTraceInfo, u"");
  std::vector<lwfix::LogRecord> rs = Records(ReadAll(path_));
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].kind, 0x20000u);
  EXPECT_EQ(rs[0].file, "Lib\\app\\CRC");
  EXPECT_EQ(rs[0].line, 42u);
  EXPECT_EQ(rs[0].thread, 0xBEEFu);
  EXPECT_EQ(rs[0].message, "100% sure: yes");
  EXPECT_EQ(rs[1].message, "%start");  // the "hr=" part reaches only the hook
  EXPECT_EQ(rs[2].message, "");
  ASSERT_EQ(hook_.lines.size(), 3u);
  // A hook line is made of file(line), the thread in hex, the message and a newline, while the
  // record keeps the same parts as separate fields.
  EXPECT_EQ(hook_.lines[0].second, u"Lib\\app\\CRC(42) : [0xbeef] : 100% sure: yes\n");
  EXPECT_EQ(hook_.lines[1].second, u"Lib\\app\\CRC(42) : [0xbeef] : hr=0x80070057 : %start\n");
}

TEST_F(TraceTest, FlippedByteBreaksTheRecordCrc) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  TraceLog(LW_HERE, kTraceError, u"error");
  std::vector<u8> v = ReadAll(path_);
  // The single record runs from byte 26, right behind the header, to the end of the file. One bit
  // is flipped in a fresh copy each time, so the damage never adds up, and a CRC detects every
  // single-bit error.
  for (size_t i = 26; i < v.size(); ++i) {
    std::vector<u8> w = v;
    w[i] ^= 0x01;
    EXPECT_NE(Crc16(w.data() + 26, static_cast<u32>(w.size() - 26), nullptr), 0) << i;
  }
}

TEST_F(TraceTest, NoRecordWithoutInitOrFileOrForHookOnlyLevel) {
  TraceLog(LW_HERE, kTraceError, u"before init");
  TraceLogInit();
  TraceLog(LW_HERE, kTraceError, u"before create");
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  TraceLog(LW_HERE, kTraceHookOnly, u"hook only");
  // TearDown calls this a second time, so ending an ended log must do no harm.
  TraceLogTerm();
  TraceLog(LW_HERE, kTraceError, u"after term");
  // Only the header is there: none of the four traces left a record.
  EXPECT_EQ(ReadAll(path_).size(), 26u);
  // The hook does not depend on the log's state and gets all four lines in order, which puts the
  // hook-only one at index 2.
  ASSERT_EQ(hook_.lines.size(), 4u);
  EXPECT_EQ(hook_.lines[2].first, kTraceHookOnly);
}

TEST_F(TraceTest, LogStopsGrowingAtTheLimit) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  // The limit is compared with the size before the write. One byte below it a record still goes in
  // whole and carries the file past the limit; exactly at it nothing is added.
  for (u32 size : {kTraceLogSizeLimit - 1, kTraceLogSizeLimit}) {
    {
      // Opened without sharing, so the scope must close the file again before the trace writes to
      // it.
      plat::File f;
      ASSERT_TRUE(f.Open(path_, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenExisting));
      ASSERT_TRUE(plat::SetFilePointer(f.Get(), size, plat::kSeekBegin, nullptr));
      // Moves the end of the file to the pointer. The first round stretches the short log, the
      // second cuts the overgrown one back to the limit.
      ASSERT_TRUE(plat::SetEndOfFile(f.Get()));
    }
    TraceLog(LW_HERE, kTraceError, u"error");
    std::vector<u8> v = ReadAll(path_);
    if (size < kTraceLogSizeLimit) {
      EXPECT_GT(v.size(), size);  // written whole behind the last byte
      // Starting at the old size, the CRC covers just the new record.
      EXPECT_EQ(Crc16(v.data() + size, static_cast<u32>(v.size() - size), nullptr), 0);
    } else {
      EXPECT_EQ(v.size(), size);
    }
  }
}

TEST_F(TraceTest, LongMessagesAreCutToTheTextLimitOnACharacterBoundary) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  std::u16string longText(3000, u'\u3042');  // two bytes each in code page 932
  TraceLogWriteText("x", 1, kTraceError, u"a%s", longText.c_str());
  std::vector<lwfix::LogRecord> rs = Records(ReadAll(path_));
  ASSERT_EQ(rs.size(), 1u);
  // The leading 'a' takes one byte and 511 characters take 1022, which makes 1023. The next
  // character would fill bytes 1024 and 1025, so a cut at 1024 would have split it.
  EXPECT_EQ(rs[0].message.size(), 1023u);
}

TEST_F(TraceTest, MessageBoxesTraceAtTheIconLevelAndNeverAnswerYesSilently) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  // With no handler set, even a Yes/No box returns IdOk, so a caller that compares with IdYes does
  // not take it for consent. The sign in "100%" arrives as an argument and is not formatted again.
  EXPECT_EQ(LogMessageBox(LW_HERE, nullptr, mb::YesNo | mb::IconWarning, u"c", u"%s", u"100%"), mb::IdOk);
  EXPECT_EQ(LogMessageBox(LW_HERE, nullptr, mb::Ok | mb::IconError, u"c", u"e"), mb::IdOk);
  EXPECT_EQ(LogMessageBox(LW_HERE, nullptr, mb::Ok, u"c", u"i"), mb::IdOk);
  std::vector<lwfix::LogRecord> rs = Records(ReadAll(path_));
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].kind, 0x20000u);
  EXPECT_EQ(rs[0].message, "100%");
  // The icon picks the kind: warning gives 0x20000, error gives 0, and a box without an icon gives
  // 0x10000.
  EXPECT_EQ(rs[1].kind, 0u);
  EXPECT_EQ(rs[2].kind, 0x10000u);
  // Without a host to ask, the default button answers, but never a silent Yes.
  EXPECT_EQ(MessageBoxOnMainWindow(LW_HERE, nullptr, mb::YesNo, u"c", u"q"), mb::IdNo);
  EXPECT_EQ(MessageBoxOnMainWindow(LW_HERE, nullptr, mb::RetryCancel, u"c", u"q"), mb::IdRetry);
  // With a handler set, its answer is returned in place of the default, so the same question now
  // gives IdYes.
  SetMessageBoxHandler([](void*, const MessageBoxRequest& r) { return r.type == mb::YesNo ? mb::IdYes : 0; });
  EXPECT_EQ(MessageBoxOnMainWindow(LW_HERE, nullptr, mb::YesNo, u"c", u"q"), mb::IdYes);
  // The handler is global and TearDown does not reset it, so it is removed here to keep it from
  // answering boxes in later tests.
  SetMessageBoxHandler(nullptr);
}

// Packs its arguments into a va_list for LogMessageBoxV. The answer is kept in a local so that
// va_end runs before the return.
int BoxThroughArgs(u32 type, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int answer = LogMessageBoxV(LW_HERE, nullptr, type, u"c", format, ap);
  va_end(ap);
  return answer;
}

TEST_F(TraceTest, MessageBoxFromAnArgumentListTracesLikeTheVariadicOne) {
  TraceLogInit();
  ASSERT_TRUE(TraceLogCreate(path_.c_str()));
  // The format takes 50 and "disk" from the list and gives "50% of disk"; the second call passes
  // no arguments at all.
  EXPECT_EQ(BoxThroughArgs(mb::YesNoCancel | mb::IconWarning, u"%d%% of %s", 50, u"disk"), mb::IdOk);
  EXPECT_EQ(BoxThroughArgs(mb::IconError, u"e"), mb::IdOk);
  std::vector<lwfix::LogRecord> rs = Records(ReadAll(path_));
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].kind, 0x20000u);
  EXPECT_EQ(rs[0].message, "50% of disk");
  EXPECT_EQ(rs[1].kind, 0u);
}

TEST_F(TraceTest, OpenFileEitherStartsAnewOrAppends) {
  const std::u16string other = path_ + u".other";
  // Takes over the handle and closes it, so a later open is not refused by a handle still in use.
  auto write = [](plat::FileHandle h, const char* text) {
    u32 n = 0;
    EXPECT_TRUE(plat::WriteFile(h, text, static_cast<u32>(strlen(text)), &n));
    plat::CloseFile(h);
  };
  plat::FileHandle h = TraceLogOpenFile(other.c_str(), false);  // missing: created
  ASSERT_NE(h, plat::kInvalidFile);
  write(h, "abc");
  // With false the existing text stays and writing goes on at its end, so "de" lands behind "abc".
  h = TraceLogOpenFile(other.c_str(), false);
  ASSERT_NE(h, plat::kInvalidFile);
  // No sharing while it is open.
  EXPECT_EQ(TraceLogOpenFile(other.c_str(), false), plat::kInvalidFile);
  write(h, "de");
  EXPECT_EQ(ReadAll(other), (std::vector<u8>{'a', 'b', 'c', 'd', 'e'}));
  // With true the old five bytes are dropped, leaving just "x".
  h = TraceLogOpenFile(other.c_str(), true);
  ASSERT_NE(h, plat::kInvalidFile);
  write(h, "x");
  EXPECT_EQ(ReadAll(other), (std::vector<u8>{'x'}));
  // Starting anew creates a file but not its folder.
  EXPECT_EQ(TraceLogOpenFile((plat::Utf8ToUtf16(dir_) + u"/missing/x.log").c_str(), true), plat::kInvalidFile);
}

// The log ends while another thread is in the middle of a trace (the pad's
// polling thread, the sound threads and the worker can all still trace when
// the program ends): the tracing thread goes on safely, nothing is written
// after the end, and every record written before it is whole. Runs in a
// child process, whose alarm turns a hang on the log's lock into a failure.
TEST_F(TraceTest, EndingTheLogWhileAnotherThreadTracesIsSafe) {
  // Four threads are about to trace, and RecordHook appends without a lock.
  SetTraceCallback(nullptr, 0);
  // Empties the stdio buffers before the process is copied, so the child holds no pending output
  // that could appear twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    // A gtest failure in the child would not reach the parent's results, so bad rounds are counted
    // and reported through the exit status.
    int failures = 0;
    for (int round = 0; round < 40; ++round) {
      TraceLogInit();
      // _exit skips destructors, so the child neither removes the temporary folder it shares with
      // the parent nor runs on into other tests.
      if (!TraceLogCreate(path_.c_str())) _exit(2);
      std::atomic<u32> traced{0};
      std::atomic<bool> stop{false};
      std::vector<std::thread> tracers;
      for (int t = 0; t < 4; ++t)
        tracers.emplace_back([&] {
          while (!stop.load()) {
            TraceLog(LW_HERE, kTraceInfo, u"round %d", round);
            traced.fetch_add(1);
          }
        });
      // Ended while the tracers are busy: after a few of their traces, and
      // they trace a few more afterwards.
      while (traced.load() < 8) std::this_thread::yield();
      TraceLogTerm();
      const size_t atEnd = ReadAll(path_).size();
      // At most four traces, one per thread, can be under way at this point, so eight more counts
      // mean that at least four began after the end of the log.
      const u32 later = traced.load() + 8;
      while (traced.load() < later) std::this_thread::yield();
      stop.store(true);
      for (std::thread& t : tracers) t.join();
      const std::vector<u8> v = ReadAll(path_);
      lwfix::TraceLogContents log;
      // A round fails if the file grew after the end, does not parse whole or holds no record. At
      // least eight traces had returned before the end, so an empty log is wrong too.
      if (v.size() != atEnd || !lwfix::ReadTraceLog(v, &log) || log.records.empty()) ++failures;
    }
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status is valid only after a normal exit. It is 0 for success, 1 for a bad round and
  // 2 when the log could not be created.
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status)
                                 << (WTERMSIG(status) == SIGALRM ? ", its alarm: a thread hung on the log's lock" : "");
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DoublePercentSigns, DoublesInPlace) {
  // Four signs turn the six units into ten, and with the terminator they fit the 32 of the buffer.
  // Signs that already form a pair are doubled one by one, so %% becomes %%%%.
  char16_t buf[32] = u"%a%%b%";
  EXPECT_TRUE(DoublePercentSigns(buf));
  EXPECT_EQ(std::u16string(buf), u"%%a%%%%b%%");
  char16_t none[8] = u"abc";
  DoublePercentSigns(none);
  EXPECT_EQ(std::u16string(none), u"abc");
}

TEST(LogHResultError, NamesTheCode) {
  HookLog log;
  SetTraceCallback(&RecordHook, reinterpret_cast<uintptr_t>(&log));
  static const SourcePos where{"f", 1};
  LogHResultError(&where, hr::InvalidArg);
  // Withdrawn before the ASSERT, which could return early and leave the global callback pointing
  // at a dead local.
  SetTraceCallback(nullptr, 0);
  ASSERT_EQ(log.lines.size(), 1u);
  // Without the fixture the thread id is not fixed, so only the part of the line behind it is
  // searched for.
  EXPECT_NE(log.lines[0].second.find(u"error : hr=0x80070057 [E_INVALIDARG]"), std::u16string::npos);
}

// Every system error the program keeps as its last error reaches the log as a
// code with its name, so a reader of the log (lwlogdump prints what was
// written) sees what the system refused, not "Unknown".
TEST(HResultName, NamesEverySystemErrorTheProgramKeeps) {
  // Some rows expect an E_ name because the wrapped system code equals that HRESULT: 87 is 0x57,
  // which becomes 0x80070057, E_INVALIDARG.
  const struct {
    u32 error;
    const char16_t* name;
  } cases[] = {
      {win32err::InvalidFunction, u"ERROR_INVALID_FUNCTION"},
      {win32err::FileNotFound, u"ERROR_FILE_NOT_FOUND"},
      {win32err::PathNotFound, u"ERROR_PATH_NOT_FOUND"},
      {win32err::TooManyOpenFiles, u"ERROR_TOO_MANY_OPEN_FILES"},
      {win32err::AccessDenied, u"E_ACCESSDENIED"},
      {win32err::InvalidHandle, u"E_HANDLE"},
      {win32err::NotEnoughMemory, u"ERROR_NOT_ENOUGH_MEMORY"},
      {win32err::InvalidData, u"ERROR_INVALID_DATA"},
      {win32err::OutOfMemory, u"E_OUTOFMEMORY"},
      {win32err::WriteFault, u"ERROR_WRITE_FAULT"},
      {win32err::ReadFault, u"ERROR_READ_FAULT"},
      {win32err::SharingViolation, u"ERROR_SHARING_VIOLATION"},
      {win32err::HandleEof, u"ERROR_HANDLE_EOF"},
      {win32err::NotSupported, u"ERROR_NOT_SUPPORTED"},
      {win32err::FileExists, u"ERROR_FILE_EXISTS"},
      {win32err::InvalidParameter, u"E_INVALIDARG"},
      {win32err::DiskFull, u"ERROR_DISK_FULL"},
      {win32err::InsufficientBuffer, u"ERROR_INSUFFICIENT_BUFFER"},
      {win32err::InvalidName, u"ERROR_INVALID_NAME"},
      {win32err::NegativeSeek, u"ERROR_NEGATIVE_SEEK"},
      {win32err::DirNotEmpty, u"ERROR_DIR_NOT_EMPTY"},
      {win32err::AlreadyExists, u"ERROR_ALREADY_EXISTS"},
      {win32err::NoUnicodeTranslation, u"ERROR_NO_UNICODE_TRANSLATION"},
      {win32err::Timeout, u"ERROR_TIMEOUT"},
  };
  for (const auto& c : cases) {
    // Adds the error number to a failure, as all rows share one expectation.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(std::u16string(HResultName(hr::FromWin32(c.error))), c.name);
  }
}

}  // namespace
