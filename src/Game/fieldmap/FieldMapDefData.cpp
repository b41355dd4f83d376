/*
 * Reads a field map's definition into fixed tables of places and aliases, plus the scene texts and
 * the camera, and looks places up by name. LoadFieldMapDefinitionOf finds the archive entry named
 * by the save data and hands it to Load, which lets the definition reader call the handlers listed
 * in Statements with the object as their user pointer. A statement inside a block acts on the
 * record its block opened, so the order of statements in the file matters. Places and aliases
 * share one set of names, and the two index maps lead from a name to a position in the tables.
 */
#include "Game/fieldmap/FieldMapDefData.h"

#include <algorithm>
#include <string_view>

#include "Common/Utilitys/Utility.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/posix/DebugOut.h"

namespace fieldmapdef {
constexpr char16_t kArchive[] = u"fm.arc";
}  // namespace fieldmapdef

namespace {

// Names are looked up on their first 31 characters.
std::u16string_view KeyOf(const char16_t* name) {
  const char16_t* end = std::find(name, name + (kFieldMapDefNameUnits - 1), u'\0');
  return std::u16string_view(name, static_cast<size_t>(end - name));
}

// Copies a name with its terminator; a name of 32 or more characters does
// not fit and changes nothing.
HRESULT CopyName(char16_t (&field)[kFieldMapDefNameUnits], const char16_t* name) {
  const char16_t* end = std::find(name, name + kFieldMapDefNameUnits, u'\0');
  // No terminator within the field's size means the name is too long: 31 characters and the
  // terminator just fit. The test comes before the fill, so a refused name leaves the old one
  // standing.
  if (end == name + kFieldMapDefNameUnits) return TraceLogHr(kHrNameTooLong, LW_HERE, kTraceError, u"error");
  // The copy below leaves the terminator out; these zeros supply it.
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(name, end, field);
  return hr::Ok;
}

// The reader's messages, one a line.
void OnReaderMessage(const SourcePos*, const char16_t* message, void*) {
  plat::DebugOutput(std::u16string(message) + u"\n");
}

// Load reports a failed read as kHrBrokenData unless memory ran out, so the wording given here
// reaches the trace but not Load's caller.
HRESULT Refuse(const SourcePos* where, const char16_t* message) {
  TraceLog(where, kTraceError, u"%s", message);
  return kHrFieldMapDefRefused;
}

}  // namespace

// Callbacks for the definition reader. Each gets the object back from the user pointer and finds
// its arguments from t[1] on. They index the tokens without checking how many there are, so a
// handler and its pattern in Statements must be changed together: OnImage reads t[1] to t[5] and
// its pattern is five n.
struct CFieldMapDefData::Handlers {
  static CFieldMapDefData* Self(void* user) { return static_cast<CFieldMapDefData*>(user); }

  // Scene, Bg and NameList: a token holds at most 259 units when its reader
  // filled it; the limit guards one filled any other way.
  static HRESULT StoreText(std::u16string* out, const DefFileToken& token) {
    const char16_t* end = std::find(token.text, token.text + kDefTokenUnits, u'\0');
    if (end - token.text >= static_cast<std::ptrdiff_t>(kFieldMapDefTextLimit)) {
      return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
    }
    out->assign(token.text, end);
    return hr::Ok;
  }
  static HRESULT OnScene(const DefFileTokenList& t, u32, void* user) { return StoreText(&Self(user)->scene_, t[1]); }
  static HRESULT OnBg(const DefFileTokenList& t, u32, void* user) { return StoreText(&Self(user)->bg_, t[1]); }
  static HRESULT OnNameList(const DefFileTokenList& t, u32, void* user) {
    return StoreText(&Self(user)->nameList_, t[1]);
  }

