// Values sent at execution time: SQLParamData hands out the parameters
// whose indicator asks for data at execution, SQLPutData sends their
// values in pieces, and the last SQLParamData runs the execution with them.
//
// The pieces of a parameter accumulate in its APD record
// (statement/put_data_pieces.h). They serve the one execution that asked
// for them: the application's data and indicator pointers are never
// changed, so the next execution asks again.
//
// SQLParamData runs the execution, so this file stands above execute.h;
// what the parameter binding and the statement's release need of the
// pieces lies beneath both, in put_data_pieces.h.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"
#include "statement/put_data_pieces.h"

// SQLParamData: SQL_NEED_DATA with the next wanted parameter's data
// address (the row's, bind offset included) in *token; with none left, the
// result of the execution. HY010 when no execution waits for data.
SQLRETURN driver_param_data(JNIEnv *env, stmt_handle *stmt, SQLPOINTER *token);
// SQLPutData's work: appends `length` bytes (SQL_NTS: character data up to
// its terminator) to the current parameter, or makes it NULL
// (SQL_NULL_DATA). HY010 outside a sequence, HY009/HY090 for bad
// arguments, HY020 for data after a NULL, HY001 without memory.
STVN_EXPORT SQLRETURN driver_put_blob(stmt_handle *stmt, const void *data, SQLLEN length);
// Starts an empty accumulation for dae_current; SQL_SUCCESS.
STVN_EXPORT SQLRETURN driver_open_blob(stmt_handle *stmt);
// Ends the accumulation of dae_current (its value stays for the execution
// that asked for it); SQL_SUCCESS.
STVN_EXPORT SQLRETURN driver_close_blob(stmt_handle *stmt);
