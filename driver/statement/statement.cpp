// Statement allocation and release: the default cursor name, and closing or
// dropping what a statement holds on the JDBC side and in its descriptors.
#include "statement/statement.h"
#include "statement/result_queue.h"

#include "base/diag.h"
#include "statement/describe.h"
#include "statement/fetch.h"
#include "statement/put_data_pieces.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/row_reader.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>


child_stmt_releaser release_child_stmt = nullptr;

SQLRETURN driver_allocate_stmt(stmt_handle *stmt) {
  stmt->result_described = 0;
  stmt->typeinfo_type = 0;
  if (!stmt->cursor_name[0]) {
    dbc_handle *dbc = stmt->dbc;
    int number = 0;
    if (dbc) {
      std::lock_guard<std::mutex> g(connection_lock(dbc));
      number = dbc->stmt_counter++;
    }
    snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "SQLCUR%p%04d", static_cast<void *>(stmt), number);
    stmt->cursor_name_set = 0;
  }
  return SQL_SUCCESS;
}

SQLRETURN driver_free_stmt(JNIEnv *env, stmt_handle *stmt, int option) {
  if (!stmt) return SQL_ERROR;
  stmt->result_described = 0;
  stmt->result_kind = RESULT_PLAIN;
  const bool drop = option == SQL_DROP;
  if (option == SQL_CLOSE || drop) {
    // A prepared statement that keeps its result's description keeps the
    // records and their value buffers for its next execution.
    if (!drop && stmt->kept_shape && stmt->ird && stmt->ird->count > 0) stmt->ird->count = 0;
    else free_result_columns(stmt->ird);
    put_data_free(stmt);
  }
  SQLRETURN rc = SQL_SUCCESS;
  if (option == SQL_CLOSE || drop) drop_queued_results(env, stmt);
  if (env) {
    drop_global(env, stmt->jpsmeta);
    // A dropped statement lets go of its objects even when close() failed.
    rc = driver_close_jresultset(env, stmt, drop);
    if (rc == SQL_ERROR && !drop) return rc;
  }
  if (drop) {
    // The descriptors go with the handle record; an application's own APD
    // may serve other statements and keeps its records.
    free(stmt->sql_text);
    stmt->sql_text = nullptr;
    forget_result_shape(stmt);
    if (env && driver_close_jstmt(env, stmt, true) == SQL_ERROR) rc = SQL_ERROR;
    if (stmt->reader) {
      row_reader_close(env, *stmt->reader);
      delete stmt->reader;
      stmt->reader = nullptr;
    }
  }
  drop_child_stmt(env, stmt);
  return rc;
}

void drop_child_stmt(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->child_stmt || stmt->child_stmt == stmt) return;
  stmt_handle *child = std::exchange(stmt->child_stmt, nullptr);
  if (release_child_stmt && handle_is_live(child, HT_STMT)) {
    release_child_stmt(env, child);
  } else {
    driver_free_stmt(env, child, SQL_DROP);
  }
}

int driver_close_connection_statements(JNIEnv *env, dbc_handle *dbc) {
  // Dropping a statement frees its child's record too: walk a copy of the
  // list and skip what is gone.
  std::vector<stmt_handle *> all;
  {
    std::lock_guard<std::mutex> g(connection_lock(dbc));
    for (stmt_handle *s = dbc->statements; s; s = s->next_stmt) all.push_back(s);
  }
  int failures = 0;
  for (stmt_handle *s : all)
    if (handle_is_live(s, HT_STMT) && driver_free_stmt(env, s, SQL_DROP) != SQL_SUCCESS) ++failures;
  return failures;
}
