/*
 * Runs a modal dialog that walks the folders and answers a path, or nothing when it is not
 * accepted. ChooseFile and ChooseFolder work out a starting folder and put it in a ChooserState on
 * their stack; Run shows the dialog over that state. The dialog procedure turns clicks and buttons
 * into Enter, Accept or a new Fill, and Fill rebuilds the entries and the list rows together, so a
 * row number is also an index into the entries. A change of folder or filter must therefore be
 * followed by Fill.
 */
#include "platform/ui/FileChooser.h"

#include <algorithm>

#include "platform/posix/FileSystem.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"

namespace plat::ui {

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Slashes(std::u16string_view p) {
  std::u16string s(p);
  std::replace(s.begin(), s.end(), u'\\', u'/');
  return s;
}

// Adds a slash only where the folder lacks one: "/" and "a" give "/a", not "//a".
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  return folder.back() == u'/' ? folder + name : folder + u'/' + name;
}

// Trailing slashes go first, so "/a/b/" gives "/a". "/a" gives "/", the root is its own parent,
// and a name without a slash comes back as it is.
std::u16string ParentOf(const std::u16string& folder) {
  std::u16string f = folder;
  while (f.size() > 1 && f.back() == u'/') f.pop_back();
  const size_t slash = f.rfind(u'/');
  if (slash == std::u16string::npos) return f;
  return slash == 0 ? u"/" : f.substr(0, slash);
}

struct Entry {
  std::u16string name;
  bool folder;
};

// Lives on the caller's stack for the whole modal run. The procedure holds it by reference, and
// the result is read from it after the loop ends.
struct ChooserState {
  std::u16string folder;
  std::vector<FileFilter> filters;
  bool files = true;  // false: folders only
  bool mustExist = true;
  std::vector<Entry> entries;
  std::u16string result;
};

