// Reading DatabaseMetaData for the information worker, and the handlers
// most InfoTypes share.
#include "info/info_rules.h"

#include "base/diag.h"
#include "connection/metadata.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace info_detail {

bool is_open(ctx &c) {
  if (c.env && c.dbc->jmetadata) return true;
  post_table_error(c.dbc, ERR_08003);
  return false;
}

SQLRETURN read_flag(ctx &c, const char *method, bool &v) {
  if (!is_open(c)) return SQL_ERROR;
  unsigned char b = 0;
  const SQLRETURN rc = slv_dmd_getDbMdBoolean(c.env, c.dbc, method, &b);
  v = b != 0;
  return rc;
}

SQLRETURN read_flag_arg(ctx &c, const char *method, int arg, bool &v) {
  if (!is_open(c)) return SQL_ERROR;
  unsigned char b = 0;
  const SQLRETURN rc = slv_dmd_getDbMdBooleanInt(c.env, c.dbc, method, &b, arg);
  v = b != 0;
  return rc;
}

SQLRETURN read_int(ctx &c, const char *method, SQLINTEGER &v) {
  if (!is_open(c)) return SQL_ERROR;
  v = 0;
  return slv_dmd_getDbMdInt(c.env, c.dbc, method, &v);
}

// The reader copies into a fixed buffer and cuts what does not fit; a text
// that fills the buffer may have been cut, so it is read again into a
// larger one. Most answers are short; keyword lists run to kilobytes.
SQLRETURN read_text(ctx &c, const char *method, std::string &v) {
  if (!is_open(c)) return SQL_ERROR;
  constexpr size_t LIMIT = size_t(1) << 24;
  for (size_t size = 256;; size *= 2) {
    std::vector<char> buf(size, '\0');
    const SQLRETURN rc = slv_dmd_getDbMdString(c.env, c.dbc, method, buf.data(), buf.size());
    if (rc != SQL_SUCCESS) return rc;
    const size_t len = strnlen(buf.data(), buf.size());
    // A cut on a character boundary may end up to 3 bytes short of the end.
    if (len + 4 < size || size >= LIMIT) {
      v.assign(buf.data(), len);
      return SQL_SUCCESS;
    }
  }
}

SQLRETURN h_fixed(ctx &, const rule &r, info_answer &out) {
  out.number = r.value;
  return SQL_SUCCESS;
}

SQLRETURN h_literal(ctx &, const rule &r, info_answer &out) {
  out.text = r.method;
  return SQL_SUCCESS;
}

SQLRETURN h_describe_parameter(ctx &c, const rule &, info_answer &out) {
  out.text = __atomic_load_n(&c.dbc->has_param_metadata, __ATOMIC_RELAXED) ? "Y" : "N";
  return SQL_SUCCESS;
}

SQLRETURN h_yn(ctx &c, const rule &r, info_answer &out) {
  bool v = false;
  const SQLRETURN rc = read_flag(c, r.method, v);
  if (rc == SQL_SUCCESS) out.text = v ? "Y" : "N";
  return rc;
}

SQLRETURN h_text(ctx &c, const rule &r, info_answer &out) { return read_text(c, r.method, out.text); }

SQLRETURN h_int(ctx &c, const rule &r, info_answer &out) {
  SQLINTEGER v = 0;
  const SQLRETURN rc = read_int(c, r.method, v);
  if (rc == SQL_SUCCESS) out.number = std::min<SQLULEN>(v < 0 ? 0 : static_cast<SQLULEN>(v), r.value);
  return rc;
}

SQLRETURN h_fn_mask(ctx &c, const rule &r, info_answer &out) {
  std::string list;
  const SQLRETURN rc = read_text(c, r.method, list);
  if (rc == SQL_SUCCESS)
    out.number = runnable_functions(c, r.type, get_functions(r.table->entries, r.table->count, list.c_str()));
  return rc;
}

SQLRETURN h_convert(ctx &c, const rule &r, info_answer &out) {
  if (!is_open(c)) return SQL_ERROR;
  SQLUINTEGER mask = 0;
  const SQLRETURN rc = get_convert_types(c.env, c.dbc, static_cast<int>(static_cast<SQLLEN>(r.value)), &mask);
  if (rc == SQL_SUCCESS) out.number = mask;
  return rc;
}

SQLRETURN h_bits(ctx &c, const rule &r, info_answer &out) {
  asker ask{c};
  SQLULEN mask = r.value;
  for (const flag_bit *b = r.bits; b->method; ++b)
    if (ask(b->method)) mask |= b->bit;
  if (ask.rc == SQL_SUCCESS) out.number = mask;
  return ask.rc;
}

}  // namespace info_detail
