// The driver_ layer of statements.
#pragma once

#include "base/handles.h"

STVN_EXPORT SQLRETURN driver_allocate_stmt(stmt_handle *stmt);
STVN_EXPORT SQLRETURN driver_free_stmt(JNIEnv *env, stmt_handle *stmt, int option);
