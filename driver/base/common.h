// Shared basics: ODBC and JNI headers, the export marker and ABI checks.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <jni.h>
#include <cstddef>
#include <cstdint>

#define STVN_EXPORT extern "C" __attribute__((visibility("default")))
#define STVN_API __attribute__((visibility("default")))

static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "64-bit ODBC ABI expected");
static_assert(sizeof(SQLWCHAR) == sizeof(jchar), "SQLWCHAR must be UTF-16");
static_assert(sizeof(SQLPOINTER) == sizeof(void *));
