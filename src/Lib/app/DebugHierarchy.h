#pragma once
// An empty marker base, shared as a virtual base by task nodes, task works,
// wait objects and many other classes, so a debugger or a diagnostic walk can
// treat them alike. It has no fields and no behaviour.
class CDebugHierarchy {
 public:
  virtual ~CDebugHierarchy() = default;
};
