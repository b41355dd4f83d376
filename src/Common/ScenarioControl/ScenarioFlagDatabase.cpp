/*
 * Builds flag sets from a definition file and offers them for lookup by key, by name or by
 * position. LoadFile opens and measures the file, Load hands the statement tables to the
 * definition reader, and the callbacks fill the database through the same AddSet, AddFlag and
 * AddSeparator that callers can use. Between callbacks the database itself remembers the open set,
 * the last flag and the next index, so the order of statements matters: a flag needs an open set,
 * and an index or comment needs a flag before it.
 */
#include "Common/ScenarioControl/ScenarioFlagDatabase.h"

#include <cstring>
#include <iterator>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "Lib/user/DefFileFormA.h"
#include "platform/base/LastError.h"

namespace {

// Copies `text` into a 64-unit field; false when it does not fit.
bool CopyField(char16_t (&out)[kFlagTextUnits], const char16_t* text) {
  // A field holds 63 units and the terminator: a text of 63 fits, one of 64 is refused with the
  // field left as it was.
  const size_t n = std::char_traits<char16_t>::length(text);
  if (n >= kFlagTextUnits) return false;
  std::memcpy(out, text, n * sizeof(char16_t));
  out[n] = 0;
  return true;
}

HRESULT TooLong(const SourcePos* where) { return TraceLogHr(kHrTextTooLong, where, kTraceError, u"error : text too long"); }

}  // namespace

HRESULT CheckTrue(bool ok) {
  if (ok) return hr::Ok;
  return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
}

// ---- CScenarioFlagInfoSet ---------------------------------------------------

