/*
 * Keeps the registered faces by id and makes fonts from them. RegisterFontTableRows empties the
 * table and passes each row to RegisterFace, giving external rows their expected digest from the
 * external-character database, which must therefore be loaded earlier. A face is kept only after a
 * trial font has been made for it, and an external one only if its file matches the digest and
 * yields exactly the requested name. CreateFaceFont later looks the record up and builds a font
 * from it; trial and final fonts both go through MakeFont.
 */
#include "Common/TextControl/FontTable.h"

#include <cstring>

#include "Common/TextControl/EudcDatabase.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/font/PrivateFontSet.h"

namespace {

// RegisterFontTableRows goes on to the next row only after this code; other failures from
// RegisterFace end the run.
constexpr HRESULT kHrFaceRefused = hr::WrongThread;  // 0x80040202
constexpr u32 kMd5ReadChunk = 1024;

// While this is null, MakeFont uses the platform's CreateFont.
FaceFontFactory g_factory = nullptr;

HRESULT MakeFont(const plat::font::FontDesc& desc, std::unique_ptr<plat::font::Font>* out) {
  return g_factory ? g_factory(desc, out) : plat::font::CreateFont(desc, out);
}

const FaceRecord kBuiltIn[] = {
    {0x00000000, u"ＭＳ ゴシック", u"", 128, 1},
    {0x00000001, u"ＭＳ Ｐゴシック", u"", 128, 2},
    {0x00000002, u"ＭＳ 明朝", u"", 128, 1},
    {0x00000003, u"ＭＳ Ｐ明朝", u"", 128, 2},
    {kFaceIdEnd, u"", u"", 0, 0},
};

// True for the records whose file RegisterFace put into the private font set, so that each Add is
// matched by one Remove.
bool HasFile(const FaceRecord& r) { return FaceIdKind(r.faceId) != facekind::Standard && r.fileName[0] != 0; }

// The face name a request for the record's face actually gets.
HRESULT ProbeFaceName(const FaceRecord& r, std::u16string* out) {
  // Makes a throwaway font and reads back its name. The result is cut to 31 units, the longest
  // name a record can hold beside its terminator, so that it compares fairly with the record's.
  plat::font::FontDesc d;
  d.faceName = r.faceName;
  d.height = 10;
  d.weight = plat::font::kWeightDontCare;
  d.charset = static_cast<u8>(r.charset);
  d.pitchAndFamily = static_cast<u8>(r.pitchAndFamily);
  std::unique_ptr<plat::font::Font> f;
  if (HRESULT h = MakeFont(d, &f); Failed(h)) return h;
  *out = f->FaceName().substr(0, kFaceRecordNameUnits - 1);
  return hr::Ok;
}

}  // namespace

void SetFaceFontFactory(FaceFontFactory factory) { g_factory = factory; }

CFontTable::~CFontTable() { UnregisterAll(); }

void CFontTable::UnregisterAll() {
  // The file names are in the records, so the files must be removed before the map is cleared.
  for (auto& [id, r] : faces_)
    if (HasFile(r)) plat::font::PrivateFontSet::Instance().Remove(r.fileName);
  faces_.clear();
}

// The order matters: a duplicate id is refused before any file is touched, the digest is checked
// before the font is loaded, and the file is loaded before the probe, which asks for the face by
// name.
HRESULT CFontTable::RegisterFace(const FaceRecord* record, const u8* md5) {
  if (!record || FaceIdKind(record->faceId) > facekind::ExternalDouble) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (faces_.count(record->faceId)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrFaceAlreadyRegistered;
  }
  const bool external = FaceIdKind(record->faceId) != facekind::Standard;
  bool loaded = false;
  // Every failure after the file was loaded takes it out again.
  auto fail = [&](HRESULT h) {
    if (loaded && record->fileName[0]) plat::font::PrivateFontSet::Instance().Remove(record->fileName);
    return h;
  };
  if (external) {
    // The code is passed on unchanged. A differing digest gives kHrBrokenData, not kHrFaceRefused,
    // and so stops RegisterFontTableRows instead of skipping one row.
    if (HRESULT h = VerifyFontFileMd5(record->fileName, md5); h != hr::Ok) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    if (plat::font::PrivateFontSet::Instance().Add(record->fileName) == 0) {
      TraceLog(LW_HERE, kTraceError, u"error : code=%u", plat::GetLastError());
      return kHrFaceRefused;
    }
    loaded = true;
  }
  std::u16string got;
  if (HRESULT h = ProbeFaceName(*record, &got); Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"error : code=%u", static_cast<u32>(h));
    return fail(kHrFaceRefused);
  }
  // A different name means that the font layer chose a substitute. That is tolerated for standard
  // faces, which are kept with a warning, but an external face exists for its own glyphs and is
  // refused.
  if (got != record->faceName) {
    TraceLog(LW_HERE, kTraceInfo, u"異なるフォントが選択されました\nid=0x%08x\nrequest=\"%s\"\nresult =\"%s\"",
             record->faceId, record->faceName, got.c_str());
    if (external) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return fail(kHrFaceRefused);
    }
    TraceLog(LW_HERE, kTraceWarning, u"標準フォントは代替フォントを使用します。");
  }
  if (!faces_.emplace(record->faceId, *record).second) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return fail(hr::Fail);
  }
  return hr::Ok;
}

// The pointer leads into the map and stays valid as faces are added, until UnregisterAll.
const FaceRecord* CFontTable::FindFace(u32 faceId) const {
  auto it = faces_.find(faceId);
  return it == faces_.end() ? nullptr : &it->second;
}

