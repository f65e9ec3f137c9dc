// The records a descriptor owns.
#pragma once

#include "base/handles.h"

// Frees a descriptor's record array and whatever its records own.
void free_desc_records(desc_handle *desc);
