#include "base/handles.h"

#include <mutex>
#include <unordered_map>

namespace {

// The registry maps every live handle to its kind. The kind is kept here, not
// read from the record, so that a lookup never touches a record another
// thread may be freeing: the answer comes from the map alone, under the lock.
// The lock is held only for one hash lookup or update; it is taken on every
// call.
struct registry_t {
  std::mutex lock;
  std::unordered_map<const void *, int> kinds;
};

registry_t &registry() {
  static auto *r = new registry_t;  // lives for the process: handles may be checked during exit
  return *r;
}

}  // namespace

void init_hgeneric(void *handle, int type) {
  auto *h = static_cast<hgeneric *>(handle);
  h->diagnostics = nullptr;
  h->diagnostic_count = 0;
  h->handle_type = type;
}

void handle_register(void *h) {
  if (!h) return;  // may throw std::bad_alloc; the handle is then not registered
  const int kind = static_cast<const hgeneric *>(h)->handle_type;  // the caller still owns the record alone
  registry_t &r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.kinds[h] = kind;
}

void handle_unregister(void *h) {
  registry_t &r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.kinds.erase(h);
}

bool handle_is_live(const void *h, int type) {
  if (!h) return false;
  registry_t &r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.kinds.find(h);
  return it != r.kinds.end() && (type == 0 || it->second == type);
}
