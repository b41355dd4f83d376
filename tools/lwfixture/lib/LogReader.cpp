/*
 * Turns trace log bytes into TraceLogContents, turns such contents back into bytes, and renders
 * them as readable text. ReadTraceLogFile loads a file and hands its bytes to ReadTraceLog, which
 * checks the header and calls ReadRecord with the offset where the previous record ended. The
 * writer mirrors the reader field by field, so a change to the layout has to be made in both. The
 * formatting functions work on the filled structure alone and also accept one whose reading
 * stopped early.
 */
#include "lwfixture/lib/LogReader.h"

#include <algorithm>
#include <cstdio>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace lwfix {
namespace {

constexpr u32 kTimeBytes = 16;

// Walks the bytes of one record; every read checks that the bytes are there.
class Cursor {
 public:
  // Keeps a reference, so the vector must outlive the cursor, and `at` must not be past its end.
  Cursor(const std::vector<u8>& v, size_t at) : v_(v), at_(at) {}
  size_t At() const { return at_; }
  // Compares with the bytes left rather than adding n to at_, so a huge length from the file
  // cannot wrap around and pass.
  bool Has(size_t n) const { return n <= v_.size() - at_; }
  bool U32(u32* out) {
    if (!Has(4)) return false;
    *out = v_[at_] | v_[at_ + 1] << 8 | v_[at_ + 2] << 16 | static_cast<u32>(v_[at_ + 3]) << 24;
    // Values are little-endian: bytes 2A 01 00 00 give 0x12A, or 298. The position moves only
    // after a successful read.
    at_ += 4;
    return true;
  }
  bool Time(SystemTime* t) {
    if (!Has(kTimeBytes)) return false;
    u16 f[8];
    for (int i = 0; i < 8; ++i) f[i] = static_cast<u16>(v_[at_ + 2 * i] | v_[at_ + 2 * i + 1] << 8);
    *t = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    at_ += kTimeBytes;
    return true;
  }
  bool Bytes(size_t n, std::vector<u8>* out) {
    if (!Has(n)) return false;
    out->assign(v_.begin() + static_cast<long>(at_), v_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return true;
  }
  bool Tag(const char* tag) const { return Has(4) && std::equal(tag, tag + 4, v_.begin() + static_cast<long>(at_)); }
  // Does no check of its own; callers establish with Has that the bytes exist.
  void Skip(size_t n) { at_ += n; }

 private:
  const std::vector<u8>& v_;
  size_t at_;
};

std::string Narrow(const char16_t* s) { return plat::Utf16ToUtf8(s); }

// A text block: u32 length (at most 1024), then the scrambled bytes.
LogStop TextBlock(Cursor& c, std::string* out) {
  u32 n = 0;
  if (!c.U32(&n)) return LogStop::Cut;
  // Tested before the bytes are fetched, so an oversized length reports BadLength even when the
  // file is also too short for it.
  if (n > kTraceTextLimit) return LogStop::BadLength;
  std::vector<u8> b;
  if (!c.Bytes(n, &b)) return LogStop::Cut;
  out->resize(n);
  // XOR with the same key undoes itself, which is why PutText applies the identical operation.
  for (u32 i = 0; i < n; ++i) (*out)[i] = static_cast<char>(b[i] ^ fmtkey::kTraceLog);
  return LogStop::End;
}

// Here LogStop::End means that the record is good, not that the file is finished. `next` is set
// only in that case. The smallest record, with an empty file name and no content, takes 4 + 4 + 16
// + 4 + 4 + 4 + 4 + 2 = 42 bytes, so a good record always moves the reader forward.
LogStop ReadRecord(const std::vector<u8>& v, size_t at, LogRecord* r, size_t* next) {
  Cursor c(v, at);
  if (!c.Has(4)) return LogStop::Cut;
  if (!c.Tag("DATA")) return LogStop::BadMarker;
  c.Skip(4);
  r->offset = at;
  if (!c.U32(&r->kind) || !c.Time(&r->time)) return LogStop::Cut;
  if (LogStop s = TextBlock(c, &r->file); s != LogStop::End) return s;
  if (!c.U32(&r->line) || !c.U32(&r->thread)) return LogStop::Cut;
  if (r->IsText()) {
    if (LogStop s = TextBlock(c, &r->message); s != LogStop::End) return s;
  } else {
    u32 n = 0;
    // Unlike a text block, a payload has no fixed limit; only the bytes left in the file bound it.
    if (!c.U32(&n) || !c.Bytes(n, &r->payload)) return LogStop::Cut;
  }
  if (!c.Has(2)) return LogStop::Cut;
  c.Skip(2);
  // Running the CRC over the data and its own big-endian trailer leaves zero, so no stored value
  // is extracted. The check comes last because the lengths inside the record determine where the
  // trailer lies; a damaged length may therefore show up as Cut or BadLength instead.
  if (Crc16(v.data() + at, static_cast<u32>(c.At() - at), nullptr) != 0) return LogStop::BadCrc;
  *next = c.At();
  return LogStop::End;
}

const char* LevelName(u32 level) {
  switch (level) {
    case kTraceError: return "error";
    case kTraceInfo: return "info";
    case kTraceWarning: return "warning";
    default: return nullptr;
  }
}

}  // namespace

std::string LogRecord::FileUtf8() const { return Narrow(plat::Cp932ToUtf16(file).c_str()); }
std::string LogRecord::MessageUtf8() const { return Narrow(plat::Cp932ToUtf16(message).c_str()); }

const char* LogStopName(LogStop stop) {
  switch (stop) {
    case LogStop::End: return "end of file";
    case LogStop::NoFile: return "cannot read the file";
    case LogStop::BadHeader: return "bad header";
    case LogStop::Cut: return "record cut short";
    case LogStop::BadMarker: return "no record marker";
    case LogStop::BadLength: return "text block too long";
    case LogStop::BadCrc: return "CRC check failed";
  }
  return "?";
}

bool ReadTraceLog(const std::vector<u8>& bytes, TraceLogContents* out) {
  *out = TraceLogContents{};
  Cursor c(bytes, 0);
  if (!c.Has(kTraceLogHeaderSize) || !c.Tag("LOG ") ||
      Crc16(bytes.data(), kTraceLogHeaderSize, nullptr) != 0) {
    out->stop = LogStop::BadHeader;
    return false;
  }
  c.Skip(4);
  // The results are not tested because the header size check has already covered these fields.
  c.U32(&out->version);
  c.Time(&out->created);
  size_t at = kTraceLogHeaderSize;
  while (at < bytes.size()) {
    LogRecord r;
    size_t next = at;
    LogStop s = ReadRecord(bytes, at, &r, &next);
    // The failing record is dropped, and stopOffset names its first byte rather than the field
    // that failed.
    if (s != LogStop::End) {
      out->stop = s;
      out->stopOffset = at;
      return false;
    }
    out->records.push_back(std::move(r));
    at = next;
  }
  out->stopOffset = at;
  return true;
}

bool ReadTraceLogFile(std::u16string_view path, TraceLogContents* out) {
  *out = TraceLogContents{};
  // Set in advance so that every early return below reports NoFile; ReadTraceLog clears it once
  // the bytes are loaded.
  out->stop = LogStop::NoFile;
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return false;
  i64 size = 0;
  if (!plat::GetFileSize(f.Get(), &size) || size > 0x7FFFFFFF) return false;
  std::vector<u8> bytes(static_cast<size_t>(size));
  u32 got = 0;
  if (!plat::ReadFile(f.Get(), bytes.data(), static_cast<u32>(size), &got) || got != size) return false;
  return ReadTraceLog(bytes, out);
}

namespace {

void PutU32(std::vector<u8>* out, u32 v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<u8>(v >> (8 * i)));
}
void PutTime(std::vector<u8>* out, const SystemTime& t) {
  // The day of the week sits between month and day, in the same order that Cursor::Time reads.
  for (u16 f : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
    out->push_back(static_cast<u8>(f));
    out->push_back(static_cast<u8>(f >> 8));
  }
}
void PutText(std::vector<u8>* out, const std::string& text) {
  PutU32(out, static_cast<u32>(text.size()));
  for (char c : text) out->push_back(static_cast<u8>(c) ^ fmtkey::kTraceLog);
}
// The CRC of the bytes from `start`, big-endian after them.
void Seal(std::vector<u8>* out, size_t start) {
  const u16 crc = Crc16(out->data() + start, static_cast<u32>(out->size() - start), nullptr);
  out->push_back(static_cast<u8>(crc >> 8));
  out->push_back(static_cast<u8>(crc));
}

}  // namespace

