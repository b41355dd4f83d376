#pragma once
// Where the fresh pixel blocks of kOwnMappingHeapBytes and more come from
// (LargePages.h), in place of the heap and the mappings of the program's
// own: a test that counts the pages the kernel backs (which canvas tiles a
// copy left untouched, which freed blocks are kept) hands out blocks whose
// pages nothing backs before they are written, whatever heap the build
// links and whatever ran before in the process. Kept blocks (KeptBlocks.h)
// still stand in front of it: a kept block is taken before a fresh one is
// asked for.
#include <cstddef>

namespace plat {

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // A fresh block of `bytes`, every byte zero; null when memory runs out.
  // Any thread.
  virtual void* Take(size_t bytes) = 0;
  // Takes back a block of `bytes`; false when the block is not one this
  // source handed out (it goes back where it came from then). Any thread.
  virtual bool GiveBack(void* block, size_t bytes) = 0;
};

// Installs `source` for the blocks asked for from now on (null: the heap's
// and the program's own again). A source stays installed, and alive, as
// long as a block it handed out is in use or kept.
void SetBlockSource(BlockSource* source);

}  // namespace plat
