// SQLAllocHandle, SQLAllocEnv, SQLFreeHandle and the entry points the driver
// does not carry out. The exported functions go through the entry wrapper;
// _SQLAllocHandle and IB_SQLFreeHandle are the workers the driver itself
// calls.
#include "api/attr_defaults.h"
#include "api/connect_api.h"
#include "api/entry.h"
#include "api/handle_alloc.h"
#include "connection/connect.h"
#include "connection/connection.h"
#include "descriptor/desc_records.h"
#include "statement/statement.h"
#include "java/jni_ref.h"
#include "settings/installer.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

namespace {

template <class T> T *alloc_record() { return static_cast<T *>(calloc(1, sizeof(T))); }

// Records new handles in the registry: all of them, or, when memory runs
// out, none.
bool register_handles(std::initializer_list<void *> handles) {
  size_t done = 0;
  try {
    for (void *h : handles) {
      handle_register(h);
      ++done;
    }
    return true;
  } catch (const std::bad_alloc &) {
    for (void *h : handles) {
      if (done-- == 0) break;
      handle_unregister(h);
    }
    return false;
  }
}

// The list operations take the connection's lock themselves.
void link_desc_head(dbc_handle *dbc, desc_handle *first, desc_handle *last) {
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  last->next_desc = dbc->descriptors;
  if (dbc->descriptors) dbc->descriptors->prev_desc = last;
  first->prev_desc = nullptr;
  dbc->descriptors = first;
}

void unlink_desc(desc_handle *d) {
  dbc_handle *dbc = d->dbc;
  if (!dbc) return;  // never linked
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  if (d->prev_desc)
    d->prev_desc->next_desc = d->next_desc;
  else if (dbc->descriptors == d)
    dbc->descriptors = d->next_desc;
  if (d->next_desc) d->next_desc->prev_desc = d->prev_desc;
  d->next_desc = d->prev_desc = nullptr;
}

void link_stmt_head(dbc_handle *dbc, stmt_handle *stmt) {
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  stmt->prev_stmt = nullptr;
  stmt->next_stmt = dbc->statements;
  if (dbc->statements) dbc->statements->prev_stmt = stmt;
  dbc->statements = stmt;
}

void unlink_stmt(stmt_handle *s) {
  dbc_handle *dbc = s->dbc;
  if (!dbc) return;
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  if (s->prev_stmt)
    s->prev_stmt->next_stmt = s->next_stmt;
  else if (dbc->statements == s)
    dbc->statements = s->next_stmt;
  if (s->next_stmt) s->next_stmt->prev_stmt = s->prev_stmt;
  s->next_stmt = s->prev_stmt = nullptr;
}

desc_handle *new_implicit_desc(stmt_handle *stmt) {
  auto *d = alloc_record<desc_handle>();
  if (!d) return nullptr;
  init_hgeneric(d, HT_DESC);
  d->alloc_type = SQL_DESC_ALLOC_AUTO;
  d->owner_stmt = stmt;
  d->dbc = stmt->dbc;
  d->array_size = 1;
  return d;
}

SQLRETURN alloc_env(SQLHANDLE input, SQLHANDLE *output) {
  if (!output) return SQL_ERROR;
  auto *env = alloc_record<env_handle>();
  if (!env) {
    *output = nullptr;
    return SQL_ERROR;
  }
  env->parent = input;
  init_hgeneric(env, HT_ENV);
  if (!register_handles({env})) {
    free(env);
    *output = nullptr;
    return SQL_ERROR;
  }
  *output = env;
  return SQL_SUCCESS;
}

SQLRETURN alloc_dbc(SQLHANDLE input, SQLHANDLE *output) {
  if (!output) return SQL_ERROR;
  env_handle *env = as_handle<env_handle>(input);
  if (!env) {
    *output = nullptr;
    return SQL_INVALID_HANDLE;
  }
  auto *dbc = alloc_record<dbc_handle>();
  if (!dbc) {
    *output = nullptr;
    post_table_error(env, ERR_HY001, ORIGIN_ISO, 146);
    return SQL_ERROR;
  }
  dbc->env = env;
  SQLRETURN rc = driver_allocate_dbc(dbc);
  if (rc == SQL_ERROR) {
    free(dbc);
    *output = nullptr;
    return SQL_ERROR;
  }
  dbc->statements = nullptr;
  dbc->descriptors = nullptr;
  init_hgeneric(dbc, HT_DBC);
  set_connection_attribute_defaults(dbc);
  if (!register_handles({dbc})) {
    free(dbc);
    *output = nullptr;
    post_table_error(env, ERR_HY001, ORIGIN_ISO, 146);
    return SQL_ERROR;
  }
  *output = dbc;
  return rc;
}

SQLRETURN alloc_desc(SQLHANDLE input, SQLHANDLE *output) {
  dbc_handle *dbc = as_handle<dbc_handle>(input);
  if (!dbc) return SQL_INVALID_HANDLE;
  if (!output) {
    post_table_error(dbc, ERR_HY009, ORIGIN_ISO, 229);
    return SQL_ERROR;
  }
  auto *d = alloc_record<desc_handle>();
  if (!d) {
    *output = nullptr;
    post_table_error(dbc, ERR_HY001, ORIGIN_ISO, 240);
    return SQL_ERROR;
  }
  d->alloc_type = SQL_DESC_ALLOC_USER;
  init_hgeneric(d, HT_DESC);
  d->owner_stmt = nullptr;
  d->dbc = dbc;
  if (!register_handles({d})) {
    free(d);
    *output = nullptr;
    post_table_error(dbc, ERR_HY001, ORIGIN_ISO, 240);
    return SQL_ERROR;
  }
  link_desc_head(dbc, d, d);
  *output = d;
  return SQL_SUCCESS;
}

}  // namespace

