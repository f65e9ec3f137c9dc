// Workers of the diagnostic read functions; the wide twins call them too,
// with their own writer for the texts (null: the narrow copy rule). A
// writer is called with a null handle: reading posts nothing.
#pragma once

#include "api/workers.h"
#include "base/diag.h"

SQLRETURN _SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                         SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT size,
                         SQLSMALLINT *length, text_writer_s write = nullptr);
SQLRETURN _SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                           SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                           SQLSMALLINT *length, text_writer_s write = nullptr);
