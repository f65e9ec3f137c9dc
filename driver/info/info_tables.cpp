// Function-name tables, the function-list parser and the conversion probe.
#include "info/info_tables.h"

#include "connection/metadata.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

// The names in these tables must be lower case, because get_functions lowers only the incoming
// text. The order of entries does not matter, as each piece is compared with the whole table.
constexpr function_name NUMERIC[] = {
    {"abs", SQL_FN_NUM_ABS},         {"acos", SQL_FN_NUM_ACOS},       {"asin", SQL_FN_NUM_ASIN},
    {"atan", SQL_FN_NUM_ATAN},       {"atan2", SQL_FN_NUM_ATAN2},     {"ceiling", SQL_FN_NUM_CEILING},
    {"cos", SQL_FN_NUM_COS},         {"cot", SQL_FN_NUM_COT},         {"degrees", SQL_FN_NUM_DEGREES},
    {"exp", SQL_FN_NUM_EXP},         {"floor", SQL_FN_NUM_FLOOR},     {"log", SQL_FN_NUM_LOG},
    {"log10", SQL_FN_NUM_LOG10},     {"mod", SQL_FN_NUM_MOD},         {"pi", SQL_FN_NUM_PI},
    {"power", SQL_FN_NUM_POWER},     {"radians", SQL_FN_NUM_RADIANS}, {"rand", SQL_FN_NUM_RAND},
    {"round", SQL_FN_NUM_ROUND},     {"sign", SQL_FN_NUM_SIGN},       {"sin", SQL_FN_NUM_SIN},
    {"sqrt", SQL_FN_NUM_SQRT},       {"tan", SQL_FN_NUM_TAN},         {"truncate", SQL_FN_NUM_TRUNCATE},
};

// Synonyms such as char_length and character_length have separate bits, and a list that names just
// one of them sets just that one.
constexpr function_name STRING[] = {
    {"ascii", SQL_FN_STR_ASCII},
    {"bit_length", SQL_FN_STR_BIT_LENGTH},
    {"char", SQL_FN_STR_CHAR},
    {"char_length", SQL_FN_STR_CHAR_LENGTH},
    {"character_length", SQL_FN_STR_CHARACTER_LENGTH},
    {"concat", SQL_FN_STR_CONCAT},
    {"difference", SQL_FN_STR_DIFFERENCE},
    {"insert", SQL_FN_STR_INSERT},
    {"lcase", SQL_FN_STR_LCASE},
    {"left", SQL_FN_STR_LEFT},
    {"length", SQL_FN_STR_LENGTH},
    {"locate", SQL_FN_STR_LOCATE},
    {"ltrim", SQL_FN_STR_LTRIM},
    {"octet_length", SQL_FN_STR_OCTET_LENGTH},
    {"position", SQL_FN_STR_POSITION},
    {"repeat", SQL_FN_STR_REPEAT},
    {"replace", SQL_FN_STR_REPLACE},
    {"right", SQL_FN_STR_RIGHT},
    {"rtrim", SQL_FN_STR_RTRIM},
    {"soundex", SQL_FN_STR_SOUNDEX},
    {"space", SQL_FN_STR_SPACE},
    {"substring", SQL_FN_STR_SUBSTRING},
    {"ucase", SQL_FN_STR_UCASE},
};

// Here the JDBC names differ from the ODBC constants: database maps to DBNAME and user to
// USERNAME.
constexpr function_name SYSTEM[] = {
    {"database", SQL_FN_SYS_DBNAME}, {"ifnull", SQL_FN_SYS_IFNULL}, {"user", SQL_FN_SYS_USERNAME}};

constexpr function_name TIMEDATE[] = {
    {"current_date", SQL_FN_TD_CURRENT_DATE},
    {"current_time", SQL_FN_TD_CURRENT_TIME},
    {"current_timestamp", SQL_FN_TD_CURRENT_TIMESTAMP},
    {"curdate", SQL_FN_TD_CURDATE},
    {"curtime", SQL_FN_TD_CURTIME},
    {"dayname", SQL_FN_TD_DAYNAME},
    {"dayofmonth", SQL_FN_TD_DAYOFMONTH},
    {"dayofweek", SQL_FN_TD_DAYOFWEEK},
    {"dayofyear", SQL_FN_TD_DAYOFYEAR},
    {"extract", SQL_FN_TD_EXTRACT},
    {"hour", SQL_FN_TD_HOUR},
    {"minute", SQL_FN_TD_MINUTE},
    {"month", SQL_FN_TD_MONTH},
    {"monthname", SQL_FN_TD_MONTHNAME},
    {"now", SQL_FN_TD_NOW},
    {"quarter", SQL_FN_TD_QUARTER},
    {"second", SQL_FN_TD_SECOND},
    {"timestampadd", SQL_FN_TD_TIMESTAMPADD},
    {"timestampdiff", SQL_FN_TD_TIMESTAMPDIFF},
    {"week", SQL_FN_TD_WEEK},
    {"year", SQL_FN_TD_YEAR},
};

// TRIM stands for all three of its forms.
constexpr function_name SQL92_STRING[] = {
    {"convert", SQL_SSF_CONVERT},         {"lower", SQL_SSF_LOWER},
    {"upper", SQL_SSF_UPPER},             {"substring", SQL_SSF_SUBSTRING},
    {"translate", SQL_SSF_TRANSLATE},     {"trim", SQL_SSF_TRIM_BOTH},
    {"trim", SQL_SSF_TRIM_LEADING},       {"trim", SQL_SSF_TRIM_TRAILING},
};

