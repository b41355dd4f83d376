/*
 * Loads pictures out of picture sets into system textures, at once or as jobs of the shared
 * worker, and copies them to video textures. A texture set maps file names to textures and lets
 * each one look up its own picture by that name. After an asynchronous load the caller keeps
 * polling or updating: a texture is ready when its job has ended and its system texture exists,
 * and Update then builds or refreshes the video side. Walks over a set use the single cursor in
 * its name list, so two walks over the same set must not be nested.
 */
#include "Game/KZTSceneUtil/CKZTYUTexture.h"

#include <cstring>
#include <new>

#include "Common/ExitError.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"

namespace {

constexpr u32 kBoostMs = 1000;

// Copies at most capacity - 1 units and terminates.
void CopyBounded(char16_t* out, u32 capacity, const char16_t* text) {
  // The capacity must be at least 1, since 0 would wrap round to a huge limit. With capacity 4,
  // "abcde" becomes "abc".
  const size_t n = std::min<size_t>(plat::StrLen16(text), capacity - 1);
  std::memcpy(out, text, n * sizeof(char16_t));
  out[n] = 0;
}

const char16_t* OrNull(const char16_t* s) { return s ? s : u"(null)"; }

// A set by the path as given, shown by that path.
Result OpenAsGiven(const char16_t* path, CRWFile* out) {
  if (const HRESULT h = out->Open(path, true, false, false); Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s)", u"", path);
    return DataFileFailure(path, h);
  }
  out->SetShownAs(path);
  return hr::Ok;
}

// The set of `size` bytes at a raw handle's place, shown as the file it was
// opened from.
Result NamedSet(plat::FileHandle file, u64 position, u32 size, const std::u16string& shownAs, CPartialFile* out) {
  // Moves the handle's own file position, as the partial file starts from where the handle stands.
  // Anyone sharing that position sees it move too.
  if (!plat::SetFilePointer(file, static_cast<i64>(position), plat::kSeekBegin, nullptr)) {
    const HRESULT h = plat::HResultFromLastError();
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s - SetFilePointer is Failed. (%s)", u"", shownAs.c_str());
  }
  if (HRESULT h = out->Open(file, size); Failed(h)) return h;
  out->SetShownAs(shownAs);
  return hr::Ok;
}

// The bytes of a file from `position` to its end.
u32 BytesFrom(plat::FileHandle file, u64 position) {
  i64 size = 0;
  if (!plat::GetFileSize(file, &size) || static_cast<u64>(size) < position) return 0;
  return static_cast<u32>(std::min<u64>(static_cast<u64>(size) - position, 0x7FFFFFFFu));
}

}  // namespace

// ---- CKZTTextureNameList ----

void CKZTTextureNameList::GetFileNamePart(char16_t* out, u32 capacity, const char16_t* path) {
  if (!out || capacity == 0) return;
  const char16_t* p = path ? path : u"";
  const char16_t* name = p;
  for (const char16_t* c = p; *c; ++c)
    if (*c == u'\\' || *c == u'/' || *c == u':') name = c + 1;
  CopyBounded(out, capacity, name);
}

// The key is the file name part cut to kNameUnits - 1 units. A name already in the list keeps its
// entry and the given texture is not stored, yet the result is still Ok, so callers who care must
// look the name up first, as CKZTTextureSet::Add does.
HRESULT CKZTTextureNameList::AddName(const char16_t* path, CKZTYUTexture* texture) {
  char16_t name[2 * kNameUnits];
  GetFileNamePart(name, 2 * kNameUnits, path);
  Entry entry;
  CopyBounded(entry.name, kNameUnits, name);
  entry.texture = texture;
  try {
    entries_.emplace(entry.name, entry);
  } catch (const std::exception&) {
    // Nothing is added when memory runs out.
  }
  return hr::Ok;
}

// Drops the entries but does not delete their textures; CKZTTextureSet::ReleaseAll does that
// beforehand. The cursor must be reset because clearing invalidates it.
void CKZTTextureNameList::Clear() {
  entries_.clear();
  cursor_ = entries_.end();
}

// Places the cursor from which Next goes on, stepping there from the first entry. An index past
// the end returns null and leaves the cursor where it was.
CKZTTextureNameList::Entry* CKZTTextureNameList::GetAt(u32 n) {
  if (n >= entries_.size()) return nullptr;
  cursor_ = std::next(entries_.begin(), n);
  return &cursor_->second;
}

