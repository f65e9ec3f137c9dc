/*
 * Gives a connection's option fields their starting values and seeds a statement's options from
 * that connection. The values are copied once, so a later change on the connection does not reach
 * a statement already seeded.
 */
#include "api/attr_defaults.h"

void set_connection_attribute_defaults(dbc_handle *dbc) {
  dbc->metadata_id = 0;
  dbc->concurrency = SQL_CONCUR_READ_ONLY;
  dbc->row_bind_type = SQL_BIND_BY_COLUMN;
  dbc->cursor_scrollable = SQL_NONSCROLLABLE;
  // While sensitivity is unspecified, apply_cursor_rule turns a request for SQL_SCROLLABLE into a
  // static cursor, as it picks a dynamic one just for SQL_SENSITIVE.
  dbc->cursor_sensitivity = SQL_UNSPECIFIED;
  dbc->cursor_type = SQL_CURSOR_FORWARD_ONLY;
  dbc->enable_auto_ipd = SQL_TRUE;
  dbc->query_timeout = 0;
  dbc->simulate_cursor = 0;
  dbc->access_mode = SQL_MODE_READ_WRITE;
  dbc->autocommit = SQL_AUTOCOMMIT_ON;
  dbc->connection_timeout = 0;
  dbc->login_timeout = 0;
  dbc->packet_size = 0;
  dbc->quiet_mode = 0;
  dbc->trace = SQL_OPT_TRACE_OFF;
  dbc->trace_file[0] = '\0';
  dbc->translate_lib[0] = '\0';
  dbc->translate_option = 0;
  dbc->txn_isolation = SQL_TXN_READ_COMMITTED;
  dbc->max_rows = 0;
  dbc->max_length = 0;
  dbc->connection_dead = 0;
  dbc->dummy_dsn = 0;
}

void copy_statement_attribute_defaults(stmt_handle *stmt, const dbc_handle *dbc) {
  stmt->metadata_id = dbc->metadata_id;
  stmt->concurrency = dbc->concurrency;
  stmt->cursor_scrollable = dbc->cursor_scrollable;
  stmt->cursor_sensitivity = dbc->cursor_sensitivity;
  stmt->cursor_type = dbc->cursor_type;
  stmt->enable_auto_ipd = dbc->enable_auto_ipd;
  // No connection value feeds this field; like use_bookmarks, retrieve_data and rowset_size it
  // starts from a constant.
  stmt->noscan = 0;
  stmt->query_timeout = dbc->query_timeout;
  stmt->simulate_cursor = dbc->simulate_cursor;
  stmt->use_bookmarks = 0;
  stmt->max_length = dbc->max_length;
  stmt->max_rows = dbc->max_rows;
  stmt->retrieve_data = SQL_RD_ON;
  stmt->rowset_size = 0;
}
