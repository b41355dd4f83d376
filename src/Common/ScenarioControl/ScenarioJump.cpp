/*
 * Moves a script thread between files, labels and offsets and keeps its record in step. OpenFile
 * gets a reader from the thread's cache and binds it; the jump functions then place the cursor and
 * update the record. A call first pushes a return point made from the current place and then
 * jumps, and ScenarioReturn pops that point, goes to its return label and steps on to the next
 * command. FindScenarioLabel stands apart: it loads a file of its own and touches no thread.
 */
#include "Common/ScenarioControl/ScenarioJump.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace {

bool Empty(const char16_t* s) { return !s || !*s; }

// A null name is stored as empty. The target must hold kScenarioNameMax + 1 units, since 128
// characters and the terminator are accepted.
HRESULT CopyName(char16_t* out, const char16_t* in) {
  const size_t n = in ? plat::StrLen16(in) : 0;
  if (n > kScenarioNameMax) return TraceLogHr(hr::InsufficientBuffer, LW_HERE, kTraceError, u"error");
  if (n) std::memcpy(out, in, n * sizeof(char16_t));
  out[n] = 0;
  return hr::Ok;
}

}  // namespace

Result CScenarioThread::OpenFile(const char16_t* name) {
  CCdReader3Factor* reader = nullptr;
  CCdReader3Factor* debugReader = nullptr;
  const Result r = cache_.Open(name, &reader, &debugReader, digest_, &shownAs_);
  if (Failed(r)) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"シナリオファイル \"%s\" が存在していません。\n[hr%08x]",
                  name ? name : u"", r.Code());
    return LogResultError(LW_HERE, r);
  }
  access_.BindFile(reader);
  if (HRESULT h = Dispatch(); Failed(h)) return h;
  // The name is kept only once the file is bound and dispatched; LacksLabel reports this name.
  return CopyName(fileName_, name);
}

Result CScenarioThread::LacksLabel(const char16_t* label) const {
  TraceLog(LW_HERE, kTraceError, u"error : no label \"%s\" in \"%s\"", label ? label : u"", fileName_);
  if (shownAs_.empty()) return hr::Fail;
  return DataFailure(shownAs_, DataFaultKind::Broken, kHrBrokenData);
}

HRESULT MakeReturnPoint(const CScenarioThread* thread, const char16_t* returnLabel, bool argumentFrame,
                        SReturnPoint* out) {
  std::memset(out, 0, sizeof *out);
  HRESULT h = CopyName(out->file, thread->FileName());
  if (Succeeded(h)) h = CopyName(out->label, returnLabel);
  out->subPosition = thread->SubPosition();
  out->argumentFrame = argumentFrame ? 1 : 0;
  return h;
}

Result ScenarioJumpThread(CScenarioThread* thread, const char16_t* file, const char16_t* label, u32 offset,
                          bool byLabel, bool returnTable) {
  if (!thread || !file) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (Result r = thread->OpenFile(file); Failed(r)) return r;
  HRESULT h;
  CParamAccess3& access = thread->Access();
  // Catches null as well as empty, so a return point with an empty label comes back to the file's
  // first command.
  if (byLabel && Empty(label)) {
    access.Seek(0);  // an empty label names the first command
  } else if (byLabel) {
    const bool found = returnTable ? access.SeekReturnLabel(label ? label : u"") : access.SeekJumpLabel(label ? label : u"");
    if (!found) return thread->LacksLabel(label);
  } else {
    access.Seek(offset);
  }
  // OpenFile dispatched at the position it bound; the cursor has been moved since, so the command
  // now under it must be dispatched.
  if (Failed(h = thread->Dispatch())) return h;
  if (CLocalSceneParam* record = thread->Record()) {
    if (Failed(h = record->SetScriptName(file))) return h;
    thread->WriteRecordPosition();
  }
  return hr::Ok;
}

Result ScenarioOpenAt(CScenarioThread* thread, const char16_t* file, u32 offset) {
  const Result r = ScenarioJumpThread(thread, file, nullptr, offset, false, false);
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    TraceLog(LW_HERE, kTraceError, u"ファイル開くの失敗 : %s(0x%08x)", file ? file : u"", offset);
  }
  return r;
}

Result ScenarioJumpToFileLabel(CScenarioThread* thread, const char16_t* file, const char16_t* label, bool returnTable) {
  if (!file || !label) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  return ScenarioJumpThread(thread, file, label, 0, true, returnTable);
}

Result ScenarioJumpToLabel(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file,
                           const char16_t* label) {
  if (!thread || !record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!Empty(file)) {
    if (const Result r = ScenarioOpenAt(thread, file, 0); Failed(r)) {
      LogResultError(LW_HERE, r);
      LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr,
                    u"シナリオファイル \"%s\" が存在していないか、無効なファイルです。", file);
      return r;
    }
    if (HRESULT h = record->SetScriptName(file); Failed(h)) return h;
    record->SetReturnPoint(thread->Digest());
  }
  if (!Empty(label)) {
    // After a file change the cursor is on the first command and this search moves it on. With no
    // file given, the search runs in the file already bound.
    if (!thread->Access().SeekLabel(label)) {
      LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"シナリオファイル \"%s\" 内にラベル \"%s\" が存在していません。",
                    Empty(file) ? u"" : file, label);
      return thread->LacksLabel(label);
    }
  } else {
    thread->Access().Seek(0);
  }
  // Read back from the cursor after the seek, so the record holds the place actually reached.
  record->SetScriptOffset(thread->Access().Cursor().RecordOffset());
  return hr::Ok;
}