void free_descriptor(desc_handle *desc) {
  handle_unregister(desc);
  unlink_desc(desc);
  free_desc_records(desc);
  free_errors(desc);
  free(desc);
}

stmt_handle *first_statement(dbc_handle *dbc) {
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  return dbc->statements;
}

desc_handle *first_descriptor(dbc_handle *dbc) {
  std::lock_guard<std::mutex> g(connection_lock(dbc));
  return dbc->descriptors;
}

SQLRETURN api_alloc_stmt(SQLHDBC raw, SQLHSTMT *output) {
  dbc_handle *dbc = as_handle<dbc_handle>(raw);
  if (!dbc) return SQL_INVALID_HANDLE;
  if (!output) {
    post_table_error(dbc, ERR_HY009, ORIGIN_ISO, 300);
    return SQL_ERROR;
  }
  auto *stmt = alloc_record<stmt_handle>();
  if (!stmt) {
    *output = nullptr;
    post_table_error(dbc, ERR_HY001);
    return SQL_ERROR;
  }
  init_hgeneric(stmt, HT_STMT);
  stmt->dbc = dbc;
  copy_statement_attribute_defaults(stmt, dbc);
  stmt->current_api = SQL_API_SQLFREESTMT;  // 13: nothing executed yet
  stmt->row_count = -1;
  stmt->cursor_name[0] = '\0';
  stmt->retrieve_data = SQL_RD_ON;
  stmt->dae_next = stmt->dae_current = stmt->dae_complete = 0;
  if (driver_allocate_stmt(stmt) == SQL_ERROR) {
    free(stmt);
    return SQL_ERROR;
  }

  desc_handle *apd = new_implicit_desc(stmt), *ard = new_implicit_desc(stmt),
              *ipd = new_implicit_desc(stmt), *ird = new_implicit_desc(stmt);
  if (!apd || !ard || !ipd || !ird || !register_handles({apd, ard, ipd, ird, stmt})) {
    free(apd), free(ard), free(ipd), free(ird), free(stmt);
    *output = nullptr;
    post_table_error(dbc, ERR_HY001);
    return SQL_ERROR;
  }
  stmt->implicit_apd = stmt->apd = apd;
  stmt->implicit_ard = stmt->ard = ard;
  stmt->implicit_ipd = stmt->ipd = ipd;
  stmt->implicit_ird = stmt->ird = ird;
  // Chain APD, ARD, IPD, IRD and put the chain at the head of the list.
  apd->next_desc = ard, ard->prev_desc = apd;
  ard->next_desc = ipd, ipd->prev_desc = ard;
  ipd->next_desc = ird, ird->prev_desc = ipd;
  ard->bind_type = dbc->row_bind_type;
  ird->count = -1;
  link_desc_head(dbc, apd, ird);
  link_stmt_head(dbc, stmt);
  *output = stmt;
  return SQL_SUCCESS;
}

