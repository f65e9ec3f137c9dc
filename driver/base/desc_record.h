// One record of a descriptor (record 0 is the bookmark record), with the
// value cache an implementation row descriptor keeps for the current row.
//
// Widths follow the ODBC prototypes of this 64-bit platform: lengths, octet
// lengths and display sizes are SQLLEN/SQLULEN, pointers are full width.
#pragma once

#include "base/common.h"

// Sizes of the fixed text fields (texts are NUL-terminated and cut to fit).
enum : size_t {
  DESC_NAME_LEN = 256,    // names, labels, type names: at most 255 bytes
  DESC_AFFIX_LEN = 32,    // literal prefix and suffix: at most 31 bytes
  DESC_INLINE_LEN = 64,   // inline value area of the cache
};

struct desc_record {
  SQLSMALLINT auto_unique_value;             // SQL_DESC_AUTO_UNIQUE_VALUE
  char base_column_name[DESC_NAME_LEN];      // SQL_DESC_BASE_COLUMN_NAME
  char base_table_name[DESC_NAME_LEN];       // SQL_DESC_BASE_TABLE_NAME
  SQLSMALLINT case_sensitive;                // SQL_DESC_CASE_SENSITIVE
  char catalog_name[DESC_NAME_LEN];          // SQL_DESC_CATALOG_NAME
  SQLSMALLINT concise_type;                  // SQL_DESC_CONCISE_TYPE
  SQLSMALLINT parameter_sql_type;            // APD: the SQL type given to SQLBindParameter
  SQLPOINTER data_ptr;                       // SQL_DESC_DATA_PTR
  SQLSMALLINT datetime_interval_code;        // SQL_DESC_DATETIME_INTERVAL_CODE
  SQLINTEGER datetime_interval_precision;    // SQL_DESC_DATETIME_INTERVAL_PRECISION
  SQLLEN display_size;                       // SQL_DESC_DISPLAY_SIZE
  SQLSMALLINT fixed_prec_scale;              // SQL_DESC_FIXED_PREC_SCALE
  SQLPOINTER indicator_ptr;                  // SQL_DESC_INDICATOR_PTR (SQLLEN *)
  char label[DESC_NAME_LEN];                 // SQL_DESC_LABEL
  SQLULEN length;                            // SQL_DESC_LENGTH
  char literal_prefix[DESC_AFFIX_LEN];       // SQL_DESC_LITERAL_PREFIX
  char literal_suffix[DESC_AFFIX_LEN];       // SQL_DESC_LITERAL_SUFFIX
  char local_type_name[DESC_NAME_LEN];       // SQL_DESC_LOCAL_TYPE_NAME
  char name[DESC_NAME_LEN];                  // SQL_DESC_NAME
  SQLSMALLINT nullable;                      // SQL_DESC_NULLABLE
  SQLINTEGER num_prec_radix;                 // SQL_DESC_NUM_PREC_RADIX
  SQLLEN octet_length;                       // SQL_DESC_OCTET_LENGTH
  SQLPOINTER octet_length_ptr;               // SQL_DESC_OCTET_LENGTH_PTR (SQLLEN *)
  SQLSMALLINT parameter_type;                // SQL_DESC_PARAMETER_TYPE
  SQLSMALLINT precision;                     // SQL_DESC_PRECISION
  SQLSMALLINT scale;                         // SQL_DESC_SCALE
  char schema_name[DESC_NAME_LEN];           // SQL_DESC_SCHEMA_NAME
  SQLSMALLINT searchable;                    // SQL_DESC_SEARCHABLE
  char table_name[DESC_NAME_LEN];            // SQL_DESC_TABLE_NAME
  SQLSMALLINT type;                          // SQL_DESC_TYPE (the verbose type)
  char type_name[DESC_NAME_LEN];             // SQL_DESC_TYPE_NAME
  SQLSMALLINT unnamed;                       // SQL_DESC_UNNAMED
  SQLSMALLINT unsigned_;                     // SQL_DESC_UNSIGNED
  SQLSMALLINT updatable;                     // SQL_DESC_UPDATABLE

  // ---- value cache (IRD: the current row's value; APD: put-data) --------
  // An IRD record's indicator pointer points at value_length and its data
  // pointer at value_inline or value_buffer.
  SQLLEN value_length;                             // bytes, or SQL_NULL_DATA
  alignas(8) unsigned char value_inline[DESC_INLINE_LEN];  // fixed-size values, short texts
  SQLLEN value_capacity;                           // size of value_buffer; 0 when none
  unsigned char *value_buffer;                     // owned (malloc); long texts, bytes, blobs
  SQLLEN value_offset;                             // bytes already returned by SQLGetData
  SQLLEN wide_units_left;                          // UTF-16 units of the text after wide_units_at
  SQLLEN wide_units_at;                            // the value_offset they count from; -1 none
  SQLINTEGER synthetic;                            // 1: a column the JDBC result lacks (NULL)
  SQLINTEGER read_as_bytes;                        // 1: a long binary column JDBC gives as bytes (getBytes)
};

static_assert(alignof(desc_record) >= 8);
