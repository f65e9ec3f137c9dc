#include "descriptor/descriptors.h"

#include <cstdlib>
#include <cstring>

namespace {

// Replaces the record array with one of `slots` records; records 0 .. keep
// are copied, the rest zero-filled. Value buffers of records beyond `keep`
// cannot exist: growth only adds records.
bool resize_records(desc_handle *desc, int slots, int keep) {
  auto *fresh = static_cast<desc_record *>(calloc(static_cast<size_t>(slots), sizeof(desc_record)));
  if (!fresh) return false;
  int n = 0;
  if (desc->records && keep >= 0) {
    n = keep + 1;
    if (n > desc->capacity) n = desc->capacity;
    if (n > slots) n = slots;
    memcpy(fresh, desc->records, static_cast<size_t>(n) * sizeof(desc_record));
    // Records that point at their own cache keep doing so at the new address.
    for (int i = 0; i < n; i++) {
      const desc_record &was = desc->records[i];
      desc_record &now = fresh[i];
      if (was.data_ptr == static_cast<const void *>(was.value_inline)) now.data_ptr = now.value_inline;
      if (was.indicator_ptr == static_cast<const void *>(&was.value_length))
        now.indicator_ptr = &now.value_length;
      if (was.octet_length_ptr == static_cast<const void *>(&was.value_length))
        now.octet_length_ptr = &now.value_length;
    }
    // Value buffers of records that do not survive the copy are released.
    for (int i = n; i < desc->capacity; i++) free(desc->records[i].value_buffer);
  }
  free(desc->records);
  desc->records = fresh;
  desc->capacity = static_cast<SQLSMALLINT>(slots);
  ++desc->records_epoch;
  return true;
}

// Records above the count are not in use (SQLFreeStmt's unbind and reset
// only lower the count): when the count rises to `n`, records count + 1 ..
// n start zero-filled, as new records do. Their value buffers are kept.
void clear_beyond_count(desc_handle *desc, int n) {
  int from = desc->count < 0 ? 0 : desc->count + 1;
  if (from <= n) ++desc->records_epoch;
  for (int i = from; i <= n && i < desc->capacity; i++) desc_empty_record(desc->records[i]);
}

}  // namespace

void desc_empty_record(desc_record &r) {
  unsigned char *buf = r.value_buffer;
  const SQLLEN cap = r.value_capacity;
  memset(&r, 0, sizeof r);
  r.value_buffer = buf;
  r.value_capacity = buf ? cap : 0;
}

bool desc_grow_binding(desc_handle *desc, int n) {
  if (!desc || n < 0 || n > DESC_MAX_RECORD) return false;
  const int need = n > desc->count ? n : desc->count;  // highest record that must have a slot
  if (need + 1 > desc->capacity) {
    int slots = desc->capacity;
    if (slots <= 0) {
      slots = need + 1 > 32 ? need + 1 : 32;
    } else {
      while (slots < need + 1) slots += 32;
    }
    if (slots > DESC_MAX_RECORD + 1) slots = DESC_MAX_RECORD + 1;
    if (!resize_records(desc, slots, desc->capacity - 1)) return false;
  }
  clear_beyond_count(desc, n);
  desc->count = static_cast<SQLSMALLINT>(need);
  return true;
}

bool desc_grow_exact(desc_handle *desc, int n) {
  if (!desc || n < 0 || n > DESC_MAX_RECORD) return false;
  const int need = n > desc->count ? n : desc->count;
  if (need + 1 > desc->capacity && !resize_records(desc, need + 1, desc->count < 0 ? 0 : desc->count))
    return false;
  clear_beyond_count(desc, n);
  desc->count = static_cast<SQLSMALLINT>(need);
  return true;
}

bool desc_reset_records(desc_handle *desc, int count) {
  if (!desc || count < 0 || count > DESC_MAX_RECORD) return false;
  if (count + 1 > desc->capacity && !resize_records(desc, count + 1, desc->capacity - 1)) return false;
  // Records above the count are not in use, and are zero-filled when the
  // count rises over them.
  for (int i = 0; i <= count; i++) desc_empty_record(desc->records[i]);
  desc->count = static_cast<SQLSMALLINT>(count);
  ++desc->records_epoch;
  return true;
}

void desc_point_at_cache(desc_record *rec) {
  if (!rec) return;
  rec->data_ptr = rec->value_inline;
  rec->indicator_ptr = &rec->value_length;
}

void desc_point_all_at_cache(desc_handle *desc, int last) {
  for (int i = 0; i <= last; i++) desc_point_at_cache(desc_rec(desc, i));
}
