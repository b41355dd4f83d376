/*
 * Builds lookup tables of the images in a set from their records and source names, then answers
 * searches by position, id or name. Both Load methods go through LoadPath, which opens the file
 * and passes its handle to the table's LoadFromHandle; that opens the set with OpenForTable and
 * calls ReadEntry image by image until the first failure. C4agContentsInfo empties itself before a
 * load, while C4agContentsInfo2 adds to its maps. Lookups return pointers into storage the table
 * keeps, so Clear makes them stale, and so does a reload of C4agContentsInfo.
 */
#include "Common/Utilitys/WagContentsInfo.h"

#include <new>

#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace {

HRESULT WagContentsInfoRefuse(const SourcePos* where, HRESULT h = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Opens the set for a table: a set that is not open or has no images is broken data.
HRESULT OpenForTable(CGaf004Loader* reader, plat::FileHandle file, const char16_t* setName, const u8* key,
                     u32 keyLength) {
  if (file == plat::kInvalidFile || !setName) return WagContentsInfoRefuse(LW_HERE);
  const HRESULT h = OpenWagSet(reader, file, setName, key, keyLength, hr::Fail);
  if (Failed(h)) return h;
  // With empty sets refused here, both loaders can count on at least one image.
  if (reader->GetImageCount() == 0) return WagContentsInfoRefuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

// Size and source name of image i.
HRESULT ReadEntry(CGaf004Loader* reader, u32 i, u32* width, u32* height, std::u16string* name) {
  Gaf004ImageRecord rec;
  u32 e = reader->ReadImage(i, &rec);
  if (e) return WagContentsInfoRefuse(LW_HERE, WagErrorToHresult(e));
  *width = rec.colour.width;
  *height = rec.colour.height;
  // An image without names is valid and succeeds with an empty string; otherwise only name 0 is
  // read, and it is converted from code page 932.
  name->clear();
  if (rec.directory.nameCount == 0) return hr::Ok;
  char bytes[kWagSourceNameBytes] = {};
  if ((e = reader->ReadSourceName(i, 0, bytes, kWagSourceNameBytes))) return WagContentsInfoRefuse(LW_HERE, WagErrorToHresult(e));
  *name = plat::Cp932ToUtf16(bytes);
  return hr::Ok;
}

// The path doubles as the set name. The extra arguments are passed on unchanged: none for
// C4agContentsInfo, the id base for C4agContentsInfo2.
template <class Table, class... Args>
HRESULT LoadPath(Table* table, const char16_t* path, const u8* key, u32 keyLength, Args... more) {
  if (!path) return WagContentsInfoRefuse(LW_HERE);
  CRWFile file;
  HRESULT h = file.Open(path, true, false, false);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return table->LoadFromHandle(file.GetHandle(), path, key, keyLength, more...);
}

}  // namespace

// ---- C4agContentsInfo ----

HRESULT C4agContentsInfo::Load(const char16_t* path, const u8* key, u32 keyLength) {
  return LoadPath(this, path, key, keyLength);
}

HRESULT C4agContentsInfo::LoadFromHandle(plat::FileHandle file, const char16_t* setName, const u8* key,
                                         u32 keyLength) {
  // OpenForTable repeats this check, but it has to come before Clear too, so that a call with bad
  // arguments leaves the present table as it was.
  if (file == plat::kInvalidFile || !setName) return WagContentsInfoRefuse(LW_HERE);
  Clear();
  CGaf004Loader reader;
  HRESULT h = OpenForTable(&reader, file, setName, key, keyLength);
  if (Failed(h)) return h;
  const u32 count = reader.GetImageCount();
  entries_.reset(new (std::nothrow) Entry[count]);
  if (!entries_) return WagContentsInfoRefuse(LW_HERE, hr::OutOfMemory);
  // The count is set before the reads. If image 3 of 5 fails, the error is returned with a count
  // of 5: entries 0 to 2 are filled, 3 and 4 are blank.
  count_ = count;
  for (u32 i = 0; i < count && Succeeded(h); ++i) {
    Entry& e = entries_[i];
    h = ReadEntry(&reader, i, &e.width, &e.height, &e.sourceName);
    // ReadEntry writes the size before it reads the name, so a failed entry may be half filled and
    // is reset.
    if (Succeeded(h)) e.index = i;
    else e = Entry{};
  }
  reader.Close();
  return h;
}

const C4agContentsInfo::Entry* C4agContentsInfo::GetAt(u32 index) const {
  if (index >= count_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &entries_[index];
}

i32 C4agContentsInfo::FindIndexByName(const char16_t* name, bool whole) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  for (u32 i = 0; i < count_; ++i) {
    const std::u16string& stored = entries_[i].sourceName;
    // Unnamed images are passed over, so an empty search name does not find them. Among equal
    // names the lowest index wins.
    if (stored.empty()) continue;
    if (plat::EqualsNoCase(whole ? stored.c_str() : FindFileNamePart(stored.c_str()), name))
      return static_cast<i32>(i);
  }
  return -1;
}

const C4agContentsInfo::Entry* C4agContentsInfo::FindByName(const char16_t* name, bool whole) const {
  const i32 i = FindIndexByName(name, whole);
  // A null name also arrives here as -1, already traced by FindIndexByName.
  return i < 0 ? nullptr : &entries_[i];
}

void C4agContentsInfo::Clear() {
  entries_.reset();
  count_ = 0;
}

// ---- C4agContentsInfo2 ----

HRESULT C4agContentsInfo2::Load(const char16_t* path, const u8* key, u32 keyLength, u32 idBase) {
  return LoadPath(this, path, key, keyLength, idBase);
}

// There is no Clear here: entries added before a failure stay in the maps, next to those of
// earlier loads.
HRESULT C4agContentsInfo2::LoadFromHandle(plat::FileHandle file, const char16_t* setName, const u8* key,
                                          u32 keyLength, u32 idBase) {
  CGaf004Loader reader;
  HRESULT h = OpenForTable(&reader, file, setName, key, keyLength);
  if (Failed(h)) return h;
  const u32 count = reader.GetImageCount();
  for (u32 i = 0; i < count && Succeeded(h); ++i) {
    u32 width = 0, height = 0;
    std::u16string name;
    if (Failed(h = ReadEntry(&reader, i, &width, &height, &name))) {
      LogHResultError(LW_HERE, h);
      break;
    }
    try {
      auto entry = std::make_shared<Entry>();
      // With an id base of 100, image 3 gets id 103.
      entry->id = idBase + i;
      entry->index = i;
      entry->setName = setName;
      entry->sourceName = FindFileNamePart(name.c_str());
      entry->width = width;
      entry->height = height;
      // Both maps share one entry object. emplace does not overwrite, so an entry whose name is
      // already taken can still be found by its id, and the reverse.
      byId_.emplace(entry->id, entry);
      if (!entry->sourceName.empty()) byName_.emplace(entry->sourceName, entry);
    } catch (const std::bad_alloc&) {
      // Setting h ends the loop through its condition, so the reader is still closed below.
      h = WagContentsInfoRefuse(LW_HERE, hr::OutOfMemory);
    } catch (const std::exception& ex) {
      TraceLog(LW_HERE, kTraceError, u"%s", static_cast<const char16_t*>(SjisToWide(ex.what())));
      h = hr::Fail;
    }
  }
  reader.Close();
  return h;
}

const C4agContentsInfo2::Entry* C4agContentsInfo2::FindById(u32 id) const {
  const auto it = byId_.find(id);
  // Later loads neither move nor replace an entry, so the pointer holds until Clear or the table's
  // destruction.
  return it == byId_.end() ? nullptr : it->second.get();
}

const C4agContentsInfo2::Entry* C4agContentsInfo2::FindByName(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // Letter case counts here, unlike in C4agContentsInfo::FindByName.
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

void C4agContentsInfo2::Clear() {
  byId_.clear();
  byName_.clear();
}