  // Opening the block zeroes all three vectors, so a statement left out of it reads as 0, and a
  // second Camera block replaces the first instead of mixing with it.
  static HRESULT OnCamera(const DefFileTokenList&, u32, void* user) {
    CFieldMapDefData* self = Self(user);
    std::fill(std::begin(self->cameraPosition_), std::end(self->cameraPosition_), 0);
    std::fill(std::begin(self->cameraLook_), std::end(self->cameraLook_), 0);
    std::fill(std::begin(self->cameraUp_), std::end(self->cameraUp_), 0);
    return hr::Ok;
  }
  static HRESULT OnCameraPosition(const DefFileTokenList& t, u32, void* user) {
    ReadFieldMapTriple(t, 1, Self(user)->cameraPosition_);
    return hr::Ok;
  }
  static HRESULT OnCameraLook(const DefFileTokenList& t, u32, void* user) {
    ReadFieldMapTriple(t, 1, Self(user)->cameraLook_);
    return hr::Ok;
  }
  static HRESULT OnCameraUp(const DefFileTokenList& t, u32, void* user) {
    ReadFieldMapTriple(t, 1, Self(user)->cameraUp_);
    return hr::Ok;
  }
  // Nothing is left to do at the end of these blocks: each statement stored its values when it was
  // read.
  static HRESULT OnBlockEnd(const DefFileTokenList&, u32, void*) { return hr::Ok; }

  static HRESULT OnPlace(const DefFileTokenList& t, u32, void* user) { return Self(user)->AddPlace(t[1].text); }
  // Statements inside a Place block work on the place defined last.
  static FieldMapPlace* LastPlace(void* user) {
    CFieldMapDefData* self = Self(user);
    return self->placeCount_ ? &self->places_[self->placeCount_ - 1] : nullptr;
  }
  static HRESULT OnImage(const DefFileTokenList& t, u32, void* user) {
    FieldMapPlace* p = LastPlace(user);
    if (!p) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
    for (size_t i = 0; i < 5; ++i) p->image[i] = ParseIntLiteral(t[1 + i].text);
    return hr::Ok;
  }
  static HRESULT OnPlacePosition(const DefFileTokenList& t, u32, void* user) {
    FieldMapPlace* p = LastPlace(user);
    if (!p) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
    p->positionX = ParseIntLiteral(t[1].text);
    p->positionY = ParseIntLiteral(t[2].text);
    return hr::Ok;
  }
  static HRESULT OnChipName(const DefFileTokenList& t, u32, void* user) {
    FieldMapPlace* p = LastPlace(user);
    if (!p) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
    // Unlike the name of a place, an overlong chip name is cut to 31 characters and accepted. The
    // zero fill keeps the last unit free as its terminator.
    const std::u16string_view name = KeyOf(t[1].text);
    std::fill(std::begin(p->chipName), std::end(p->chipName), u'\0');
    std::copy(name.begin(), name.end(), p->chipName);
    return hr::Ok;
  }
  static HRESULT OnChipPos(const DefFileTokenList& t, u32, void* user) {
    FieldMapPlace* p = LastPlace(user);
    if (!p) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
    p->chipX = ParseIntLiteral(t[1].text);
    p->chipY = ParseIntLiteral(t[2].text);
    return hr::Ok;
  }
  static HRESULT OnChipSize(const DefFileTokenList& t, u32, void* user) {
    FieldMapPlace* p = LastPlace(user);
    if (!p) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
    p->chipWidth = ParseIntLiteral(t[1].text);
    p->chipHeight = ParseIntLiteral(t[2].text);
    return hr::Ok;
  }

  static HRESULT OnAlias(const DefFileTokenList& t, u32, void* user) { return Self(user)->AddAlias(t[1].text); }
  static HRESULT OnAliasPlace(const DefFileTokenList& t, u32, void* user) {
    return Self(user)->SetAliasTarget(t[1].text);
  }
  static HRESULT OnAliasEnd(const DefFileTokenList&, u32, void* user) {
    CFieldMapDefData* self = Self(user);
    // AddRecord zeroes the target, so an empty one here shows that the block had no Place
    // statement. Without this check the alias would be kept although it leads nowhere.
    if (self->aliasCount_ && self->aliases_[self->aliasCount_ - 1].target[0] == u'\0') {
      return Refuse(LW_HERE, u"Alias : エイリアス対象が指定されていません。");
    }
    return hr::Ok;
  }
};

