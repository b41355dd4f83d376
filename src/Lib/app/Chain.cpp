/*
 * Relinks nodes of circular lists; since a ring has no null ends, no operation needs a special
 * case for first or last.
 */
#include "Lib/app/Chain.h"

void CChain::Unlink() {
  prev_->next_ = next_;
  next_->prev_ = prev_;
  next_ = prev_ = this;
}

void CChain::Link(CChain* node, bool before) {
  if (node == nullptr || node == this) return;
  node->Unlink();
  // Read after the Unlink, which may have changed `prev_` if `node` stood there.
  CChain* after = before ? prev_ : this;  // node goes right after `after`
  node->prev_ = after;
  node->next_ = after->next_;
  after->next_->prev_ = node;
  after->next_ = node;
}

void CChain::InsertByKey(CChain* node, KeyFn keyOf) {
  if (node == nullptr || node == this || keyOf == nullptr) return;
  node->Unlink();
  const u32 key = keyOf(node);
  CChain* at = next_;
  while (at != this && keyOf(at) <= key) at = at->next_;
  // Equal keys are passed over: a new 3 in 1, 3, 5 lands before 5.
  at->Link(node, true);
}

void CChain::Splice(CChain* ring, bool before) {
  if (ring == nullptr) return;
  for (CChain* n = ring;;) {
    // Splicing a ring into itself would break it apart.
    if (n == this) return;
    n = n->next_;
    if (n == ring) break;
  }
  CChain* first = ring;
  CChain* last = ring->prev_;
  CChain* after = before ? prev_ : this;
  CChain* follow = after->next_;
  after->next_ = first;
  first->prev_ = after;
  last->next_ = follow;
  follow->prev_ = last;
}

u32 CChain::Count() const {
  u32 n = 0;
  for (const CChain* c = next_; c != this; c = c->next_) ++n;
  return n;
}
