/*
 * Runs the file and folder choosers on the main thread and hands the choice back through the
 * caller's path buffer. Both functions wait for the answer, so their lambdas can capture locals by
 * reference. The buffer is written only after a choice; with no host or on Cancel it keeps its old
 * text.
 */
#include "Common/Utilitys/ChooseDialog.h"

#include <string>

#include "Lib/app/StringUtility.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/Host.h"

namespace {

void CopyOut(const std::u16string& from, char16_t* to) {
  // At most 519 units are copied, which leaves the last of the 520 for the terminator.
  const size_t n = std::min<size_t>(from.size(), kChooseDialogPathChars - 1);
  from.copy(to, n);
  to[n] = 0;
}

plat::ui::Dialog* OwnerDialog(plat::ui::Host* host, void* owner) {
  return host->IsOpen(owner) ? static_cast<plat::ui::Dialog*>(owner) : nullptr;
}

}  // namespace

bool ChooseFileDialog(char16_t* path, void* owner, const char16_t* title, const char16_t* filter) {
  if (!path) return false;
  const std::u16string start(path, std::char_traits<char16_t>::length(path) < kChooseDialogPathChars
                                       ? std::char_traits<char16_t>::length(path)
                                       : kChooseDialogPathChars - 1);
  return plat::ui::AskOnMainThread([&]() -> int {
           plat::ui::Host* host = plat::ui::CurrentHost();
           if (!host) return 0;
           auto chosen = plat::ui::ChooseFile(*host, OwnerDialog(host, owner), title ? title : u"", start,
                                              plat::ui::ParseFilterList(filter), true);
           if (!chosen) return 0;
           CopyOut(*chosen, path);
           return 1;
         }) != 0;
}

bool ChooseFolderDialog(char16_t* path, void* owner, const char16_t* title) {
  if (!path) return false;
  plat::ui::AskOnMainThread([&]() -> int {
    plat::ui::Host* host = plat::ui::CurrentHost();
    if (!host) return 0;
    auto chosen = plat::ui::ChooseFolder(*host, OwnerDialog(host, owner), title ? title : u"", path);
    if (!chosen) return 0;
    // Room for the separator AppendBackslash adds.
    std::u16string folder = chosen->substr(0, kChooseDialogPathChars - 2);
    // The folder has at most 518 units here, so separator and terminator still fit in 520.
    CopyOut(folder, path);
    AppendBackslash(path);
    return 1;
  });
  // Cancel with a non-empty starting path therefore also answers true.
  return path[0] != 0;
}
