/*
 * Turns the arguments of a catalog call into Java strings, then calls one DatabaseMetaData method
 * with them and passes what it returns on to be attached as the statement's result.
 */
#include "catalog/catalog_call.h"

#include "base/diag.h"
#include "java/exceptions.h"
#include "java/methods.h"

#include <tuple>

SQLRETURN run_catalog_method(JNIEnv *env, stmt_handle *stmt, const char *name, const char *signature,
                             const jvalue *args, int api, const catalog_column *columns, int count) {
  jobject md = catalog_metadata(env, stmt);
  if (!md) return SQL_ERROR;
  jmethodID m = catalog_method(env, stmt, name, signature);
  if (!m) return SQL_ERROR;
  const jvalue none[1] = {};
  // No exception check is made here: attach_catalog_result tests for one before it does anything
  // else, so no other JNI call may come in between.
  jobject rs = env->CallObjectMethodA(md, m, args ? args : none);
  return attach_catalog_result(env, stmt, rs, name, api, columns, count);
}

bool catalog_strings(JNIEnv *env, stmt_handle *stmt, catalog_args &args,
                     std::initializer_list<std::tuple<const catalog_arg *, catalog_arg_kind, catalog_arg_role, jvalue *>>
                         list) {
  for (const auto &[arg, kind, role, out] : list) {
    // With text present, a length of -5 gives HY090, while SQL_NTS and 0 pass.
    if (arg->text && arg->length < 0 && arg->length != SQL_NTS) {
      post_table_error(stmt, ERR_HY090);
      return false;
    }
    if (args.identifiers() && !arg->text) {
      post_table_error(stmt, ERR_HY009);
      return false;
    }
    jstring s = nullptr;
    if (!args.java(*arg, kind, role, s)) {
      if (hasExceptionOccurred(env, stmt->dbc)) stmt_error(env, stmt, __FILE__, __LINE__);
      else post_table_error(stmt, ERR_HY001);
      return false;
    }
    out->l = s;
  }
  return true;
}
