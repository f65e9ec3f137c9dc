/*
 * Frees a descriptor's record array with every slot's value buffer, up to the capacity and not
 * just the count.
 */
#include "descriptor/desc_records.h"

#include "base/desc_record.h"
#include "base/handles.h"

#include <cstdlib>

void free_desc_records(desc_handle *desc) {
  for (int i = 0; desc->records && i < desc->capacity; i++) free(desc->records[i].value_buffer);
  free(desc->records);
  desc->records = nullptr;
  desc->capacity = 0;
  ++desc->records_epoch;
}