HRESULT CScenarioFlagInfoSet::AddFlag(const char16_t* name, i32 index, const char16_t* comment,
                                      ScenarioFlagRecord** out) {
  if (name == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (flags_.count(name) != 0) return TraceLogHr(kHrAlreadyExists, LW_HERE, kTraceError, u"error : flag \"%s\" exists", name);
  auto record = std::make_unique<ScenarioFlagRecord>();
  record->index = index;
  // Both texts are copied before the set is touched, so a text that is too long leaves no
  // half-added flag behind. A null comment counts as empty.
  if (!CopyField(record->name, name) || !CopyField(record->comment, comment ? comment : u"")) return TooLong(LW_HERE);
  ScenarioFlagRecord* stored = record.get();
  // The list holds bare pointers while flags_ owns the records; moving the unique_ptr into the map
  // does not move the record, so the pointer stays valid.
  order_.push_back(stored);
  flags_.emplace(name, std::move(record));
  if (out) *out = stored;
  return hr::Ok;
}

HRESULT CScenarioFlagInfoSet::AddSeparator(const char16_t* text, ScenarioFlagRecord** out) {
  if (text == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  auto record = std::make_unique<ScenarioFlagRecord>();
  // Separators never enter flags_, so FindFlag and RemoveFlag cannot reach them.
  record->index = -1;
  if (!CopyField(record->name, text)) return TooLong(LW_HERE);
  order_.push_back(record.get());
  if (out) *out = record.get();
  separators_.push_back(std::move(record));
  return hr::Ok;
}

HRESULT CScenarioFlagInfoSet::RemoveFlag(const char16_t* name) {
  if (name == nullptr) return hr::False;
  auto it = flags_.find(name);
  if (it == flags_.end()) return hr::False;
  // The list entry goes first, since erasing from the map destroys the record it points to. Later
  // entries move up one position, but their index values stay.
  std::erase(order_, it->second.get());
  flags_.erase(it);
  return hr::Ok;
}

ScenarioFlagRecord* CScenarioFlagInfoSet::FindFlag(const char16_t* name) {
  if (name == nullptr) return nullptr;
  auto it = flags_.find(name);
  return it == flags_.end() ? nullptr : it->second.get();
}
const ScenarioFlagRecord* CScenarioFlagInfoSet::FindFlag(const char16_t* name) const {
  return const_cast<CScenarioFlagInfoSet*>(this)->FindFlag(name);
}

ScenarioFlagRecord* CScenarioFlagInfoSet::GetFlagAt(int i) {
  return i >= 0 && i < GetCount() ? order_[static_cast<size_t>(i)] : nullptr;
}
const ScenarioFlagRecord* CScenarioFlagInfoSet::GetFlagAt(int i) const {
  return const_cast<CScenarioFlagInfoSet*>(this)->GetFlagAt(i);
}

void CScenarioFlagInfoSet::Clear() {
  order_.clear();
  flags_.clear();
  separators_.clear();
}

HRESULT CScenarioFlagInfoSet::SetName(const char16_t* name) {
  if (name == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return CopyField(name_, name) ? hr::Ok : TooLong(LW_HERE);
}

// ---- CScenarioFlagDatabase --------------------------------------------------

std::u16string CScenarioFlagDatabase::MakeSetKey(const char16_t* first, const char16_t* second, const char16_t* number) {
  // For the tokens system, common and 1 this gives "system" @ common[1], with quotes around the
  // first part only. The number goes in as text, not as a parsed value.
  return u"\"" + std::u16string(first) + u"\" @ " + second + u"[" + number + u"]";
}

HRESULT CScenarioFlagDatabase::AddSet(const char16_t* key, CScenarioFlagInfoSet** out) {
  if (key == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (sets_.count(key) != 0) return TraceLogHr(kHrAlreadyExists, LW_HERE, kTraceError, u"error : set %s exists", key);
  auto set = std::make_unique<CScenarioFlagInfoSet>();
  CScenarioFlagInfoSet* stored = set.get();
  if (!sets_.emplace(key, std::move(set)).second) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if (out) *out = stored;
  return hr::Ok;
}

CScenarioFlagInfoSet* CScenarioFlagDatabase::FindSet(const char16_t* key) {
  if (key == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = sets_.find(key);
  return it == sets_.end() ? nullptr : it->second.get();
}
const CScenarioFlagInfoSet* CScenarioFlagDatabase::FindSet(const char16_t* key) const {
  return const_cast<CScenarioFlagDatabase*>(this)->FindSet(key);
}

CScenarioFlagInfoSet* CScenarioFlagDatabase::GetSetAt(int i) {
  if (i < 0 || i >= GetCount()) return nullptr;
  // A map has no random access, so this walks i steps from the first key.
  return std::next(sets_.begin(), i)->second.get();
}
const CScenarioFlagInfoSet* CScenarioFlagDatabase::GetSetAt(int i) const {
  return const_cast<CScenarioFlagDatabase*>(this)->GetSetAt(i);
}

void CScenarioFlagDatabase::Clear() {
  sets_.clear();
  currentSet_ = nullptr;
  currentFlag_ = nullptr;
  nextIndex_ = 0;
}

// Statement callbacks of the definition reader; user is the database that Load passes in. They are
// nested in the class to reach its private parse state, and they read a statement's arguments from
// t[1] on.
struct CScenarioFlagDatabase::Handlers {
  static CScenarioFlagDatabase* Db(void* user) { return static_cast<CScenarioFlagDatabase*>(user); }

  static HRESULT NoFlag() {
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"flag が定義されていません。");
  }

  static HRESULT OnFlags(const DefFileTokenList& t, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    const std::u16string key = MakeSetKey(t[1].text, t[2].text, t[3].text);
    // A key may have at most 259 units, which leaves room for a terminator within
    // kFlagSetKeyUnits.
    if (key.size() >= kFlagSetKeyUnits) return TooLong(LW_HERE);
    CScenarioFlagInfoSet* set = nullptr;
    HRESULT h = db->AddSet(key.c_str(), &set);
    if (Failed(h)) return h;
    if (Failed(h = set->SetName(t[2].text))) return h;
    set->SetValue(ParseIntLiteral(t[3].text));
    db->currentSet_ = set;
    db->currentFlag_ = nullptr;
    db->nextIndex_ = 0;
    return hr::Ok;
  }

  static HRESULT OnFlag(const DefFileTokenList& t, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    if (db->currentSet_ == nullptr) return CheckTrue(false);
    ScenarioFlagRecord* record = nullptr;
    // The flag gets its running index at once; an index statement after it overrides that. The
    // counter moves only when the add succeeds, so a refused flag uses up no number.
    HRESULT h = db->currentSet_->AddFlag(t[1].text, db->nextIndex_, u"", &record);
    if (Failed(h)) return h;
    db->currentFlag_ = record;
    ++db->nextIndex_;
    return hr::Ok;
  }

  static HRESULT OnIndex(const DefFileTokenList& t, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    if (db->currentFlag_ == nullptr) return NoFlag();
    db->currentFlag_->index = ParseIntLiteral(t[1].text);
    // Numbering goes on from the given value: after index 10 the next flag gets 11 unless it
    // states its own.
    db->nextIndex_ = db->currentFlag_->index + 1;
    return hr::Ok;
  }

  static HRESULT OnComment(const DefFileTokenList& t, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    if (db->currentFlag_ == nullptr) return NoFlag();
    // Cut to 63 units, so the copy cannot fail and its result needs no check; a long comment is
    // shortened here, whereas AddFlag refuses one.
    const std::u16string text = std::u16string(t[1].text).substr(0, kFlagTextUnits - 1);
    CopyField(db->currentFlag_->comment, text.c_str());
    return hr::Ok;
  }

  static HRESULT OnSeparator(const DefFileTokenList& t, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    if (db->currentSet_ == nullptr) return CheckTrue(false);
    HRESULT h = db->currentSet_->AddSeparator(t[1].text, nullptr);
    // Closing the flag makes an index or comment right after a separator fail through NoFlag. The
    // counter is left alone, so separators use up no number.
    db->currentFlag_ = nullptr;
    return h;
  }

  static HRESULT OnEnd(const DefFileTokenList&, u32, void* user) {
    CScenarioFlagDatabase* db = Db(user);
    db->currentSet_ = nullptr;
    db->currentFlag_ = nullptr;
    db->nextIndex_ = 0;
    return hr::Ok;
  }

  static void OnError(const SourcePos* where, const char16_t* message, void*) {
    TraceDebugString(where, u"%s\n", message);
  }
};

HRESULT CScenarioFlagDatabase::Load(plat::FileHandle file, u32 size, void*) {
  // The form string has one letter for each argument its callback reads: "ssn" goes with t[1] to
  // t[3] in OnFlags. These statements hang under flags in kTop, which is what opens a set for
  // them.
  static const DefFileStatement kBlock[] = {{u"flag", u"s", &Handlers::OnFlag, nullptr},
                                            {u"index", u"n", &Handlers::OnIndex, nullptr},
                                            {u"comment", u"s", &Handlers::OnComment, nullptr},
                                            {u"separator", u"s", &Handlers::OnSeparator, nullptr},
                                            {u"$EndBlock", u"", &Handlers::OnEnd, nullptr},
                                            {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kTop[] = {{u"flags", u"ssn", &Handlers::OnFlags, kBlock},
                                          {nullptr, nullptr, nullptr, nullptr}};
  Clear();
  const HRESULT h = LoadDefinitionFile(file, size, false, kTop, &Handlers::OnError, this);
  // Reset here too, because a failed read can stop inside a block before OnEnd has run. Sets added
  // before the failure stay in the database.
  currentSet_ = nullptr;
  currentFlag_ = nullptr;
  nextIndex_ = 0;
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

Result CScenarioFlagDatabase::LoadFile(const char16_t* path, void* user) {
  if (path == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::File file;
  if (!file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting))
    return DataFileFailure(path, TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error"));
  FileOffset64 size{};
  HRESULT h = GetFileSize64(file.Get(), &size);
  // Load takes a 32-bit size, so 4 GiB and more is refused. This must come before the empty check:
  // a file of exactly 4 GiB has a low half of 0 and would pass for empty.
  if (Succeeded(h) && size.high != 0) h = TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : file too large");
  // An empty file's read meets its end at once.
  if (Succeeded(h) && size.low == 0) h = hr::HandleEof;
  if (Succeeded(h)) h = Load(file.Get(), size.low, user);
  return Failed(h) ? DataFileFailure(path, DefFileFaultCode(h)) : Result(h);
}