// The caller (the entry wrapper) has the JNIEnv and has cleared the input
// handle's diagnostics.
SQLRETURN _SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
  switch (type) {
    case SQL_HANDLE_ENV: return alloc_env(input, output);
    case SQL_HANDLE_DBC: return alloc_dbc(input, output);
    case SQL_HANDLE_STMT: return api_alloc_stmt(input, output);
    case SQL_HANDLE_DESC: return alloc_desc(input, output);
    default: return SQL_ERROR;
  }
}

SQLRETURN IB_SQLFreeHandle(JNIEnv *env, SQLSMALLINT type, SQLHANDLE handle) {
  if (!handle_is_live(handle, 0)) return SQL_INVALID_HANDLE;
  reset_errors(env, handle);
  switch (type) {
    case SQL_HANDLE_STMT: {
      stmt_handle *stmt = as_handle<stmt_handle>(handle);
      if (!stmt) return SQL_INVALID_HANDLE;
      handle_unregister(stmt);
      free_errors(stmt);
      driver_free_stmt(env, stmt, SQL_DROP);
      for (desc_handle *d : {stmt->implicit_apd, stmt->implicit_ard, stmt->implicit_ipd,
                             stmt->implicit_ird})
        if (d) free_descriptor(d);
      unlink_stmt(stmt);
      free(stmt);
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DESC: {
      desc_handle *d = as_handle<desc_handle>(handle);
      if (!d) return SQL_INVALID_HANDLE;
      if (d->owner_stmt) {
        post_error(d, error_origin[ORIGIN_ISO], 0, "", error_message[ERR_HY017], 173, 0,
                   d->dbc ? d->dbc->dsn : "", error_state[ERR_HY017]);
        return SQL_ERROR;
      }
      // A statement using it as its ARD or APD goes back to its own.
      if (d->dbc) {
        std::lock_guard<std::mutex> g(connection_lock(d->dbc));
        for (stmt_handle *s = d->dbc->statements; s; s = s->next_stmt) {
          if (s->ard == d) s->ard = s->implicit_ard;
          if (s->apd == d) s->apd = s->implicit_apd;
        }
      }
      free_descriptor(d);
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC: {
      if (!handle_is_live(handle, type)) return SQL_INVALID_HANDLE;
      if (type == SQL_HANDLE_DBC) {
        // Whatever the application left on the connection goes with it:
        // an open JDBC connection is closed, statements and descriptors freed.
        auto *dbc = static_cast<dbc_handle *>(handle);
        if (dbc->jconnection) api_disconnect(env, dbc);
        while (stmt_handle *s = first_statement(dbc)) IB_SQLFreeHandle(env, SQL_HANDLE_STMT, s);
        while (desc_handle *d = first_descriptor(dbc)) free_descriptor(d);
        drop_global(env, dbc->jmetadata);
        drop_global(env, dbc->jconnection);
      }
      if (type == SQL_HANDLE_DBC) trace_attach(static_cast<dbc_handle *>(handle), nullptr);
      handle_unregister(handle);
      free_errors(handle);
      free(handle);
      return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
  }
}

namespace {

// Handle allocation and freeing get the JNIEnv first, as before any handle
// is looked at; only statements and descriptors start the VM. Allocation
// takes any input handle, or none: the worker checks it against the kind
// asked for. IB_SQLFreeHandle clears the diagnostics itself.
constexpr unsigned ALLOC_ENTRY = ENTRY_JAVA | ENTRY_ENV_FIRST | ENTRY_NO_HANDLE_OK;
constexpr unsigned ALLOC_NO_VM_ENTRY = ENTRY_RUNNING_VM | ENTRY_NO_HANDLE_OK;
constexpr unsigned FREE_ENTRY = ENTRY_RUNNING_VM | ENTRY_NO_RESET;

}  // namespace

STVN_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
  // Environments and connections need no Java: the VM starts at the first
  // call that does (the connect), where a failed start reaches the
  // application as a record on the connection.
  const bool needs_java = type == SQL_HANDLE_STMT || type == SQL_HANDLE_DESC;
  // The code that makes an environment is the driver manager's: its
  // installer library is the one that reads the settings.
  if (type == SQL_HANDLE_ENV) note_driver_manager(__builtin_return_address(0));
  return odbc_entry<hgeneric>(
      input, needs_java ? ALLOC_ENTRY : ALLOC_NO_VM_ENTRY,
      [&](JNIEnv *, hgeneric *) { return _SQLAllocHandle(type, input, output); },
      [&](trace_args &a) { a.num("HandleType", type).out_handle("OutputHandle", output); });
}

STVN_EXPORT SQLRETURN SQLAllocEnv(SQLHENV *output) {
  note_driver_manager(__builtin_return_address(0));
  return odbc_entry<hgeneric>(nullptr, ALLOC_NO_VM_ENTRY, [&](JNIEnv *, hgeneric *) {
    SQLRETURN rc = _SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, reinterpret_cast<SQLHANDLE *>(output));
    if (SQL_SUCCEEDED(rc) && output) static_cast<env_handle *>(*output)->odbc_version = SQL_OV_ODBC2;
    return rc;
  });
}

STVN_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  // Without a VM a handle holds no Java objects: freeing it starts none.
  return odbc_entry<hgeneric>(
      handle, FREE_ENTRY, [&](JNIEnv *env, hgeneric *) { return IB_SQLFreeHandle(env, type, handle); },
      [&](trace_args &a) { a.num("HandleType", type); });
}