// Advances before it reads, so a walk starts with GetAt(0) and then calls Next. At the end the
// cursor stays there, and further calls keep returning null.
CKZTTextureNameList::Entry* CKZTTextureNameList::Next() {
  if (cursor_ == entries_.end() || ++cursor_ == entries_.end()) return nullptr;
  return &cursor_->second;
}

// Matches the whole stored key, which has no folders: a full path does not find its entry.
CKZTTextureNameList::Entry* CKZTTextureNameList::Find(const char16_t* name) {
  if (!name) return nullptr;
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

// The text is taken as code page 932 and cut to 256 units after the conversion.
CKZTTextureNameList::Entry* CKZTTextureNameList::Find(const char* name) {
  if (!name) return nullptr;
  std::u16string wide = plat::Cp932ToUtf16(name);
  if (wide.size() > 256) wide.resize(256);
  return Find(wide.c_str());
}

// Returns the first hit in the container's order when several names contain the text. An empty
// text is contained in every name and so gives the first entry.
CKZTTextureNameList::Entry* CKZTTextureNameList::FindContaining(const char16_t* text) {
  if (!text) return nullptr;
  for (auto& [name, entry] : entries_)
    if (name.find(text) != std::u16string::npos) return &entry;
  return nullptr;
}

CKZTTextureNameList::Entry* CKZTTextureNameList::FindContaining(const char* text) {
  if (!text) return nullptr;
  std::u16string wide = plat::Cp932ToUtf16(text);
  if (wide.size() > 256) wide.resize(256);
  return FindContaining(wide.c_str());
}

// ---- CKZTYUTexture ----

CKZTYUTexture::~CKZTYUTexture() { Release(); }

// Null until Update has created the video texture, even if the picture is already loaded.
plat::gfx::Texture* CKZTYUTexture::GetTexture() { return video_ ? video_->DeviceTexture() : nullptr; }

void CKZTYUTexture::SetName(const char16_t* name) { CopyBounded(name_, kNameUnits, name); }

void CKZTYUTexture::CloseFile() {
  if (file_ != plat::kInvalidFile) plat::CloseFile(file_);
  file_ = plat::kInvalidFile;
}

// A job has handed out its end: its id is free for others from now on.
void CKZTYUTexture::EndJob() {
  // If the id were kept, a later Release would cancel a job that may by then belong to somebody
  // else.
  jobId_ = kNoJob;
  CloseFile();
}

// Loads one picture by its index on the calling thread. Archive and entry are both reduced to
// their file name parts before opening, while the log shows them as given. The texture counts as
// loaded only after success.
Result CKZTYUTexture::LoadFromArchive(const char16_t* archive, const char16_t* entry, u32 index) {
  if (!archive || !entry)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED lpsz4agFileName = 0x00000000", u"");
  char16_t archivePart[CKZTTextureNameList::kNameUnits], entryPart[CKZTTextureNameList::kNameUnits];
  CKZTTextureNameList::GetFileNamePart(archivePart, CKZTTextureNameList::kNameUnits, archive);
  CKZTTextureNameList::GetFileNamePart(entryPart, CKZTTextureNameList::kNameUnits, entry);
  CPartialFile reader;
  Result r = OpenArchiveEntry(&reader, archivePart, entryPart, nullptr);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s - [%d])", u"", archive, entry, index);
    return r;
  }
  u32 size[2];
  r = LoadWagToTexture(&system_, size, reader, index, true, 0, 0, 0, entry, nullptr, 0);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. Load Error. (%s - [%d])", u"", archive, entry, index);
    return r;
  }
  SetName(entry);
  loaded_ = true;
  return hr::Ok;
}

// Returns as soon as the job is queued. loaded_ therefore means "asked for" here; whether the
// picture has arrived is for Poll to say.
Result CKZTYUTexture::LoadFromArchiveAsync(const char16_t* archive, const char16_t* entry, u32 index) {
  if (!archive || !entry)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED lpsz4agFileName = 0x00000000", u"");
  char16_t archivePart[CKZTTextureNameList::kNameUnits], entryPart[CKZTTextureNameList::kNameUnits];
  CKZTTextureNameList::GetFileNamePart(archivePart, CKZTTextureNameList::kNameUnits, archive);
  CKZTTextureNameList::GetFileNamePart(entryPart, CKZTTextureNameList::kNameUnits, entry);
  CPartialFile reader;
  Result r = OpenArchiveEntry(&reader, archivePart, entryPart, nullptr);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s - [%d])", u"", archive, entry, index);
    return r;
  }
  u32 id = 0;
  r = LoadWagToTextureAsync(&system_, nullptr, reader, index, true, 0, 0, 0, entry, nullptr, 0, &id, kBoostMs);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. (%s - [%d])", u"", archive, entry, index);
    ReportFatalError(LW_HERE, r);
    return r;
  }
  jobId_ = static_cast<i32>(id);
  loaded_ = true;
  SetName(entry);
  return hr::Ok;
}