// Reads the folder anew and replaces entries, rows and the folder text. Pointers and references
// into the old entries are dead after this call.
void Fill(Dialog& d, ChooserState& s) {
  s.entries.clear();
  std::vector<std::u16string> names;
  ListDirectory(s.folder, &names);
  const int f = d.Item(chooser::Filter).Combo().Selection();
  // A selection outside the filters, as in folder mode where there are none, means no filtering.
  const FileFilter* filter = f >= 0 && f < static_cast<int>(s.filters.size()) ? &s.filters[f] : nullptr;
  for (const std::u16string& n : names) {
    if (n == u"." || n == u"..") continue;
    const bool folder = DirectoryExists(Join(s.folder, n));
    // Patterns apply to files only; folders stay listed under every filter so that the user can
    // still walk through them.
    if (!folder) {
      if (!s.files) continue;
      if (filter && std::none_of(filter->patterns.begin(), filter->patterns.end(),
                                 [&](const std::u16string& p) { return MatchesPattern(n, p); }))
        continue;
    }
    s.entries.push_back({n, folder});
  }
  // Folders come before files, and names compare by character code, so "B" sorts before "a".
  std::sort(s.entries.begin(), s.entries.end(), [](const Entry& a, const Entry& b) {
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  // Put in after the sort so that it is the first row whatever the other names are. The root has
  // no such row.
  if (s.folder != u"/") s.entries.insert(s.entries.begin(), {u"..", true});
  ListPart& list = d.Item(chooser::List).List();
  list.Clear();
  // The slash marks folders on the screen only; the entry keeps the bare name, which is what gets
  // joined to a path.
  for (const Entry& e : s.entries) list.Insert(-1, e.folder ? e.name + u"/" : e.name);
  d.Item(chooser::Folder).SetText(s.folder);
}

void Enter(Dialog& d, ChooserState& s, const std::u16string& name) {
  // The name may belong to an entry that Fill is about to clear, so it is used up here, before
  // that call.
  s.folder = name == u".." ? ParentOf(s.folder) : Join(s.folder, name);
  Fill(d, s);
}

// OK: a folder named or selected is entered; a file ends the dialog.
void Accept(Dialog& d, ChooserState& s) {
  const int row = d.Item(chooser::List).List().Selection();
  const Entry* selected = row >= 0 && row < static_cast<int>(s.entries.size()) ? &s.entries[row] : nullptr;
  if (!s.files) {
    // In folder mode OK always ends the dialog: with the selected folder, or with the current one
    // when nothing or ".." is selected.
    s.result = selected && selected->name != u".." ? Join(s.folder, selected->name) : s.folder;
    d.End(1);
    return;
  }
  std::u16string name = Slashes(d.Item(chooser::Name).Text());
  // With an empty name box OK can only enter the selected folder; otherwise the dialog simply
  // stays open.
  if (name.empty()) {
    if (selected && selected->folder) Enter(d, s, selected->name);
    return;
  }
  // A name starting with a slash is taken as a full path, any other is relative to the folder
  // shown.
  const std::u16string path = name.front() == u'/' ? name : Join(s.folder, name);
  if (DirectoryExists(path)) {
    s.folder = path;
    // The typed text named the folder just entered; left in the box, the next OK would look for it
    // again inside that folder.
    d.Item(chooser::Name).SetText(u"");
    Fill(d, s);
    return;
  }
  // Without mustExist a path to a file that does not exist yet is a valid answer. Otherwise the
  // user is told, and the dialog stays open with the name kept for correction.
  if (s.mustExist && !FileExists(path)) {
    if (Host* h = d.GetHost())
      h->ShowMessageBox(&d, name + u"\nファイルが見つかりません。\nファイル名を確認してください。", d.Caption(),
                        box::Ok | box::IconWarning);
    return;
  }
  s.result = path;
  d.End(1);
}

// Builds the layout in pixels. Folder mode leaves out the name and filter rows and moves the
// buttons up, from 326 to 284, in a dialog 40 pixels shorter.
DialogTemplate ChooserTemplate(std::u16string_view title, bool files) {
  DialogTemplate t;
  t.resourceId = kChooserTemplateId;
  t.caption = title;
  t.font = {u"MS UI Gothic", 9};
  t.pixelUnits = true;
  t.du = {480, files ? 360 : 320};
  t.rows = {
      {10, CtlKind::Static, u"場所 :", {12, 12, 60, 28}, 0},
      {chooser::Folder, CtlKind::Static, u"", {64, 12, 468, 28}, 0},
      {chooser::List, CtlKind::ListView, u"", {12, 34, 468, files ? 260 : 272}, ctl::TabStop | ctl::GroupStart},
  };
  if (files) {
    t.rows.push_back({30, CtlKind::Static, u"ファイル名(&N) :", {12, 270, 120, 290}, 0});
    t.rows.push_back({chooser::Name, CtlKind::Edit, u"", {124, 268, 468, 290}, ctl::TabStop | ctl::GroupStart});
    t.rows.push_back({40, CtlKind::Static, u"ファイルの種類(&T) :", {12, 298, 120, 318}, 0});
    t.rows.push_back({chooser::Filter, CtlKind::Combo, u"", {124, 296, 468, 318}, ctl::TabStop | ctl::GroupStart});
  }
  const int y = files ? 326 : 284;
  t.rows.push_back({1, CtlKind::Button, files ? u"開く(&O)" : u"OK", {288, y, 376, y + 26}, ctl::Default | ctl::TabStop | ctl::GroupStart});
  t.rows.push_back({2, CtlKind::Button, u"キャンセル", {380, y, 468, y + 26}, ctl::TabStop});
  return t;
}

std::optional<std::u16string> Run(Host& host, Dialog* owner, std::u16string_view title, ChooserState& s,
                                  std::u16string_view initialName) {
  // The procedure keeps its own copy of the text, not the caller's view.
  const std::u16string name(initialName);
  auto proc = [&s, name](Dialog& d, const Msg& m) -> intptr_t {
    switch (m.kind) {
      case MsgKind::Init: {
        d.Item(chooser::List).List().AddColumn(u"名前", 440);
        for (const FileFilter& f : s.filters) d.Item(chooser::Filter).Combo().Add(f.description);
        // Selected before Fill below, which reads the selection to decide which files to list.
        if (!s.filters.empty()) d.Item(chooser::Filter).Combo().Select(0);
        d.Item(chooser::Name).SetText(name);
        Fill(d, s);
        return 0;
      }
      case MsgKind::Command:
        if (m.id == 1) Accept(d, s);
        else if (m.id == 2) d.End(2);
        else if (m.id == chooser::Filter && m.code == cmd::SelChange) Fill(d, s);
        return 1;
      case MsgKind::Notify: {
        if (m.id != chooser::List) return 0;
        const auto* n = static_cast<const ListNotice*>(m.ptr);
        if (n->row < 0 || n->row >= static_cast<int>(s.entries.size())) return 0;
        // A copy, because Enter refills the entries while the name is still in use.
        const Entry e = s.entries[n->row];
        if (m.code == notify::ItemChanged && !e.folder) d.Item(chooser::Name).SetText(e.name);
        // A click on a folder opens it.
        if (m.code == notify::Click && e.folder) Enter(d, s, e.name);
        return 0;
      }
      default:
        return 0;
    }
  };
  // Only Accept ends with 1. Cancel and a loop that failed both come out as no answer.
  if (host.RunModal(ChooserTemplate(title, s.files), proc, 0, owner) != 1) return std::nullopt;
  return s.result;
}

}  // namespace

std::vector<FileFilter> ParseFilterList(const char16_t* list) {
  std::vector<FileFilter> out;
  if (list) {
    const char16_t* p = list;
    while (*p) {
      std::u16string desc(p);
      p += desc.size() + 1;
      std::u16string pats(p);
      p += pats.size() + 1;
      FileFilter f{desc, {}};
      size_t start = 0;
      // Cuts the patterns at each ';' and drops empty pieces. For "*.png;*.jpg" the cuts are at 5
      // and at the end, 11; start then becomes 12 and the loop stops.
      while (start <= pats.size()) {
        size_t semi = pats.find(u';', start);
        if (semi == std::u16string::npos) semi = pats.size();
        if (semi > start) f.patterns.push_back(pats.substr(start, semi - start));
        start = semi + 1;
      }
      if (f.patterns.empty()) f.patterns.push_back(u"*.*");
      out.push_back(std::move(f));
      if (pats.empty() && !*p) break;
    }
  }
  if (out.empty()) out.push_back({u"*.*", {u"*.*"}});
  return out;
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  // Taken apart from the general match, where "*.*" would demand a dot and miss a name such as
  // "README".
  if (pattern == u"*.*" || pattern == u"*") return true;
  // Iterative wildcard match with one back-tracking point.
  size_t n = 0, p = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      // The star first matches nothing; its place and the current place in the name are kept for a
      // retry.
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last star takes one more character. With "*.png" and "a.b.png" the first
      // dot fails at "b", the star grows to "a.b", and the rest matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string NearestExistingFolder(std::u16string_view path) {
  std::u16string p(path);
  while (!p.empty()) {
    if (DirectoryExists(p)) return Slashes(p);
    size_t cut = p.rfind(u'\\');
    if (cut == std::u16string::npos) cut = p.rfind(u'/');
    if (cut == std::u16string::npos) return {};
    // Cutting here would leave an empty path, so the root is tested by itself.
    if (cut == 0) return DirectoryExists(u"/") ? u"/" : std::u16string();
    p.resize(cut);
  }
  return {};
}

std::optional<std::u16string> ChooseFile(Host& host, Dialog* owner, std::u16string_view title,
                                         std::u16string_view initialPath, const std::vector<FileFilter>& filters,
                                         bool mustExist) {
  ChooserState s;
  s.filters = filters.empty() ? ParseFilterList(nullptr) : filters;
  s.mustExist = mustExist;
  const std::u16string path = Slashes(initialPath);
  std::u16string name;
  // A folder opens as it is with an empty name box. An existing file opens its folder with the
  // name filled in; a path that does not exist gives only the nearest folder above it.
  if (DirectoryExists(path)) {
    s.folder = path;
  } else {
    s.folder = NearestExistingFolder(path);
    const size_t slash = path.rfind(u'/');
    if (FileExists(path)) name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  }
  // No part of the path exists, so the program's own folder is the start.
  if (s.folder.empty()) s.folder = Slashes(ExecutableFolder());
  return Run(host, owner, title, s, name);
}

std::optional<std::u16string> ChooseFolder(Host& host, Dialog* owner, std::u16string_view title,
                                           std::u16string_view initialFolder) {
  ChooserState s;
  s.files = false;
  s.folder = NearestExistingFolder(initialFolder);
  if (s.folder.empty()) s.folder = Slashes(ExecutableFolder());
  return Run(host, owner, title, s, u"");
}

}  // namespace plat::ui
