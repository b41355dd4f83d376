#include "Common/ExitError.h"

#include "Common/DebugControl/DebugMenu.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/posix/MemoryReserve.h"

namespace {

// Device codes that select their own texts.
constexpr HRESULT kHrOutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT kHrModeNotAvailable = static_cast<HRESULT>(0x8876086Au);

const char16_t* const kExitErrorTexts[exiterr::Count] = {
    u"",
    u"エラーが発生しました。",
    u"正しくインストールが完了していない可能性があります。再インストールをしてください。",
    u"インストールしたデータが破損している可能性があります。再インストールをしてください。",
    u"セーブデータが破損している可能性があります。",
    u"ファイルアクセス権がありませんでした。",
    u"ファイル読み取り権がありませんでした。",
    u"ファイル書き込み権がありませんでした。",
    u"ファイルが他のアプリケーションによって使用されていたためアクセスできませんでした。",
    u"ファイルが他のアプリケーションによって使用されていたため読み取ることができませんでした。",
    u"ファイルが他のアプリケーションによって使用されていたため書き込むことができませんでした。",
    u"Direct3D を初期化できませんでした。",
    u"Direct3D のデバイスを初期化できませんでした。\n他のモードをお試しください。",
    u"3D デバイスは指定されたモードをサポートしていませんでした。\n他のモードをお試しください。",
    u"Direct3D が処理を行うために必要なディスプレイメモリがありませんでした。",
    u"エラーが発生しました。",
    u"セーブデータのバージョンが対応していないものです。最新の修正ファイルを適用後してください。",
};

const char16_t* const kKindPrefixes[] = {u"", u"gr", u"xr", u"hr"};

constexpr const char16_t* kExitMessageFormat =
    u"エラーが発生したため、アプリケーションを終了します。\n"
    u"──────────────────────────\n"
    u"【エラー番号】\n%s%08x\n\n【エラー内容】\n%s\n";

// One record per run; main thread only.
FatalErrorRecord g_record;
bool g_occurred = false;
std::u16string g_advice;
// What the recorded failure is known to stem from, when it was handed with
// it: the data file it failed on and what ails the file, or what refused
// the thread it needed. A fixed buffer: the record is made also when the
// heap has nothing left to give.
constexpr size_t kCauseUnits = 1280;
char16_t g_cause[kCauseUnits] = {};

const char16_t kThreadLimitText[] = u"スレッドを開始できませんでした（システムの上限に達しています）。";

// The cause of `failure` into out[0..cap): the file it failed on and what
// ails it (or that memory ran short while it was read), else what refused
// the thread it needed, else the want of memory it is. Allocates nothing.
void WriteCause(char16_t* out, size_t cap, const Result& failure) {
  out[0] = 0;
  const bool memory = OutOfMemory(failure);
  if (const DataFault* fault = failure.Fault()) {
    // A file whose read ran out of memory is whole: memory is what ran short.
    plat::Format(out, cap, u"【ファイル】\n%s\n%s", fault->file.c_str(),
                 memory ? OutOfMemoryText() : DataFaultText(fault->kind));
  } else if (failure.RefusedForThreadLimit()) {
    plat::Format(out, cap, u"【原因】\n%s", kThreadLimitText);
  } else if (memory) {
    plat::Format(out, cap, u"【原因】\n%s", OutOfMemoryText());
  }
}

// Tracing on the fatal path may find no memory: the record is made anyway.
template <class F>
void TraceQuietly(F&& trace) noexcept {
  try {
    trace();
  } catch (...) {
  }
}

void TraceEntry(const SourcePos* where, u32 number, u32 kind, u32 code) noexcept {
  TraceQuietly([&] {
    TraceLog(where, kTraceError, u"ExitErrorReprot entry : error=%u, type=%u, code=0x%08x", number, kind, code);
  });
}

// Number 0 means "nothing": it leaves the record empty.
// A record of kind 0 is told by its number alone.
void Record(u32 number, u32 kind, const Result& failure) noexcept {
  if (g_record.number != exiterr::None || number == exiterr::None) return;
  g_record = {number, kind, static_cast<u32>(failure.Code())};
  g_occurred = true;
  if (kind == exitkind::HResult) WriteCause(g_cause, kCauseUnits, failure);
  else g_cause[0] = 0;
}

void ReportHResult(const SourcePos* where, const Result& failure, bool save) noexcept {
  const HRESULT hr = failure.Code();
  const DataFault* fault = failure.Fault();
  TraceQuietly([&] { LogHResultError(where, hr); });
  // The fault handed with the failure tells the direction of the failure (a
  // file that could not be written) and whether what failed is the
  // installed data, where the code alone leaves the error general.
  const bool writing = fault && fault->kind == DataFaultKind::Unwritable;
  u32 number = HResultToExitError(hr, writing);
  // A read that ran out of memory says nothing of its file.
  if (number == exiterr::General && fault && !writing && !OutOfMemory(failure)) number = exiterr::InstalledDataBroken;
  // A link at a data file's place that leads out of the data folder is
  // refused with the code of a denied read, but no permission is at fault:
  // the installed data is not as it was installed.
  if (fault && fault->kind == DataFaultKind::Outside) number = exiterr::InstalledDataBroken;
  if (save && number == exiterr::InstalledDataBroken) number = exiterr::SaveDataBroken;
  TraceEntry(where, number, exitkind::HResult, static_cast<u32>(hr));
  Record(number, exitkind::HResult, failure);
}

}  // namespace

