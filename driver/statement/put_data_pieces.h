// The pieces of data-at-execution parameters, kept in their APD records
// (value_buffer, value_capacity; value_length holds the bytes received,
// SQL_NULL_DATA for a NULL, or PUT_DATA_NONE while nothing was sent): what
// the parameter binding reads and the statement's release frees, beneath
// SQLParamData and SQLPutData (statement/put_data.h), which fill them.
#pragma once

#include "base/handles.h"

// value_length of a data-at-execution record that received nothing.
inline constexpr SQLLEN PUT_DATA_NONE = -3;

// A new sequence: every APD record's accumulation is emptied.
void put_data_begin(stmt_handle *stmt);
// Frees the accumulated pieces of every record of the statement's APD.
void put_data_free(stmt_handle *stmt);
