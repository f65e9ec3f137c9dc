// Record arrays of descriptors: the two growth policies and the helpers
// that keep an implementation record's pointers on its own value cache.
#pragma once

#include "base/desc_record.h"
#include "descriptor/desc_records.h"
#include "base/handles.h"

// The largest record number a descriptor can hold (its count is 16-bit).
inline constexpr int DESC_MAX_RECORD = 32766;

// Binding growth (SQLBindCol, SQLBindParameter): when `n` is beyond the
// count, the array grows in steps of 32 records until it holds n + 1 (a
// first array gets max(n + 1, 32)); new records are zero-filled; the count
// becomes n. False when memory cannot be had or `n` is out of range; the
// records are then unchanged.
bool desc_grow_binding(desc_handle *desc, int n);

// Exact growth (SQLSetDescField, SQLSetDescRec): when `n` is beyond the
// count, a zero-filled array of n + 1 records replaces the old one, records
// 0 .. count are kept, capacity becomes n + 1 and the count n. False as
// above.
bool desc_grow_exact(desc_handle *desc, int n);

// Makes room for records 0 .. count of a freshly described implementation
// descriptor: records 0 .. count are zero-filled except that each record's
// value buffer is kept for reuse (those above are not in use); the count
// becomes `count`. False when memory
// cannot be had (the records are then unchanged).
bool desc_reset_records(desc_handle *desc, int count);

// Zero-fills a record; a value buffer it owns is kept for reuse.
void desc_empty_record(desc_record &r);

// Record `n`, or null when the descriptor has no slot for it.
inline desc_record *desc_rec(desc_handle *desc, int n) {
  return desc && desc->records && n >= 0 && n < desc->capacity ? &desc->records[n] : nullptr;
}

// Points the record's data pointer at value_inline and its indicator
// pointer at value_length.
void desc_point_at_cache(desc_record *rec);
// The same for records 0 .. last of the descriptor (after the array moved).
void desc_point_all_at_cache(desc_handle *desc, int last);
