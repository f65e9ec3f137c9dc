/*
 * Gives a statement handle its starting state and, on freeing, drops its result references;
 * SQL_DROP also releases the SQL text and the JDBC statement.
 */
#include "core/statement.h"
#include "java/jni_ref.h"

#include <cstdio>
#include <cstdlib>

SQLRETURN driver_allocate_stmt(stmt_handle *stmt) {
  stmt->result_described = 0;
  stmt->typeinfo_type = 0;
  // A name already present is kept. Otherwise the handle's address and the connection's counter
  // make one.
  if (!stmt->cursor_name[0]) {
    dbc_handle *dbc = stmt->dbc;
    snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "SQLCUR%p%04d", static_cast<void *>(stmt),
             dbc ? dbc->stmt_counter : 0);
    if (dbc) dbc->stmt_counter++;
    stmt->cursor_name_set = 0;
  }
  return SQL_SUCCESS;
}

SQLRETURN driver_free_stmt(JNIEnv *env, stmt_handle *stmt, int option) {
  stmt->result_described = 0;
  drop_global(env, stmt->jrsmeta);
  drop_global(env, stmt->jpsmeta);
  drop_global(env, stmt->jresultset);
  if (option == SQL_DROP) {
    free(stmt->sql_text);
    stmt->sql_text = nullptr;
    drop_global(env, stmt->jstmt);
  }
  return SQL_SUCCESS;
}
