#pragma once
// The scenario file cache of one script thread: up to 10 loaded compiled
// files, most recently used first, each with the MD5 of its bytes. Names
// compare without regard to letter case; when the cache is full the least
// recently used file is dropped.
#include <list>
#include <memory>
#include <string>

#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

constexpr u32 kScenarioFileCacheSize = 10;
constexpr u32 kScenarioNameMax = 128;
// The archive that holds the compiled scenario files and the variable list.
inline constexpr const char16_t* kScenarioArchive = u"qel.arc";

class CPartialFile;

// Opens a data file by archive and entry name (the data-file opener's form).
using ScenarioEntryOpener = Result (*)(CPartialFile* file, const char16_t* archive, const char16_t* entry,
                                       int* fromArchive);
// Installs the opener the scenario files and the variable list are read through.
void SetScenarioEntryOpener(ScenarioEntryOpener opener);
Result OpenScenarioEntry(CPartialFile* file, const char16_t* entry);

class CScenarioFile {
 public:
  struct Entry {
    CCdReader3Factor reader;
    CCdReader3Factor debugReader;  // never loaded: no debug companions are shipped
    char16_t name[kScenarioNameMax + 1] = {};
    u8 digest[16] = {};
    u64 lastWrite = 0;  // FILETIME of the file when it was opened (kept, not consulted)
    std::u16string shownAs;  // the file as the player is shown it
  };

  CScenarioFile() = default;
  virtual ~CScenarioFile() = default;

  // The reader of a file (loaded on a miss), no debug reader, and the file's
  // digest. A file that cannot be read fails with its fault (the entry of
  // the scenario archive, as the player is shown it). `shownAs` (optional)
  // gets the file as the player is shown it, for what its reader later finds
  // missing in it.
  Result Open(const char16_t* name, CCdReader3Factor** reader, CCdReader3Factor** debugReader, u8* digest,
              std::u16string* shownAs = nullptr);
  Result Load(const char16_t* name, Entry* entry);

  u32 Count() const { return static_cast<u32>(entries_.size()); }
  // How many files were read from the data so far (a test hook for reuse).
  u32 LoadCount() const { return loads_; }

 private:
  std::list<std::unique_ptr<Entry>> entries_;
  u32 loads_ = 0;
};
