/*
 * Lets the user pick a scenario file and one of its labels, and writes both names into the
 * caller's selection. The files come from a folder and an archive under the data root, and
 * choosing one reads its label table and refills the label list. The selection's address travels
 * as the Init parameter and then stays in the dialog's user data, where the helpers find it. The
 * names are updated at each choice, not on OK, so the caller must go by the returned answer. A
 * tree of options with check marks is kept consistent between groups and items.
 */
#include "Common/DebugControl/ScenarioJumpDialog.h"

#include <algorithm>
#include <set>

#include "Common/FaultNotice.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Trace.h"
#include "Lib/app/VaunArc.h"
#include "platform/base/Keyboard.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"

using namespace plat::ui;
using namespace jumpdlg;

namespace {

constexpr const char16_t* kCaption = u"ScenarioJumbDialog";
constexpr const char16_t* kArchive = u"qel.arc";
constexpr const char16_t* kNoLabel = u"scene が存在していません";
constexpr FaultNotice kUnreadableNotice{u"シナリオファイルを読み込めませんでした。", nullptr, box::IconError};

struct OptionItem {
  intptr_t value;
  const char16_t* text;
};
struct OptionGroup {
  intptr_t value;
  const char16_t* text;
  std::vector<OptionItem> items;
};

// The item values are single bits that run on across the groups: the first ends at 64, the next
// starts at 128. A new item needs a bit that no group uses yet.
const std::vector<OptionGroup>& OptionGroups() {
  static const std::vector<OptionGroup> groups = {
      {kGroupDisplay,
       u"表示",
       {{1, u"バストアップを消去"},
        {2, u"環境効果を消去"},
        {4, u"その他オブジェクトを消去"},
        {8, u"フィルタを消去"},
        {16, u"プリセットフィルタを消去"},
        {32, u"背景を消去"},
        {64, u"フェイスを解除"}}},
      {kGroupSound, u"サウンド", {{128, u"ＢＧＭを停止"}, {256, u"効果音を停止"}}},
      {kGroupOther,
       u"その他",
       {{512, u"コールスタックをクリア"},
        {1024, u"セーブタイトルスタックをクリア"},
        {2048, u"シーンスタックをクリア"},
        {4096, u"ルビ情報をクリア"},
        {8192, u"ハイパーリンク情報をクリア"}}},
  };
  return groups;
}

bool EndsWithBin(std::u16string_view name) {
  if (name.size() < 4) return false;
  std::u16string ext(name.substr(name.size() - 4));
  // Only ASCII letters are folded, which is enough for the extension: "A.BIN" is accepted like
  // "a.bin".
  for (char16_t& c : ext) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return ext == u".bin";
}

// A name joins the list only whole: a cut one would open another file.
void AddName(std::set<std::u16string>* names, std::u16string_view fileName) {
  if (!EndsWithBin(fileName)) return;
  std::u16string_view base = fileName.substr(0, fileName.size() - 4);
  if (base.size() > kNameMax) {
    TraceLog(LW_HERE, kTraceWarning, u"name too long : %s", std::u16string(fileName).c_str());
    return;
  }
  // A file called just ".bin" has no name left and is not listed.
  if (!base.empty()) names->emplace(base);
}

// Merges loose files and archive entries into one sorted set, so a name present in both places
// appears once. A missing archive or an unreadable header still leaves the loose names.
std::set<std::u16string> CollectScenarioNames() {
  std::set<std::u16string> names;
  const std::u16string root = GetDataRoot();
  std::vector<std::u16string> loose;
  if (plat::ListDirectory(root + u"qel", &loose)) {
    for (const std::u16string& n : loose) AddName(&names, n);
  }
  const std::u16string archive = root + kArchive;
  if (!plat::FileExists(archive)) return names;
  u32 version = 0;
  ArchiveHeaderInfo header;
  if (u32 code = ArchiveReadHeader(archive.c_str(), &version, &header); code != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return names;
  }
  for (u32 i = 0; i < header.entryCount; ++i) {
    plat::FileHandle handle = plat::kInvalidFile;
    ArchiveEntryInfo info;
    if (u32 code = ArchiveOpenEntryByIndex(&handle, archive.c_str(), i, nullptr, &info); code != 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      // One entry that does not open is skipped, and the rest are still listed.
      continue;
    }
    // Only the entry's name is wanted, so the handle is closed at once instead of piling up over
    // the loop.
    plat::CloseFile(handle);
    AddName(&names, info.name);
  }
  return names;
}

void Box(Dialog& d, const char16_t* text) {
  if (Host* host = d.GetHost()) host->ShowMessageBox(&d, text, kCaption, box::Ok | box::IconError);
}

// Null until OnInit has stored the pointer, so callers check it.
ScenarioJumpSelection* SelectionOf(Dialog& d) { return reinterpret_cast<ScenarioJumpSelection*>(d.UserData()); }

// Writes up to kNameMax characters and a terminator, so `out` needs room for kNameMax + 1. Longer
// text is cut, which is why over-long names and labels are kept out of the lists beforehand.
void CopyName(char16_t* out, std::u16string_view text) {
  const size_t n = std::min<size_t>(text.size(), kNameMax);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

void TakeSelection(Dialog& d, std::u16string_view file, std::u16string_view label) {
  ScenarioJumpSelection* s = SelectionOf(d);
  if (!s) return;
  CopyName(s->file, file);
  CopyName(s->label, label);
  // The controls are filled from the copied buffers, so the user sees exactly what the caller
  // receives.
  d.Item(kFileText).SetText(s->file);
  d.Item(kLabelText).SetText(s->label);
  d.Item(answer::Ok).Enable(s->file[0] != 0 && s->label[0] != 0);
}

// The jump labels of a scenario file, in table order; a file that does not
// read fails naming it (the archive's entry, or the loose file in its place).
Result ReadLabels(const std::u16string& name, std::vector<std::u16string>* labels) {
  const std::u16string entry = name + u".bin";
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, kArchive, entry.c_str(), nullptr); Failed(r)) return LogResultError(LW_HERE, r);
  u32 size = 0;
  HRESULT h = file.GetSize32(&size);
  // The reader works on a duplicate of the handle, separate from the one `file` holds. If the load
  // fails, the duplicate is closed here; after a successful load this function does not touch it
  // again.
  plat::FileHandle dup = plat::kInvalidFile;
  if (Succeeded(h) && !plat::DuplicateFile(file.GetHandle(), &dup)) h = plat::HResultFromLastError();
  if (Failed(h)) return LogResultError(LW_HERE, h);
  CCdReader3Factor reader;
  if (Failed(h = reader.Load(dup, size))) {
    plat::CloseFile(dup);
    return LogResultError(LW_HERE, file.Refused(h));
  }
  for (u32 i = 0; i < reader.CountA(); ++i) {
    const CdLabel& l = reader.TableA()[i];
    // The name is taken by its stored length, not up to a terminator, and the limit below counts
    // UTF-16 units after the conversion from code page 932.
    std::u16string text = plat::Cp932ToUtf16(std::string_view(l.name, l.length));
    if (text.size() > kNameMax) {
      TraceLog(LW_HERE, kTraceWarning, u"label too long : %s", text.c_str());
      // Left out whole, since CopyName would cut it and so name a different label.
      continue;
    }
    labels->push_back(std::move(text));
  }
  return hr::Ok;
}

