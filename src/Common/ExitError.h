#pragma once
// The fatal-error record and the exit dialog.
//
// Code that cannot go on records a fatal error: an error number that selects
// the text shown to the player, a code kind and a 32-bit code. Only the first
// error of a run is kept, so a later failure caused by the first one does not
// hide it. When the program ends, the exit dialog shows the recorded error.
#include <string>

#include "Lib/app/DataFault.h"
#include "Lib/app/Result.h"
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

// Error numbers: each selects one text of the exit dialog.
namespace exiterr {
constexpr u32 None = 0;
constexpr u32 General = 1;
constexpr u32 NotInstalled = 2;
constexpr u32 InstalledDataBroken = 3;
constexpr u32 SaveDataBroken = 4;
constexpr u32 AccessDenied = 5;
constexpr u32 ReadDenied = 6;
constexpr u32 WriteDenied = 7;
constexpr u32 InUse = 8;
constexpr u32 InUseRead = 9;
constexpr u32 InUseWrite = 10;
constexpr u32 NoDirect3D = 11;
constexpr u32 DeviceCreateFailed = 12;
constexpr u32 ModeNotSupported = 13;
constexpr u32 OutOfVideoMemory = 14;
constexpr u32 TaskFailed = 15;
constexpr u32 SaveVersion = 16;
constexpr u32 Count = 17;  // numbers 0 .. 16 have texts
}  // namespace exiterr

// Code kinds: the prefix printed before the eight hex digits of the code.
namespace exitkind {
constexpr u32 Plain = 0;    // ""
constexpr u32 Gr = 1;       // "gr"
constexpr u32 Xr = 2;       // "xr"
constexpr u32 HResult = 3;  // "hr"
}  // namespace exitkind

// The recorders never throw and allocate nothing for the record itself: they
// are called where memory has run out (what cannot be traced then is not).
//
// A failure is recorded with what it is known to stem from, as it carries
// it: the data fault (the file it failed on and what ails it, made where the
// read failed), or what refused the thread it needed. A failure that carries
// no fault names no file: nothing is looked up by its code, nor read back
// from the thread that reports it.

// Records (number, kind, code) unless an error is recorded already. Answers
// true when one was recorded before (and is kept), false when this one was.
// It names no file.
bool SetFatalError(const SourcePos* where, u32 number, u32 kind, u32 code) noexcept;
// The same for a failure of its own number: recorded as an HRESULT with the
// data file the failure carries (the install file a value was read from).
bool SetFatalError(const SourcePos* where, u32 number, const Result& failure) noexcept;
// Traces the failure and records it with the error number its code selects;
// the exit dialog names the data file the failure read, and no other. A
// success selects number 0 and leaves the record as it is.
void ReportFatalError(const SourcePos* where, const Result& failure) noexcept;
// The same for save files: a missing or broken file reads as broken save data.
void ReportFatalSaveError(const SourcePos* where, const Result& failure) noexcept;
// Records broken installed data with a description for the log.
void SetFatalErrorBroken(const SourcePos* where, u32 kind, u32 code, const char16_t* text) noexcept;

// LogHResultError for the fatal path and the edges that catch: a trace that
// finds no memory is dropped, never thrown.
void LogHResultErrorQuietly(const SourcePos* where, HRESULT hr) noexcept;

// The error number an HRESULT selects; `writing` picks the direction of
// access and sharing failures.
u32 HResultToExitError(HRESULT hr, bool writing);
// Gives E_ACCESSDENIED its reading or writing form.
HRESULT MapAccessDeniedError(HRESULT hr, bool reading, bool writing);
// The exit dialog's text of a number; numbers past the table give number 1's.
const char16_t* GetExitErrorText(u32 number);

bool HasFatalError();
// True once any fatal error has been recorded in this run, also after the
// exit dialog has shown and cleared the record: shutdown asks this to decide
// whether it may still write the player's files.
bool FatalErrorOccurred();

struct FatalErrorRecord {
  u32 number = 0;
  u32 kind = 0;
  u32 code = 0;
};
FatalErrorRecord GetFatalError();
// Forgets everything, including FatalErrorOccurred. For start-up and tests.
void ResetFatalErrorState();

// The exit dialog's message for a record: error number with its kind prefix
// and the error's text.
std::u16string FormatExitErrorMessage(const FatalErrorRecord& record);
// The whole text the next exit dialog shows: the message above, the cause
// and the advice under it. Empty when nothing is recorded.
std::u16string ExitDialogText();
// Shows the exit dialog for the recorded error (nothing when none is
// recorded) and clears the record, so a second call shows nothing.
void ShowExitErrorDialog(void* owner);

// What the exit dialog says of the cause of `failure`: the data file it
// failed on and what ails it (or that memory ran short while it was read),
// else what refused the thread it needed, else the want of memory it is;
// empty when nothing is known.
std::u16string FatalErrorCause(const Result& failure);

// Lines that tell the player what to do about the recorded error (a file
// that is missing and how to name another): shown under the error's text
// by the next exit dialog, which forgets them. Empty: none.
void SetFatalErrorAdvice(std::u16string text);
