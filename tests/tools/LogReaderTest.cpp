/*
 * Traces into a real log file under a frozen clock and thread id, then checks the file through the
 * reader, the writer, the record formatter and the dump program. The fixture installs the fake
 * clock and thread id, creates the log and moves the clock on, so the creation time and the record
 * times differ. Tests read the file while the tracer is still running, so a record must have
 * reached the disk by the time its trace call returns. Damage is tested on copies of a good log,
 * with offsets taken from the records that the reader found in it.
 */
#include "lwfixture/lib/LogReader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/Thread.h"

namespace {

// A constant id makes the thread field predictable: it reads back as 0x1A2B and prints as
// [0x1a2b].
u32 FixedThread() { return 0x1A2B; }

// The third field is the day of the week, 1 for Monday, and the printed form leaves it out: this
// value prints as 2026-12-14 09:30:05.250.
const SystemTime kCreated{2026, 12, 1, 14, 9, 30, 5, 250};
const SystemTime kLater{2026, 12, 1, 14, 9, 31, 0, 7};

// Traces into a fresh log with a clock and a thread id that stand still.
class TracedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters. The clock must show kCreated before TraceLogCreate stamps the header, and
    // moves to kLater only afterwards, so a test can tell a record's time from the header's.
    clock_.SetLocalTime(kCreated);
    plat::SetClock(&clock_);
    plat::SetThreadIdProvider(&FixedThread);
    path_ = dir_ / u"lanternwake.log";
    TraceLogInit();
    ASSERT_TRUE(TraceLogCreate(path_.c_str()));
    clock_.SetLocalTime(kLater);
  }
  void TearDown() override {
    // The tracer stops while its clock and thread id are still installed. Both are then reset,
    // because the platform layer holds a pointer to clock_, which dies with the fixture.
    TraceLogTerm();
    plat::SetThreadIdProvider(nullptr);
    plat::SetClock(nullptr);
  }
  u64 Size() {
    plat::File f;
    // Stays -1 if the file cannot be opened, which the cast turns into the largest u64, so an
    // exact size comparison fails instead of seeing an empty file.
    i64 size = -1;
    if (f.Open(path_, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting))
      plat::GetFileSize(f.Get(), &size);
    return static_cast<u64>(size);
  }
  lwfix::TraceLogContents Read() {
    lwfix::TraceLogContents log;
    // The result is dropped because the reason for stopping is also kept in log.stop, and the
    // records before a damaged one are still delivered.
    lwfix::ReadTraceLogFile(path_, &log);
    return log;
  }
  void Rewrite(const std::vector<u8>& bytes) { ASSERT_TRUE(dir_.WriteFile(u"lanternwake.log", bytes)); }

  plat::FakeClock clock_;
  lwfix::TempDir dir_;
  std::u16string path_;
};

TEST_F(TracedLog, RecordsReadBackFieldByField) {
  static const SourcePos kFile{"Lib\\app\\File.cpp", 42};
  // The path is given as code page 932 bytes, two for each katakana, and FileUtf8 has to convert
  // them.
  static const SourcePos kJapanese{"Common\\\x83\x5E\x83\x58\x83\x4E.cpp", 7};  // "タスク"
  TraceLog(&kFile, kTraceError, u"error");
  TraceLogHr(static_cast<HRESULT>(0x80070002u), &kJapanese, kTraceWarning, u"%s : %d%%", u"ランタン", 50);
  // This call must leave no record, which is why six trace calls are matched by five expected
  // records below.
  TraceLog(&kFile, kTraceHookOnly, u"only the hook sees this");
  TraceLog(&kFile, kTraceInfo, u"");
  // The percent sign and backslash arrive as an argument, so they must be stored as they are and
  // not be read as formatting. The half-width kana and the circled digit test the character
  // conversion.
  TraceLog(&kFile, kTraceInfo, u"%s", u"100% sure \\ ｶﾀｶﾅ ①");
  const u8 blob[3] = {0xDE, 0xAD, 0x01};
  TraceLogBinary(&kFile, kTraceInfo, 3, blob);

  lwfix::TraceLogContents log = Read();
  EXPECT_EQ(log.stop, lwfix::LogStop::End);
  EXPECT_EQ(log.version, 1u);
  EXPECT_EQ(log.created, kCreated);
  // The upper half of kind holds the severity (0 error, 1 info, 2 warning) and the lowest bit
  // marks a binary record, so 0x10001 is binary data at info level.
  struct Expect {
    u32 kind;
    std::string file;
    u32 line;
    std::string message;
  } expect[] = {
      {0x00000, "Lib\\app\\File.cpp", 42, "error"},
      {0x20000, "Common\\タスク.cpp", 7, "ランタン : 50%"},  // the hr= part reaches only the hook
      {0x10000, "Lib\\app\\File.cpp", 42, ""},
      {0x10000, "Lib\\app\\File.cpp", 42, "100% sure \\ ｶﾀｶﾅ ①"},
      {0x10001, "Lib\\app\\File.cpp", 42, ""},
  };
  ASSERT_EQ(log.records.size(), std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    const lwfix::LogRecord& r = log.records[i];
    EXPECT_EQ(r.kind, expect[i].kind) << i;
    EXPECT_EQ(r.time, kLater) << i;
    EXPECT_EQ(r.FileUtf8(), expect[i].file) << i;
    EXPECT_EQ(r.line, expect[i].line) << i;
    EXPECT_EQ(r.thread, 0x1A2Bu) << i;
    EXPECT_EQ(r.MessageUtf8(), expect[i].message) << i;
  }
  EXPECT_EQ(log.records[4].payload, std::vector<u8>(blob, blob + 3));
  EXPECT_EQ(lwfix::FormatLogRecord(log.records[1]),
            "2026-12-14 09:31:00.007 [0x1a2b] warning Common\\タスク.cpp(7) : ランタン : 50%");
  EXPECT_EQ(lwfix::FormatLogRecord(log.records[4]),
            "2026-12-14 09:31:00.007 [0x1a2b] info Lib\\app\\File.cpp(42) : binary, 3 bytes: de ad 01");
}