// Opens a set either as an archive entry or, without an archive, as a file by its full path, and
// hands it to load. The open file and the name buffer live only during that call, so load must not
// keep them.
template <class Load>
Result CKZTYUTexture::OnSet(const char16_t* archive, const char16_t* setName, Load load) {
  if (!setName)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED lpsz4agFileName = 0x00000000", u"");
  char16_t setPart[CKZTTextureNameList::kNameUnits];
  CKZTTextureNameList::GetFileNamePart(setPart, CKZTTextureNameList::kNameUnits, setName);
  if (archive) {
    char16_t archivePart[CKZTTextureNameList::kNameUnits];
    CKZTTextureNameList::GetFileNamePart(archivePart, CKZTTextureNameList::kNameUnits, archive);
    CPartialFile reader;
    if (const Result r = OpenArchiveEntry(&reader, archivePart, setPart, nullptr); Failed(r)) {
      TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s - %s)", u"", archive, setName);
      return r;
    }
    // The handle stands at the entry's first byte right after opening. That place is passed on so
    // that an asynchronous load can seek to it with another handle.
    FileOffset64 position;
    if (HRESULT h = GetFilePosition64(reader.GetHandle(), &position); Failed(h)) return h;
    return load(static_cast<IRFile&>(reader), position.Value(), setPart);
  }
  CRWFile file;
  if (Result r = OpenAsGiven(setName, &file); Failed(r)) return r;
  return load(static_cast<IRFile&>(file), 0, setPart);
}

Result CKZTYUTexture::LoadByName(const char16_t* archive, const char16_t* setName,
                                 const CKZTTextureNameList::Entry* entry) {
  return LoadByName(archive, setName, entry, nullptr);
}

// Tells a set that would not open apart from a picture that failed inside it: setOpened is true in
// the second case, and LoadAll uses it to decide whether to go on.
Result CKZTYUTexture::LoadByName(const char16_t* archive, const char16_t* setName,
                                 const CKZTTextureNameList::Entry* entry, bool* setOpened) {
  bool opened = false;
  // A picture that cannot be found or decoded is reported to the caller too.
  const Result r = OnSet(archive, setName, [&](IRFile& f, u64, const char16_t* part) {
    opened = true;
    return LoadByNameFrom(f, part, entry);
  });
  // An opened set marks the texture as loaded even if its picture was missing.
  if (opened) loaded_ = true;
  if (setOpened) *setOpened = opened;
  return r;
}

// Treats everything from position to the end of the file as the set.
HRESULT CKZTYUTexture::LoadByNameFromHandle(plat::FileHandle file, u64 position, const char16_t* setName,
                                            const CKZTTextureNameList::Entry* entry) {
  if (file == plat::kInvalidFile || !entry)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED hFile = 0x00000000", u"");
  CPartialFile set;
  if (Result r = NamedSet(file, position, BytesFrom(file, position), {}, &set); Failed(r)) return r.Code();
  return LoadByNameFrom(set, setName, entry).Code();
}

// Works in two steps: the entry's name is turned into an index within the set, then the picture at
// that index is decoded. A texture that already has its system texture is left alone and reports
// success.
Result CKZTYUTexture::LoadByNameFrom(IRFile& file, const char16_t* setName, const CKZTTextureNameList::Entry* entry) {
  if (!entry) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED hFile = 0x00000000", u"");
  if (system_.DeviceTexture()) return hr::Ok;
  u32 index = 0;
  Result r = FindWagImageByName(&index, file, setName, entry->name, false, nullptr, 0);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. Index Search Errpr. %s - %s", u"", OrNull(setName), entry->name);
    return r;
  }
  u32 size[2];
  r = LoadWagToTexture(&system_, size, file, index, true, 0, 0, 0, setName, nullptr, 0);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. Load Error. %s - %s", u"", OrNull(setName), entry->name);
    return r;
  }
  SetName(entry->name);
  return hr::Ok;
}