// Refills the label list for the chosen file and takes its first label as the selection. It serves
// both the first display and each later change of file.
void LoadLabels(Dialog& d) {
  Control& files = d.Item(kFileList);
  const std::u16string name = files.Combo().ItemText(files.Combo().Selection());
  std::vector<std::u16string> labels;
  if (const Result r = ReadLabels(name, &labels); Failed(r)) {
    // Told over the dialog, naming the file; it offers no label to jump to.
    if (r.Fault()) Box(d, FaultNoticeText(kUnreadableNotice, r).c_str());
    labels.clear();
  }
  Control& list = d.Item(kLabelList);
  list.Combo().Clear();
  for (const std::u16string& l : labels) list.Combo().Add(l);
  const bool any = !labels.empty();
  // The placeholder is only for display: the list is disabled, and TakeSelection below gets an
  // empty label instead of this text.
  if (!any) list.Combo().Add(kNoLabel);
  list.Enable(any);
  d.Item(answer::Ok).Enable(any);
  list.Combo().Select(0);
  TakeSelection(d, name, any ? labels.front() : std::u16string());
}

void BuildOptionTree(Dialog& d) {
  TreePart& tree = d.Item(kOptionTree).Tree();
  tree.Clear();
  for (const OptionGroup& g : OptionGroups()) {
    const TreeItem group = tree.Insert(0, g.text, g.value);
    for (const OptionItem& item : g.items) tree.Insert(group, item.text, item.value);
    tree.Expand(group);
  }
}

