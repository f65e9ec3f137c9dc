// IRD records from ResultSetMetaData and IPD records from ParameterMetaData,
// and the row reader's plan taken from them.
#include "statement/describe.h"

#include "base/diag.h"
#include "base/text.h"
#include "statement/describe_java.h"
#include "descriptor/descriptors.h"
#include "convert/type_map.h"
#include "convert/type_traits.h"
#include "java/jni_ref.h"
#include "java/jstring.h"

#include <cstring>
#include <string>

namespace {

using namespace describe_java;

// A JDBC driver that names no type for a column ends the description.
SQLRETURN no_type_name(stmt_handle *stmt, const char *what, int i) {
  std::string text = std::string("General error: the JDBC driver reports no type name for ") + what + " " +
                     std::to_string(i);
  post_state_error(stmt, "HY000", text.c_str());
  return SQL_ERROR;
}

// Stores a UTF-8 text in a fixed field, cut to the field on a character
// boundary.
void store_text(char *field, size_t size, const std::string &text) {
  size_t n = text.size();
  if (n > size - 1) n = utf8_boundary(text.data(), text.size(), size - 1);
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A String-returning metadata call on column/parameter i. `ok` is false when
// it raised (the exception is left pending); a Java null reads as "".
std::string call_text(JNIEnv *env, jobject meta, jmethodID m, int i, bool &ok, bool &is_null) {
  ok = false;
  is_null = false;
  if (!m) return {};
  LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(meta, m, jint(i))));
  if (pending(env)) return {};
  is_null = !s;
  std::string text = java_string_utf8(env, s.get());
  ok = !pending(env);
  return text;
}

// The same where an exception is discarded and the default used.
std::string text_or(JNIEnv *env, jobject meta, jmethodID m, int i, const std::string &dflt) {
  bool ok, is_null;
  std::string t = call_text(env, meta, m, i, ok, is_null);
  if (!ok) {
    clear_java_exception(env);
    return dflt;
  }
  return is_null ? dflt : t;
}

bool bool_or(JNIEnv *env, jobject meta, jmethodID m, int i, bool &out) {
  if (!m) {
    clear_java_exception(env);
    return false;
  }
  jboolean v = env->CallBooleanMethod(meta, m, jint(i));
  if (clear_java_exception(env)) return false;
  out = v != JNI_FALSE;
  return true;
}

// An int-returning metadata call on column/parameter i; false when it failed
// (the exception left pending for the caller).
bool int_of(JNIEnv *env, jobject meta, java_method_id id, int i, jint &out) {
  jmethodID m = java_method(env, id);
  if (!m) return false;
  out = env->CallIntMethod(meta, m, jint(i));
  return !pending(env);
}

int odbc_version_of(const stmt_handle *stmt) {
  return stmt->dbc && stmt->dbc->env ? stmt->dbc->env->odbc_version : SQL_OV_ODBC3;
}

// Unbounded character and binary data (PostgreSQL's text, json and bytea,
// a varchar without a length, H2's, a CLOB) comes from JDBC with a size of
// a billion characters or more, or none for a long type. Applications size their buffers by the
// description (some allocate a buffer of that size for every column), so
// such data is described with the data source's LONGSIZE instead. No value
// is cut by this: SQLGetData returns all of a longer value in pieces, and a
// bound buffer gets 01004 with the full length. Unbounded varying text is of
// the long type, as the native drivers describe PostgreSQL's text and
// MariaDB's LONGTEXT: applications read long columns in pieces, where a
// value longer than a VARCHAR's size is an error to them (Perl DBI's
// LongReadLen applies only to long types).
// True when the data was unbounded.
bool describe_unbounded(const stmt_handle *stmt, desc_record &r, jint &precision, jint &display) {
  const type_family f = sql_traits(r.concise_type).family;
  if (f != TF_CHAR && f != TF_WCHAR && f != TF_BINARY) return false;
  // A long type whose size JDBC gives as none (MariaDB's LONGTEXT, 2^32 - 1
  // bytes, does not fit JDBC's int) is as unbounded.
  const bool long_type = r.concise_type == SQL_LONGVARCHAR || r.concise_type == SQL_WLONGVARCHAR ||
                         r.concise_type == SQL_LONGVARBINARY;
  if (precision < 1000000000 && !(long_type && precision <= 0)) return false;
  const int size = stmt->dbc && stmt->dbc->long_size > 0 ? stmt->dbc->long_size : DEFAULT_LONG_SIZE;
  precision = size;
  display = size;
  if (r.concise_type == SQL_VARCHAR) r.concise_type = r.type = SQL_LONGVARCHAR;
  if (r.concise_type == SQL_WVARCHAR) r.concise_type = r.type = SQL_WLONGVARCHAR;
  return true;
}