const FaceRecord* CFontTable::FindFaceByKind(u32 kind, u32 number) const {
  // MakeFaceId keeps only 24 bits of the number, so without this check 0x1000000 would silently
  // find number 0.
  if (kind > facekind::ExternalDouble || number > 0xFFFFFF) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return FindFace(MakeFaceId(kind, number));
}

CFontTable& TheFontTable() {
  static CFontTable table;
  return table;
}

const FaceRecord* BuiltInFaceTable() { return kBuiltIn; }

HRESULT RegisterFontTable(const char16_t* dataFolder) { return RegisterFontTableRows(dataFolder, kBuiltIn); }

HRESULT RegisterFontTableRows(const char16_t* dataFolder, const FaceRecord* rows) {
  CFontTable& table = TheFontTable();
  // The old faces go first, even when rows turns out to be null.
  table.UnregisterAll();
  if (!rows) return hr::InvalidArg;
  const std::u16string prefix = dataFolder ? dataFolder : u"";
  bool refused = false;
  for (const FaceRecord* row = rows; row->faceId != kFaceIdEnd; ++row) {
    // Rows are constant, and an external one needs its file name replaced by the full path, so a
    // copy is registered.
    FaceRecord copy = *row;
    const u32 kind = FaceIdKind(copy.faceId);
    const u8* md5 = nullptr;
    if (kind > facekind::ExternalDouble) {
      // An unknown kind is a broken table: answer it as a refused face
      // rather than as success with the later rows left out.
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrFaceRefused;
    }
    if (kind != facekind::Standard) {
      const u8 dbKind = kind == facekind::ExternalSingle ? eudckind::SingleByte : eudckind::DoubleByte;
      // Face id 0x01000003 has kind 1 and number 3 and thus looks for single-byte font 3.
      const EudcFontEntry* e = TheEudcDatabase().FindFont(dbKind, static_cast<u8>(copy.faceId & 0xFF));
      if (!e) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return kHrFaceRefused;
      }
      md5 = e->md5;
      const std::u16string path = prefix + row->fileName;
      // At most 259 units fit, which leaves the last of the 260 for the terminator that the memset
      // provides.
      if (path.size() >= kFaceRecordFileUnits) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return hr::InvalidArg;
      }
      std::memset(copy.fileName, 0, sizeof copy.fileName);
      std::memcpy(copy.fileName, path.data(), path.size() * sizeof(char16_t));
    }
    const HRESULT h = table.RegisterFace(&copy, md5);
    if (h == hr::Ok) continue;
    TraceLog(LW_HERE, kTraceError, u"フォントの登録に失敗 : id=0x%08x, face=\"%s\", code=0x%08x", copy.faceId,
             copy.faceName, static_cast<u32>(h));
    LogHResultError(LW_HERE, h);
    // Faces registered up to this point stay in the table, whether the run stops or goes on.
    if (h != kHrFaceRefused) return h;
    refused = true;
  }
  return refused ? kHrFaceRefused : hr::Ok;
}

void ReleaseFontTable() { TheFontTable().UnregisterAll(); }

const FaceRecord* GetFaceRecord(u32 faceId) { return TheFontTable().FindFace(faceId); }

std::unique_ptr<plat::font::Font> CreateFaceFont(u32 faceId, i32 height, bool vertical, i32 weight) {
  const FaceRecord* r = GetFaceRecord(faceId);
  if (!r) {
    TraceLog(LW_HERE, kTraceError, u"not found : face=0x%08x", faceId);
    return nullptr;
  }
  plat::font::FontDesc d;
  d.faceName = vertical ? u"@" : u"";
  d.faceName += r->faceName;
  d.height = height;
  d.weight = weight;
  d.charset = static_cast<u8>(r->charset);
  d.pitchAndFamily = static_cast<u8>(r->pitchAndFamily);
  std::unique_ptr<plat::font::Font> f;
  // The second test covers a factory that reports success without giving a font.
  if (Failed(MakeFont(d, &f)) || !f) {
    TraceLog(LW_HERE, kTraceError, u"font create failed : face=0x%08x, v=%s", faceId, vertical ? u"yes" : u"no");
    return nullptr;
  }
  return f;
}

HRESULT VerifyFontFileMd5(const char16_t* path, const u8* md5) {
  if (!path || !md5) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CRWFile file;
  if (HRESULT h = file.Open(path, true, false, false); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  u64 size = 0;
  if (HRESULT h = file.GetSize64(&size); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  CMD5 digest;
  digest.Init();
  u8 buffer[kMd5ReadChunk];
  // The file passes through a small buffer, each piece feeding the digest: 2500 bytes are read as
  // 1024, 1024 and 452. An empty file skips the loop and is compared by the digest of no data.
  for (u64 left = size; left > 0;) {
    const u32 n = static_cast<u32>(left < kMd5ReadChunk ? left : kMd5ReadChunk);
    if (HRESULT h = file.ReadMd5(buffer, n, &digest); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    left -= n;
  }
  u8 got[16];
  if (!digest.Final(got)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return std::memcmp(got, md5, 16) == 0 ? hr::Ok : kHrBrokenData;
}

const char16_t* FaceKindName(u32 kind) {
  switch (kind) {
    case facekind::Standard:
      return u"Standard";
    case facekind::ExternalSingle:
      return u"xternalSingle";
    case facekind::ExternalDouble:
      return u"ExternalDouble";
    default:
      return u"unknown";
  }
}