Result CKZTYUTexture::LoadByNameAsync(const char16_t* archive, const char16_t* setName,
                                      const CKZTTextureNameList::Entry* entry) {
  const Result r = OnSet(archive, setName, [&](IRFile& f, u64 position, const char16_t* part) -> Result {
    // The job works on a duplicate: the texture keeps nothing of this handle.
    plat::FileHandle dup = plat::kInvalidFile;
    u32 size = 0;
    if (HRESULT h = f.GetSize32(&size); Failed(h)) return h;
    // The reader closes its handle when OnSet returns, and the callee takes over the handle it is
    // given, so it needs one of its own.
    if (!plat::DuplicateFile(f.GetHandle(), &dup)) {
      const HRESULT h = plat::HResultFromLastError();
      LogHResultError(LW_HERE, h);
      return h;
    }
    const Result loaded = LoadByNameFromFileAsync(dup, f.ShownAs(), position, size, part, entry);
    CloseFile();
    return loaded;
  });
  if (Succeeded(r)) loaded_ = true;
  return r;
}

// Takes over the handle: the caller must not close it afterwards, whatever the result.
HRESULT CKZTYUTexture::LoadByNameFromHandleAsync(plat::FileHandle file, u64 position, const char16_t* setName,
                                                 const CKZTTextureNameList::Entry* entry) {
  return LoadByNameFromFileAsync(file, {}, position, BytesFrom(file, position), setName, entry).Code();
}

// Owns file from entry to exit: it is closed on each early return and kept only once a job is
// queued. The name is looked up here on the calling thread, so a missing picture is reported at
// once and just the loading is left to the worker.
Result CKZTYUTexture::LoadByNameFromFileAsync(plat::FileHandle file, const std::u16string& shownAs, u64 position,
                                              u32 size, const char16_t* setName,
                                              const CKZTTextureNameList::Entry* entry) {
  if (file == plat::kInvalidFile || !entry) {
    if (file != plat::kInvalidFile) plat::CloseFile(file);
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - FAILED. hFile = 0x00000000", u"");
  }
  plat::File owner(file);  // closed unless the texture keeps it
  // A second job would write to the same system texture and overwrite the id of the first, so an
  // existing picture or a running job counts as success.
  if (system_.DeviceTexture() || jobId_ != kNoJob) {
    loaded_ = true;
    return hr::Ok;
  }
  CPartialFile named;
  if (Result r = NamedSet(file, position, size, shownAs, &named); Failed(r)) return r;
  u32 index = 0;
  Result r = FindWagImageByName(&index, named, setName, entry->name, false, nullptr, 0);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. Index Search Errpr. %s - %s", u"", OrNull(setName), entry->name);
    return r;
  }
  u32 id = 0;
  r = LoadWagToTextureAsync(&system_, nullptr, named, index, true, 0, 0, 0, setName, nullptr, 0, &id, kBoostMs);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"%s - FAILED. %s - %d", u"", OrNull(setName), index);
    ReportFatalError(LW_HERE, r);
    return r;
  }
  jobId_ = static_cast<i32>(id);
  // A handle left from an earlier load is closed before its field is overwritten.
  CloseFile();
  file_ = owner.Release();
  SetName(entry->name);
  loaded_ = true;
  return hr::Ok;
}

bool CKZTYUTexture::Poll(HRESULT* out) {
  Result result;
  const bool ready = Poll(&result);
  if (out) *out = result.Code();
  return ready;
}

