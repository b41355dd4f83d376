/*
 * Loads a list of images one after another inside a single worker job. Add checks and copies
 * everything about an item into items_, apart from the target and size array, which stay the
 * caller's. Run then passes the items in order to LoadItem, which opens the item's set and decodes
 * one image. The list has no lock, so adding must be over before the worker can call Run; only the
 * cancel flag is atomic.
 */
#include "Common/Utilitys/WagListJob.h"

#include <cstring>

#include "Common/Utilitys/Utility.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004Utility.h"
#include "platform/base/Text.h"

namespace {

HRESULT WagListJobRefuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Copies a name with its terminator into a field of `units`; a longer one is refused.
bool CopyField(char16_t* out, u32 units, const char16_t* name) {
  const size_t n = plat::StrLen16(name);
  // n leaves out the terminator, so n equal to units is already too long: a field of 4 takes "abc"
  // but refuses "abcd".
  if (n >= units) return false;
  std::memcpy(out, name, (n + 1) * sizeof(char16_t));
  return true;
}

}  // namespace

HRESULT CThreadJob_Load4agListBase::Add(const WagImageTarget& target, u32* size, const char16_t* archiveName,
                                        u32 index, const char16_t* setName, const u8* key, u32 keyLength) {
  if ((!target.texture && !target.surface) || !setName) return WagListJobRefuse(LW_HERE);
  WagListItem item;
  item.target = target;
  item.size = size;
  item.index = index;
  // A null or empty archive name leaves the field zeroed, which LoadItem takes to mean a plain
  // file.
  if ((archiveName && *archiveName && !CopyField(item.archiveName, kWagNameUnits + 1, archiveName)) ||
      !CopyField(item.setName, kWagNameUnits, setName))
    return WagListJobRefuse(LW_HERE);
  // A null key or a zero length both lead to a key derived from the set name.
  if (key && keyLength) {
    if (keyLength > kWagKeyCapacity) return WagListJobRefuse(LW_HERE);
    std::memcpy(item.key, key, keyLength);
    item.keyLength = keyLength;
  } else {
    item.keyLength = DeriveWagKeyFromFileName(setName, item.key);
  }
  try {
    // The item is appended last, so a refused Add leaves the list unchanged.
    items_.push_back(item);
  } catch (const std::bad_alloc&) {
    return WagListJobRefuse(LW_HERE, hr::OutOfMemory);
  } catch (const std::exception& e) {
    TraceLog(LW_HERE, kTraceError, u"%s", static_cast<const char16_t*>(SjisToWide(e.what())));
    return hr::Fail;
  }
  return hr::Ok;
}

// Static with a void pointer, so that it can be handed to the decoder as a plain callback. The
// flag is never cleared: a cancelled job stays cancelled.
int CThreadJob_Load4agListBase::IsCancelled(void* self) {
  return static_cast<CThreadJob_Load4agListBase*>(self)->cancelRequested_.load() != 0;
}

Result CThreadJob_Load4agListBase::LoadItem(const WagListItem& item, IThreadJobHandlerInterface* entry) {
  // Only one of the two is opened. Both are declared ahead of the reader and so outlive it.
  CPartialFile entryFile;
  CRWFile plainFile;
  Result r = hr::Ok;
  if (item.archiveName[0]) {
    r = OpenArchiveEntry(&entryFile, item.archiveName, item.setName, nullptr);
  } else if (const HRESULT h = plainFile.Open(item.setName, true, false, false); Failed(h)) {
    r = DataFileFailure(item.setName, h);
  } else {
    plainFile.SetShownAs(item.setName);
  }
  if (Failed(r)) return LogResultError(LW_HERE, r);
  // The cast gives both branches the type IRFile, so the reference binds to the opened file
  // itself.
  IRFile& file = item.archiveName[0] ? static_cast<IRFile&>(entryFile) : plainFile;
  CGaf004Loader reader;
  r = OpenWagSet(&reader, file, item.setName, item.key, item.keyLength);
  bool setFault = false;
  if (Succeeded(r)) {
    const HRESULT h =
        DecodeWagImageInto(&reader, item.index, item.target, item.size, IsCancelled, this, entry, kWagJobCodes, &setFault);
    // Only a fault in the set's own bytes is reported through the file; other codes, such as a
    // cancel, are passed on bare.
    r = setFault ? file.Refused(h) : Result(h);
  }
  reader.Close();
  return r;
}

u32 CThreadJob_Load4agListBase::Run(IThreadJobHandlerInterface* entry) {
  // An empty list therefore succeeds.
  Result h = hr::Ok;
  for (const WagListItem& item : items_) {
    h = LoadItem(item, entry);
    if (Failed(h)) {
      TraceLog(LW_HERE, h == hr::Cancelled ? kTraceHookOnly : kTraceError, h == hr::Cancelled ? u"cancel" : u"error");
      break;
    }
  }
  if (entry) entry->SetFailure(Succeeded(h) ? Result(hr::Ok) : h);
  if (Succeeded(h)) return kJobSucceeded;
  return h == hr::Cancelled ? kJobCancelled : kJobFailed;
}

HRESULT CThreadJob_Load4agListBase::GetInfo(char16_t* text, u32 count) {
  if (!text || count == 0) return WagListJobRefuse(LW_HERE);
  text[0] = 0;
  return hr::Ok;
}
