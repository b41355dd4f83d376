#pragma once
// The seven forms a player's disk or a packager leaves a data file in, made
// at the file's place, for the tests that check what the player is told of
// each: the form's name and the line told under the file's path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/base/Types.h"

namespace lwfix {

enum class BrokenForm { Missing, Cut, Zeroed, Empty, Folder, Pipe, LinkOut };

struct BrokenFormInfo {
  BrokenForm form;
  const char *name;
  const char16_t *told; // the line the player is told under the file's path
};

inline const std::vector<BrokenFormInfo> &BrokenForms() {
  static const std::vector<BrokenFormInfo> forms = {
      {BrokenForm::Missing, "missing", u"ファイルが見つかりません。"},
      {BrokenForm::Cut, "cut in half", u"ファイルが壊れています。"},
      {BrokenForm::Zeroed, "first 4 KiB zeroed", u"ファイルが壊れています。"},
      {BrokenForm::Empty, "empty", u"ファイルが空です。"},
      {BrokenForm::Folder, "a folder",
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {BrokenForm::Pipe, "a pipe",
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {BrokenForm::LinkOut, "a link out of the data folder",
       u"データフォルダの外を指しています。"},
  };
  return forms;
}

// Puts the file at `path`, whose whole contents are `whole`, in `form`,
// whatever stands there now; a link out leads to `outside`, a copy of the
// file outside the data folder.
inline bool MakeBrokenForm(const std::u16string &path,
                           const std::vector<u8> &whole, BrokenForm form,
                           const std::u16string &outside) {
  const std::string native = plat::Utf16ToUtf8(path);
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  switch (form) {
  case BrokenForm::Missing:
    return !ec;
  case BrokenForm::Cut:
    return WriteFileBytes(native, whole.data(), whole.size() / 2);
  case BrokenForm::Zeroed: {
    std::vector<u8> zeroed = whole;
    std::fill_n(zeroed.begin(), std::min<size_t>(4096, zeroed.size()), u8{0});
    return WriteFileBytes(native, zeroed.data(), zeroed.size());
  }
  case BrokenForm::Empty:
    return WriteFileBytes(native, "", 0);
  case BrokenForm::Folder:
    return std::filesystem::create_directories(native, ec);
  case BrokenForm::Pipe:
    return ::mkfifo(native.c_str(), 0644) == 0;
  case BrokenForm::LinkOut:
    return ::symlink(plat::Utf16ToUtf8(outside).c_str(), native.c_str()) == 0;
  }
  return false;
}

} // namespace lwfix