bool SetFatalError(const SourcePos* where, u32 number, u32 kind, u32 code) noexcept {
  TraceEntry(where, number, kind, code);
  if (g_record.number != exiterr::None) return true;
  Record(number, kind, static_cast<HRESULT>(code));
  return false;
}

bool SetFatalError(const SourcePos* where, u32 number, const Result& failure) noexcept {
  const u32 code = static_cast<u32>(failure.Code());
  TraceEntry(where, number, exitkind::HResult, code);
  if (g_record.number != exiterr::None) return true;
  Record(number, exitkind::HResult, failure);
  return false;
}

void ReportFatalError(const SourcePos* where, const Result& failure) noexcept {
  ReportHResult(where, failure, false);
}

void ReportFatalSaveError(const SourcePos* where, const Result& failure) noexcept {
  ReportHResult(where, failure, true);
}

void SetFatalErrorBroken(const SourcePos* where, u32 kind, u32 code, const char16_t* text) noexcept {
  TraceQuietly([&] { TraceDebugString(where, u"broken : %s", text ? text : u""); });
  TraceEntry(where, exiterr::InstalledDataBroken, kind, code);
  Record(exiterr::InstalledDataBroken, kind, static_cast<HRESULT>(code));
}

void LogHResultErrorQuietly(const SourcePos* where, HRESULT hr) noexcept {
  TraceQuietly([&] { LogHResultError(where, hr); });
}

u32 HResultToExitError(HRESULT hr, bool writing) {
  if (hr >= 0) return exiterr::None;
  switch (hr) {
    case hr::SaveBroken: return exiterr::SaveDataBroken;
    case hr::SharingRead: return exiterr::InUseRead;
    case hr::SharingWrite: return exiterr::InUseWrite;
    case hr::ReadDenied: return exiterr::ReadDenied;
    case hr::WriteDenied: return exiterr::WriteDenied;
    case hr::FileNotFound:
    case hr::PathNotFound:
    case hr::HandleEof:
    case kHrBrokenData: return exiterr::InstalledDataBroken;
    case hr::AccessDenied: return writing ? exiterr::WriteDenied : exiterr::ReadDenied;
    case hr::SharingViolation: return writing ? exiterr::InUseWrite : exiterr::InUseRead;
    case kHrOutOfVideoMemory: return exiterr::OutOfVideoMemory;
    case kHrModeNotAvailable: return exiterr::ModeNotSupported;
    default: return exiterr::General;
  }
}

HRESULT MapAccessDeniedError(HRESULT hr, bool reading, bool writing) {
  if (hr != hr::AccessDenied) return hr;
  if (reading && !writing) return hr::ReadDenied;
  if (writing && !reading) return hr::WriteDenied;
  return hr;
}

const char16_t* GetExitErrorText(u32 number) {
  return number < exiterr::Count ? kExitErrorTexts[number] : kExitErrorTexts[exiterr::General];
}

bool HasFatalError() { return g_record.number != exiterr::None; }

bool FatalErrorOccurred() { return g_occurred; }

FatalErrorRecord GetFatalError() { return g_record; }

void ResetFatalErrorState() {
  g_record = {};
  g_occurred = false;
  g_advice.clear();
  g_cause[0] = 0;
  ForgetDataFaults();
}

std::u16string FatalErrorCause(const Result& failure) {
  char16_t cause[kCauseUnits];
  WriteCause(cause, kCauseUnits, failure);
  return cause;
}

void SetFatalErrorAdvice(std::u16string text) { g_advice = std::move(text); }

std::u16string FormatExitErrorMessage(const FatalErrorRecord& record) {
  char16_t prefix[16];
  const char16_t* text = u"";
  if (record.kind < std::size(kKindPrefixes)) {
    plat::Format(prefix, std::size(prefix), u"%s", kKindPrefixes[record.kind]);
    text = GetExitErrorText(record.number);
  } else {
    plat::Format(prefix, std::size(prefix), u"%u-", record.kind);
  }
  return plat::FormatString(kExitMessageFormat, prefix, record.code, text);
}

std::u16string ExitDialogText() {
  if (!HasFatalError()) return {};
  std::u16string message = FormatExitErrorMessage(g_record);
  if (g_cause[0] != 0) message += u"\n" + std::u16string(g_cause) + u"\n";
  if (!g_advice.empty()) message += u"\n" + g_advice + u"\n";
  return message;
}

void ShowExitErrorDialog(void* owner) {
  if (!HasFatalError()) return;
  // The run ends: the memory held back for this dialog is given back before
  // its text is made, so that it is shown also when memory has run out.
  plat::ReleaseMemoryReserve();
  const std::u16string message = ExitDialogText();
  g_advice.clear();
  g_cause[0] = 0;
  // The text is already formatted: pass it through "%s" so a '%' in it stays.
  ShowErrorDialog(LW_HERE, owner, kErrorDialogError, u"%s", message.c_str());
  g_record.number = exiterr::None;
}