// These names also appear in TIMEDATE, but with bits from another constant family. A mask is
// meaningful only for the InfoType whose table produced it.
constexpr function_name SQL92_TIMEDATE[] = {{"current_date", SQL_SDF_CURRENT_DATE},
                                            {"current_time", SQL_SDF_CURRENT_TIME},
                                            {"current_timestamp", SQL_SDF_CURRENT_TIMESTAMP}};

// Every name here also occurs in STRING or TIMEDATE with a different bit, so the tables cannot be
// merged.
constexpr function_name SQL92_NUMERIC[] = {
    {"bit_length", SQL_SNVF_BIT_LENGTH},   {"char_length", SQL_SNVF_CHAR_LENGTH},
    {"character_length", SQL_SNVF_CHARACTER_LENGTH}, {"extract", SQL_SNVF_EXTRACT},
    {"octet_length", SQL_SNVF_OCTET_LENGTH}, {"position", SQL_SNVF_POSITION},
};

// Takes the count from the array type, so adding a row needs no second edit. The result points
// into the array without copying it, so the array must have static lifetime.
template <size_t N> constexpr function_table table_of(const function_name (&t)[N]) {
  return {t, static_cast<int>(N)};
}

}  // namespace

const function_table numeric_functions = table_of(NUMERIC);
const function_table string_functions = table_of(STRING);
const function_table system_functions = table_of(SYSTEM);
const function_table timedate_functions = table_of(TIMEDATE);
const function_table sql92_string_functions = table_of(SQL92_STRING);
const function_table sql92_timedate_functions = table_of(SQL92_TIMEDATE);
const function_table sql92_numeric_functions = table_of(SQL92_NUMERIC);

// The order is only the order of probing. The size must match the header and the number of rows: a
// surplus row fails to compile, while a missing one would leave a zeroed entry that is still
// probed but adds no bit. Dates and times use the SQL_TYPE_ codes (91 to 93) because those equal
// the java.sql.Types values.
const convert_target convert_arr_char[19] = {
    {SQL_BIT, SQL_CVT_BIT},           {SQL_TINYINT, SQL_CVT_TINYINT},
    {SQL_SMALLINT, SQL_CVT_SMALLINT}, {SQL_INTEGER, SQL_CVT_INTEGER},
    {SQL_BIGINT, SQL_CVT_BIGINT},     {SQL_FLOAT, SQL_CVT_FLOAT},
    {SQL_REAL, SQL_CVT_REAL},         {SQL_DOUBLE, SQL_CVT_DOUBLE},
    {SQL_NUMERIC, SQL_CVT_NUMERIC},   {SQL_DECIMAL, SQL_CVT_DECIMAL},
    {SQL_CHAR, SQL_CVT_CHAR},         {SQL_VARCHAR, SQL_CVT_VARCHAR},
    {SQL_LONGVARCHAR, SQL_CVT_LONGVARCHAR}, {SQL_TYPE_DATE, SQL_CVT_DATE},
    {SQL_TYPE_TIME, SQL_CVT_TIME},    {SQL_TYPE_TIMESTAMP, SQL_CVT_TIMESTAMP},
    {SQL_BINARY, SQL_CVT_BINARY},     {SQL_VARBINARY, SQL_CVT_VARBINARY},
    {SQL_LONGVARBINARY, SQL_CVT_LONGVARBINARY},
};

// With the numeric table, "SIN,Cos,foo" is lowered, split into three pieces and yields the SIN and
// COS bits; the unknown name is ignored.
SQLUINTEGER get_functions(const function_name *table, int count, const char *text) {
  if (!table || count <= 0 || !text) return 0;
  std::string lower(text);
  // The cast to unsigned char matters: passing tolower a negative char, as bytes above 127 can be,
  // is undefined.
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  SQLUINTEGER mask = 0;
  // The views point into lower, so that string must not change from here on.
  std::string_view rest(lower);
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    // The loop deliberately runs on after a match, which is how "trim" collects its three bits.
    for (int i = 0; i < count; ++i)
      if (table[i].name && piece == table[i].name) mask |= table[i].bit;
    // Must stay ahead of the next step: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end. After a trailing comma the last piece is empty and matches nothing.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return mask;
}

// Asks one question per target, 19 in all, with sql_type as the source of the conversion and the
// table's type as its target.
SQLRETURN get_convert_types(JNIEnv *env, dbc_handle *dbc, int sql_type, SQLUINTEGER *out) {
  SQLUINTEGER mask = 0;
  for (const convert_target &t : convert_arr_char) {
    unsigned char yes = 0;
    const SQLRETURN rc = slv_dmd_getDbMdBooleanIntInt(env, dbc, "supportsConvert", &yes, sql_type, t.sql_type);
    // Any code other than SQL_SUCCESS ends the probing, so a partial mask is never handed out as a
    // full answer.
    if (rc != SQL_SUCCESS) return rc;
    if (yes) mask |= t.bit;
  }
  // Written only after all probes have succeeded; a null out still runs them and returns just the
  // code.
  if (out) *out = mask;
  return SQL_SUCCESS;
}