namespace {

// A call the driver does not carry out: SQL_ERROR with an IM001 record on
// the handle, so the application learns why.
template <class H> SQLRETURN not_supported(const void *raw, const char *name = __builtin_FUNCTION()) {
  return odbc_entry<H>(
      raw, 0,
      [](JNIEnv *, H *h) {
        post_error(h, error_origin[ORIGIN_ODBC3], 0, "", "Driver does not support this function", 0, 0, "",
                   "IM001");
        return SQLRETURN(SQL_ERROR);
      },
      no_trace_args{}, name);
}

}  // namespace

STVN_EXPORT SQLRETURN SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                       SQLSMALLINT *) {
  return not_supported<dbc_handle>(hdbc);
}
STVN_EXPORT SQLRETURN SQLBrowseConnectW(SQLHDBC hdbc, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
                                        SQLSMALLINT *) {
  return not_supported<dbc_handle>(hdbc);
}
STVN_EXPORT SQLRETURN SQLBulkOperations(SQLHSTMT hstmt, SQLSMALLINT) { return not_supported<stmt_handle>(hstmt); }
STVN_EXPORT SQLRETURN SQLCopyDesc(SQLHDESC source, SQLHDESC) { return not_supported<desc_handle>(source); }
STVN_EXPORT SQLRETURN SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) {
  return not_supported<stmt_handle>(hstmt);
}
