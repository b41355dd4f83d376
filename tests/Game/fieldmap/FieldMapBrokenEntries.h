#pragma once
// An entry of "fm.arc" in the forms a packager or a disk leaves it in, with
// the archive written whole around it: missing, cut in half, its first 64
// bytes zeroed, or of length 0; and what the player is told of each.
#include <algorithm>
#include <string>
#include <vector>

#include "lwfixture/lib/ArcWriter.h"

namespace fmtest {

enum class EntryForm { Missing, Cut, Zeroed, Empty };

struct EntryFormInfo {
  EntryForm form;
  const char* name;
  const char16_t* told;  // the line under the entry's name
};

inline const std::vector<EntryFormInfo>& BrokenEntryForms() {
  static const std::vector<EntryFormInfo> forms = {
      {EntryForm::Missing, "missing", u"ファイルが見つかりません。"},
      {EntryForm::Cut, "cut in half", u"ファイルが壊れています。"},
      {EntryForm::Zeroed, "first 64 bytes zeroed", u"ファイルが壊れています。"},
      {EntryForm::Empty, "empty", u"ファイルが空です。"},
  };
  return forms;
}

// The entries with the one named `name` in `form`.
inline std::vector<lwfix::ArcEntry> WithBrokenEntry(std::vector<lwfix::ArcEntry> entries, const std::u16string& name,
                                                    EntryForm form) {
  std::vector<lwfix::ArcEntry> out;
  for (lwfix::ArcEntry& e : entries) {
    if (e.name == name) {
      if (form == EntryForm::Missing) continue;
      if (form == EntryForm::Cut) e.data.resize(e.data.size() / 2);
      if (form == EntryForm::Zeroed) std::fill_n(e.data.begin(), std::min<size_t>(64, e.data.size()), u8{0});
      if (form == EntryForm::Empty) e.data.clear();
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace fmtest
