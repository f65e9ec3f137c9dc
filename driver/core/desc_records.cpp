#include "base/handles.h"

#include <cstdlib>

// Frees a descriptor's record array and whatever its records own.
void free_desc_records(desc_handle *desc) {
  free(desc->records);
  desc->records = nullptr;
  desc->capacity = 0;
}
