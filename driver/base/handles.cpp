#include "base/handles.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// The registry maps every live handle to its kind. The kind is kept here, not
// read from the record, so that a lookup never touches a record another
// thread may be freeing: the answer comes from the map alone, under the lock.
// A lookup is taken on every call, so the registry is split into stripes by
// the handle's address, each with its own lock and map: threads working on
// their own handles take different locks instead of queueing on one (16
// threads fetching row by row spent a tenth of their time there). A handle
// always falls in the same stripe, so its registration, its removal and
// every lookup of it meet under one lock, as before.
struct alignas(64) stripe_t {
  std::mutex lock;
  std::unordered_map<const void *, int> kinds;
};
constexpr unsigned STRIPE_BITS = 6;

stripe_t &stripe(const void *h) {
  static auto *stripes = new stripe_t[1u << STRIPE_BITS];  // lives for the process: handles may be checked during exit
  const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
  return stripes[(a * 0x9E3779B97F4A7C15ull) >> (64 - STRIPE_BITS)];
}

// The connection locks, striped the same way: a connection's record stays a
// plain zero-filled record, and its lock needs no making or unmaking.
struct alignas(64) connection_stripe_t {
  std::mutex lock;
};

}  // namespace

std::mutex &connection_lock(const dbc_handle *dbc) {
  static auto *stripes = new connection_stripe_t[1u << STRIPE_BITS];
  const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(dbc));
  return stripes[(a * 0x9E3779B97F4A7C15ull) >> (64 - STRIPE_BITS)].lock;
}

void init_hgeneric(void *handle, int type) {
  auto *h = static_cast<hgeneric *>(handle);
  h->diagnostics = nullptr;
  h->diagnostic_count = 0;
  h->handle_type = type;
}

void handle_register(void *h) {
  if (!h) return;  // may throw std::bad_alloc; the handle is then not registered
  const int kind = static_cast<const hgeneric *>(h)->handle_type;  // the caller still owns the record alone
  stripe_t &r = stripe(h);
  std::lock_guard<std::mutex> g(r.lock);
  r.kinds[h] = kind;
}

void handle_unregister(void *h) {
  stripe_t &r = stripe(h);
  std::lock_guard<std::mutex> g(r.lock);
  r.kinds.erase(h);
}

bool handle_is_live(const void *h, int type) {
  if (!h) return false;
  stripe_t &r = stripe(h);
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.kinds.find(h);
  return it != r.kinds.end() && (type == 0 || it->second == type);
}
