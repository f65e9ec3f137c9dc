// SQLGetTypeInfo's rows made by the driver's own Java class TypeInfo
// (embedded like RowReader): JDBC's getTypeInfo rows filtered, filed under
// the ODBC type each serves and ordered as ODBC says, as a ResultSet over
// rows in memory with getTypeInfo's columns.
#pragma once

#include <jni.h>

#include <cstddef>

// TypeInfo.of(metadata, pairs, product): `pairs` holds (JDBC code, ODBC
// code) pairs of the driver's mapping, `count` ints in all. A local
// reference to the ResultSet, or null: with an exception pending when the
// call failed, with none when the class could not be defined (the caller
// then reads getTypeInfo as it stands).
jobject type_info_result(JNIEnv *env, jobject metadata, const int *pairs, size_t count, const char *product);
