// The steps every catalog call takes once its arguments are Java values:
// the DatabaseMetaData method called and its result attached.
#pragma once

#include "catalog/catalog_args.h"
#include "catalog/catalog_result.h"

#include <initializer_list>
#include <tuple>

// Calls DatabaseMetaData.`name` (JNI `signature`) with `args` and attaches
// what it returns under `api` with the `count` template columns.
SQLRETURN run_catalog_method(JNIEnv *env, stmt_handle *stmt, const char *name, const char *signature,
                             const jvalue *args, int api, const catalog_column *columns, int count);

// Java string arguments for the call; false after posting the failure
// (a negative length other than SQL_NTS, an identifier argument that is a null pointer under
// SQL_ATTR_METADATA_ID, or a string that could not be made).
bool catalog_strings(JNIEnv *env, stmt_handle *stmt, catalog_args &args,
                     std::initializer_list<std::tuple<const catalog_arg *, catalog_arg_kind, catalog_arg_role, jvalue *>>
                         list);

template <size_t N> constexpr int column_count(const catalog_column (&)[N]) { return static_cast<int>(N); }

// The signatures of the DatabaseMetaData methods used.
inline constexpr const char *SIG_3 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;";
inline constexpr const char *SIG_4 =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;";
inline constexpr const char *SIG_NONE = "()Ljava/sql/ResultSet;";