// Returns true only when no job is pending in this object and the system texture exists. The
// result tells the other cases apart: false with Ok means still under way or nothing loaded, false
// with a failure means the job went wrong. A failure is handed out once; the next call finds no
// job and answers Ok.
bool CKZTYUTexture::Poll(Result* out) {
  // Cancelled jobs, unknown states and worker errors set no result of their own and so report this
  // Fail.
  Result result = hr::Fail;
  bool ready = false;
  if (jobId_ == kNoJob) {
    result = hr::Ok;
    ready = system_.DeviceTexture() != nullptr;
  } else {
    u32 state = 0;
    i32 detail = 0;
    Result failure;
    const u32 code = g_ThreadWorker.GetJobState(static_cast<u32>(jobId_), &state, &detail, &failure);
    if (code == twr::kOk) {
      switch (state) {
        case kJobSucceeded:
          DebugTrace(LW_HERE, u"CKZTYUTexture Finish Handle : %08X\n", static_cast<u32>(jobId_));
          result = hr::Ok;
          // ready stays false in this call. The next one finds no job but a system texture and
          // answers true, so success shows one poll later.
          EndJob();
          break;
        case kJobPending:
          result = hr::Ok;
          break;
        case kJobCancelled:
          TraceLogHr(detail, LW_HERE, kTraceInfo, u"%s - Load Cancel. (%s)", u"", name_);
          EndJob();
          break;
        case kJobFailed:
          TraceLogHr(detail, LW_HERE, kTraceError, u"%s - Handler Error. (%s)", u"", name_);
          result = failure;
          EndJob();
          break;
        default:
          TraceLogHr(detail, LW_HERE, kTraceInfo, u"%s - g_ThreadWorker.GetResult. Unknow Result Code. (%s)", u"",
                     name_);
          EndJob();
          break;
      }
    } else if (code == twr::kSystemError) {
      TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s - GetResult() Error. [TWR_Generic] (%s)", u"", name_);
    } else if (code == twr::kBadPointer) {
      TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s - GetResult() Error. [TWR_InvalidParam] (%s)", u"", name_);
    } else if (code == twr::kOnWorkerThread) {
      TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s - GetResult() Error. [TWR_NotPossibleToCall] (%s)", u"", name_);
    }
  }
  if (out) *out = result;
  return ready;
}

// Compares presence and size only; a new picture of the same size is not noticed here.
bool CKZTYUTexture::NeedsUpload() {
  return !video_ || video_->IsEvicted() || video_->Size() != system_.Size();
}

// Brings the video texture in line with the system texture. While the picture is not ready it
// returns hr::False, which counts as success; a failed job gives the same answer, since the poll
// result is not looked at.
HRESULT CKZTYUTexture::Update() {
  for (;;) {
    if (!Poll(static_cast<Result*>(nullptr))) return hr::False;
    // A video texture of another size cannot be reused: with 256 against 512 it is released and
    // the loop runs again. On that second pass there is none left, so the loop ends.
    if (!video_ || video_->Size() == system_.Size()) break;
    TheGraphics().ReleaseVideoTexture(video_);
    video_ = nullptr;
  }
  HRESULT h;
  if (!video_) {
    const u32 levels = TheGraphics().IsMipmapDisabled() ? 1 : 0;
    h = TheGraphics().CreateVideoTexture(&video_, system_.Size(), levels, 0, false, name_);
    if (Failed(h))
      return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Create Texture FAILED. size : %d px (%s)", u"", system_.Size(),
                        name_);
    // If attaching fails the new texture is released, so the next Update starts over instead of
    // finding one that has no source.
    if (Failed(h = video_->AttachSystemTexture(&system_))) {
      TheGraphics().ReleaseVideoTexture(video_);
      video_ = nullptr;
      return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Attach Texture FAILED. size : %d px (%s)", u"",
                        system_.Size(), name_);
    }
  }
  // An evicted texture has to be restored; one that is still resident just gets the system picture
  // copied in.
  if (video_->IsEvicted()) {
    if (Failed(h = video_->Restore()))
      return TraceLogHr(h, LW_HERE, kTraceError, u"%s - SurrenderRestore FAILED. (%s)", u"", name_);
  } else if (Failed(h = video_->UpdateFromSystemTexture(true))) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Update FAILED. (%s)", u"", name_);
  }
  return hr::Ok;
}

void CKZTYUTexture::Release() {
  // Cancelling waits for a running job; the worker's suspension is left as it was.
  if (jobId_ != kNoJob) g_ThreadWorker.CancelJob(static_cast<u32>(jobId_));
  jobId_ = kNoJob;
  CloseFile();
  if (video_) {
    // Detached first, so that the video texture no longer refers to system_ when that is released
    // below.
    video_->DetachSystemTexture();
    TheGraphics().ReleaseVideoTexture(video_);
    video_ = nullptr;
  }
  system_.Release();
}

// Gives up the video copy at once but keeps the system one, so the next Update can restore it.
void CKZTYUTexture::Surrender() {
  if (video_ && !video_->IsEvicted()) video_->Evict();
}

// Only files a request for the eviction; Surrender carries it out directly.
void CKZTYUTexture::RequestSurrender() {
  if (video_ && !video_->IsEvicted()) video_->RequestEvict();
}

