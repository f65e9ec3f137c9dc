// check_for_null against a real JDBC result set (H2 on the VM's class
// path), in a VM the test starts itself with -Xcheck:jni: NULL and a value
// after a getter, and a closed result set's exception as a record.
#include "convert/get_data.h"

#include "base/diag.h"
#include "test_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns the environment of the calling thread, or null when the library, the entry point or the
// creation fails. HotSpot creates only one VM in the life of a process, so this may run once per
// test program.
JNIEnv *start_vm() {
  void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return nullptr;
  auto create = reinterpret_cast<jint(JNICALL *)(JavaVM **, void **, void *)>(dlsym(lib, "JNI_CreateJavaVM"));
  if (!create) return nullptr;
  static char cp[] = "-Djava.class.path=/usr/share/java/h2.jar";
  static char check[] = "-Xcheck:jni";
  static char mx[] = "-Xmx256m";
  JavaVMOption options[] = {{cp, nullptr}, {check, nullptr}, {mx, nullptr}};
  // The 3 must match the number of options. JNI_FALSE makes creation fail on an option the VM does
  // not know instead of passing over it.
  JavaVMInitArgs args{JNI_VERSION_1_8, 3, options, JNI_FALSE};
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  return create(&vm, reinterpret_cast<void **>(&env), &args) == JNI_OK ? env : nullptr;
}

TEST(CheckForNull, AsksTheResultSetAboutTheLastColumnRead) {
  JNIEnv *env = start_vm();
  ASSERT_NE(env, nullptr);
  // Local references made below are released together by PopLocalFrame at the end.
  ASSERT_EQ(env->PushLocalFrame(64), 0);
  jclass dm = env->FindClass("java/sql/DriverManager");
  jobject conn = env->CallStaticObjectMethod(
      dm, env->GetStaticMethodID(dm, "getConnection", "(Ljava/lang/String;)Ljava/sql/Connection;"),
      env->NewStringUTF("jdbc:h2:mem:nulls"));
  ASSERT_FALSE(env->ExceptionCheck());
  jclass cc = env->FindClass("java/sql/Connection");
  jobject st = env->CallObjectMethod(conn, env->GetMethodID(cc, "createStatement", "()Ljava/sql/Statement;"));
  ASSERT_FALSE(env->ExceptionCheck());
  jclass sc = env->FindClass("java/sql/Statement");
  jobject rs = env->CallObjectMethod(st, env->GetMethodID(sc, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;"),
                                     env->NewStringUTF("SELECT CAST(NULL AS INT), 7"));
  ASSERT_FALSE(env->ExceptionCheck());
  jclass rc = env->FindClass("java/sql/ResultSet");
  jmethodID next = env->GetMethodID(rc, "next", "()Z");
  jmethodID get_int = env->GetMethodID(rc, "getInt", "(I)I");
  jmethodID close = env->GetMethodID(rc, "close", "()V");
  ASSERT_TRUE(env->CallBooleanMethod(rs, next));
  ASSERT_FALSE(env->ExceptionCheck());

  dbc_handle dbc{};
  stmt_handle stmt{};
  init_hgeneric(&dbc, HT_DBC);
  init_hgeneric(&stmt, HT_STMT);
  stmt.dbc = &dbc;
  // A local reference is enough here, since the frame outlives every check_for_null call.
  stmt.jresultset = rs;

  // 4 stands for a length already stored, so a changed and an untouched indicator can be told
  // apart.
  SQLLEN ind = 4;
  // The returned number is dropped; the call matters because JDBC's wasNull() speaks of the column
  // read last.
  env->CallIntMethod(rs, get_int, 1);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(check_for_null(&ind, &stmt, env), SQL_SUCCESS);
  EXPECT_EQ(ind, SQL_NULL_DATA);
  ind = 4;
  env->CallIntMethod(rs, get_int, 2);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(check_for_null(&ind, &stmt, env), SQL_SUCCESS);
  EXPECT_EQ(ind, 4) << "a value leaves the indicator alone";
  // Column 2 is still the last one read and is not NULL, so a missing indicator is no error.
  EXPECT_EQ(check_for_null(nullptr, &stmt, env), SQL_SUCCESS) << "no indicator: nothing to store";

  // A closed result set raises: a record on the statement, nothing pending.
  env->CallVoidMethod(rs, close);
  ASSERT_FALSE(env->ExceptionCheck());
  // The failure must come back as a return code and a record, with the Java exception cleared.
  EXPECT_EQ(check_for_null(&ind, &stmt, env), SQL_ERROR);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_NE(diag_find(&stmt, 1), nullptr);
  // No result set at all.
  stmt.jresultset = nullptr;
  // The earlier record is still on the statement, so only the return code is checked before
  // free_errors releases what has gathered.
  EXPECT_EQ(check_for_null(&ind, &stmt, env), SQL_ERROR);
  free_errors(&stmt);
  env->PopLocalFrame(nullptr);
}

}  // namespace
