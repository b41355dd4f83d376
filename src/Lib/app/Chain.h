#pragma once
// CChain: the ring node of the program's intrusive lists. An object embeds
// (or derives from) a CChain to be linked into rings: a lone node links to
// itself; a ring is walked from a chosen head's next until the head returns.
#include "platform/base/Types.h"

class CChain {
 public:
  CChain() = default;
  // A node leaves its ring when it is destroyed, so no ring keeps a dangling link.
  virtual ~CChain() { Unlink(); }
  CChain(const CChain&) = delete;
  CChain& operator=(const CChain&) = delete;

  CChain* Next() const { return next_; }
  CChain* Prev() const { return prev_; }
  bool IsLinked() const { return next_ != this; }

  // The embedding class's own back pointer (a task's draw node points to its task).
  void* Owner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

  // Leaves the present ring; the node then links to itself.
  void Unlink();

  // Unlinks `node` from its ring, then links it directly before this node
  // (before = true; for a head that is the tail of its ring) or directly after it.
  void Link(CChain* node, bool before);

  // Key of a ring element for InsertByKey (a task's priority).
  using KeyFn = u32 (*)(const CChain* node);
  // Links `node` before the first element after this head whose key is greater
  // than the node's key, or at the tail. Keys compare unsigned; the head itself
  // counts as key 0 (every head the program uses has key 0), so it never stops the walk.
  void InsertByKey(CChain* node, KeyFn keyOf);

  // Moves the whole ring that `ring` belongs to, starting at `ring`, next to this
  // node: directly after it, or (before = true) directly after its predecessor.
  // A ring that already contains this node is left as it is.
  void Splice(CChain* ring, bool before);

  // Number of nodes after this head.
  u32 Count() const;

 private:
  CChain* next_ = this;
  CChain* prev_ = this;
  void* owner_ = nullptr;
};