// ---- CKZTTextureSet ----

CKZTTextureSet::~CKZTTextureSet() { ReleaseAll(); }

// Visits the entries that have a texture and stops when each returns false. The position is the
// name list's own cursor: each may change an entry's texture, but must not call GetAt or Next on
// the same list or clear it.
template <class Each>
void CKZTTextureSet::ForEachTexture(Each each) {
  for (CKZTTextureNameList::Entry* e = names_.GetAt(0); e; e = names_.Next())
    if (e->texture && !each(e)) return;
}

// With makeTexture false just the name is entered, and AddFrom can give it a texture later. When
// memory runs out the whole set is released, not only the new name.
HRESULT CKZTTextureSet::Add(const char16_t* name, bool makeTexture) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"%s - error", u"");
  CKZTYUTexture* texture = nullptr;
  if (makeTexture) {
    texture = new (std::nothrow) CKZTYUTexture;
    if (!texture) {
      ReleaseAll();
      return hr::OutOfMemory;
    }
  }
  char16_t part[2 * CKZTTextureNameList::kNameUnits];
  CKZTTextureNameList::GetFileNamePart(part, 2 * CKZTTextureNameList::kNameUnits, name);
  // Cut to the length AddName uses for its key; otherwise a long name would not be found again.
  part[CKZTTextureNameList::kNameUnits - 1] = 0;
  // A name added twice keeps its first texture.
  if (names_.Find(part)) delete texture;
  else names_.AddName(name, texture);
  return hr::Ok;
}

// Takes over names, not pictures: each name without a texture here gets a new, empty one. The walk
// moves the other list's cursor.
HRESULT CKZTTextureSet::AddFrom(CKZTTextureNameList& other) {
  for (CKZTTextureNameList::Entry* e = other.GetAt(0); e; e = other.Next()) {
    CKZTTextureNameList::Entry* mine = names_.Find(e->name);
    if (mine && mine->texture) continue;
    auto* texture = new (std::nothrow) CKZTYUTexture;
    if (!texture) {
      ReleaseAll();
      return hr::OutOfMemory;
    }
    // The name was entered without a texture, so the existing entry is completed.
    if (mine) mine->texture = texture;
    else names_.AddName(e->name, texture);
  }
  return hr::Ok;
}

// A null leaves the stored name as it is, so a load with two nulls repeats the last one. To go
// back from an archive to a plain file, pass an empty archive name.
void CKZTTextureSet::StoreNames(const char16_t* archive, const char16_t* setName) {
  if (archive) CopyBounded(archive_, kNameUnits, archive);
  if (setName) CopyBounded(setName_, kNameUnits, setName);
}

// Loads on the calling thread and opens the set anew for each texture. Missing pictures do not
// show in the result, which stays Ok.
Result CKZTTextureSet::LoadAll(const char16_t* archive, const char16_t* setName) {
  StoreNames(archive, setName);
  const char16_t* arc = archive_[0] ? archive_ : nullptr;
  Result result = hr::Ok;
  ForEachTexture([&](CKZTTextureNameList::Entry* e) {
    bool opened = false;
    const Result r = e->texture->LoadByName(arc, setName_, e, &opened);
    // A set that cannot be opened or read ends the pass; a missing picture stays empty.
    if (Failed(r) && (!opened || r.Fault())) {
      TraceLog(LW_HERE, kTraceError, u"%s - LoadTexture Error. (%s - %s)", u"", OrNull(arc), setName_);
      result = r;
      return false;
    }
    return true;
  });
  return result;
}

