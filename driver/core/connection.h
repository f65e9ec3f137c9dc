// The driver_ layer of connections.
#pragma once

#include "base/handles.h"

STVN_EXPORT SQLRETURN driver_allocate_dbc(dbc_handle *dbc);
