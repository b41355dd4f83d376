#pragma once
// Reader of the binary trace log: the header, then records walked one by one,
// each checked by its CRC-16 trailer, texts unscrambled. Reading stops at the
// end of the file or at the first record that is cut short, malformed or
// fails its check; what was read before stays available.
// Used by tools/lwlogdump and by tests that look at what the program traced.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// The record forms, in the low 16 bits of a record's kind.
constexpr u32 kLogFormText = 0;
constexpr u32 kLogFormBinary = 1;

struct LogRecord {
  size_t offset = 0;  // of the record's "DATA" in the file
  u32 kind = 0;       // level << 16 | form
  SystemTime time;
  std::string file;   // code page 932, unscrambled
  u32 line = 0;
  u32 thread = 0;
  std::string message;        // text records: code page 932, unscrambled
  std::vector<u8> payload;    // binary and custom records: the bytes as stored

  u32 Level() const { return kind >> 16; }
  u32 Form() const { return kind & 0xFFFF; }
  bool IsText() const { return Form() == kLogFormText; }
  std::string FileUtf8() const;
  std::string MessageUtf8() const;
};

enum class LogStop {
  End,          // every byte belonged to a good record
  NoFile,       // the file could not be read
  BadHeader,    // no "LOG " header, or its check failed
  Cut,          // a record ends early
  BadMarker,    // no "DATA" where a record should start
  BadLength,    // a text block longer than 1024 bytes
  BadCrc,       // a record's check failed
};
const char* LogStopName(LogStop stop);

struct TraceLogContents {
  u32 version = 0;
  SystemTime created;
  std::vector<LogRecord> records;
  LogStop stop = LogStop::End;
  size_t stopOffset = 0;  // where reading stopped
};

// Answers true when the whole log was read (stop == End).
bool ReadTraceLog(const std::vector<u8>& bytes, TraceLogContents* out);
bool ReadTraceLogFile(std::u16string_view path, TraceLogContents* out);
// The bytes of a log holding these records as the program writes them (the
// fields taken as they stand: texts in code page 932, a record's payload for
// every form but text), every check in place. Read back, they give `log`.
std::vector<u8> WriteTraceLog(const TraceLogContents& log);

// "2026-12-01 14:09:30.000 [0x1a2b] warning Lib\app\File.cpp(42) : text", in UTF-8.
std::string FormatLogRecord(const LogRecord& record);
std::string FormatLogTime(const SystemTime& t);
// The whole dump that lwlogdump prints: a header line, one line per record,
// and a closing line that says where and why reading stopped.
std::string FormatTraceLog(const TraceLogContents& log);

}  // namespace lwfix
