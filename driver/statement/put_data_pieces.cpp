/*
 * Empties or frees the pieces kept in a statement's APD records; emptying keeps the buffers for
 * reuse.
 */
#include "statement/put_data_pieces.h"

#include "base/desc_record.h"
#include "descriptor/descriptors.h"

#include <cstdlib>

void put_data_begin(stmt_handle *stmt) {
  desc_handle *apd = stmt->apd;
  for (int i = 1; apd && i <= apd->count; ++i)
    if (desc_record *rec = desc_rec(apd, i)) rec->value_length = PUT_DATA_NONE;
}

void put_data_free(stmt_handle *stmt) {
  desc_handle *apd = stmt->apd;
  for (int i = 1; apd && i <= apd->count; ++i) {
    desc_record *rec = desc_rec(apd, i);
    if (!rec) continue;
    free(rec->value_buffer);
    rec->value_buffer = nullptr;
    rec->value_capacity = 0;
    rec->value_length = PUT_DATA_NONE;
  }
  // Runs even without an APD; a dae_next of 0 makes a later driver_param_data answer HY010.
  stmt->dae_next = stmt->dae_current = stmt->dae_complete = 0;
}
