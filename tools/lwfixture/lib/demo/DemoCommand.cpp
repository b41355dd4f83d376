// The "demo-data" sub-command: writes the demo game's tree.
#include <cstdio>
#include <filesystem>
#include <set>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "platform/base/Text.h"
#include "platform/posix/SettingsStore.h"

#ifndef LW_DEMO_SOURCE_DIR
// Used when the build defines no folder of its own; being relative, it depends on the directory
// the command is started from.
#define LW_DEMO_SOURCE_DIR "demo"
#endif

namespace lwfix {

namespace {

namespace fs = std::filesystem;

// One name per line, relative to the data root. WriteDemoData writes it at the end of a run and
// RemoveEarlierRun reads it at the start of the next.
constexpr const char* kListName = ".demo-files";

// Removes what an earlier run wrote (named in its list) so that no stale
// file is left to override an archive entry; anything else, SaveData/ in
// particular, stays.
void RemoveEarlierRun(const fs::path& root) {
  std::vector<u8> list;
  // With no readable list, as on a first run, nothing is removed.
  if (!ReadFileBytes((root / kListName).string(), &list)) return;
  const std::string text(list.begin(), list.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts as a name.
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    start = end + 1;
    // Normalising first lets the test below look at the leading component alone: "a/../../x"
    // becomes "../x" and "a/../SaveData/x" becomes "SaveData/x", and both are skipped.
    const fs::path rel = fs::path(name).lexically_normal();
    if (name.empty() || rel.is_absolute() || *rel.begin() == ".." || *rel.begin() == "SaveData") continue;
    std::error_code ec;
    // symlink_status does not follow a link in the last component, so a listed name that is now a
    // link or a folder stays. A failed removal is ignored.
    if (fs::is_regular_file(fs::symlink_status(root / rel, ec))) fs::remove(root / rel, ec);
  }
}

}  // namespace

std::string DemoSourceFolder() { return LW_DEMO_SOURCE_DIR; }

std::u16string DemoDataRoot(const std::string& out) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(out), ec).lexically_normal();
  std::string s = abs.string();
  // The closing slash is needed because callers append names directly, as in root +
  // u"install.ini"; "/tmp/a" becomes "/tmp/a/".
  if (s.empty() || s.back() != '/') s += '/';
  return plat::Utf8ToUtf16(s);
}

bool WriteInstallSettings(const std::u16string& root) {
  plat::SettingsStore store;
  const std::u16string key = std::u16string(kInstallKey);
  store.CreateKey(key);
  if (!store.SetString(key, u"Install", root) || !store.SetString(key, u"Data", root) ||
      !store.SetString(key, u"Voice", root + u"voice/"))
    return false;
  store.SetDword(key, u"Patch", 1);
  store.SetDword(key, u"SoundOff", 0);
  store.SetDword(key, u"MultiUser", 0);
  return store.Save(root + u"install.ini");
}

// A row that fails without reporting a fault gets a general one here, so tree.Failed() tells
// callers about every failed row. notAvailable must not be null, unlike the statuses of
// RunDemoRows.
RowStatus RunDemoRow(const DemoRow& row, DemoTree& tree, std::vector<std::string>* notAvailable) {
  const RowStatus status = row.write(tree);
  if (status == RowStatus::NotAvailable) {
    for (const std::string& file : row.files) notAvailable->push_back(file + " (" + row.owner + ")");
  } else if (status == RowStatus::Failed && !tree.Failed()) {
    tree.Fail(row.files.empty() ? row.owner : row.files.front(), "the row failed");
  }
  return status;
}

bool RunDemoRows(DemoTree& tree, std::vector<std::string>* notAvailable, std::vector<RowStatus>* statuses) {
  // A failed row does not stop the loop, so one run gathers the faults of several rows. A row that
  // is not available does not make the result false.
  for (const DemoRow& row : DemoRows()) {
    const RowStatus status = RunDemoRow(row, tree, notAvailable);
    if (statuses) statuses->push_back(status);
  }
  return !tree.Failed();
}

std::string DemoRowsRecord(const std::vector<RowStatus>& statuses) {
  std::string text;
  const std::vector<DemoRow>& rows = DemoRows();
  // Status i belongs to row i, which holds only for statuses gathered by RunDemoRows in table
  // order; the shorter of the two lists ends the record.
  for (size_t i = 0; i < rows.size() && i < statuses.size(); ++i)
    text += std::string(statuses[i] == RowStatus::Written        ? kRowWritten
                        : statuses[i] == RowStatus::NotAvailable ? kRowNotAvailable
                                                                 : "failed") +
            "\t" + rows[i].owner + "\n";
  return text;
}

int WriteDemoData(const std::string& out, const std::string& sources) {
  const std::u16string root = DemoDataRoot(out);
  const fs::path rootPath(plat::Utf16ToUtf8(root));
  std::error_code ec;
  fs::create_directories(rootPath, ec);
  if (ec || !fs::is_directory(rootPath, ec)) {
    std::fprintf(stderr, "lwfixture demo-data: cannot make the folder %s\n", rootPath.string().c_str());
    return 1;
  }
  // This has to come before the tree is written, or it would delete new files that share a name
  // with old ones.
  RemoveEarlierRun(rootPath);
  DemoTree tree(root, sources);
  std::vector<std::string> notAvailable, written;
  std::vector<RowStatus> statuses;
  RunDemoRows(tree, &notAvailable, &statuses);
  for (const std::string& line : notAvailable) std::printf("not available: %s\n", line.c_str());
  // Each stage runs only if the ones before left no fault, so a failed row keeps the tree from
  // being written at all.
  if (!tree.Failed()) tree.Write(&written);
  if (!tree.Failed() && !WriteInstallSettings(root)) tree.Fail(plat::Utf16ToUtf8(root + u"install.ini"), "cannot write the file");
  if (tree.Failed()) {
    for (const std::string& e : tree.Errors()) std::fprintf(stderr, "lwfixture demo-data: %s\n", e.c_str());
    return 1;
  }
  // The settings do not go through the tree, so their name is added by hand for the next run to
  // remove.
  written.push_back("install.ini");
  std::string list;
  for (const std::string& name : written) list += name + "\n";
  if (!WriteFileBytes((rootPath / kListName).string(), list.data(), list.size())) {
    std::fprintf(stderr, "lwfixture demo-data: cannot write %s\n", (rootPath / kListName).string().c_str());
    return 1;
  }
  const std::string record = DemoRowsRecord(statuses);
  if (!WriteFileBytes((rootPath / kDemoRowsName).string(), record.data(), record.size())) {
    std::fprintf(stderr, "lwfixture demo-data: cannot write %s\n", (rootPath / kDemoRowsName).string().c_str());
    return 1;
  }
  return 0;
}

int RunDemoDataCommand(const CommandArgs& args) {
  std::string sources = DemoSourceFolder(), out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sources" && i + 1 < args.size()) {
      sources = args[++i];
    } else if (out.empty() && args[i].rfind("--", 0) != 0) {
      out = args[i];
    } else {
      // An empty out doubles as the error mark. A second folder, an unknown option or "--sources"
      // without a value ends here, and the break keeps a later argument from filling out again.
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: lwfixture demo-data [--sources DIR] OUT\n");
    return 2;
  }
  return WriteDemoData(out, sources);
}

}  // namespace lwfix
