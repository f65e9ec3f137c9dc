// Workers of the diagnostic read functions; the wide twins call them too.
#pragma once

#include "base/diag.h"

SQLRETURN _SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                         SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT size,
                         SQLSMALLINT *length);
SQLRETURN _SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                           SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                           SQLSMALLINT *length);