// Finds out once where the set lies, then opens a separate handle for each texture, since each
// load takes its handle over. Unlike LoadAll, a picture missing from the set ends the pass with
// its failure.
Result CKZTTextureSet::LoadAllAsync(const char16_t* archive, const char16_t* setName, u32 timeLimitMs) {
  StoreNames(archive, setName);
  const u32 start = plat::TickMs();
  char16_t path[kDataPathUnits];
  std::u16string shownAs;
  u64 position = 0;
  u32 setSize = 0;
  HRESULT h;
  // This reader serves only to learn the shown name, the size and the place; it is closed before
  // the textures are loaded.
  if (archive_[0]) {
    CPartialFile reader;
    int fromArchive = 0;
    if (const Result r = OpenArchiveEntry(&reader, archive_, setName_, &fromArchive); Failed(r)) {
      TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s - %s)", u"", archive_, setName_);
      return r;
    }
    shownAs = reader.ShownAs();
    if (HRESULT s = reader.GetSize32(&setSize); Failed(s)) return s;
    FileOffset64 at;
    // An entry inside the archive is reached through the archive's path and an offset. A loose
    // file has a path of its own and is read from 0.
    if (fromArchive) {
      h = MakeDataRootPath(path, kDataPathUnits, archive_);
      if (Succeeded(h)) h = GetFilePosition64(reader.GetHandle(), &at);
      position = at.Value();
    } else {
      h = BuildLooseDataPath(path, kDataPathUnits, GetDataRoot(), archive_, setName_);
    }
  } else {
    h = MakeDataRootPath(path, kDataPathUnits, setName_);
  }
  if (Failed(h)) return h;
  if (shownAs.empty()) shownAs = path;
  // No job starts while the pass queues them; the worker is left as it was found.
  const bool wasSuspended = g_ThreadWorker.IsSuspended();
  // Nothing between here and Resume may return from the method, or the worker would stay
  // suspended.
  g_ThreadWorker.Suspend();
  Result result = hr::Ok;
  ForEachTexture([&](CKZTTextureNameList::Entry* e) {
    // Queuing a job sets loaded_, so a call made after a time-out goes on with the textures still
    // left.
    if (e->texture->IsLoaded()) return true;
    plat::FileHandle file = plat::kInvalidFile;
    if (const Result opened = OpenDataFile(path, &file); Failed(opened)) {
      TraceLog(LW_HERE, kTraceError, u"%s - File Open Error. (%s)", u"", path);
      result = opened;
      return false;
    }
    // Inside an archive the rest of the file holds other entries too, so the entry's own size is
    // needed; a plain file is taken whole.
    const u32 size = archive_[0] ? setSize : BytesFrom(file, 0);
    if (Failed(result = e->texture->LoadByNameFromFileAsync(file, shownAs, position, size, setName_, e))) return false;
    // A limit of 0 means none. The time is checked after a texture has been queued, so each call
    // gets at least one further. hr::False is returned even if that texture was the last.
    if (timeLimitMs && plat::TickMs() - start >= timeLimitMs) {
      result = hr::False;
      return false;
    }
    return true;
  });
  if (!wasSuspended) g_ThreadWorker.Resume();
  return result;
}

// Goes on past textures that are merely pending and stops at the first failure. out is written
// only for a texture that is not ready, so the caller should set it beforehand. A set without
// textures answers true.
bool CKZTTextureSet::PollAll(Result* out) {
  bool all = true;
  ForEachTexture([&](CKZTTextureNameList::Entry* e) {
    Result h = hr::Ok;
    if (e->texture->Poll(&h)) return true;
    if (out) *out = h;
    all = false;
    return Succeeded(h);
  });
  return all;
}

// Stops at the first failure. Textures that are not ready yet answer hr::False, which passes as
// success, so an Ok here does not mean that all are uploaded.
HRESULT CKZTTextureSet::UpdateAll() {
  HRESULT result = hr::Ok;
  ForEachTexture([&](CKZTTextureNameList::Entry* e) {
    const HRESULT h = e->texture->Update();
    if (Failed(h)) result = h;
    return Succeeded(h);
  });
  return result;
}

// Null can mean an unknown name or one entered without a texture.
CKZTYUTexture* CKZTTextureSet::Find(const char16_t* name) {
  CKZTTextureNameList::Entry* e = names_.Find(name);
  return e ? e->texture : nullptr;
}

// Deletes the textures before the names are cleared, as the entries hold the only pointers to
// them. Also run by the destructor and when Add or AddFrom runs out of memory; the set can be
// filled again afterwards.
void CKZTTextureSet::ReleaseAll() {
  ForEachTexture([](CKZTTextureNameList::Entry* e) {
    e->texture->Release();
    delete e->texture;
    e->texture = nullptr;
    return true;
  });
  names_.Clear();
}

void CKZTTextureSet::SurrenderAll() {
  ForEachTexture([](CKZTTextureNameList::Entry* e) {
    e->texture->Surrender();
    return true;
  });
}

void CKZTTextureSet::RequestSurrenderAll() {
  ForEachTexture([](CKZTTextureNameList::Entry* e) {
    e->texture->RequestSurrender();
    return true;
  });
}
