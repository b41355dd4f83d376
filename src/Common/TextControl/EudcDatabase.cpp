/*
 * Reads external font and placeholder definitions into memory and answers lookups on them. The
 * definition reader matches statements against kTop and, within a font's block, against that font
 * kind's block table, and calls the handlers here with the database as user pointer. A font
 * handler resets the database's Current entry to its kind and number; the char handlers then fill
 * in the rest and have a copy stored, so a character belongs to the font opened last. Handlers
 * answer bad input with a logged failure code. LookupEudcChar joins this data to the face ids of
 * the font table.
 */
#include "Common/TextControl/EudcDatabase.h"

#include <algorithm>

#include "Common/TextControl/FontTable.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/Result.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "Lib/user/DefFileFormA.h"
#include "platform/base/LastError.h"
#include "platform/posix/FileSystem.h"

namespace {


HRESULT Refuse(const SourcePos* where, const char16_t* message) {
  TraceLog(where, kTraceError, u"%s", message);
  return kHrBrokenData;
}

// The texts of one font statement, by its kind.
struct FontStatementTexts {
  const char16_t* badNumber;
  const char16_t* badMd5;
  const char16_t* duplicate;
};
const FontStatementTexts kSingleTexts = {
    u"ExternalSingleByteFont : フォントＩＤは 0 ～ 255 の範囲で指定してください。",
    u"ExternalSingleByteFont : MD5 の指定が不正です。",
    u"ExternalSingleByteFont : 既に同じフォントが定義されています。"};
const FontStatementTexts kDoubleTexts = {
    u"ExternalDoubleByteFont : フォントＩＤは 0 ～ 255 の範囲で指定してください。",
    u"ExternalDoubleByteFont : MD5 の指定が不正です。",
    u"ExternalDoubleByteFont : 既に同じフォントが定義されています。"};

// Shared by both font kinds, which differ only in the kind stored and the texts logged. The
// signature "ns" puts the font number in t[1] and the digest in t[2].
HRESULT OnFont(const DefFileTokenList& t, u8 kind, const FontStatementTexts& texts, CEudcDatabase* db) {
  const u32 number = static_cast<u32>(ParseIntLiteral(t[1].text));
  // The number is kept in a u8, so 256 and up must stop here. A negative one is caught too: -1
  // becomes 0xFFFFFFFF.
  if (number >= 256) return Refuse(LW_HERE, texts.badNumber);
  const std::u16string_view md5Text(t[2].text);
  // An MD5 digest has 16 bytes, written as two hex digits each, hence 32.
  if (md5Text.size() != 32) return Refuse(LW_HERE, texts.badMd5);
  EudcFontEntry font;
  if (HRESULT h = Md5FromHex(font.md5, t[2].text); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return Refuse(LW_HERE, texts.badMd5);
  }
  EudcCharEntry& cur = db->Current();
  // Clearing the whole entry keeps the placeholder and codes of the previous block out of this
  // one. Kind and number then stay put for the char statements that follow.
  cur = EudcCharEntry{};
  cur.kind = kind;
  cur.number = static_cast<u8>(number);
  if (db->FindFont(kind, cur.number)) return Refuse(LW_HERE, texts.duplicate);
  font.kind = kind;
  font.number = cur.number;
  if (!db->AddFont(&font)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT OnSingleFont(const DefFileTokenList& t, u32, void* user) {
  return OnFont(t, eudckind::SingleByte, kSingleTexts, static_cast<CEudcDatabase*>(user));
}
HRESULT OnDoubleFont(const DefFileTokenList& t, u32, void* user) {
  return OnFont(t, eudckind::DoubleByte, kDoubleTexts, static_cast<CEudcDatabase*>(user));
}

// A placeholder the entry cannot hold whole is refused rather than cut, so
// two long placeholders never end up as one.
bool PlaceholderTooLong(const char16_t* text) {
  return std::u16string_view(text).size() > kEudcPlaceholderUnits;
}

HRESULT AddCurrent(CEudcDatabase* db) {
  // AddChar stores a copy, so the next statement may overwrite Current.
  if (!db->AddChar(&db->Current())) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT OnSingleChar(const DefFileTokenList& t, u32, void* user) {
  auto* db = static_cast<CEudcDatabase*>(user);
  EudcCharEntry& cur = db->Current();
  const u32 textCode = static_cast<u32>(ParseIntLiteral(t[2].text));
  const u32 code = static_cast<u32>(ParseIntLiteral(t[3].text));
  // Current is filled before the checks, with textCode cut to 16 bits, but a refused statement
  // returns before AddCurrent and so never reaches the map. The range checks use the uncut locals:
  // 0x18140 would be kept as 0x8140, yet is refused.
  cur.placeholder = t[1].text;
  cur.textCode = static_cast<u16>(textCode);
  cur.charCode = code;
  if (cur.placeholder.empty()) return Refuse(LW_HERE, u"char : スクリプトプレースホルダに空の文字列は指定できません。");
  if (PlaceholderTooLong(t[1].text)) return Refuse(LW_HERE, u"char : スクリプトプレースホルダが長すぎます。");
  if (textCode > 0xFFFF) return Refuse(LW_HERE, u"char : テキストプレースホルダが２バイトの範囲を超えています。");
  if (code > 0xFF) return Refuse(LW_HERE, u"char : 文字コードが１バイトの範囲を超えています。");
  // AddChar would refuse a duplicate as well; asking first gives it a message of its own.
  if (db->FindChar(t[1].text)) return Refuse(LW_HERE, u"char : スクリプトプレースホルダが重複しています。");
  return AddCurrent(db);
}

// A double-byte character has no text code: t[2] is the character code, up to 0xFFFF, and textCode
// keeps the 0 that OnFont left in the entry.
HRESULT OnDoubleChar(const DefFileTokenList& t, u32, void* user) {
  auto* db = static_cast<CEudcDatabase*>(user);
  EudcCharEntry& cur = db->Current();
  const u32 code = static_cast<u32>(ParseIntLiteral(t[2].text));
  cur.placeholder = t[1].text;
  cur.charCode = code;
  if (cur.placeholder.empty()) return Refuse(LW_HERE, u"char : プレースホルダに空の文字列は指定できません。");
  if (PlaceholderTooLong(t[1].text)) return Refuse(LW_HERE, u"char : プレースホルダが長すぎます。");
  if (code > 0xFFFF) return Refuse(LW_HERE, u"char : 文字コードが２バイトの範囲を超えています。");
  if (db->FindChar(t[1].text)) return Refuse(LW_HERE, u"char : プレースホルダが重複しています。");
  return AddCurrent(db);
}

HRESULT OnBlockEnd(const DefFileTokenList&, u32, void*) { return hr::Ok; }

// In the second field s stands for a string argument and n for a number; handlers find the
// arguments from t[1] on, so a changed signature moves their indexes. The null row ends the table.
const DefFileStatement kSingleBlock[] = {
    {u"char", u"snn", &OnSingleChar, nullptr},
    {u"$EndBlock", u"", &OnBlockEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
const DefFileStatement kDoubleBlock[] = {
    {u"char", u"snn", &OnDoubleChar, nullptr},
    {u"$EndBlock", u"", &OnBlockEnd, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
const DefFileStatement kTop[] = {
    {u"ExternalSingleByteFont", u"ns", &OnSingleFont, kSingleBlock},
    {u"ExternalDoubleByteFont", u"ns", &OnDoubleFont, kDoubleBlock},
    {nullptr, nullptr, nullptr, nullptr}};

void OnReaderError(const SourcePos* where, const char16_t* message, void*) {
  TraceDebugString(where, u"%s\n", message);
}

// The reader takes a text that ends in the middle of its first comment as a
// file without statements, so a database cut there would start the game
// with no external characters. Every line the data's writers make ends with
// a line end; a last line without one counts only when it closes a statement
// (';' or '}' before trailing blanks). 0x8007049C otherwise. The file is
// left at its start.
HRESULT CheckTextEnd(plat::FileHandle file, u32 size) {
  u8 tail[64];
  // A file shorter than 64 bytes is taken whole, since seeking back past its start would fail.
  const u32 n = std::min<u32>(size, sizeof tail);
  u32 got = 0;
  if (!plat::SetFilePointer(file, -static_cast<i64>(n), plat::kSeekEnd, nullptr) ||
      !plat::ReadFile(file, tail, n, &got) || got != n || !plat::SetFilePointer(file, 0, plat::kSeekBegin, nullptr))
    return plat::HResultFromLastError();
  // From here end walks back over trailing blanks. A tail of "};" and two spaces stops at ';' and
  // passes; one cut inside a number ends in a digit and fails. A tail of 64 blanks brings end to 0
  // and fails too.
  u32 end = n;
  if (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r')) return hr::Ok;
  while (end > 0 && (tail[end - 1] == ' ' || tail[end - 1] == '\t')) --end;
  if (end > 0 && (tail[end - 1] == ';' || tail[end - 1] == '}')) return hr::Ok;
  return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : the last line is cut (%u bytes)", size);
}

}  // namespace

// The fonts are in a list, so the pointer stays valid while others are added, until Clear.
const EudcFontEntry* CEudcDatabase::FindFont(u8 kind, u8 number) const {
  for (const auto& f : fonts_)
    if (f.kind == kind && f.number == number) return &f;
  return nullptr;
}

bool CEudcDatabase::AddFont(const EudcFontEntry* entry) {
  if (!entry || FindFont(entry->kind, entry->number)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  fonts_.push_back(*entry);
  return true;
}

const EudcCharEntry* CEudcDatabase::FindChar(const char16_t* placeholder) const {
  if (!placeholder) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The map orders its keys without regard to case, so "[X1]" finds "[x1]".
  auto it = chars_.find(placeholder);
  return it == chars_.end() ? nullptr : &it->second;
}

bool CEudcDatabase::AddChar(const EudcCharEntry* entry) {
  // emplace leaves an existing entry as it is and reports false, which makes a placeholder
  // differing only in case a duplicate.
  if (!entry || entry->placeholder.empty() || !chars_.emplace(entry->placeholder, *entry).second) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

void CEudcDatabase::Clear() {
  chars_.clear();
  fonts_.clear();
}

CEudcDatabase& TheEudcDatabase() {
  static CEudcDatabase database;
  return database;
}

Result LoadEudcDatabase(const char16_t* dataFolder) {
  if (!dataFolder) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const std::u16string base = std::u16string(dataFolder) + u"eudd";
  char16_t path[kDataNameUnits] = {};
  bool binary = false;
  if (HRESULT h = ResolveDataFileName(path, base.c_str(), &binary); Failed(h))
    return LogResultError(LW_HERE, DataFileFailure(base + u".dtax", h));
  // Read only where it lies inside the data folder, and only a regular file.
  plat::FileHandle opened = plat::kInvalidFile;
  const bool ok = plat::OpenFileWithin(dataFolder, path, plat::kAccessRead, plat::kShareRead,
                                       plat::FileDisposition::OpenExisting, &opened);
  plat::File file(opened);
  i64 size = 0;
  // The size is asked for only when the open succeeded; a failure of either step is taken from the
  // last error.
  HRESULT h = ok && plat::GetFileSize(file.Get(), &size) ? hr::Ok : plat::HResultFromLastError();
  // The size is narrowed to u32 further down, so 4 GiB and more must be refused first.
  if (Succeeded(h) && size >= 0x100000000ll) h = kHrBrokenData;
  // An empty file's read meets its end at once.
  if (Succeeded(h) && size == 0) h = hr::HandleEof;
  if (Succeeded(h) && !binary && size > 0) h = CheckTextEnd(file.Get(), static_cast<u32>(size));
  // Fonts and characters accepted before a fault stay in the database, because the handlers store
  // them at once.
  if (Succeeded(h)) h = LoadDefinitionFile(file.Get(), static_cast<u32>(size), binary, kTop, &OnReaderError, &TheEudcDatabase());
  if (Failed(h)) return LogResultError(LW_HERE, DataFileFailure(path, DefFileFaultCode(h)));
  return hr::Ok;
}

// Needed before reading the same definitions again, as OnFont refuses a font number that is
// already present.
void ClearEudcDatabase() { TheEudcDatabase().Clear(); }

// Fills the database it is given, not the global one, and takes the path and the choice between
// binary and text from the caller.
HRESULT LoadEudcFile(CEudcDatabase* database, const char16_t* path, bool binary) {
  if (!database || !path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  return LoadDefinitionFileByName(path, binary, kTop, &OnReaderError, database);
}

bool LookupEudcChar(char16_t* inOut, u32* faceId) {
  if (!inOut || !faceId) return false;
  // The character becomes a one-unit string to serve as map key, so longer placeholders cannot
  // match here. With "x" defined in single-byte font 3 as 0x41, 'x' turns into 0x41 and the face
  // id is 0x01000003. On failure neither output is changed.
  const char16_t key[2] = {*inOut, 0};
  const EudcCharEntry* e = TheEudcDatabase().FindChar(key);
  if (!e) return false;
  if (e->kind == eudckind::SingleByte) {
    *faceId = MakeFaceId(facekind::ExternalSingle, e->number);
  } else if (e->kind == eudckind::DoubleByte) {
    *faceId = MakeFaceId(facekind::ExternalDouble, e->number);
  } else {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *inOut = static_cast<char16_t>(e->charCode);
  return true;
}
