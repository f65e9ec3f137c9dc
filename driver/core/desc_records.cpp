#include "core/desc_records.h"

#include <cstdlib>

void free_desc_records(desc_handle *desc) {
  free(desc->records);
  desc->records = nullptr;
  desc->capacity = 0;
}