Result ScenarioCallToLabel(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file,
                           const char16_t* label, const char16_t* returnLabel) {
  if (!thread || !record || !label || !returnLabel) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  SReturnPoint point;
  // Taken before the jump, while the thread still names the calling file; afterwards FileName
  // could give the target instead.
  HRESULT h = MakeReturnPoint(thread, returnLabel, false, &point);
  if (Failed(h) || Failed(h = record->PushCallStack(&point))) return h;
  return ScenarioJumpToLabel(thread, record, file, label);
}

Result ScenarioReturn(CScenarioThread* thread) {
  CLocalSceneParam* record = thread ? thread->Record() : nullptr;
  if (!record) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (record->GetCallStackDepth() == 0) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"コールスタックが空です。これ以上戻ることはできません。");
    return kHrNoMoreItems;
  }
  SReturnPoint point;
  HRESULT h = record->PopCallStack(&point);
  if (Failed(h)) return h;
  // Only a point marked with argumentFrame has a parameter frame to drop; the two call functions
  // here pass false, so returning from them leaves the frames alone.
  if (point.argumentFrame) thread->Access().PopParamFrame();
  // Searches the return-label table, not the jump labels. The file is opened through the cache
  // again even when caller and callee share it.
  if (const Result r = ScenarioJumpToFileLabel(thread, point.file, point.label, true); Failed(r)) {
    LogResultError(LW_HERE, r);
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"シナリオファイルを開けませんでした。");
    return r;
  }
  record->SetReturnPoint(thread->Digest());
  u32 n = 0;
  // Counted after the jump, when the cursor is on the command at the return label, because
  // execution goes on from that command to the next one.
  GetCurrentParamCount(&thread->Access(), &n);
  return ScenarioNextCommand(thread, nullptr, n);
}

Result ScenarioJumpToOffset(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file, u32 offset) {
  if (!thread || !record) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // The old sub-position belonged to the command being left, so the target starts at 0.
  record->SetScriptSubPosition(0);
  if (!Empty(file)) {
    if (Result r = ScenarioOpenAt(thread, file, offset); Failed(r)) return r;
    if (HRESULT h = record->SetScriptName(file); Failed(h)) return h;
    record->SetReturnPoint(thread->Digest());
  } else {
    thread->Access().Seek(offset);
  }
  record->SetScriptOffset(thread->Access().Cursor().RecordOffset());
  return hr::Ok;
}

Result ScenarioCallToOffset(CScenarioThread* thread, CLocalSceneParam* record, const char16_t* file, u32 offset,
                            const char16_t* returnLabel) {
  if (!thread || !record || !returnLabel) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  SReturnPoint point;
  HRESULT h = MakeReturnPoint(thread, returnLabel, false, &point);
  // The point must be pushed first, as ScenarioJumpToOffset clears the record's sub-position and
  // may change the file.
  if (Failed(h) || Failed(h = record->PushCallStack(&point))) return h;
  return ScenarioJumpToOffset(thread, record, file, offset);
}

Result FindScenarioLabel(const char16_t* name, const char16_t* label) {
  if (!name || !label) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  std::u16string entry = std::u16string(name) + u".bin";
  // With ".bin" added, a name of up to 256 characters is accepted.
  if (entry.size() > 260) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CPartialFile file;
  if (Result r = OpenScenarioEntry(&file, entry.c_str()); Failed(r)) return LogResultError(LW_HERE, r);
  u32 size = 0;
  HRESULT h = file.GetSize32(&size);
  if (Failed(h)) return LogResultError(LW_HERE, file.Refused(h));
  plat::FileHandle dup = plat::kInvalidFile;
  if (!plat::DuplicateFile(file.GetHandle(), &dup))
    return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  CCdReader3Factor reader;
  if (Failed(h = reader.Load(dup, size))) {
    plat::CloseFile(dup);
    return LogResultError(LW_HERE, file.Refused(h));
  }
  // The reader was loaded through the duplicate handle, so the original can be closed before the
  // table is read.
  file.Close();
  for (u32 i = 0; i < reader.CountA(); ++i) {
    const CdLabel& l = reader.TableA()[i];
    // The stored name is taken by its length, capped at 128 bytes, without relying on a
    // terminator. In code page 932 a kanji takes two bytes, so 128 bytes of kanji become 64
    // characters.
    std::u16string wide = plat::Cp932ToUtf16(std::string_view(l.name, l.length < 128 ? l.length : 128));
    if (wide.size() > 128) wide.resize(128);
    // Compared unit by unit with case, unlike file names in the cache.
    if (wide == label) return hr::Ok;
  }
  return kHrNoSuchLabel;
}
