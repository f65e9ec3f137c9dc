// JNI method IDs of the JDBC and platform methods the driver calls, and the
// small helpers used around every Java call.
#pragma once

#include "base/handles.h"

STVN_EXPORT jmethodID get_method(JNIEnv *env, const char *class_name, const char *name,
                                 const char *signature);
STVN_EXPORT jmethodID get_static_method(JNIEnv *env, const char *class_name, const char *name,
                                        const char *signature);
STVN_EXPORT int check_jdbc_methods(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT jobject promote_local_ref(JNIEnv *env, jobject local);
// 1 when a Java exception was pending: it is cleared and kept in the
// connection's pending_exception; else 0.
STVN_EXPORT int hasExceptionOccurred(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT void obj_dbc_init_error(dbc_handle *dbc, const char *message, const char *file, int line);
STVN_EXPORT int driver_trace(void *);
STVN_EXPORT int driver_traceFile(void *);
STVN_EXPORT int slv_init(void *);

// The mid_ family: each returns the method ID of one fixed method; the
// second argument is accepted and ignored.
#define STVN_MID(name) STVN_EXPORT jmethodID name(JNIEnv *env, void *handle = nullptr);
STVN_MID(mid_setCursorName)
STVN_MID(mid_getCursorName)
STVN_MID(mid_commit)
STVN_MID(mid_rollback)
STVN_MID(mid_setAutoCommit)
STVN_MID(mid_getAutoCommit)
STVN_MID(mid_getTransactionIsolation)
STVN_MID(mid_setTransactionIsolation)
STVN_MID(mid_getMetaData)
STVN_MID(mid_connectionClose)