// The sizes ODBC gives the record's type, from what JDBC reports.
void apply_sizes(desc_record &r, jint precision, jint scale, jint display) {
  const odbc_sizes z = sizes_of(r.concise_type, precision, scale, display, r.unsigned_ == SQL_TRUE);
  r.length = z.column_size;
  r.octet_length = z.octet_length;
  r.display_size = z.display_size;
  r.precision = z.precision;
  r.scale = z.scale;
}

}  // namespace

SQLRETURN my_describe_result(JNIEnv *env, stmt_handle *stmt, int mode) {
  stmt->result_described = 1;
  if (mode == 0) {
    if (!stmt->jresultset) {
      post_state_error(stmt, "HY000", "General error: No Result Set available");
      return SQL_ERROR;
    }
    if (!make_global(env, stmt->jresultset)) return java_failed(env, stmt);
    jmethodID m = java_method(env, JM_getMetaData_void);
    if (!m) return java_failed(env, stmt);
    LocalRef<jobject> meta(env, env->CallObjectMethod(stmt->jresultset, m));
    if (pending(env)) return java_failed(env, stmt);
    if (!keep_global(env, stmt->jrsmeta, meta.get())) return java_failed(env, stmt);
  }
  if (!make_global(env, stmt->jrsmeta)) return java_failed(env, stmt);
  if (!stmt->jrsmeta) {
    post_state_error(stmt, "HY000", "General error: the result has no metadata");
    return SQL_ERROR;
  }
  desc_handle *ird = stmt->ird;
  ird->count = -1;
  SQLRETURN rc = driver_NumResultCols(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  int count = ird->count < 0 ? 0 : ird->count;
  if (!desc_reset_records(ird, count)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  for (int i = 1; i <= count; i++) {
    rc = driver_set_fieldforDescribeColumn(env, stmt, i);
    if (rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN my_describe_result_param(JNIEnv *env, stmt_handle *stmt, int mode) {
  if (mode == 0 && !make_global(env, stmt->jpsmeta)) return java_failed(env, stmt);
  desc_handle *ipd = stmt->ipd;
  ipd->count = -1;
  jmethodID m = java_method(env, JM_getParameterCount_void);
  if (!m) return java_failed(env, stmt);
  jint n = env->CallIntMethod(stmt->jpsmeta, m);
  if (pending(env)) return java_failed(env, stmt);
  int count = n < 0 ? 0 : n > DESC_MAX_RECORD ? DESC_MAX_RECORD : n;
  if (!desc_reset_records(ipd, count)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  for (int i = 1; i <= count; i++) {
    SQLRETURN rc = driver_set_fieldforDescribeParam(env, stmt, i);
    if (rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN driver_set_fieldforDescribeColumn(JNIEnv *env, stmt_handle *stmt, int i) {
  desc_record *rec = desc_rec(stmt->ird, i);
  if (!rec) return SQL_ERROR;
  desc_record &r = *rec;
  jobject meta = stmt->jrsmeta;
  r.synthetic = 0;

  bool ok, is_null;
  std::string name = call_text(env, meta, java_method(env, JM_mid_getColumnName), i, ok, is_null);
  if (!ok) return java_failed(env, stmt);
  std::string schema = text_or(env, meta, java_method(env, JM_mid_getSchemaName), i, "");
  std::string table = text_or(env, meta, java_method(env, JM_mid_getTableName), i, "");
  std::string type_name = call_text(env, meta, java_method(env, JM_mid_getColumnTypeName), i, ok, is_null);
  if (!ok) return java_failed(env, stmt);
  if (is_null) return no_type_name(stmt, "column", i);
  std::string label = text_or(env, meta, java_method(env, JM_mid_getColumnLabel), i, name);

  bool flag = true;
  r.searchable = !bool_or(env, meta, java_method(env, JM_mid_isSearchable), i, flag) || flag
                     ? SQL_PRED_SEARCHABLE : SQL_PRED_NONE;
  flag = true;
  r.unsigned_ = !bool_or(env, meta, java_method(env, JM_mid_isSigned), i, flag) || flag ? SQL_FALSE : SQL_TRUE;

  auto int_call = [&](java_method_id id, jint &out) { return int_of(env, meta, id, i, out); };
  jint jdbc = 0, display = 0, scale = 0, precision = 0, nullable = 0;
  if (!int_call(JM_mid_getColumnType, jdbc)) return java_failed(env, stmt);
  jdbc = static_cast<SQLSMALLINT>(jdbc);
  const bool clean = stmt->dbc && stmt->dbc->clean_metadata;
  if (!int_call(JM_mid_getColumnDisplaySize, display)) return java_failed(env, stmt);
  if (display <= 0) display = clean ? 255 : 0;
  if (jdbc == SQL_VARCHAR && display > 65535 && clean) display = 65535;
  if (!int_call(JM_mid_getScale, scale)) return java_failed(env, stmt);
  if (jdbc == JDBC_BLOB || jdbc == JDBC_CLOB) {
    precision = display;
  } else if (!int_call(JM_mid_getPrecision, precision)) {
    return java_failed(env, stmt);
  }
  if (!int_call(JM_mid_isNullable, nullable)) return java_failed(env, stmt);

  r.catalog_name[0] = '\0';
  store_text(r.name, sizeof r.name, name);
  store_text(r.base_column_name, sizeof r.base_column_name, name);
  store_text(r.schema_name, sizeof r.schema_name, schema);
  store_text(r.table_name, sizeof r.table_name, table);
  store_text(r.base_table_name, sizeof r.base_table_name, table);
  store_text(r.type_name, sizeof r.type_name, type_name);
  store_text(r.local_type_name, sizeof r.local_type_name, type_name);
  store_text(r.label, sizeof r.label, label);
  r.concise_type = odbc_type_for_jdbc_named(jdbc, type_name.c_str(), odbc_version_of(stmt));
  r.datetime_interval_code = datetime_code_for_jdbc(jdbc);
  r.type = r.datetime_interval_code ? SQL_DATETIME : r.concise_type;
  r.datetime_interval_precision = 0;
  r.nullable = static_cast<SQLSMALLINT>(nullable);
  r.value_length = 0;
  r.value_offset = 0;

  flag = false;
  r.updatable = bool_or(env, meta, java_method(env, JM_mid_isWritable), i, flag)
                    ? (flag ? SQL_ATTR_WRITE : SQL_ATTR_READONLY)
                    : SQL_ATTR_READWRITE_UNKNOWN;
  // A result's unbounded binary data (PostgreSQL's bytea, H2's VARBINARY
  // without a length) is long binary, as the native PostgreSQL driver
  // describes bytea, read as the bytes JDBC gives for its own type.
  r.read_as_bytes = 0;
  if (describe_unbounded(stmt, r, precision, display) &&
      (r.concise_type == SQL_BINARY || r.concise_type == SQL_VARBINARY)) {
    r.concise_type = r.type = SQL_LONGVARBINARY;
    r.read_as_bytes = 1;
  }
  apply_sizes(r, precision, scale, display);
  desc_point_at_cache(&r);
  return SQL_SUCCESS;
}

SQLRETURN driver_set_fieldforDescribeParam(JNIEnv *env, stmt_handle *stmt, int i) {
  desc_record *rec = desc_rec(stmt->ipd, i);
  if (!rec) return SQL_ERROR;
  desc_record &r = *rec;
  jobject meta = stmt->jpsmeta;
  r.synthetic = 0;

  bool ok, is_null;
  std::string type_name = call_text(env, meta, java_method(env, JM_mid_getParameterTypeName), i, ok, is_null);
  if (!ok) return java_failed(env, stmt);
  if (is_null) return no_type_name(stmt, "parameter", i);
  bool flag = true;
  r.unsigned_ = !bool_or(env, meta, java_method(env, JM_mid_isSignedParam), i, flag) || flag ? SQL_FALSE : SQL_TRUE;

  auto int_call = [&](java_method_id id, jint &out) { return int_of(env, meta, id, i, out); };
  jint jdbc = 0, scale = 0, precision = 0, nullable = 0;
  if (!int_call(JM_mid_getParameterType, jdbc)) return java_failed(env, stmt);
  jdbc = static_cast<SQLSMALLINT>(jdbc);
  if (!int_call(JM_mid_getScaleParam, scale)) return java_failed(env, stmt);
  if (!int_call(JM_mid_getPrecisionParam, precision)) return java_failed(env, stmt);
  if (!int_call(JM_mid_isNullableParam, nullable)) return java_failed(env, stmt);

  store_text(r.type_name, sizeof r.type_name, type_name);
  store_text(r.local_type_name, sizeof r.local_type_name, type_name);
  r.concise_type = odbc_type_for_jdbc_named(jdbc, type_name.c_str(), odbc_version_of(stmt));
  r.datetime_interval_code = datetime_code_for_jdbc(jdbc);
  r.type = r.datetime_interval_code ? SQL_DATETIME : r.concise_type;
  r.datetime_interval_precision = 0;
  r.nullable = static_cast<SQLSMALLINT>(nullable);
  r.value_length = 0;
  r.value_offset = 0;
  // A size JDBC leaves unknown (0, as pgjdbc does for dates and times) is
  // ODBC's size of the type, a timestamp's with six digits of seconds: an
  // application that sizes its value by it (pyodbc cuts a timestamp's
  // fraction to the digits the size leaves) would otherwise drop data.
  if (precision <= 0 && scale <= 0 && sql_traits(r.concise_type).family == TF_TIMESTAMP) scale = 6;
  // A decimal whose precision JDBC leaves unknown (pgjdbc's, for every
  // numeric parameter: the server gives parameters no precision) is one of
  // 38 digits, the most ODBC's SQL_NUMERIC_STRUCT carries, 19 of them after
  // the point, leaving a BIGINT's digits before it. An application that
  // sends its decimals scaled to the described size (pyodbc's
  // fast_executemany) would otherwise refuse every value with a fraction.
  if (precision <= 0 && sql_traits(r.concise_type).family == TF_DECIMAL) {
    precision = 38;
    scale = 19;
  }
  jint display = precision;
  describe_unbounded(stmt, r, precision, display);
  apply_sizes(r, precision, scale, display);
  return SQL_SUCCESS;
}

namespace {

// A type name of a value with a time zone: "timestamptz", "TIMESTAMP WITH
// TIME ZONE" (ASCII letters compared without case).
bool has_time_zone(const char *name) {
  std::string lower;
  for (const char *p = name; *p; ++p) lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  return lower.find("tz") != std::string::npos || lower.find("zone") != std::string::npos;
}

}  // namespace

namespace {

// ASCII letters compared without case.
bool same_name(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

bool contains_name(const char *text, const char *word) {
  std::string lower;
  for (const char *p = text; *p; ++p) lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  return lower.find(word) != std::string::npos;
}

bool is_text_type(SQLSMALLINT t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
         t == SQL_WLONGVARCHAR;
}

// What column `r` may be read as under `raw`: RK_RAW_TEXT, RK_RAW_NUMBER
// or 0 (its kind's getters).
jint raw_text_column(const desc_record &r, jint kind, raw_text_policy raw) {
  const char *name = r.type_name;
  const bool decimal = r.concise_type == SQL_DECIMAL || r.concise_type == SQL_NUMERIC;
  const bool dbl = kind == RK_DOUBLE && (r.concise_type == SQL_DOUBLE || r.concise_type == SQL_FLOAT);
  if (raw == RAW_TEXT_PGJDBC) {
    // Text types, whose binary form, should pgjdbc ask for it, is the text
    // too; numeric and timestamp in binary form are told apart by their
    // bytes (money, a DOUBLE to JDBC, is text with a currency sign).
    if (kind == RK_STRING && is_text_type(r.concise_type) &&
        (same_name(name, "varchar") || same_name(name, "text") || same_name(name, "bpchar") ||
         same_name(name, "name")))
      return RK_RAW_TEXT;
    if ((kind == RK_STRING && decimal && same_name(name, "numeric")) || (dbl && same_name(name, "float8")))
      return RK_RAW_NUMBER;
    return kind == RK_TIMESTAMP && same_name(name, "timestamp") ? RK_RAW_TEXT : 0;
  }
  if (raw >= RAW_TEXT_MARIADB) {
    if (kind == RK_STRING && is_text_type(r.concise_type)) return RK_RAW_TEXT;
    // A boolean (TINYINT(1), which Connector/J's getBoolean reads through a
    // String a value) comes as "0" or "1".
    if ((kind == RK_STRING && decimal) || (dbl && same_name(name, "double")) || kind == RK_BOOL)
      return RK_RAW_NUMBER;
    // DATETIME holds no time zone; Connector/J moves a TIMESTAMP's.
    return kind == RK_TIMESTAMP && raw == RAW_TEXT_MARIADB_DATETIME && same_name(name, "datetime") ? RK_RAW_TEXT
                                                                                                  : 0;
  }
  return 0;
}

}  // namespace

raw_text_policy raw_text_policy_of(const char *driver_class, const char *url) {
  if (!driver_class) return RAW_TEXT_NONE;
  if (strcmp(driver_class, "org.postgresql.Driver") == 0) return RAW_TEXT_PGJDBC;
  if (strcmp(driver_class, "org.mariadb.jdbc.Driver") == 0) {
    // Connector/J moves DATETIME values between time zones when the URL
    // names one (serverTimezone, useLegacyDatetimeCode=false and the like).
    const bool zones = url && (contains_name(url, "timezone") || contains_name(url, "legacydatetime"));
    return zones ? RAW_TEXT_MARIADB : RAW_TEXT_MARIADB_DATETIME;
  }
  return RAW_TEXT_NONE;
}

std::vector<jint> row_plan_for_ird(const desc_handle *ird, raw_text_policy raw) {
  std::vector<jint> plan;
  if (!ird || ird->count <= 0 || !ird->records) return plan;
  plan.reserve(static_cast<size_t>(ird->count));
  for (int i = 1; i <= ird->count && i < ird->capacity; i++) {
    const desc_record &r = ird->records[i];
    jint kind = r.synthetic ? RK_SKIP : r.read_as_bytes ? RK_BYTES : sql_traits(r.concise_type).getter;
    if (kind == RK_TIMESTAMP && has_time_zone(r.type_name)) kind += RK_LEGACY_FIRST;
    else if (raw != RAW_TEXT_NONE) kind += raw_text_column(r, kind, raw);
    plan.push_back(kind);
  }
  return plan;
}

std::vector<jint> row_plan_for_result(const stmt_handle *stmt) {
  return row_plan_for_ird(stmt->ird, stmt->dbc ? raw_text_policy_of(stmt->dbc->driver_class, stmt->dbc->url)
                                               : RAW_TEXT_NONE);
}
