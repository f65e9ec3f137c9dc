// Attribute values of new connections and statements.
#pragma once

#include "base/handles.h"

void set_connection_attribute_defaults(dbc_handle *dbc);
// A new statement takes the statement options of its connection.
void copy_statement_attribute_defaults(stmt_handle *stmt, const dbc_handle *dbc);