std::vector<u8> WriteTraceLog(const TraceLogContents& log) {
  std::vector<u8> out = {'L', 'O', 'G', ' '};
  PutU32(&out, log.version);
  PutTime(&out, log.created);
  Seal(&out, 0);
  for (const LogRecord& r : log.records) {
    // Taken before the marker is appended, because the record's CRC covers "DATA" as well.
    const size_t start = out.size();
    out.insert(out.end(), {'D', 'A', 'T', 'A'});
    PutU32(&out, r.kind);
    PutTime(&out, r.time);
    PutText(&out, r.file);
    PutU32(&out, r.line);
    PutU32(&out, r.thread);
    if (r.IsText()) {
      PutText(&out, r.message);
    } else {
      PutU32(&out, static_cast<u32>(r.payload.size()));
      out.insert(out.end(), r.payload.begin(), r.payload.end());
    }
    Seal(&out, start);
  }
  return out;
}

std::string FormatLogTime(const SystemTime& t) {
  char b[64];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.milliseconds);
  return b;
}

std::string FormatLogRecord(const LogRecord& r) {
  char head[96];
  const char* level = LevelName(r.Level());
  char levelText[24];
  // Levels without a name are shown by number: kind 0x00070001 has level 7 and form 1, and prints
  // as "level 7".
  if (!level) {
    std::snprintf(levelText, sizeof levelText, "level %u", r.Level());
    level = levelText;
  }
  std::snprintf(head, sizeof head, "%s [0x%x] %s ", FormatLogTime(r.time).c_str(), r.thread, level);
  std::string s = head + r.FileUtf8() + "(" + std::to_string(r.line) + ") : ";
  if (r.IsText()) return s + r.MessageUtf8();
  char kind[48];
  if (r.Form() == kLogFormBinary)
    std::snprintf(kind, sizeof kind, "binary, %zu bytes:", r.payload.size());
  else
    std::snprintf(kind, sizeof kind, "custom 0x%08x, %zu bytes:", r.kind, r.payload.size());
  s += kind;
  constexpr size_t kShown = 32;
  // Long payloads are previewed: one of 40 bytes shows its first 32 and then " ...", while the
  // size printed before them remains 40.
  for (size_t i = 0; i < r.payload.size() && i < kShown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", r.payload[i]);
    s += hex;
  }
  if (r.payload.size() > kShown) s += " ...";
  return s;
}

std::string FormatTraceLog(const TraceLogContents& log) {
  std::string s;
  // Without a valid header there is no version, time or record to show, so the reason is the whole
  // output. Other stops still list the records read before them.
  if (log.stop == LogStop::NoFile || log.stop == LogStop::BadHeader) return std::string(LogStopName(log.stop)) + "\n";
  s += "trace log version " + std::to_string(log.version) + ", created " + FormatLogTime(log.created) + "\n";
  for (const LogRecord& r : log.records) s += FormatLogRecord(r) + "\n";
  s += "-- " + std::to_string(log.records.size()) + " records; stopped at byte " + std::to_string(log.stopOffset) +
       ": " + LogStopName(log.stop) + "\n";
  return s;
}

}  // namespace lwfix
