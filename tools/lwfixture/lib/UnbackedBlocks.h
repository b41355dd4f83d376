#pragma once
// Pixel blocks of the test's own (plat::BlockSource): each a fresh anonymous
// mapping of its own on small pages only, so that the kernel backs exactly
// the pages that were touched, whatever heap the build links (the
// sanitizers' clear or reuse their blocks, and so back them), whatever ran
// before in the process, and whatever the machine's large-page setting is.
// A test that counts backed pages or kept blocks installs it in a fresh
// process of its own (FreshProcess.h): once installed it stays for the rest
// of the process, since the blocks it handed out may be freed as late as the
// process's last static object.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "platform/posix/BlockSource.h"

namespace lwfix {

class UnbackedBlocks final : public plat::BlockSource {
 public:
  void* Take(size_t bytes) override {
    const size_t mapped = Rounded(bytes);
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // A large page would back its neighbours with the first touched byte.
    (void)madvise(p, mapped, MADV_NOHUGEPAGE);
    std::lock_guard<std::mutex> g(lock_);
    out_[p] = mapped;
    ++taken_;
    return p;
  }
  bool GiveBack(void* block, size_t bytes) override {
    size_t mapped = 0;
    {
      std::lock_guard<std::mutex> g(lock_);
      const auto it = out_.find(block);
      if (it == out_.end()) return false;
      mapped = it->second;
      out_.erase(it);
    }
    (void)bytes;
    munmap(block, mapped);
    return true;
  }
  // Blocks handed out so far, and those not given back yet.
  size_t Taken() {
    std::lock_guard<std::mutex> g(lock_);
    return taken_;
  }
  size_t Out() {
    std::lock_guard<std::mutex> g(lock_);
    return out_.size();
  }

 private:
  static size_t Rounded(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }
  std::mutex lock_;
  std::unordered_map<void*, size_t> out_;
  size_t taken_ = 0;
};

// Installs the process's one UnbackedBlocks (the first call) and answers it.
inline UnbackedBlocks& InstallUnbackedBlocks() {
  static UnbackedBlocks* blocks = [] {
    auto* b = new UnbackedBlocks;  // never freed: see above
    plat::SetBlockSource(b);
    return b;
  }();
  return *blocks;
}

}  // namespace lwfix