// Each row holds the keyword, the argument pattern (n for a number, s for a text), the handler and
// the table for the block it opens, if any; a row of nulls ends the table. The same word may mean
// different things by block: Position takes three numbers in Camera and two in Place, and Place
// defines a place at the top but names the target inside Alias.
const DefFileStatement* CFieldMapDefData::Statements() {
  using H = Handlers;
  static const DefFileStatement kCamera[] = {{u"Position", u"nnn", &H::OnCameraPosition, nullptr},
                                             {u"Look", u"nnn", &H::OnCameraLook, nullptr},
                                             {u"Up", u"nnn", &H::OnCameraUp, nullptr},
                                             {u"$EndBlock", u"", &H::OnBlockEnd, nullptr},
                                             {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kPlace[] = {{u"Image", u"nnnnn", &H::OnImage, nullptr},
                                            {u"Position", u"nn", &H::OnPlacePosition, nullptr},
                                            {u"ChipName", u"s", &H::OnChipName, nullptr},
                                            {u"ChipPos", u"nn", &H::OnChipPos, nullptr},
                                            {u"ChipSize", u"nn", &H::OnChipSize, nullptr},
                                            {u"$EndBlock", u"", &H::OnBlockEnd, nullptr},
                                            {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kAlias[] = {{u"Place", u"s", &H::OnAliasPlace, nullptr},
                                            {u"$EndBlock", u"", &H::OnAliasEnd, nullptr},
                                            {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kTop[] = {{u"Scene", u"s", &H::OnScene, nullptr},
                                          {u"Bg", u"s", &H::OnBg, nullptr},
                                          {u"NameList", u"s", &H::OnNameList, nullptr},
                                          {u"Camera", u"", &H::OnCamera, kCamera},
                                          {u"Place", u"s", &H::OnPlace, kPlace},
                                          {u"Alias", u"s", &H::OnAlias, kAlias},
                                          {nullptr, nullptr, nullptr, nullptr}};
  return kTop;
}

// Starts from an empty object, yet after a failure it keeps whatever the handlers had stored by
// then. A caller that must not see half a map clears it, as LoadFieldMapDefinitionOf does.
Result CFieldMapDefData::Load(IRFile& file, u32 size, bool binary) {
  Clear();
  // A definition that holds nothing defines no map: the reader is not asked.
  if (size == 0) {
    TraceLog(LW_HERE, kTraceError, u"error : \"%s\" holds no definition", file.ShownAs().c_str());
    return file.Refused(kHrBrokenData);
  }
  // The handlers cast the user pointer straight back to CFieldMapDefData, so it has to be this
  // object and nothing else.
  const HRESULT h = LoadDefinitionFile(file.GetHandle(), size, binary, Statements(), &OnReaderMessage, this);
  if (Succeeded(h)) return h;
  LogHResultError(LW_HERE, h);
  // Whatever stopped the reader (a statement cut short or overwritten, a
  // refused one, a read past the end) is in the file, unless memory ran out.
  return file.Refused(IsOutOfMemoryCode(h) ? h : kHrBrokenData);
}

Result CFieldMapDefData::LoadFile(const char16_t* path, bool binary) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  if (const HRESULT h = file.OpenEx(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting);
      Failed(h)) {
    LogHResultError(LW_HERE, h);
    return DataFileFailure(path, h);
  }
  // From here on the file carries its own name for failures, which Refused relies on; the failure
  // above has to pass the path itself.
  file.SetShownAs(path);
  u64 size = 0;
  if (const HRESULT h = file.GetSize64(&size); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return DataFileFailure(path, h);
  }
  // Load takes a 32-bit size. A file of 4294967301 bytes would be cast down to 5 and read as a
  // tiny definition, so sizes from 2^32 up are refused first.
  if (size >= 0x100000000ull) return file.Refused(TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error"));
  return Load(file, static_cast<u32>(size), binary);
}

// The index maps have to go together with the tables: an entry left behind would make FindPlace
// return a blank record as if it were defined.
void CFieldMapDefData::Clear() {
  places_.fill(FieldMapPlace{});
  aliases_.fill(FieldMapAlias{});
  placeCount_ = aliasCount_ = 0;
  placeIndex_.clear();
  aliasIndex_.clear();
  scene_.clear();
  bg_.clear();
  nameList_.clear();
  for (i32* v : {cameraPosition_, cameraLook_, cameraUp_}) std::fill(v, v + 3, 0);
}

// Looks among the places first and, if allowed, goes through an alias to its target. The second
// lookup does not follow aliases, so the recursion ends after one step. The result points into
// places_ and its contents change with the next Clear or Load.
const FieldMapPlace* CFieldMapDefData::FindPlace(const char16_t* name, bool followAlias) const {
  if (!name) return nullptr;
  const auto it = placeIndex_.find(std::u16string(KeyOf(name)));
  if (it != placeIndex_.end()) return &places_[it->second];
  if (!followAlias) return nullptr;
  const FieldMapAlias* alias = FindAlias(name);
  return alias ? FindPlace(alias->target, false) : nullptr;
}

// Gives the alias record itself, not the place it stands for; FindPlace with followAlias takes
// that further step.
const FieldMapAlias* CFieldMapDefData::FindAlias(const char16_t* name) const {
  if (!name) return nullptr;
  const auto it = aliasIndex_.find(std::u16string(KeyOf(name)));
  return it != aliasIndex_.end() ? &aliases_[it->second] : nullptr;
}

// The count is tested first because AddRecord uses it as the position of the new record, which
// must lie inside the table. Places and aliases are counted apart, but a name taken by either is
// refused for both, so a lookup by name has one possible answer.
HRESULT CFieldMapDefData::RefuseTakenName(const char16_t* what, u32 count, const char16_t* name) const {
  const std::u16string prefix = std::u16string(what) + u" : ";
  if (count >= kFieldMapPlaceMax) return Refuse(LW_HERE, (prefix + u"場所の最大定義数を超えています。").c_str());
  if (FindPlace(name, false)) return Refuse(LW_HERE, (prefix + u"同名の場所が既に定義されています。").c_str());
  if (FindAlias(name)) return Refuse(LW_HERE, (prefix + u"同名のエイリアスが既に定義されています。").c_str());
  return hr::Ok;
}

// A new place or alias: the next record, zeroed, named and indexed.
template <class Record>
HRESULT CFieldMapDefData::AddRecord(const char16_t* what, std::array<Record, kFieldMapPlaceMax>& records, u32& count,
                                    std::map<std::u16string, u32>& index, const char16_t* name) {
  if (HRESULT h = RefuseTakenName(what, count, name); Failed(h)) return h;
  Record& record = records[count];
  // The slot may hold remains of an attempt that failed after this point, so it is wiped before
  // use.
  record = Record{};
  if (HRESULT h = CopyName(record.name, name); Failed(h)) return h;
  record.index = count;
  // RefuseTakenName has already looked for this key, so a clash is not expected; should one occur,
  // the record stays uncounted.
  if (!index.emplace(std::u16string(record.name), count).second) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  // Counting comes last: a failure above leaves the record outside the counted range, and the next
  // attempt uses the same slot again.
  ++count;
  return hr::Ok;
}

HRESULT CFieldMapDefData::AddPlace(const char16_t* name) {
  return AddRecord(u"Place", places_, placeCount_, placeIndex_, name);
}

HRESULT CFieldMapDefData::AddAlias(const char16_t* name) {
  return AddRecord(u"Alias", aliases_, aliasCount_, aliasIndex_, name);
}

// The target must be a place already defined, so in the file an alias comes after its place, and
// an alias of an alias is refused. That is what lets FindPlace stop after one step. A second Place
// statement in the same block replaces the first target.
HRESULT CFieldMapDefData::SetAliasTarget(const char16_t* name) {
  if (!FindPlace(name, false)) {
    TraceLog(LW_HERE, kTraceError, u"Place : 指定された場所 \"%s\" は定義されていません。", name);
    return kHrFieldMapDefRefused;
  }
  if (!aliasCount_) return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
  return CopyName(aliases_[aliasCount_ - 1].target, name);
}

// One object shared by all callers, built on the first call. Loading another map into it replaces
// the contents that earlier lookups point to.
CFieldMapDefData& TheFieldMapDefData() {
  static CFieldMapDefData data;
  return data;
}

Result LoadFieldMapDefinition(CFieldMapDefData* data) { return LoadFieldMapDefinitionOf(data, GetFieldMapSaveData()); }

// Clears the data, resolves the map's name to an entry and its form, opens that entry and has Load
// parse it. On any failure after the null check the data is left empty, so callers cannot go on
// with the previous map by mistake.
Result LoadFieldMapDefinitionOf(CFieldMapDefData* data, const CFieldMapSaveData* state) {
  if (!data) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Whatever fails below, the map that was loaded before is not the one named.
  data->Clear();
  if (!state || state->GetMapName()[0] == u'\0') return TraceLogHr(kHrFieldMapNoName, LW_HERE, kTraceError, u"error");
  char16_t entry[kDataNameUnits] = {};
  bool binary = false;
  if (const Result resolved = ResolveDataEntryName(fieldmapdef::kArchive, entry, state->GetMapName(), &binary);
      Failed(resolved)) {
    TraceLogHr(resolved.Code(), LW_HERE, kTraceError, u"error");
    // An archive that could not be read is named as it failed.
    if (resolved.Fault()) return resolved;
    // Neither form is there: opening the text form names what is missing,
    // the entry or the archive itself (or refuses a name no entry can have).
    const std::u16string text = std::u16string(state->GetMapName()) + u".dtax";
    // A text as long as the buffer would leave no unit for the terminator, so the first failure is
    // returned instead.
    if (text.size() >= kDataNameUnits) return resolved;
    std::copy(text.begin(), text.end(), entry);
    binary = false;
  }
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, fieldmapdef::kArchive, entry, nullptr); Failed(r)) {
    // A definition in neither form is a file not found, whichever way its
    // archive says so.
    if (r.Fault() && r.Fault()->kind == DataFaultKind::Missing) return r.As(hr::FileNotFound);
    return r;
  }
  u32 size = 0;
  // The size is that of the entry, not of the archive around it, and it bounds what Load reads.
  if (const HRESULT h = file.GetSize32(&size); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (Result r = data->Load(file, size, binary); Failed(r)) {
    // A map read in part is no map: nothing of it stays.
    data->Clear();
    return r;
  }
  return hr::Ok;
}

// Numbers that are not there become 0: with three tokens and first at 1, out takes tokens 1 and 2
// and its last element is 0. All three elements are written, so nothing from before remains.
void ReadFieldMapTriple(const DefFileTokenList& tokens, size_t first, i32 (&out)[3]) {
  for (size_t i = 0; i < 3; ++i) out[i] = first + i < tokens.size() ? ParseIntLiteral(tokens[first + i].text) : 0;
}

// An index of 4 or more gives null, which the caller has to check before using the text. The names
// are literals and need not be freed.
const char16_t* GetFieldMapCharacterName(u32 index) {
  static const char16_t* const kNames[4] = {u"灯守", u"渡し守", u"旅の子", u"港の主"};
  return index < 4 ? kNames[index] : nullptr;
}
