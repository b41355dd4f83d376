#pragma once
// Choosing a file to open or a folder, with dialogs of our own: the current
// folder's entries in a list (folders first), a name box and a filter list
// for files. Paths may use '\' or '/'; the answers use '/'.
#include <optional>
#include <string>
#include <vector>

namespace plat::ui {

class Dialog;
class Host;

struct FileFilter {
  std::u16string description;
  std::vector<std::u16string> patterns;  // "*.png", "*.*"
};

// A filter list in the classic form: description and patterns (';'
// between them) as pairs of texts each ended by a zero, the list by a second
// zero. Null or empty gives "*.*".
std::vector<FileFilter> ParseFilterList(const char16_t* list);
// '*' and '?' wildcards, without regard to ASCII case; "*.*" matches every name.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

constexpr int kChooserTemplateId = -2;
namespace chooser {
constexpr int Folder = 11, List = 20, Name = 31, Filter = 41;
}

std::optional<std::u16string> ChooseFile(Host& host, Dialog* owner, std::u16string_view title,
                                         std::u16string_view initialPath, const std::vector<FileFilter>& filters,
                                         bool mustExist);
// Starts in the nearest existing folder at or above `initialFolder`.
std::optional<std::u16string> ChooseFolder(Host& host, Dialog* owner, std::u16string_view title,
                                           std::u16string_view initialFolder);
// The nearest existing folder at or above a path, cutting at the last '\'
// or, failing that, the last '/'; empty when none.
std::u16string NearestExistingFolder(std::u16string_view path);

}  // namespace plat::ui
