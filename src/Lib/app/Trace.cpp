/*
 * Turns a trace call into a record in the binary log file, a text line for an installed hook, or
 * debugger output, and routes message boxes to a host's handler or into the trace. TraceLogInit
 * must run before TraceLogCreate, which starts the file anew with its header; TraceLogTerm
 * switches recording off. All of them share one LogState: a record writer tests `enabled` without
 * the lock, then takes the lock, opens the file, appends header, body and CRC trailer. TraceLogV
 * and TraceDebugString format a line once and hand it on in parts, the bare message to the file
 * and the hook's text after the lock is released.
 */
#include "Lib/app/Trace.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/DebugOut.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/Sync.h"
#include "platform/posix/Thread.h"

namespace {

// The value of LogState::enabled while recording is off. Otherwise it holds the id of the thread
// that ran TraceLogInit, but it is compared with this value alone, so other threads record too.
constexpr u32 kDisabled = 0xFFFFFFFFu;
// Size in char16_t units of a line buffer, with position prefix, message, newline and terminator
// all counted.
constexpr size_t kLineChars = 2048;
constexpr size_t kFormatChars = 4096;
constexpr size_t kPathBytes = 4096;
// Keeps the position prefix short: 260 units of path plus the line number, thread id and result
// code leave most of the 2048 units for the message.
constexpr size_t kPositionPathChars = 260;

int DefaultHook(u32, const char16_t*, uintptr_t) { return 0; }

struct HookSlot {
  std::atomic<TraceHook> hook{&DefaultHook};
  std::atomic<uintptr_t> context{0};
};

struct LogState {
  std::atomic<u32> enabled{kDisabled};
  // Guards everything below and the file writes. It lives as long as the
  // process: a thread that saw the log enabled may take it after the log
  // ended, and must find a lock, not freed memory.
  plat::CriticalSection lock;
  // Whether the log is set up (from TraceLogInit to TraceLogTerm).
  bool made = false;
  // Absent until TraceLogCreate and after TraceLogTerm. OpenLogForRecord refuses while it is
  // absent, so what is traced between TraceLogInit and TraceLogCreate reaches the hooks but no
  // file.
  std::optional<std::u16string> path;
  HookSlot trace;
  HookSlot debugString;
  std::atomic<MessageBoxHandler> messageBox{nullptr};
};

// Never destroyed: a thread that exit() stops late, from a global's
// destructor after the statics made after it are gone (the pad's polling
// thread), still traces its end, and must not take a freed lock.
LogState& State() {
  static LogState& s = *new LogState;
  return s;
}

// --- writing the pieces of the format -------------------------------------

bool WriteBytes(plat::FileHandle f, const void* data, u32 n, u16* crc) {
  u32 written = 0;
  // A short write counts as a failure. The CRC takes the bytes only after they were written; a
  // null `crc` leaves them out of it, which TraceLogCustom needs for its placeholder.
  if (!plat::WriteFile(f, data, n, &written) || written != n) return false;
  if (crc) Crc16(data, n, crc);
  return true;
}

bool WriteU32(plat::FileHandle f, u32 v, u16* crc) {
  // Low byte first whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
  const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
  return WriteBytes(f, b, 4, crc);
}

bool WriteTime(plat::FileHandle f, const SystemTime& t, u16* crc) {
  const u16 fields[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
  u8 b[16];
  for (int i = 0; i < 8; ++i) {
    b[i * 2] = static_cast<u8>(fields[i]);
    b[i * 2 + 1] = static_cast<u8>(fields[i] >> 8);
  }
  return WriteBytes(f, b, 16, crc);
}

// A code page 932 text as a text block: length word, then the scrambled bytes.
// A text without a terminator within its first 1025 bytes is stored empty.
bool TraceLogWriteTextBlock(plat::FileHandle f, const char* text, u16* crc) {
  // Looking one byte past the limit tells a text of exactly 1024 bytes, which is kept, from a
  // longer one, which gives 1025 and is stored empty.
  size_t n = text ? strnlen(text, kTraceTextLimit + 1) : 0;
  if (n > kTraceTextLimit) n = 0;
  if (!WriteU32(f, static_cast<u32>(n), crc)) return false;
  u8 buf[kTraceTextLimit];
  // The CRC runs over the scrambled bytes, so a reader must check a record before it unscrambles
  // the text.
  for (size_t i = 0; i < n; ++i) buf[i] = static_cast<u8>(text[i]) ^ fmtkey::kTraceLog;
  return n == 0 || WriteBytes(f, buf, static_cast<u32>(n), crc);
}

// Cuts a code page 932 text to at most `limit` bytes without splitting a character.
void CutCp932(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  // The walk has to start at the first byte, because the second byte of a character can look like
  // a lead byte. With a limit of 1024 and a two-byte character starting at 1023, the text is cut
  // to 1023 bytes.
  size_t i = 0;
  while (i < limit) {
    size_t len = plat::IsCp932LeadByte(static_cast<u8>(s[i])) ? 2 : 1;
    if (i + len > limit) break;
    i += len;
  }
  s.resize(i);
}

bool TraceLogWriteWideText(plat::FileHandle f, const char16_t* text, u16* crc) {
  std::string narrow = plat::Utf16ToCp932(text ? std::u16string_view(text) : std::u16string_view());
  // Cut first, as TraceLogWriteTextBlock would store a text over the limit as empty instead of
  // shortening it.
  CutCp932(narrow, kTraceTextLimit);
  return TraceLogWriteTextBlock(f, narrow.c_str(), crc);
}

bool TraceLogWriteFileHeader(plat::FileHandle f) {
  u16 crc = 0;
  // Tag, version and time take 4 + 4 + 16 bytes; with the 2-byte CRC trailer that makes the 26 of
  // kTraceLogHeaderSize.
  return WriteBytes(f, "LOG ", 4, &crc) && WriteU32(f, kTraceLogVersion, &crc) &&
         WriteTime(f, plat::GetClock().LocalTime(), &crc) && WriteCrc16Trailer(f, crc);
}

bool TraceLogWriteRecordHeader(plat::FileHandle f, u32 kind, const char* file, u32 line, u16* crc) {
  // The path is first copied into a bounded buffer, as long paths are cut there.
  char path[kPathBytes];
  // Up to 4095 bytes survive this cut, but the text block below still stores a path of more than
  // kTraceTextLimit bytes as empty. A null file gives an empty path as well.
  size_t n = file ? strnlen(file, kPathBytes - 1) : 0;
  if (n) std::memcpy(path, file, n);
  path[n] = 0;
  return WriteBytes(f, "DATA", 4, crc) && WriteU32(f, kind, crc) &&
         WriteTime(f, plat::GetClock().LocalTime(), crc) && TraceLogWriteTextBlock(f, path, crc) &&
         WriteU32(f, line, crc) && WriteU32(f, plat::CurrentThreadId(), crc);
}

// Opens the log for one record and answers whether there is room for it.
bool OpenLogForRecord(plat::File& file) {
  LogState& s = State();
  // The caller must hold the lock: it guards the path, and the file is opened without sharing, so
  // two threads writing records at once would shut each other out.
  if (!s.path) return false;
  if (!file.Open(*s.path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenAlways)) return false;
  i64 size = 0;
  if (!plat::SetFilePointer(file.Get(), 0, plat::kSeekEnd, &size)) return false;
  // The seek has left the position at the end, so the record is appended. Only the size before the
  // record counts: at one byte under the limit a whole record is still written, and the file ends
  // somewhat above it.
  return size < static_cast<i64>(kTraceLogSizeLimit);
}

std::u16string PositionPath(const SourcePos* where) {
  std::u16string p = plat::Cp932ToUtf16(where && where->file ? where->file : "");
  if (p.size() > kPositionPathChars) p.resize(kPositionPathChars);
  return p;
}

void CallHook(HookSlot& slot, u32 level, const char16_t* text) {
  TraceHook h = slot.hook.load();
  (h ? h : &DefaultHook)(level, text, slot.context.load());
}

void InstallHook(HookSlot& slot, TraceHook hook, uintptr_t context) {
  slot.hook.store(hook ? hook : &DefaultHook);
  slot.context.store(context);
}

void AppendNewline(char16_t* line) {
  size_t n = plat::StrLen16(line);
  // Needs room for the newline and the terminator. A line of 2046 units gets both; a full one of
  // 2047 stays as it is.
  if (n + 1 < kLineChars) {
    line[n] = u'\n';
    line[n + 1] = 0;
  }
}

// Copies the message and doubles its '%', so that as a format it gives the message back.
void EscapedCopy(const char16_t* message, char16_t* out) {
  size_t n = 0;
  // Keeps two units and the terminator free, so a doubled '%' is never cut in half. "50%" becomes
  // "50%%", which TraceLogWriteText formats back to "50%".
  for (const char16_t* p = message; *p && n + 2 < kLineChars; ++p) {
    out[n++] = *p;
    if (*p == u'%') out[n++] = u'%';
  }
  out[n] = 0;
}

}  // namespace

// --- set-up and tear-down --------------------------------------------------

void TraceLogInit() {
  LogState& s = State();
  {
    std::lock_guard<plat::CriticalSection> g(s.lock);
    s.made = true;
  }
  // Switched on last, so a thread that sees the log enabled finds it set up.
  s.enabled.store(plat::CurrentThreadId());
}

bool TraceLogCreate(const char16_t* path) {
  LogState& s = State();
  if (!path) return false;
  std::lock_guard<plat::CriticalSection> g(s.lock);
  // Without TraceLogInit, or after TraceLogTerm, no log can be created.
  if (!s.made) return false;
  s.path = std::u16string(path);
  plat::DeleteFile(*s.path);
  plat::File f;
  if (!f.Open(*s.path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) return false;
  return TraceLogWriteFileHeader(f.Get());
}

// A thread still tracing finishes its record first, or finds no path and
// writes nothing.
void TraceLogTerm() {
  LogState& s = State();
  // Switching off first turns new traces away before they reach for the lock; those already past
  // the test finish or find no path.
  s.enabled.store(kDisabled);
  std::lock_guard<plat::CriticalSection> g(s.lock);
  s.path.reset();
  s.made = false;
}

bool TraceLogCreateNextToExe() {
  std::u16string exe = plat::ExecutablePath();
  // The executable has no extension here; the log takes the ".log" one.
  size_t slash = exe.find_last_of(u'/');
  size_t dot = exe.find_last_of(u'.');
  // Only a dot after the last slash starts an extension: "/opt/app.d/game" becomes
  // "/opt/app.d/game.log", while "/opt/game.bin" becomes "/opt/game.log".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) exe.resize(dot);
  exe += u".log";
  return TraceLogCreate(exe.c_str());
}

void TraceLogGetPath(char16_t* out) {
  LogState& s = State();
  if (!out) return;
  std::lock_guard<plat::CriticalSection> g(s.lock);
  // Without a path `out` is left untouched, so the caller should set it to empty beforehand. It
  // must have room for the whole path and its terminator.
  if (!s.made || !s.path) return;
  std::memcpy(out, s.path->c_str(), (s.path->size() + 1) * sizeof(char16_t));
}

void SetTraceCallback(TraceHook hook, uintptr_t context) { InstallHook(State().trace, hook, context); }
void SetDebugStringCallback(TraceHook hook, uintptr_t context) { InstallHook(State().debugString, hook, context); }

// --- records -----------------------------------------------------------------

void TraceLogWriteText(const char* file, u32 line, u32 level, const char16_t* format, ...) {
  LogState& s = State();
  if (s.enabled.load() == kDisabled) return;
  // Held from opening the file to the trailer, so records of different threads do not mix.
  std::lock_guard<plat::CriticalSection> g(s.lock);
  plat::File f;
  if (!OpenLogForRecord(f)) return;
  u16 crc = 0;
  // The upper half of the kind is the level, the lower half the sort of body: a warning (2) is
  // 0x20000 as text and 0x20001 from TraceLogBinary.
  if (!TraceLogWriteRecordHeader(f.Get(), level << 16, file, line, &crc)) return;
  auto message = std::make_unique<char16_t[]>(kFormatChars);
  va_list ap;
  va_start(ap, format);
  plat::FormatV(message.get(), kFormatChars, format, ap);
  va_end(ap);
  if (!TraceLogWriteWideText(f.Get(), message.get(), &crc)) return;
  WriteCrc16Trailer(f.Get(), crc);
}

HRESULT TraceLogV(HRESULT hrValue, const SourcePos* where, u32 level, const char16_t* format, va_list args) {
  std::u16string path = PositionPath(where);
  u32 lineNo = where ? where->line : 0;
  auto line = std::make_unique<char16_t[]>(kLineChars);
  size_t n;
  // The result code appears only in this prefix, which the hook sees. The file record gets the
  // bare message, so a code that must be in the file has to be part of the format, as in
  // LogHResultError.
  if (hrValue == hr::None) {
    n = plat::Format(line.get(), kLineChars, u"%s(%u) : [0x%x] : ", path.c_str(), lineNo, plat::CurrentThreadId());
  } else {
    n = plat::Format(line.get(), kLineChars, u"%s(%u) : [0x%x] : hr=0x%08X : ", path.c_str(), lineNo,
                     plat::CurrentThreadId(), static_cast<u32>(hrValue));
  }
  char16_t* message = line.get() + n;
  size_t room = kLineChars - n;
  // The message starts n units into the line, so its limit is what is left there, or the
  // formatter's own limit if that is smaller.
  plat::FormatV(message, room < plat::kFormatLimit ? room : plat::kFormatLimit, format, args);
  // A hook-only trace must not reach the file: its level 0x10000 shifted left by 16 overflows to 0
  // and would be recorded as an error.
  if (level != kTraceHookOnly) {
    auto copy = std::make_unique<char16_t[]>(kLineChars);
    // TraceLogWriteText takes a format, so a '%' in the finished message would otherwise be read
    // as a conversion with no argument behind it.
    EscapedCopy(message, copy.get());
    TraceLogWriteText(where ? where->file : "", lineNo, level, copy.get());
  }
  // Added after the copy was made, so the file's text has no newline.
  AppendNewline(line.get());
  CallHook(State().trace, level, line.get());
  return hrValue;
}

int TraceLog(const SourcePos* where, u32 level, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  TraceLogV(hr::None, where, level, format, ap);
  va_end(ap);
  // A fixed -1 lets a caller trace and return a failure in one statement.
  return -1;
}

HRESULT TraceLogHr(HRESULT hrValue, const SourcePos* where, u32 level, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  TraceLogV(hrValue, where, level, format, ap);
  va_end(ap);
  return hrValue;
}

void TraceDebugString(const SourcePos* where, const char16_t* format, ...) {
  std::u16string path = PositionPath(where);
  u32 lineNo = where ? where->line : 0;
  auto line = std::make_unique<char16_t[]>(kLineChars);
  size_t n = plat::Format(line.get(), kLineChars, u"%s(%u) : ", path.c_str(), lineNo);
  char16_t* message = line.get() + n;
  va_list ap;
  va_start(ap, format);
  size_t room = kLineChars - n;
  plat::FormatV(message, room < plat::kFormatLimit ? room : plat::kFormatLimit, format, ap);
  va_end(ap);
  auto copy = std::make_unique<char16_t[]>(kLineChars);
  EscapedCopy(message, copy.get());
  // Recorded as an error, since this call takes no level.
  TraceLogWriteText(where ? where->file : "", lineNo, kTraceError, copy.get());
  // This hook gets the message without the position prefix, unlike the trace hook; the debugger
  // gets the whole line.
  std::u16string forHook = std::u16string(message) + u"\n";
  AppendNewline(line.get());
  plat::DebugOutput(line.get());
  CallHook(State().debugString, 0, forHook.c_str());
}

void TraceLogBinary(const SourcePos* where, u32 level, u32 n, const void* data) {
  LogState& s = State();
  if (s.enabled.load() == kDisabled) return;
  std::lock_guard<plat::CriticalSection> g(s.lock);
  plat::File f;
  if (!OpenLogForRecord(f)) return;
  u16 crc = 0;
  if (!TraceLogWriteRecordHeader(f.Get(), (level << 16) | 1, where ? where->file : "", where ? where->line : 0, &crc))
    return;
  if (!WriteU32(f.Get(), n, &crc)) return;
  // With n of 0 the record is just its length word and the trailer, and `data` may be null.
  if (n && (!data || !WriteBytes(f.Get(), data, n, &crc))) return;
  WriteCrc16Trailer(f.Get(), crc);
}

void TraceLogCustom(const SourcePos* where, u32 kind, TraceLogPayloadWriter writer, uintptr_t context) {
  LogState& s = State();
  if (s.enabled.load() == kDisabled || !writer) return;
  std::lock_guard<plat::CriticalSection> g(s.lock);
  plat::File f;
  if (!OpenLogForRecord(f)) return;
  u16 crc = 0;
  if (!TraceLogWriteRecordHeader(f.Get(), kind, where ? where->file : "", where ? where->line : 0, &crc)) return;
  i64 p = 0;
  // Reserves the length word, unknown until the writer is done. It stays out of the CRC, which
  // takes the real length when that is written over it.
  if (!plat::SetFilePointer(f.Get(), 0, plat::kSeekCurrent, &p) || !WriteU32(f.Get(), 0, nullptr)) return;
  // Runs with the log's lock held, so the writer must not wait for a thread that may be tracing.
  // It must leave the file position at the end of its payload, from which the length is taken.
  if (!writer(f.Get(), context)) return;
  i64 q = 0;
  if (!plat::SetFilePointer(f.Get(), 0, plat::kSeekCurrent, &q) || q < p + 4) return;
  // With the length word at p = 100 and the writer stopping at q = 150, the payload is 150 - 100 -
  // 4 = 46 bytes.
  u32 n = static_cast<u32>(q - p - 4);
  if (!plat::SetFilePointer(f.Get(), p, plat::kSeekBegin, nullptr) || !WriteU32(f.Get(), n, &crc)) return;
  // The writer's bytes did not pass through WriteBytes, so they are read back for the CRC. Writing
  // the length left the position at the payload's start, and reading n bytes brings it to the end,
  // where the trailer belongs.
  u8 buf[8192];
  for (u32 left = n; left > 0;) {
    u32 piece = left < sizeof buf ? left : static_cast<u32>(sizeof buf);
    u32 got = 0;
    if (!plat::ReadFile(f.Get(), buf, piece, &got) || got != piece) return;
    Crc16(buf, piece, &crc);
    left -= piece;
  }
  WriteCrc16Trailer(f.Get(), crc);
}

// --- debugger output -------------------------------------------------------

namespace {
void DebugTraceV(const SourcePos* where, const char16_t* format, va_list ap) {
  std::u16string path = plat::Cp932ToUtf16(where && where->file ? where->file : "");
  if (path.size() > 1024) path.resize(1024);
  auto line = std::make_unique<char16_t[]>(kLineChars);
  size_t n = plat::Format(line.get(), kLineChars, u"%s(%u) : [0x%x] : ", path.c_str(), where ? where->line : 0,
                          plat::CurrentThreadId());
  size_t room = kLineChars - n;
  plat::FormatV(line.get() + n, room < plat::kFormatLimit ? room : plat::kFormatLimit, format, ap);
  // Goes out as formatted: no newline is added, so the caller's format must bring its own, and
  // neither file nor hook sees it.
  plat::DebugOutput(line.get());
}
}  // namespace

void DebugTrace(const SourcePos* where, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  DebugTraceV(where, format, ap);
  va_end(ap);
}

void DebugTraceEx(const SourcePos* where, uintptr_t, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  DebugTraceV(where, format, ap);
  va_end(ap);
}

void DebugTraceSystemError(u32 code) {
  plat::DebugOutput(plat::FormatString(u"system error %u\n", code));
}

// --- message boxes ---------------------------------------------------------

namespace {
u32 LevelOfBoxType(u32 type) {
  // Masks out the button bits, leaving the icon; a box with no icon or another one counts as
  // information.
  switch (type & 0xF0) {
    case mb::IconError: return kTraceError;
    case mb::IconWarning: return kTraceWarning;
    default: return kTraceInfo;
  }
}
}  // namespace

int LogMessageBoxV(const SourcePos* where, void*, u32 type, const char16_t*, const char16_t* format, va_list args) {
  char16_t text[plat::kFormatLimit];
  plat::WvsPrintf(text, format ? format : u"", args);
  // Passed through "%s", since the finished text may itself contain '%'.
  TraceLog(where, LevelOfBoxType(type), u"%s", text);
  return mb::IdOk;
}

int LogMessageBox(const SourcePos* where, void* owner, u32 type, const char16_t* caption, const char16_t* format,
                  ...) {
  va_list ap;
  va_start(ap, format);
  int answer = LogMessageBoxV(where, owner, type, caption, format, ap);
  va_end(ap);
  return answer;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { State().messageBox.store(handler); }

int MessageBoxOnMainWindow(const SourcePos* where, void* window, u32 type, const char16_t* caption,
                           const char16_t* format, ...) {
  char16_t text[plat::kFormatLimit];
  va_list ap;
  va_start(ap, format);
  plat::WvsPrintf(text, format, ap);
  va_end(ap);
  TraceLog(where, kTraceError, u"%s", text);
  // The request only points at the local text and the caller's strings, so a handler must copy
  // what it wants to keep after it returns.
  MessageBoxRequest request{where ? where->file : "", where ? where->line : 0, type, caption, text};
  return ShowMessageBoxRequest(window, request);
}

int ShowMessageBoxRequest(void* window, const MessageBoxRequest& request) {
  // Loaded once, so the handler tested is the one called even if another thread replaces it
  // meanwhile.
  MessageBoxHandler handler = State().messageBox.load();
  return handler ? handler(window, request) : plat::ui::UnattendedAnswer(request.type);
}

plat::FileHandle TraceLogOpenFile(const char16_t* path, bool truncate) {
  if (!path) return plat::kInvalidFile;
  plat::File f;
  if (!f.Open(path, plat::kAccessReadWrite, plat::kShareNone,
              truncate ? plat::FileDisposition::CreateAlways : plat::FileDisposition::OpenAlways))
    return plat::kInvalidFile;
  if (!truncate && !plat::SetFilePointer(f.Get(), 0, plat::kSeekEnd, nullptr)) return plat::kInvalidFile;
  // Hands the open handle over to the caller, who has to close it.
  return f.Release();
}

bool DoublePercentSigns(char16_t* text) {
  if (!text) return true;
  size_t count = 0, len = 0;
  for (; text[len]; ++len)
    if (text[len] == u'%') ++count;
  if (count == 0) return true;
  size_t k = count;
  // The text grows by one unit for each '%', so the buffer needs len + count + 1 units.
  text[len + k] = 0;
  // Works from the end so that no unit is overwritten before it was moved; k is how far the
  // current one shifts. For "a%b", 'b' moves from 2 to 3, '%' goes to 2 and again to 1, and k
  // reaches 0: "a%%b". What lies before the first '%' is already in place.
  for (size_t i = len; i-- > 0 && k > 0;) {
    text[i + k] = text[i];
    if (text[i] == u'%') {
      --k;
      text[i + k] = u'%';
    }
  }
  return true;
}

int LogHResultError(const SourcePos* where, HRESULT hrValue) {
  return TraceLog(where, kTraceError, u"error : hr=0x%08x [%s]", static_cast<u32>(hrValue), HResultName(hrValue));
}
