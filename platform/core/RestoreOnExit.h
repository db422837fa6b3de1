// A value set for the rest of a scope and put back however the scope ends.
#pragma once

#include <utility>

namespace ampwise {

// Sets `target` to `value` now and restores its old value when the guard goes, also when an
// exception passes.
template <class T>
class TRestoreOnExit {
public:
  TRestoreOnExit(T& target, T value) : FTarget(target), FSaved(target) { target = std::move(value); }
  ~TRestoreOnExit() { FTarget = std::move(FSaved); }
  TRestoreOnExit(const TRestoreOnExit&) = delete;
  TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;

private:
  T& FTarget;
  T FSaved;
};

}  // namespace ampwise
