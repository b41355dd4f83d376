#pragma once
// File objects over memory files (platform/posix/MemoryFile.h): save data is
// built and checked in one of these, through the same readers and writers
// that serve files on disk.
#include <vector>

#include "Lib/app/File.h"

// Opens `file` on a new memory file holding a copy of `data` (none: empty),
// positioned at its start.
HRESULT OpenMemoryFile(CRWFile* file, const void* data = nullptr, size_t size = 0);
inline HRESULT OpenMemoryFile(CRWFile* file, const std::vector<u8>& bytes) {
  return OpenMemoryFile(file, bytes.data(), bytes.size());
}
// The whole contents of an open file; its position ends behind the last byte.
HRESULT ReadWholeFileObject(IRFile* file, std::vector<u8>* out);