// The fixture's writer of logs (the fuzz seeds') gives the tracer's own bytes.
TEST_F(TracedLog, WriterGivesTheTracersBytes) {
  static const SourcePos kPos{"Common\\\x83\x5E\x83\x58\x83\x4E.cpp", 9};
  TraceLog(&kPos, kTraceWarning, u"%s", u"ランタン");
  TraceLog(&kPos, kTraceInfo, u"");
  const u8 blob[4] = {0, 0xFF, 0x5A, 7};
  TraceLogBinary(&kPos, kTraceError, 4, blob);
  const lwfix::TraceLogContents log = Read();
  // Checked first, since a reader that stopped early would hand the writer fewer records and the
  // byte comparison would then fail for a misleading reason.
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(lwfix::WriteTraceLog(log), lwfix::ReadWholeFile(path_));
}

TEST_F(TracedLog, LogStopsGrowingAtTheLimit) {
  static const SourcePos kPos{"Lib\\app\\Trace.cpp", 1};
  // One binary record that brings the file to one byte short of the limit:
  // "DATA", kind, time, path block (4 + 17), line, thread, length, trailer.
  const u32 recordOverhead = 4 + 4 + 16 + 4 + 17 + 4 + 4 + 4 + 2;
  // The overhead adds up to 59 bytes, the 17 being the length of the path in kPos. With header and
  // overhead taken off, the payload ends the file exactly at the limit less one.
  const u32 fill = kTraceLogSizeLimit - 1 - kTraceLogHeaderSize - recordOverhead;
  std::vector<u8> big(fill, 0x55);
  TraceLogBinary(&kPos, kTraceInfo, fill, big.data());
  ASSERT_EQ(Size(), kTraceLogSizeLimit - 1u);

  // The limit is tested against the size before a write, not after it. At one byte short the
  // record is still written in full, so the file ends past the limit but never with half a record.
  TraceLog(&kPos, kTraceError, u"written whole past the limit");
  const u64 atLimit = Size();
  EXPECT_GT(atLimit, kTraceLogSizeLimit);
  TraceLog(&kPos, kTraceError, u"never written");
  TraceLogBinary(&kPos, kTraceError, 1, "x");
  EXPECT_EQ(Size(), atLimit);

  lwfix::TraceLogContents log = Read();
  EXPECT_EQ(log.stop, lwfix::LogStop::End);
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0].payload.size(), fill);
  EXPECT_EQ(log.records[1].offset, kTraceLogSizeLimit - 1u);
  EXPECT_EQ(log.records[1].MessageUtf8(), "written whole past the limit");
}