// An item's new mark goes to everything below it; a group above is marked
// when all its items are.
void PropagateCheck(TreePart& tree, TreeItem item) {
  // The node already carries its new mark when this runs, and that mark is the one handed down.
  const TreeNode* node = tree.Node(item);
  if (!node) return;
  const bool checked = node->checked;
  std::vector<std::pair<TreeItem, int>> all = tree.Visible(true);
  for (const auto& [handle, depth] : all) {
    // Each node climbs its chain of parents until it meets `item` or the root. The climb starts at
    // the node's parent, so `item` itself is not matched.
    for (TreeItem up = tree.Node(handle)->parent; up != 0; up = tree.Node(up)->parent) {
      if (up == item) {
        tree.Node(handle)->checked = checked;
        break;
      }
    }
  }
  // Runs from the nearest group outwards, because each higher group must see the mark just
  // computed below it. In the sound group, ticking 128 while 256 is ticked marks the group, and
  // clearing either one clears it again.
  for (TreeItem parent = node->parent; parent != 0; parent = tree.Node(parent)->parent) {
    bool allChecked = true;
    for (const auto& [handle, depth] : all) {
      if (tree.Node(handle)->parent == parent) allChecked = allChecked && tree.Node(handle)->checked;
    }
    tree.Node(parent)->checked = allChecked;
  }
}

// Prepares the dialog, or ends it with Cancel after a message when there is no selection to fill
// or no scenario file to offer.
intptr_t OnInit(Dialog& d, ScenarioJumpSelection* s) {
  if (!s) {
    Box(d, u"引数が無効です。");
    d.End(answer::Cancel);
    return 1;
  }
  // Emptied before the search, so that a dialog ending for lack of files leaves both names empty.
  s->file[0] = 0;
  s->label[0] = 0;
  // Must come before LoadLabels, because TakeSelection does nothing while the user data is null.
  d.SetUserData(reinterpret_cast<intptr_t>(s));
  const std::set<std::u16string> names = CollectScenarioNames();
  if (names.empty()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    Box(d, u"qel フォルダ、または qel.arc 内にシナリオファイルがありません。");
    d.End(answer::Cancel);
    return 1;
  }
  Control& files = d.Item(kFileList);
  for (const std::u16string& n : names) files.Combo().Add(n);
  files.Combo().Select(0);
  // Called directly for the preselected first file, so the labels are there without waiting for a
  // SelChange command.
  LoadLabels(d);
  BuildOptionTree(d);
  // Enter in the tree reaches the dialog as OK with the focus left where it
  // is, so that OK can toggle the tree's item.
  d.Hook(kOptionTree, [](Control& c, const Msg& msg, intptr_t* result) {
    if (msg.kind != MsgKind::KeyDown || msg.code != static_cast<int>(plat::vk::kReturn)) return false;
    *result = c.Owner()->Send({MsgKind::Command, answer::Ok, cmd::Clicked});
    return true;
  });
  d.SetFocus(kFileList);
  if (Window* parent = d.ParentWindow()) CenterWindowOn(parent, &d);
  return 0;
}

void OnOk(Dialog& d) {
  Control& tree = d.Item(kOptionTree);
  // With the focus in the tree, OK toggles the selected item and the dialog stays open. The return
  // is taken even when no item is selected, so Enter there cannot end the dialog.
  if (d.Focus() == &tree) {
    if (const TreeNode* n = tree.Tree().Node(tree.Tree().Selection())) d.SetTreeCheck(kOptionTree, n->handle, !n->checked);
    return;
  }
  const ScenarioJumpSelection* s = SelectionOf(d);
  if (s && (s->file[0] != 0 || s->label[0] != 0)) {
    d.End(answer::Ok);
    return;
  }
  Box(d, u"ラベル情報が無いのでジャンプできません。");
}

}  // namespace

