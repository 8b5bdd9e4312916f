// A thread-local with a destructor, the kind the Windows build must not
// have: compiled only so that the check of the build's objects sees what the
// compiler emits for one, and fails if it no longer recognises it.
#include <memory>

std::shared_ptr<int>& zentikThreadLocalCanary() {
  thread_local std::shared_ptr<int> value;
  return value;
}
