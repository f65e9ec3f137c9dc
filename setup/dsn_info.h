// The record of data-source settings that a program exchanges with the
// setup library's completion dialog (complete_info).
#pragma once

#include <cstdint>

enum : unsigned { DSN_INFO_TEXT = 4095 };  // every text field: at most 4094 bytes and a NUL

struct dsn_info {
  char dsn[DSN_INFO_TEXT];
  char user[DSN_INFO_TEXT];
  char password[DSN_INFO_TEXT];
  char driver_class[DSN_INFO_TEXT];
  char class_path[DSN_INFO_TEXT];
  char url[DSN_INFO_TEXT];
  int32_t strip_quote;
  int32_t clean_metadata;
  int32_t reusecl;
  int32_t schema;
  int32_t singlestmt;
  int32_t strip_escape;
  int32_t bigint2char;
  int32_t asynccancel;
  int32_t wchardefaultc;
};
