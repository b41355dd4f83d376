#pragma once
// Font files made visible to this process only, found by any of their family
// names. Adding reads the file through FreeType; nothing is registered with
// the system's font configuration, so other programs never see them.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace plat::font {

struct PrivateFace {
  std::string path;
  i32 faceIndex = 0;
  std::vector<std::u16string> familyNames;
};

class PrivateFontSet {
 public:
  static PrivateFontSet& Instance();

  // Adds every face of the file; answers the number of faces added, 0 when
  // the file is missing or not a font. Adding a file twice counts it twice
  // (one Remove per Add), as the system's own font list does.
  u32 Add(const std::u16string& path);
  // Removes one addition of the file; false when it was not added.
  bool Remove(const std::u16string& path);
  void RemoveAll();

  // The most recently added face with that family name, or null.
  const PrivateFace* Find(std::u16string_view familyName) const;
  size_t FileCount() const { return files_.size(); }

 private:
  PrivateFontSet() = default;
  struct File {
    std::string path;
    std::vector<PrivateFace> faces;
  };
  std::vector<File> files_;
};

}  // namespace plat::font
