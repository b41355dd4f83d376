#pragma once
// The program-wide trace call and the binary trace log behind it.
//
// Every failure is traced where it happens with the caller's source position:
//   TraceLog(LW_HERE, kTraceError, u"error");
//   return TraceLogHr(hr, LW_HERE, kTraceError, u"open failed : %s", path);
//   LogHResultError(LW_HERE, hr);   // "error : hr=0x%08x [%s]" with the code's name
// Formats use the classic formatter's conversions (platform/base/Format.h):
// %s takes a char16_t text, %S a code page 932 text; no floating point.
//
// The log file is a sequence of CRC-checked records; texts are code page 932
// and scrambled with a one-byte key (Lib/app/FormatKeys.h). It is re-created
// at each start and stops growing at kTraceLogSizeLimit bytes.
#include <cstdarg>
#include <cstdint>

#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"
#include "platform/ui/MessageBox.h"

constexpr u32 kTraceError = 0;
constexpr u32 kTraceInfo = 1;
constexpr u32 kTraceWarning = 2;
constexpr u32 kTraceHookOnly = 0x10000;

constexpr u32 kTraceLogSizeLimit = 0xA00000;
constexpr u32 kTraceLogVersion = 1;
constexpr u32 kTraceLogHeaderSize = 26;
constexpr u32 kTraceTextLimit = 1024;  // bytes of code page 932 in a text block

// Hooks through which a host sees the traces: (level, text, context) -> ignored.
using TraceHook = int (*)(u32 level, const char16_t* text, uintptr_t context);
// Writer of a custom record's payload: writes at the file's position.
using TraceLogPayloadWriter = bool (*)(plat::FileHandle file, uintptr_t context);

// Set-up and tear-down.
void TraceLogInit();
bool TraceLogCreate(const char16_t* path);
void TraceLogTerm();
bool TraceLogCreateNextToExe();
void TraceLogGetPath(char16_t* out);
void SetTraceCallback(TraceHook hook, uintptr_t context);
void SetDebugStringCallback(TraceHook hook, uintptr_t context);

// Tracing, from any thread.
int TraceLog(const SourcePos* where, u32 level, const char16_t* format, ...);
HRESULT TraceLogHr(HRESULT hr, const SourcePos* where, u32 level, const char16_t* format, ...);
HRESULT TraceLogV(HRESULT hr, const SourcePos* where, u32 level, const char16_t* format, va_list args);
void TraceLogWriteText(const char* file, u32 line, u32 level, const char16_t* format, ...);
void TraceDebugString(const SourcePos* where, const char16_t* format, ...);
void TraceLogBinary(const SourcePos* where, u32 level, u32 n, const void* data);
void TraceLogCustom(const SourcePos* where, u32 kind, TraceLogPayloadWriter writer, uintptr_t context);

// Debugger output only.
void DebugTrace(const SourcePos* where, const char16_t* format, ...);
// The same as DebugTrace; the second argument is not used.
void DebugTraceEx(const SourcePos* where, uintptr_t unused, const char16_t* format, ...);
void DebugTraceSystemError(u32 code);

// Message boxes. LogMessageBox shows nothing: it traces its text at a level
// taken from the icon bits of `type` and answers IDOK (1).
int LogMessageBox(const SourcePos* where, void* owner, u32 type, const char16_t* caption, const char16_t* format, ...);
int LogMessageBoxV(const SourcePos* where, void* owner, u32 type, const char16_t* caption, const char16_t* format,
                   va_list args);
// Really asks the user through the main window (or the given one). The host
// installs the function that shows the box on the window's thread; until it
// does, the answer is the box's default button.
struct MessageBoxRequest {
  const char* file;
  u32 line;
  u32 type;
  const char16_t* caption;
  const char16_t* text;
};
using MessageBoxHandler = int (*)(void* window, const MessageBoxRequest& request);
void SetMessageBoxHandler(MessageBoxHandler handler);
int MessageBoxOnMainWindow(const SourcePos* where, void* window, u32 type, const char16_t* caption,
                           const char16_t* format, ...);
// Hands a ready request to the installed handler (the default button without one).
int ShowMessageBoxRequest(void* window, const MessageBoxRequest& request);

// Opens a file for reading and writing without sharing: created anew when
// `truncate` is set, otherwise opened or created and positioned at its end.
// Answers plat::kInvalidFile on failure.
plat::FileHandle TraceLogOpenFile(const char16_t* path, bool truncate);

// Doubles every '%' in place; the buffer must have room. Always true.
bool DoublePercentSigns(char16_t* text);

// Traces a failed HRESULT as "error : hr=0x%08x [%s]" with its symbolic name.
int LogHResultError(const SourcePos* where, HRESULT hr);
// The symbolic name of a result code the program uses ("E_INVALIDARG", ...),
// or "Unknown" when it has none.
const char16_t* HResultName(HRESULT hr);
// A name longer than the field that keeps it (refused, nothing stored).
constexpr HRESULT kHrNameTooLong = static_cast<HRESULT>(0x8007007Au);

// Message-box types and answers (the window system's numbers).
namespace mb = plat::ui::box;
