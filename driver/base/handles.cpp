#include "base/handles.h"
#include "base/diag.h"

#include <mutex>
#include <unordered_set>

namespace {

std::mutex &registry_lock() {
  static std::mutex m;
  return m;
}
std::unordered_set<const void *> &registry() {
  static auto *set = new std::unordered_set<const void *>;  // lives for the process
  return *set;
}

}  // namespace

void init_hgeneric(void *handle, int type) {
  auto *h = static_cast<hgeneric *>(handle);
  h->diagnostics = nullptr;
  h->diagnostic_count = 0;
  h->handle_type = type;
}

void handle_register(void *h) {
  std::lock_guard<std::mutex> g(registry_lock());
  registry().insert(h);
}

void handle_unregister(void *h) {
  std::lock_guard<std::mutex> g(registry_lock());
  registry().erase(h);
}

bool handle_is_live(const void *h, int type) {
  if (!h) return false;
  {
    std::lock_guard<std::mutex> g(registry_lock());
    if (!registry().count(h)) return false;
  }
  return type == 0 || static_cast<const hgeneric *>(h)->handle_type == type;
}
