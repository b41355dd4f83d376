#pragma once
// A file that lives only in memory: a real handle (seekable, duplicable,
// usable by every reader and writer that takes a handle) with no name on
// disk. Saves are built in one and committed whole; loads are checked in
// one before anything on disk or in the game changes.
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace plat {

// An empty memory file open for reading and writing; false with the last error set.
bool CreateMemoryFile(FileHandle* out);
// A memory file holding `data`, positioned at its start.
bool CreateMemoryFileFrom(const void* data, size_t size, FileHandle* out);
// The whole contents of an open file, read from its start; the position is
// left at the end. False with the last error set.
bool ReadAllFromHandle(FileHandle file, std::vector<u8>* out);

}  // namespace plat
