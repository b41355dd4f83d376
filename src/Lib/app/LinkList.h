#pragma once
// CLinkList: a keyed, doubly linked ring of nodes with a pool of spare nodes,
// so that steady use does not allocate. The comparison C decides where a new
// key goes: a node is linked before the first node n for which C(key, n.key)
// holds (std::less: ascending, equal keys in order of insertion; a comparison
// that always holds puts every new node at the front).
#include <functional>
#include <new>

#include "platform/base/Types.h"

template <class K, class V, class C>
class CLinkList;

template <class K, class V, class C = std::less<K>>
class CLinkListNode {
 public:
  CLinkListNode() = default;
  virtual ~CLinkListNode() { Unlink(); }
  CLinkListNode(const CLinkListNode&) = delete;
  CLinkListNode& operator=(const CLinkListNode&) = delete;

  K& Key() { return key_; }
  const K& Key() const { return key_; }
  V& Value() { return value_; }
  const V& Value() const { return value_; }
  CLinkListNode* Next() const { return next_; }
  CLinkListNode* Prev() const { return prev_; }
  // The head of the ring this node belongs to; null for a head or a lone node.
  CLinkListNode* Head() const { return head_; }

  // Leaves the ring. A head with other nodes hands its role to the next node
  // (every other node then points to it). Always true.
  bool Unlink() {
    if (head_ == nullptr && next_ != this) {
      CLinkListNode* newHead = next_;
      newHead->head_ = nullptr;
      for (CLinkListNode* n = newHead->next_; n != this; n = n->next_) n->head_ = newHead;
    }
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = this;
    head_ = nullptr;
    return true;
  }

  // Unlinks `node`, links it before this node and gives it this node's head
  // (or this node, when it is a head).
  void InsertBefore(CLinkListNode* node) {
    if (node == nullptr || node == this) return;
    node->Unlink();
    node->prev_ = prev_;
    node->next_ = this;
    prev_->next_ = node;
    prev_ = node;
    node->head_ = head_ != nullptr ? head_ : this;
  }

 private:
  friend class CLinkList<K, V, C>;
  K key_{};
  V value_{};
  CLinkListNode* head_ = nullptr;
  CLinkListNode* next_ = this;
  CLinkListNode* prev_ = this;
};

template <class K, class V, class C = std::less<K>>
class CLinkList {
 public:
  using Node = CLinkListNode<K, V, C>;

  CLinkList() = default;
  virtual ~CLinkList() { Release(); }
  CLinkList(const CLinkList&) = delete;
  CLinkList& operator=(const CLinkList&) = delete;

  // Iteration: for (auto* n = list.First(); n != list.End(); n = n->Next()).
  Node* First() { return head_.Next(); }
  Node* End() { return &head_; }
  const Node* First() const { return head_.Next(); }
  const Node* End() const { return &head_; }
  bool IsEmpty() const { return head_.Next() == &head_; }
  u32 Count() const {
    u32 n = 0;
    for (const Node* p = First(); p != End(); p = p->Next()) ++n;
    return n;
  }
  u32 PoolCapacity() const { return poolCapacity_; }
  u32 PoolCount() const { return poolCount_; }

  // Re-creates the pool with `count` spare nodes; false (and nothing held)
  // when memory runs out.
  bool CreatePool(u32 count) {
    Release();
    if (count == 0) return true;
    pool_ = new (std::nothrow) Node*[count];
    if (pool_ == nullptr) return false;
    poolCapacity_ = count;
    for (u32 i = 0; i < count; ++i) {
      Node* n = new (std::nothrow) Node();
      if (n == nullptr) {
        Release();
        return false;
      }
      pool_[poolCount_++] = n;
    }
    return true;
  }

  // The last spare node, or a new one when the pool is empty (null without memory).
  Node* AllocNode() {
    if (poolCount_ > 0) return pool_[--poolCount_];
    return new (std::nothrow) Node();
  }

  // Links a node with this key and a copy of the value where C places it.
  Node* Insert(K key, const V* value) {
    Node* n = AllocNode();
    if (n == nullptr) return nullptr;
    n->value_ = value != nullptr ? *value : V{};
    n->key_ = key;
    Node* at = First();
    C less;
    while (at != End() && !less(key, at->key_)) at = at->Next();
    at->InsertBefore(n);
    return n;
  }

  // Unlinks a node of this list and answers the node that followed it (End()
  // after the last); the node goes back to the pool while it has room.
  // Null, and nothing changes, for a node of another list.
  Node* Remove(Node* node) {
    if (node == nullptr || node == &head_ || node->head_ != &head_) return nullptr;
    Node* following = node->Next();
    node->Unlink();
    Recycle(node);
    return following;
  }

  void Clear() {
    for (Node* n = First(); n != End();) n = Remove(n);
  }

  // Clear, then delete every spare node and the pool.
  void Release() {
    Clear();
    for (u32 i = 0; i < poolCount_; ++i) delete pool_[i];
    delete[] pool_;
    pool_ = nullptr;
    poolCapacity_ = poolCount_ = 0;
  }

 private:
  void Recycle(Node* node) {
    if (poolCount_ < poolCapacity_) {
      node->key_ = K{};
      pool_[poolCount_++] = node;
    } else {
      delete node;
    }
  }

  Node head_;
  Node** pool_ = nullptr;
  u32 poolCapacity_ = 0;
  u32 poolCount_ = 0;
};
