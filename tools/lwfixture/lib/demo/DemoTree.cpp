/*
 * Collects loose files and archive entries in memory, then builds the archives and puts everything
 * on disk in one pass. Bad or repeated names are not stored but recorded as faults, and the adding
 * calls return nothing, so callers learn of them through Failed() or the result of Write. Loose
 * files and archives are kept in separate maps, and each adding call checks the other map so that
 * one name cannot stand for both.
 */
#include "lwfixture/lib/demo/DemoTree.h"

#include <algorithm>
#include <filesystem>

#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace lwfix {

namespace {

namespace fs = std::filesystem;

// Names the rows give must stay below the root: no absolute path, no "..".
bool IsPlainRelative(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  size_t start = 0;
  // The `<=` gives a trailing separator one more pass: "a/" ends with an empty part and is
  // refused, as "a//b" is.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // A colon is refused too, since on Windows it could name a drive.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

DemoTree::DemoTree(std::u16string root, std::string sources) : root_(std::move(root)), sources_(std::move(sources)) {
  if (root_.empty() || root_.back() != u'/') root_ += u'/';
}

bool DemoTree::ReadSource(std::string_view name, std::string* text) {
  std::vector<u8> bytes;
  const std::string path = (fs::path(sources_) / std::string(name)).string();
  // On failure *text keeps what it held before.
  if (!ReadFileBytes(path, &bytes)) {
    Fail(path, "cannot read the source");
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

void DemoTree::AddFile(std::string_view relative, std::vector<u8> bytes) {
  const std::string name(relative);
  if (!IsPlainRelative(name) || name.find('\\') != std::string::npos) return Fail(name, "not a plain relative name");
  if (archives_.count(name) || files_.count(name)) return Fail(name, "written twice");
  files_[name] = std::move(bytes);
}

void DemoTree::AddArchiveEntry(std::string_view archive, std::string_view entry, std::vector<u8> bytes) {
  const std::string arc(archive), name(entry);
  if (!IsPlainRelative(arc) || arc.find_first_of("/\\") != std::string::npos || files_.count(arc))
    return Fail(arc, "not an archive name of the data root");
  if (!IsPlainRelative(name) || name.find('/') != std::string::npos) return Fail(arc + ":" + name, "not a plain entry name");
  // Looked up only after both names pass, because operator[] creates the archive and a refused
  // name must not leave an empty one behind.
  std::vector<Entry>& entries = archives_[arc];
  for (const Entry& e : entries) {
    // The archive's names compare without regard to case.
    if (SameNoCase(e.name, name)) return Fail(arc + ":" + name, "written twice");
  }
  entries.push_back({name, std::move(bytes)});
}

void DemoTree::Fail(std::string_view file, std::string_view why) {
  errors_.push_back(std::string(file) + ": " + std::string(why));
}

const std::vector<u8>* DemoTree::FindFile(std::string_view relative) const {
  auto it = files_.find(std::string(relative));
  return it == files_.end() ? nullptr : &it->second;
}

// The name must match in case here, unlike in the duplicate check. The pointer lasts only until
// the next entry is added to the same archive, which may move the entries.
const std::vector<u8>* DemoTree::FindEntry(std::string_view archive, std::string_view entry) const {
  auto it = archives_.find(std::string(archive));
  if (it == archives_.end()) return nullptr;
  for (const Entry& e : it->second)
    if (e.name == entry) return &e.bytes;
  return nullptr;
}

bool DemoTree::Write(std::vector<std::string>* written) {
  // Works on a copy, so the finished archives never join files_ and the tree's contents stay as
  // the rows gave them.
  std::map<std::string, std::vector<u8>> out = files_;
  for (const auto& [arc, entries] : archives_) {
    std::vector<ArcEntry> arcEntries;
    for (const Entry& e : entries) {
      ArcEntry a;
      a.name = plat::Utf8ToUtf16(e.name);
      a.data = e.bytes;
      arcEntries.push_back(std::move(a));
    }
    ArcImages images;
    std::string error;
    if (!BuildSingleArchive(arcEntries, &images, &error)) {
      Fail(arc, error);
      // Goes on after a fault, here and below, so that one run reports every file that fails.
      continue;
    }
    out[arc] = images.index.Bytes();
  }
  const std::string root = plat::Utf16ToUtf8(root_);
  for (const auto& [name, bytes] : out) {
    const fs::path path = fs::path(root) / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Tests ec rather than the return value, as create_directories also returns false when the
    // folder already exists.
    if (ec || !WriteFileBytes(path.string(), bytes.data(), bytes.size())) {
      Fail(path.string(), "cannot write the file");
      continue;
    }
    if (written) written->push_back(name);
  }
  // Faults recorded before this call count as well, so the result can be false although every file
  // was written.
  return !Failed();
}

}  // namespace lwfix
