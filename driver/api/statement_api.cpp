// SQLPrepare, SQLExecDirect, SQLExecute, SQLMoreResults, SQLCancel,
// SQLCloseCursor, SQLFreeStmt and SQLRowCount.
#include "api/entry.h"
#include "api/handle_alloc.h"
#include "api/workers.h"
#include "base/text.h"
#include "descriptor/desc_write.h"
#include "statement/execute.h"
#include "statement/statement.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The SQL text argument as a NUL-terminated copy (or the text itself).
// Null after posting why: a null text (HY009), a negative length other than
// SQL_NTS (HY090), or a NUL inside the given length (42000: the statement
// would silently lose its tail).
class sql_argument {
 public:
  sql_argument(stmt_handle *stmt, SQLCHAR *text, SQLINTEGER length) {
    const char *t = reinterpret_cast<const char *>(text);
    if (!t) {
      post_table_error(stmt, ERR_HY009);
      return;
    }
    if (length < 0 && length != SQL_NTS) {
      post_table_error(stmt, ERR_HY090);
      return;
    }
    if (length > 0) {
      // NULs that only pad the end of the length are no part of the text;
      // one with text after it would silently cut the statement short.
      const SQLINTEGER given = length;
      while (length > 0 && t[length - 1] == '\0') --length;
      if (const void *nul = memchr(t, 0, static_cast<size_t>(length))) {
        const std::string message = "Syntax error or access violation: the SQL text holds a NUL character at byte " +
                                    std::to_string(static_cast<const char *>(nul) - t) + ", inside its given length of " +
                                    std::to_string(given) + " bytes";
        post_state_error(stmt, "42000", message.c_str());
        return;
      }
    }
    copy_ = xtoSQLNTS(t, length);
    if (!copy_) post_table_error(stmt, ERR_HY001);
    owned_ = copy_ && copy_ != t;
  }
  ~sql_argument() {
    if (owned_) free(copy_);
  }
  sql_argument(const sql_argument &) = delete;
  sql_argument &operator=(const sql_argument &) = delete;
  const char *get() const { return copy_; }

 private:
  char *copy_ = nullptr;
  bool owned_ = false;
};

// Clears the statement's records without asking Java about warnings (for
// calls that do not reach JDBC).
void clear_records(stmt_handle *stmt) { reset_errors(nullptr, stmt); }

// A child statement (made to describe a prepared query) goes with its
// parent's result: its handle record is freed like the application's.
void free_child(JNIEnv *env, stmt_handle *child) { IB_SQLFreeHandle(env, SQL_HANDLE_STMT, child); }
[[maybe_unused]] const bool g_child_release_installed = (release_child_stmt = free_child, true);

}  // namespace

// A call that left a warning record (a parameter's text read by the rule
// for invalid text) does not answer SQL_SUCCESS.
SQLRETURN with_records(const stmt_handle *stmt, SQLRETURN rc) {
  return rc == SQL_SUCCESS && stmt->header.diagnostic_count > 0 ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN _SQLPrepare(JNIEnv *env, stmt_handle *stmt, SQLCHAR *StatementText, SQLINTEGER TextLength) {
  sql_argument text(stmt, StatementText, TextLength);
  if (!text.get()) return SQL_ERROR;
  stmt->current_api = SQL_API_SQLPREPARE;
  const size_t bad = utf8_invalid_at(text.get(), strlen(text.get()));
  return text_warned(stmt, "The SQL text", bad, false, driver_prepare(env, stmt, text.get(), 1));
}

SQLRETURN _SQLExecDirect(JNIEnv *env, stmt_handle *stmt, SQLCHAR *StatementText, SQLINTEGER TextLength) {
  sql_argument text(stmt, StatementText, TextLength);
  if (!text.get()) return SQL_ERROR;
  stmt->current_api = SQL_API_SQLEXECDIRECT;
  const size_t bad = utf8_invalid_at(text.get(), strlen(text.get()));
  return text_warned(stmt, "The SQL text", bad, false, with_records(stmt, driver_exec_direct(env, stmt, text.get())));
}

STVN_EXPORT SQLRETURN SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return _SQLPrepare(env, stmt, StatementText, TextLength);
  }, [&](trace_args &a) { a.text("StatementText", StatementText, TextLength); });
}

STVN_EXPORT SQLRETURN SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return _SQLExecDirect(env, stmt, StatementText, TextLength);
  }, [&](trace_args &a) { a.text("StatementText", StatementText, TextLength); });
}

STVN_EXPORT SQLRETURN SQLExecute(SQLHSTMT StatementHandle) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [](JNIEnv *env, stmt_handle *stmt) {
    return with_records(stmt, driver_execute(env, stmt, nullptr));
  });
}

STVN_EXPORT SQLRETURN SQLMoreResults(SQLHSTMT StatementHandle) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST,
                                 [](JNIEnv *env, stmt_handle *stmt) { return driver_moreresults(env, stmt); });
}

// SQLCancel may come from another thread while the statement runs: it
// leaves the statement's records alone.
STVN_EXPORT SQLRETURN SQLCancel(SQLHSTMT StatementHandle) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_JAVA | ENTRY_ENV_FIRST | ENTRY_NO_RESET,
                                 [](JNIEnv *env, stmt_handle *stmt) { return driver_cancel(env, stmt); });
}

namespace {

// Closes the cursor; when the close found the JDBC statement free of
// warnings, the end of the call and the next call need not look again.
SQLRETURN close_cursor(JNIEnv *env, stmt_handle *stmt) {
  const SQLRETURN rc = driver_free_stmt(env, stmt, SQL_CLOSE);
  if (rc == SQL_SUCCESS && stmt->closed_clean) java_warnings_seen_clear(stmt);
  return rc;
}

}  // namespace

STVN_EXPORT SQLRETURN SQLCloseCursor(SQLHSTMT StatementHandle) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [](JNIEnv *env, stmt_handle *stmt) {
    return close_cursor(env, stmt);
  });
}

STVN_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
  // SQL_DROP frees the handle: nothing may touch it afterwards. Unbinding
  // and resetting parameters do not reach JDBC, so they leave its warnings
  // alone.
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_JAVA | ENTRY_NO_RESET,
                                 [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    reset_errors(Option == SQL_CLOSE || Option == SQL_DROP ? env : nullptr, stmt);
    switch (Option) {
      case SQL_CLOSE: return close_cursor(env, stmt);
      case SQL_DROP: return IB_SQLFreeHandle(env, SQL_HANDLE_STMT, stmt);
      case SQL_UNBIND:
        desc_set_count(stmt->ard, 0);
        return SQL_SUCCESS;
      case SQL_RESET_PARAMS:
        desc_set_count(stmt->apd, 0);
        return SQL_SUCCESS;
      default: return SQL_SUCCESS;
    }
  }, [&](trace_args &a) { a.num("Option", Option); });
}

STVN_EXPORT SQLRETURN SQLRowCount(SQLHSTMT StatementHandle, SQLLEN *RowCount) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_JAVA | ENTRY_ENV_FIRST | ENTRY_NO_RESET,
                                 [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
                                   clear_records(stmt);
                                   if (RowCount) *RowCount = stmt->row_count;
                                   return SQL_SUCCESS;
                                 }, [&](trace_args &a) { a.out_num("RowCount", RowCount); });
}
