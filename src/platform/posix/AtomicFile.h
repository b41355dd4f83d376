#pragma once
// Replacing a file in one step, for every file a player would miss (the
// system file, the saves): the new contents go to a temporary file beside
// the target, which is flushed and renamed over it, and the folder is
// flushed after the rename. A write that fails at any point removes the
// temporary file and leaves the old file as it was.
//
//   plat::AtomicFileWriter w;
//   if (!w.Begin(path)) ...                 // the last error tells why
//   plat::WriteFile(w.Handle(), data, n, nullptr) ...
//   if (!w.Commit()) ...                    // the old file is still there
//
// The temporary file is the target's path followed by ".tmp". A stale one
// (left by a crash) is removed first; the new one is created exclusively and
// never through a link, so a link planted at that name cannot redirect the
// write to another file.
#include <string>
#include <string_view>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace plat {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abandon(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file for `path`; false with the last error set.
  bool Begin(std::u16string_view path);
  // The temporary file, open for writing (kInvalidFile before Begin).
  FileHandle Handle() const { return file_; }
  // Flushes and closes the temporary file, renames it over the target and
  // flushes the folder. False with the last error set; the temporary file is
  // then gone and, unless the rename itself was done, the old file kept.
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Abandon();

  static std::u16string TempPathFor(std::u16string_view path) { return std::u16string(path) + u".tmp"; }

 private:
  std::string target_, temp_;  // native paths
  FileHandle file_ = kInvalidFile;
};

// Tests that stop the process in the middle of a replacement watch its
// steps: the observer is called on the writing thread with the step's name
// ("created": the empty temporary file exists; "written": its contents are
// written, not yet flushed; "closed": flushed and closed, not yet renamed;
// "renamed": the target replaced, the folder not yet flushed) and the
// target's native path. Null (the default) watches nothing.
using AtomicWriteObserver = void (*)(const char* step, const std::string& target);
void SetAtomicWriteObserver(AtomicWriteObserver observer);

// Writes `size` bytes as the whole new contents of `path` through an
// AtomicFileWriter.
bool WriteFileAtomically(std::u16string_view path, const void* data, size_t size);

}  // namespace plat