const DialogTemplate& ScenarioJumpDialogTemplate() {
  // The rows with id -1 are captions that no code looks up. The other ids are the ones the
  // procedure uses, so both must change together.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.resourceId = kTemplateId;
    d.caption = u"シナリオジャンプ";
    d.du = {260, 206};
    d.font = {u"MS UI Gothic", 9};
    d.rows = {
        {-1, CtlKind::Static, u"ファイル(&F) :", {7, 9, 52, 18}, 0},
        {kFileList, CtlKind::Combo, u"", {56, 7, 253, 19}, ctl::TabStop | ctl::GroupStart},
        {-1, CtlKind::Static, u"ラベル(&L) :", {7, 25, 52, 34}, 0},
        {kLabelList, CtlKind::Combo, u"", {56, 23, 253, 35}, ctl::TabStop | ctl::GroupStart},
        {kOptionTree, CtlKind::TreeView, u"", {7, 41, 253, 150}, ctl::TabStop | ctl::GroupStart | ctl::CheckBoxes},
        {kFileText, CtlKind::Static, u"", {7, 156, 253, 165}, 0},
        {kLabelText, CtlKind::Static, u"", {7, 168, 253, 177}, 0},
        {answer::Ok, CtlKind::Button, u"OK", {143, 184, 195, 199}, ctl::Default | ctl::TabStop | ctl::GroupStart},
        {answer::Cancel, CtlKind::Button, u"キャンセル", {201, 184, 253, 199}, ctl::TabStop},
    };
    return d;
  }();
  return t;
}

// Passes each message to its handler. Every command is answered with 1, even one with no handler
// here, while notices are answered with 0 after the marks have been spread.
intptr_t ScenarioJumpDialogProc(Dialog& d, const Msg& m) {
  switch (m.kind) {
    case MsgKind::Init:
      return OnInit(d, reinterpret_cast<ScenarioJumpSelection*>(m.param));
    case MsgKind::Command:
      if (m.id == kFileList && m.code == cmd::SelChange) {
        LoadLabels(d);
      } else if (m.id == kLabelList && m.code == cmd::SelChange) {
        const ComboPart& files = d.Item(kFileList).Combo();
        const ComboPart& labels = d.Item(kLabelList).Combo();
        // Without a chosen file there is no name to pair the label with, so the selection stays as
        // it was.
        if (files.Selection() >= 0) {
          TakeSelection(d, files.ItemText(files.Selection()), labels.ItemText(labels.Selection()));
        }
      } else if (m.id == answer::Ok) {
        OnOk(d);
      } else if (m.id == answer::Cancel) {
        d.End(answer::Cancel);
      }
      return 1;
    case MsgKind::Notify:
      if (m.id == kOptionTree && m.code == notify::CheckChanged && m.ptr) {
        // The notice names the item whose mark changed; its relatives are worked out from the tree
        // itself.
        PropagateCheck(d.Item(kOptionTree).Tree(), static_cast<const TreeNotice*>(m.ptr)->newItem);
      }
      return 0;
    default:
      return 0;
  }
}

// Runs the dialog modally and answers true only when it ended with OK; without a host it answers
// false and leaves the selection untouched. The selection is written while the dialog runs, so it
// may hold names even after Cancel.
bool ShowScenarioJumpDialog(void*, void* parent, ScenarioJumpSelection* selection) {
  Host* host = CurrentHost();
  if (!host) return false;
  // `parent` is cast only once the host knows it as an open window; otherwise the dialog runs
  // without an owner.
  Dialog* owner = host->IsOpen(parent) ? static_cast<Dialog*>(parent) : nullptr;
  return host->RunModal(ScenarioJumpDialogTemplate(), &ScenarioJumpDialogProc,
                        reinterpret_cast<intptr_t>(selection), owner) == answer::Ok;
}

// Resets the auto and skip modes, the skip flag and the scenario flag, and answers true in every
// case.
bool ResetPlayModes(void*, void*) {
  ResetAutoSkipModes();
  SetSkipFlag(false);
  ClearScenarioFlag();
  return true;
}
