#pragma once
// The demo game's tree while it is being made: every row of the demo-data
// command adds its files here, loose under the data root or as entries of
// an archive, and the command writes them all at the end (archives after
// every row, so several rows can fill one archive). Nothing is written
// twice: a second file or entry of the same name is a fault of the rows.
//
//   RowStatus WriteMyScreenRow(DemoTree& tree) {
//     tree.AddArchiveEntry("wnd.arc", "MyScreen.wag", BuildMyScreenWag());
//     tree.AddFile("my0000.bin", bytes);        // <data root>my0000.bin
//     return RowStatus::Written;
//   }
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

class DemoTree {
 public:
  // root: the data root as the install settings name it, ending with '/';
  // sources: the folder of the committed text sources ("demo/").
  DemoTree(std::u16string root, std::string sources);

  const std::u16string& Root() const { return root_; }
  // Reads a text source below the sources folder ("main2.scn"); false, with
  // the fault recorded, when it cannot be read.
  bool ReadSource(std::string_view name, std::string* text);

  // A loose file; `relative` is UTF-8 with '/' between folders ("voice/v0000").
  void AddFile(std::string_view relative, std::vector<u8> bytes);
  // An entry of an archive of the data root ("gd.arc"); the entry name is
  // UTF-8 and may hold '\' folders ("anim\\ring.def"). Entries keep the
  // order they were added in as their entry numbers.
  void AddArchiveEntry(std::string_view archive, std::string_view entry, std::vector<u8> bytes);
  // Records a fault naming the file; the run then ends with a failure.
  void Fail(std::string_view file, std::string_view why);

  bool Failed() const { return !errors_.empty(); }
  const std::vector<std::string>& Errors() const { return errors_; }

  // What the rows gave, for the checks of the tests.
  const std::map<std::string, std::vector<u8>>& Files() const { return files_; }
  struct Entry {
    std::string name;
    std::vector<u8> bytes;
  };
  const std::map<std::string, std::vector<Entry>>& Archives() const { return archives_; }
  const std::vector<u8>* FindFile(std::string_view relative) const;
  const std::vector<u8>* FindEntry(std::string_view archive, std::string_view entry) const;

  // Builds the archives and writes every file below the root; false with the
  // faults in Errors() (each naming its file) when anything fails. The names
  // written, relative to the root, go to *written in byte order.
  bool Write(std::vector<std::string>* written);

 private:
  std::u16string root_;
  std::string sources_;
  std::map<std::string, std::vector<u8>> files_;
  std::map<std::string, std::vector<Entry>> archives_;
  std::vector<std::string> errors_;
};

}  // namespace lwfix
