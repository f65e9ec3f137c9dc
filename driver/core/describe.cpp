#include "core/describe.h"

#include "core/descriptors.h"
#include "core/type_map.h"

child_stmt_allocator describe_child_allocator = nullptr;

SQLRETURN driver_NumResultCols(JNIEnv *, stmt_handle *) { return SQL_SUCCESS; }
SQLRETURN driver_NumParams(JNIEnv *, stmt_handle *) { return SQL_SUCCESS; }
SQLRETURN my_describe_result(JNIEnv *, stmt_handle *, int) { return SQL_SUCCESS; }
SQLRETURN my_describe_result_param(JNIEnv *, stmt_handle *, int) { return SQL_SUCCESS; }
SQLRETURN driver_set_fieldforDescribeColumn(JNIEnv *, stmt_handle *, int) { return SQL_SUCCESS; }
SQLRETURN driver_set_fieldforDescribeParam(JNIEnv *, stmt_handle *, int) { return SQL_SUCCESS; }
SQLRETURN describe_results_ex(JNIEnv *, stmt_handle *, int, const desc_record *) { return SQL_SUCCESS; }
SQLRETURN expand_results_ex(stmt_handle *, int, const desc_record *) { return SQL_SUCCESS; }
SQLRETURN get_rsmeta(JNIEnv *, stmt_handle *) { return SQL_SUCCESS; }
SQLRETURN get_psmeta(JNIEnv *, stmt_handle *) { return SQL_SUCCESS; }
SQLRETURN get_rsmeta_behind_the_scene(JNIEnv *, stmt_handle *) { return SQL_SUCCESS; }
SQLRETURN driver_describe(void) { return SQL_SUCCESS; }
SQLRETURN driver_describe_param(void) { return SQL_SUCCESS; }
void complete_catalog_column(stmt_handle *, desc_record *, int) {}

std::vector<jint> row_plan_for_ird(const desc_handle *ird) {
  std::vector<jint> plan;
  if (!ird || ird->count <= 0 || !ird->records) return plan;
  plan.reserve(static_cast<size_t>(ird->count));
  for (int i = 1; i <= ird->count && i < ird->capacity; i++) {
    const desc_record &r = ird->records[i];
    plan.push_back(r.synthetic ? RK_SKIP : row_kind_for_sql_type(r.concise_type));
  }
  return plan;
}
