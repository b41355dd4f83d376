/*
 * Owns the program-wide skin database and picture lists, which the load job fills and the free
 * lookup functions read. The job parses the definition first, because the image set names come
 * from it, then makes one list per set and decodes the pictures, raising g_SkinLoaded last.
 * CSkinImageList keeps the decoded system textures, and CSkinVTextureList attaches them to the
 * video textures a window creates for itself. Pointers handed out by the lookups stay owned by
 * these globals and end with ReleaseSkinDatabase.
 */
#include "Common/WindowControl/AdvWindowSkinData.h"

#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "Lib/user/DefFileFormA.h"

namespace AdvWindow {

namespace {

CSkinDatabase g_SkinDatabase;
// Entry i belongs to image set i of g_SkinDatabase; GetSkinImageList depends on the two keeping
// the same order.
std::vector<std::unique_ptr<CSkinImageList>> g_SkinImages;
// Set once every list object exists, which is before the pictures are read into them, so a list
// found at that stage may still refuse GetTexture.
bool g_SkinImagesMade = false;
bool g_SkinLoaded = false;

// Traces at the caller's position and hands the code back, so a refusal fits in one return
// statement.
HRESULT AdvWindowSkinDataRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

}  // namespace

u32 SkinTextureEdge(u32 width, u32 height) { return NextPowerOfTwo(width, height); }

// ---- CSkinImageList ----

void CSkinImageList::Clear() {
  // Clearing graphics_ along with the arrays makes GetTexture refuse until another load succeeds.
  images_.reset();
  sizes_.reset();
  count_ = 0;
  shownAs_.clear();
  graphics_ = nullptr;
}

Result CSkinImageList::Lacking() const {
  TraceLog(LW_HERE, kTraceError, u"error : \"%s\" does not hold the skin's picture", shownAs_.c_str());
  // The name is kept only by a successful load; without one there is no file to blame, so the
  // failure is a general one.
  if (shownAs_.empty()) return hr::Fail;
  return DataFailure(shownAs_, DataFaultKind::Broken, kHrSkinBroken);
}

Result CSkinImageList::LoadImage(CGaf004Loader* reader, IRFile& file, u32 index, CodecCancelFn cancel,
                                 void* cancelData) {
  // The record is read first because its width and height decide the texture's edge; the pixels
  // are decoded afterwards. The device comes from loading_, which Load sets only around its loop.
  Gaf004ImageRecord rec;
  if (const u32 e = reader->ReadImage(index, &rec)) {
    return LogResultError(LW_HERE, file.Refused(WagErrorToHresult(e)));
  }
  const u32 edge = SkinTextureEdge(rec.colour.width, rec.colour.height);
  CSTexture& texture = images_[index];
  if (HRESULT h = CTexture::CreateSystemTexture(&texture, loading_, edge, 0); Failed(h)) return h;
  // The texture is usually larger than the picture, so the picture's own size is kept beside it
  // for GetImageSize.
  sizes_[index] = {static_cast<i32>(rec.colour.width), static_cast<i32>(rec.colour.height)};
  // A picture without area keeps its texture and its index, but has no pixels to decode.
  if (rec.colour.width == 0 || rec.colour.height == 0) return hr::Ok;
  // Decoded straight into the texture's top-left corner.
  const WagImageTarget target{&texture, nullptr, nullptr, false, 0, 0, 0};
  bool readFault = false;
  const HRESULT h =
      DecodeWagImageInto(reader, index, target, nullptr, cancel, cancelData, nullptr, kWagJobCodes, &readFault);
  // Only a fault in reading the data is blamed on the file; other failures go back unchanged.
  if (Failed(h) && readFault) return file.Refused(h);
  return h;
}

Result CSkinImageList::Load(CGraphics* graphics, CGaf004Loader* reader, IRFile& file, const char16_t* entryName,
                            CodecCancelFn cancel, void* cancelData) {
  // All or nothing: the earlier content is dropped, the set is opened, and its pictures are read
  // until one fails. A failure clears the pictures already made.
  if (!graphics || !entryName) return AdvWindowSkinDataRefused(LW_HERE);
  Clear();
  CGaf004Loader own;
  // Without a caller's reader a local one serves. Either one is closed again once the set has been
  // opened.
  CGaf004Loader* r = reader ? reader : &own;
  Result h = OpenWagSet(r, file, entryName, nullptr, 0);
  if (Failed(h)) return h;
  const u32 count = r->GetImageCount();
  if (count == 0) {
    r->Close();
    TraceLog(LW_HERE, kTraceError, u"error");
    return file.Refused(kHrSkinBroken);
  }
  images_.reset(new (std::nothrow) CSTexture[count]);
  sizes_.reset(new (std::nothrow) Size[count]);
  // Either allocation may have failed alone, so Clear also frees the one that worked.
  if (!images_ || !sizes_) {
    r->Close();
    Clear();
    return AdvWindowSkinDataRefused(LW_HERE, hr::OutOfMemory);
  }
  count_ = count;
  loading_ = graphics;
  for (u32 i = 0; i < count && Succeeded(h); ++i) {
    h = LoadImage(r, file, i, cancel, cancelData);
    if (h == hr::Cancelled) {
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    } else if (Failed(h)) {
      LogResultError(LW_HERE, h);
    }
  }
  loading_ = nullptr;
  if (Failed(h)) {
    Clear();
  } else {
    // Set only on success, so a non-null graphics_ doubles as the mark of a complete load that
    // GetTexture tests.
    graphics_ = graphics;
    shownAs_ = file.ShownAs().empty() ? std::u16string(entryName) : file.ShownAs();
  }
  r->Close();
  return h;
}

Result CSkinImageList::LoadFromFile(CGraphics* graphics, CGaf004Loader* reader, const char16_t* path,
                                    CodecCancelFn cancel, void* cancelData) {
  // The path serves both as the entry name given to Load and as the name shown in failures.
  if (!path) return AdvWindowSkinDataRefused(LW_HERE);
  CRWFile file;
  if (HRESULT h = file.Open(path, true, false, false); Failed(h)) {
    return LogResultError(LW_HERE, DataFileFailure(path, h));
  }
  file.SetShownAs(path);
  const Result h = Load(graphics, reader, file, path, cancel, cancelData);
  if (h == hr::Cancelled) TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  return h;
}

HRESULT CSkinImageList::GetTexture(u32 index, CSTexture** out) {
  if (!out || index >= count_) return AdvWindowSkinDataRefused(LW_HERE);
  // The pointer returned below leads into the list's own array and ends with Clear or the next
  // Load.
  if (!graphics_) return AdvWindowSkinDataRefused(LW_HERE, hr::WrongThread);
  *out = &images_[index];
  return hr::Ok;
}

// ---- CSkinVTextureList ----

HRESULT CSkinVTextureList::Create(CGraphics* graphics, u32 count, const u32* edges) {
  if (!graphics || !edges || count == 0) return AdvWindowSkinDataRefused(LW_HERE);
  Release();
  // Every slot starts null and graphics_ is set before the loop, so Release can undo a partial
  // creation: if the third of five fails, the finished ones are released and null slots are
  // skipped.
  textures_.assign(count, nullptr);
  graphics_ = graphics;
  for (u32 i = 0; i < count; ++i) {
    if (HRESULT h = graphics->CreateVideoTexture(&textures_[i], edges[i], 1, 0, false, u""); Failed(h)) {
      LogHResultError(LW_HERE, h);
      Release();
      return h;
    }
  }
  return hr::Ok;
}

void CSkinVTextureList::Release() {
  // Textures go back to the device that created them, so graphics_ may be cleared only after the
  // loop.
  if (graphics_) {
    for (CVTexture* t : textures_) {
      if (t) graphics_->ReleaseVideoTexture(t);
    }
  }
  textures_.clear();
  graphics_ = nullptr;
}

Result CSkinVTextureList::AttachImages(CSkinImageList* images) {
  // There may be more textures than images; the extra ones get no picture. Fewer would leave an
  // image without a place and are refused.
  if (!images || textures_.size() < images->GetCount()) return AdvWindowSkinDataRefused(LW_HERE);
  DetachImages();
  for (u32 i = 0; i < images->GetCount(); ++i) {
    CSTexture* source = nullptr;
    Result r = images->GetTexture(i, &source);
    // The window's texture was made for the skin's picture: a picture of
    // another size is not that picture.
    if (Succeeded(r) && textures_[i] && source->Size() != textures_[i]->Size()) r = images->Lacking();
    if (Succeeded(r)) r = textures_[i]->AttachSystemTexture(source);
    if (Failed(r)) {
      LogResultError(LW_HERE, r);
      // Undoes the attachments made so far, so the list is never left with only part of its
      // pictures.
      DetachImages();
      return r;
    }
  }
  return hr::Ok;
}

void CSkinVTextureList::DetachImages() {
  for (CVTexture* t : textures_) {
    if (t) t->DetachSystemTexture();
  }
}

HRESULT CSkinVTextureList::GetTexture(u32 index, CVTexture** out) const {
  if (!out) return AdvWindowSkinDataRefused(LW_HERE);
  // An empty list, an index past the end and an empty slot each get their own code, so a caller
  // can tell a list not yet created from a wrong index.
  if (textures_.empty()) return AdvWindowSkinDataRefused(LW_HERE, hr::NotReady);
  if (index >= textures_.size()) return AdvWindowSkinDataRefused(LW_HERE, hr::FromWin32(259));
  *out = textures_[index];
  if (!*out) return AdvWindowSkinDataRefused(LW_HERE, hr::Fail);
  return hr::Ok;
}

namespace {
// Runs in index order and stops at the first failure: later textures are untouched, earlier ones
// keep the effect. An empty list succeeds.
template <typename Op>
HRESULT ForEach(const std::vector<CVTexture*>& textures, Op op) {
  for (CVTexture* t : textures) {
    if (!t) continue;
    if (HRESULT h = op(t); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}
}  // namespace

HRESULT CSkinVTextureList::UpdateAll(bool markDirty) {
  return ForEach(textures_, [markDirty](CVTexture* t) { return t->UpdateFromSystemTexture(markDirty); });
}
HRESULT CSkinVTextureList::EvictAll() {
  return ForEach(textures_, [](CVTexture* t) { return t->Evict(); });
}
HRESULT CSkinVTextureList::RequestEvictAll() {
  return ForEach(textures_, [](CVTexture* t) { return t->RequestEvict(); });
}
HRESULT CSkinVTextureList::RestoreAll() {
  return ForEach(textures_, [](CVTexture* t) { return t->Restore(); });
}

// ---- the job ----

int IsSkinJobCancelled(void* cancelFlag) { return cancelFlag && *static_cast<volatile u8*>(cancelFlag) != 0; }

Result CThreadJob_WindowSkinInit::LoadDefinition() {
  const std::u16string base = std::u16string(GetDataRoot()) + kSkinFileBase;
  char16_t path[kDataNameUnits] = {};
  bool binary = false;
  // With neither form there as a file, the text form is the one named.
  if (HRESULT h = ResolveDataFileName(path, base.c_str(), &binary); Failed(h)) {
    return LogResultError(LW_HERE, DataFileFailure(base + u".dtax", h));
  }
  CRWFile file;
  // Each following step runs only if the one before succeeded, so the first failure's code reaches
  // the single report at the end.
  HRESULT h = file.OpenWithin(GetDataRoot(), path);
  u32 size = 0;
  if (Succeeded(h)) h = file.GetSize32(&size);
  // An empty file's read meets its end at once.
  if (Succeeded(h) && size == 0) h = hr::HandleEof;
  // A statement the reader does not know, one short of its arguments or a
  // skin the file defines twice is the file's fault, not a general failure.
  if (Succeeded(h)) h = DefFileFaultCode(g_SkinDatabase.LoadFromHandle(file.GetHandle(), size, binary));
  file.Close();
  if (Failed(h)) return LogResultError(LW_HERE, DataFileFailure(path, h));
  return hr::Ok;
}

Result CThreadJob_WindowSkinInit::LoadImageSet(const char16_t* archive, const char16_t* name, CSkinImageList* list) {
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, archive, name, nullptr); Failed(r)) return LogResultError(LW_HERE, r);
  // The address of cancel_ is passed, so Cancel can stop a set while its pictures are being
  // decoded. The cast drops volatile, and IsSkinJobCancelled puts it back before reading.
  return list->Load(&TheGraphics(), nullptr, file, name, &IsSkinJobCancelled, const_cast<u8*>(&cancel_));
}

u32 CThreadJob_WindowSkinInit::Run(IThreadJobHandlerInterface* entry) {
  const auto cancelled = [&] {
    DebugTrace(LW_HERE, u"%s : cancel\n", u"");
    return kJobCancelled;
  };
  // The failure goes to the start-up with the file it read.
  const auto failed = [&](const Result& r) {
    entry->SetFailure(r);
    return kJobFailed;
  };
  // Cancel requests are polled between the steps, and LoadImageSet polls cancel_ within one. The
  // order is fixed: definition, list objects, pictures, loaded flag.
  if (entry->IsCancelRequested()) return cancelled();
  if (const Result r = LoadDefinition(); Failed(r)) return failed(r);
  if (entry->IsCancelRequested()) return cancelled();
  const u32 sets = g_SkinDatabase.GetImageSetCount();
  // A skin file that names no image set counts as broken, even if it parsed.
  if (sets == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return failed(kHrSkinBroken);
  }
  g_SkinImages.clear();
  // All list objects are made before any is filled: with three sets, entries 0 to 2 exist before
  // the first picture is read.
  for (u32 i = 0; i < sets; ++i) {
    auto list = std::unique_ptr<CSkinImageList>(new (std::nothrow) CSkinImageList);
    if (!list) return failed(hr::OutOfMemory);
    g_SkinImages.push_back(std::move(list));
  }
  g_SkinImagesMade = true;
  for (u32 i = 0; i < sets; ++i) {
    if (entry->IsCancelRequested()) return cancelled();
    const Result h = LoadImageSet(kSkinArchive, g_SkinDatabase.GetImageSetName(i), g_SkinImages[i].get());
    if (h == hr::Cancelled) return cancelled();
    if (Failed(h)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return failed(h);
    }
  }
  // Raised last, under the entry's lock, after everything the flag announces has been written.
  entry->Lock();
  g_SkinLoaded = true;
  entry->Unlock();
  return kJobSucceeded;
}

// ---- free functions ----

HRESULT StartSkinDatabaseLoad(u32* outJobId) {
  if (!outJobId) return AdvWindowSkinDataRefused(LW_HERE);
  // When the skins are already loaded no job is queued and outJobId is left unwritten.
  if (g_SkinLoaded) return hr::Ok;
  auto* job = new (std::nothrow) CThreadJob_WindowSkinInit;
  if (!job) return AdvWindowSkinDataRefused(LW_HERE, hr::OutOfMemory);
  // The worker takes the job only when AddJob succeeds; otherwise it is still owned here and must
  // be deleted.
  if (const u32 e = g_ThreadWorker.AddJob(outJobId, job, 1000); e != twr::kOk) {
    delete job;
    return TraceLogHr(ThreadWorkerErrorToHresult(e), LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

void ReleaseSkinDatabase() {
  // Resets both flags with the data, so a later StartSkinDatabaseLoad queues a new job. Skin and
  // list pointers obtained earlier are invalid from here on.
  g_SkinDatabase.Clear();
  g_SkinImages.clear();
  g_SkinImagesMade = false;
  g_SkinLoaded = false;
}

CSkinDatabase::CSkinData* FindSkin(const char16_t* name) {
  CSkinDatabase::CSkinData* skin = nullptr;
  if (!name || g_SkinDatabase.FindSkin(name, &skin) < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return skin;
}

i32 FindSkinIndex(const char16_t* name) {
  const i32 index = name ? g_SkinDatabase.FindSkinIndex(name, nullptr) : -1;
  if (index < 0) TraceLog(LW_HERE, kTraceError, u"error");
  return index;
}

CSkinImageList* GetSkinImageList(const char16_t* imageSetName) {
  const i32 index = imageSetName ? g_SkinDatabase.FindImageSet(imageSetName) : -1;
  // The size test covers a set name that is already in the database while its list has not been
  // made.
  if (index < 0 || !g_SkinImagesMade || static_cast<size_t>(index) >= g_SkinImages.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return g_SkinImages[static_cast<size_t>(index)].get();
}

CSkinDatabase& GetSkinDatabase() { return g_SkinDatabase; }

CSkinDatabase::CSkinData* GetSkinByIndex(u32 index) {
  CSkinDatabase::CSkinData* skin = g_SkinDatabase.GetSkin(index);
  if (!skin) TraceLog(LW_HERE, kTraceError, u"error");
  return skin;
}

const char16_t* GetSkinName(u32 index) { return g_SkinDatabase.GetSkinName(index); }

bool IsSkinDatabaseLoaded() { return g_SkinLoaded; }

}  // namespace AdvWindow