TEST_F(TracedLog, ReadingStopsAtTheFirstDamagedRecord) {
  static const SourcePos kPos{"a.cpp", 3};
  TraceLog(&kPos, kTraceError, u"first");
  TraceLog(&kPos, kTraceError, u"second");
  TraceLog(&kPos, kTraceError, u"third");
  const std::vector<u8> good = lwfix::ReadWholeFile(path_);
  lwfix::TraceLogContents clean = Read();
  ASSERT_EQ(clean.records.size(), 3u);
  // Offsets come from the intact log, so the cases do not depend on how long the encoded messages
  // are. A record's last two bytes are its trailer, hence third - 1 is in the trailer and third -
  // 3 is the last message byte.
  const size_t second = clean.records[1].offset;
  const size_t third = clean.records[2].offset;
  // The marker, the kind and the time take 4 + 4 + 16 = 24 bytes.
  const size_t pathLength = second + 24;  // the length word of the path block

  // The path "a.cpp" has length 5, stored low byte first. Setting the second byte to 0x08 gives
  // 0x805 = 2053, which is refused as a length, while 0xFF in the first byte gives 255, an allowed
  // length that runs past the end and so counts as cut. A cut exactly between records looks like a
  // normal end, so lost whole records go unnoticed.
  struct Case {
    const char* what;
    size_t at;
    int value;  // the byte's new value, or -1 to cut the file there
    lwfix::LogStop stop;
    size_t records;
  } cases[] = {
      {"message byte flipped", third - 3, good[third - 3] ^ 0x20, lwfix::LogStop::BadCrc, 1},
      {"trailer flipped", third - 1, good[third - 1] ^ 1, lwfix::LogStop::BadCrc, 1},
      {"cut inside the record", second + 10, -1, lwfix::LogStop::Cut, 1},
      {"cut before the trailer", third - 1, -1, lwfix::LogStop::Cut, 1},
      {"marker broken", second, 'X', lwfix::LogStop::BadMarker, 1},
      {"path length over the limit", pathLength + 1, 0x08, lwfix::LogStop::BadLength, 1},
      {"path length far past the end", pathLength + 3, 0x7F, lwfix::LogStop::BadLength, 1},
      {"path length past the end", pathLength, 0xFF, lwfix::LogStop::Cut, 1},
      {"header flipped", 10, good[10] ^ 1, lwfix::LogStop::BadHeader, 0},
      {"header cut", 25, -1, lwfix::LogStop::BadHeader, 0},
      {"cut at a record boundary", second, -1, lwfix::LogStop::End, 1},
  };
  for (const auto& c : cases) {
    std::vector<u8> bad = good;
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = static_cast<u8>(c.value);
    lwfix::TraceLogContents log;
    EXPECT_EQ(lwfix::ReadTraceLog(bad, &log), c.stop == lwfix::LogStop::End) << c.what;
    EXPECT_EQ(log.stop, c.stop) << c.what;
    EXPECT_EQ(log.records.size(), c.records) << c.what;
    // A damaged record is reported at its own start, not at the bad byte. Header damage and the
    // clean end stop elsewhere, so they are left out.
    if (c.records == 1 && c.stop != lwfix::LogStop::End) {
      EXPECT_EQ(log.stopOffset, second) << c.what;
    }
  }
}

// The tool itself, run as a program on a traced log.
TEST_F(TracedLog, DumpToolPrintsTheLog) {
  const char* binaryDir = std::getenv("LW_BINARY_DIR");
  const std::string tool = binaryDir ? std::string(binaryDir) + "/tools/lwlogdump"
                                     : plat::NativePath(plat::ExecutableFolder()) + "../tools/lwlogdump";
  static const SourcePos kPos{"Lib\\app\\VaunArc.cpp", 12};
  TraceLog(&kPos, kTraceWarning, u"ファイル \"%s\" がありません", u"qel.arc");
  // Returns the exit code, or -1 if the program could not be started or did not exit normally.
  // Error output is merged into out, and text is appended, so callers clear out between runs.
  auto run = [&](const std::string& args, std::string* out) {
    FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::vector<u8> bytes = lwfix::ReadWholeFile(path_);
  std::string out;
  EXPECT_EQ(run("'" + plat::NativePath(path_) + "'", &out), 0);
  EXPECT_EQ(out, "trace log version 1, created 2026-12-14 09:30:05.250\n"
                 "2026-12-14 09:31:00.007 [0x1a2b] warning Lib\\app\\VaunArc.cpp(12) : ファイル \"qel.arc\" がありません\n"
                 "-- 1 records; stopped at byte " +
                     std::to_string(bytes.size()) + ": end of file\n");

  // Losing one byte of the trailer spoils the only record, so the tool reports none, stops at byte
  // 26, right behind the header, and exits with 1. Code 2 is for a missing file or argument.
  std::vector<u8> cut = bytes;
  cut.pop_back();
  Rewrite(cut);
  out.clear();
  EXPECT_EQ(run("'" + plat::NativePath(path_) + "'", &out), 1);
  EXPECT_NE(out.find("0 records; stopped at byte 26: record cut short"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(run("'" + plat::NativePath(dir_ / u"missing.log") + "'", &out), 2);
  out.clear();
  EXPECT_EQ(run("", &out), 2);
}

}  // namespace
