// Loading the JDBC driver and opening the connection: failures and their
// diagnostics, properties, the kept class loader, class path URLs, the Java
// version check, real databases, and the setup dialog's connection test.
#include "odbc/java_session.h"

#include "connection/connect.h"
#include "connection/connection_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace stvn_test;

namespace {

// Each test but the setup dialog's opens a VM frame with begin(), fills a handle from new_dbc(),
// connects through sql_connect or driver_connect, and judges the outcome by the handle's records,
// the scripted driver's log and the loader the library keeps. Two kinds of state outlive a single
// connect: kept class loaders, dropped with shutdown_cl, and system properties, which belong to
// the whole VM and have to be put back. The log grows for the length of a test, so a test that
// counts lines a second time clears it first. Handles still connected at the end are closed by
// TearDown.
class JdbcConnect : public JavaSession {
 protected:
  // Reads the library's variable anew at each call, so it shows the present value, null after
  // shutdown_cl. The reference stays the library's: callers compare or inspect it and must not
  // delete it.
  jobject kept_loader() { return *static_cast<jobject *>(drv.raw("cloader")); }

  // The URLs of a URLClassLoader, as text.
  std::vector<std::string> loader_urls(JNIEnv *env, jobject loader) {
    std::vector<std::string> out;
    jclass c = env->FindClass("java/net/URLClassLoader");
    // getURLs belongs to URLClassLoader, so `loader` has to be one; a loader of another class must
    // not be passed here.
    jmethodID get = env->GetMethodID(c, "getURLs", "()[Ljava/net/URL;");
    auto urls = static_cast<jobjectArray>(env->CallObjectMethod(loader, get));
    java_ok(env, "getURLs");
    jclass obj = env->FindClass("java/lang/Object");
    jmethodID to_string = env->GetMethodID(obj, "toString", "()Ljava/lang/String;");
    // If getURLs raised, java_ok has already failed the test and `urls` is null; the loop is then
    // skipped and the list comes back empty.
    for (jsize i = 0; urls && i < env->GetArrayLength(urls); ++i) {
      jobject u = env->GetObjectArrayElement(urls, i);
      auto s = static_cast<jstring>(env->CallObjectMethod(u, to_string));
      java_ok(env, "toString");
      out.push_back(java_string(env, s));
      // Freed in each turn, so that a long class path does not pile up local references in the
      // frame.
      env->DeleteLocalRef(s);
      env->DeleteLocalRef(u);
    }
    for (jobject o : {static_cast<jobject>(urls), static_cast<jobject>(c), static_cast<jobject>(obj)})
      env->DeleteLocalRef(o);
    return out;
  }

  // Answers a local reference that the caller deletes. It is null when the parent is the bootstrap
  // loader.
  jobject parent_of(JNIEnv *env, jobject loader) {
    jclass c = env->FindClass("java/lang/ClassLoader");
    jmethodID get = env->GetMethodID(c, "getParent", "()Ljava/lang/ClassLoader;");
    jobject p = env->CallObjectMethod(loader, get);
    java_ok(env, "getParent");
    env->DeleteLocalRef(c);
    return p;
  }

  // A copy of the scripted driver's jar in a directory whose name holds a
  // blank and a percent sign.
  std::string awkward_jar_copy(const std::string &dir_name) {
    std::string dir = ini.dir + "/" + dir_name;
    std::filesystem::create_directories(dir);
    // The copy holds the same classes under another path, which makes it a different class path to
    // the loader cache. Overwriting lets a directory name be used again.
    std::filesystem::copy_file(TEST_JAR, dir + "/driver.jar",
                               std::filesystem::copy_options::overwrite_existing);
    // The plain path, with nothing escaped: turning it into a proper file URL is the work under
    // test.
    return dir + "/driver.jar";
  }
};

// Full collections, as a test wants them: System.gc() and
// System.runFinalization() until `done` holds, at most ten rounds a fifth
// of a second apart. What a finalizer still reached goes a round later, and
// the VM itself may hold a class for a moment (a method of it waiting in
// the compiler's queue, for one).
template <class Done>
void collect(JNIEnv *env, Done done) {
  jclass sys = env->FindClass("java/lang/System");
  jmethodID gc = env->GetStaticMethodID(sys, "gc", "()V");
  jmethodID fin = env->GetStaticMethodID(sys, "runFinalization", "()V");
  for (int i = 0; i < 10; ++i) {
    env->CallStaticVoidMethod(sys, gc);
    java_ok(env, "System.gc");
    env->CallStaticVoidMethod(sys, fin);
    java_ok(env, "System.runFinalization");
    // The first round never ends the loop, so at least two collections run: one finds the dead
    // objects, finalizers run, and the next can free what those still held. If `done` never holds,
    // the function returns quietly after ten rounds, so callers check the condition again.
    if (i > 0 && done()) break;
    usleep(200000);
  }
  env->DeleteLocalRef(sys);
}

// The VM's count of classes loaded now (ClassLoadingMXBean).
long loaded_classes(JNIEnv *env) {
  jclass mf = env->FindClass("java/lang/management/ManagementFactory");
  jmethodID get = env->GetStaticMethodID(mf, "getClassLoadingMXBean",
                                         "()Ljava/lang/management/ClassLoadingMXBean;");
  jobject bean = env->CallStaticObjectMethod(mf, get);
  java_ok(env, "getClassLoadingMXBean");
  jclass bc = env->FindClass("java/lang/management/ClassLoadingMXBean");
  // The method is looked up on the interface, because the bean's own class is internal to the VM.
  // The count covers the JDK's classes too, so only the difference between two calls says
  // something about a driver.
  jint n = env->CallIntMethod(bean, env->GetMethodID(bc, "getLoadedClassCount", "()I"));
  java_ok(env, "getLoadedClassCount");
  for (jobject o : {static_cast<jobject>(mf), bean, static_cast<jobject>(bc)}) env->DeleteLocalRef(o);
  return n;
}

// Collections of the old generation (or whole heap) so far: what
// System.gc() causes, and what a few small connects never need. Young
// collections are left out.
long full_collections(JNIEnv *env) {
  jclass mf = env->FindClass("java/lang/management/ManagementFactory");
  jmethodID get = env->GetStaticMethodID(mf, "getGarbageCollectorMXBeans", "()Ljava/util/List;");
  jobject list = env->CallStaticObjectMethod(mf, get);
  java_ok(env, "getGarbageCollectorMXBeans");
  jclass list_class = env->FindClass("java/util/List");
  jclass bean_class = env->FindClass("java/lang/management/GarbageCollectorMXBean");
  jclass mx_class = env->FindClass("java/lang/management/MemoryManagerMXBean");
  jmethodID size = env->GetMethodID(list_class, "size", "()I");
  jmethodID at = env->GetMethodID(list_class, "get", "(I)Ljava/lang/Object;");
  jmethodID count = env->GetMethodID(bean_class, "getCollectionCount", "()J");
  // getName is declared by MemoryManagerMXBean, the parent interface of GarbageCollectorMXBean.
  jmethodID name = env->GetMethodID(mx_class, "getName", "()Ljava/lang/String;");
  long total = 0;
  const jint n = env->CallIntMethod(list, size);
  java_ok(env, "List.size");
  for (jint i = 0; i < n; ++i) {
    jobject bean = env->CallObjectMethod(list, at, i);
    java_ok(env, "List.get");
    auto jname = static_cast<jstring>(env->CallObjectMethod(bean, name));
    java_ok(env, "getName");
    const std::string text = java_string(env, jname);
    // Collectors are told apart by name. With G1, "G1 Young Generation" and "G1 Concurrent GC" are
    // passed over and "G1 Old Generation" counts; with the serial collector "Copy" is passed over
    // and "MarkSweepCompact" counts. A collector with a new name counts unless it matches one of
    // these.
    if (text.find("Young") == std::string::npos && text != "Copy" && text != "PS Scavenge" &&
        text != "ParNew" && text.find("Concurrent") == std::string::npos) {
      total += env->CallLongMethod(bean, count);
      java_ok(env, "getCollectionCount");
    }
    env->DeleteLocalRef(jname);
    env->DeleteLocalRef(bean);
  }
  for (jobject o : {static_cast<jobject>(mf), list, static_cast<jobject>(list_class),
                    static_cast<jobject>(bean_class), static_cast<jobject>(mx_class)})
    env->DeleteLocalRef(o);
  return total;
}

// The class loader of an object's class, as a weak global reference.
jweak loader_of(JNIEnv *env, jobject obj) {
  jclass cls = env->GetObjectClass(obj);
  jclass class_class = env->FindClass("java/lang/Class");
  jmethodID get = env->GetMethodID(class_class, "getClassLoader", "()Ljava/lang/ClassLoader;");
  jobject loader = env->CallObjectMethod(cls, get);
  java_ok(env, "getClassLoader");
  // Weak, so that holding the result does not itself keep the loader alive. The caller frees it
  // with DeleteWeakGlobalRef.
  jweak w = env->NewWeakGlobalRef(loader);
  // The local references are strong and would hold the loader until the frame closes, which would
  // spoil a test that waits for it to be collected.
  for (jobject o : {static_cast<jobject>(cls), static_cast<jobject>(class_class), loader})
    env->DeleteLocalRef(o);
  return w;
}

bool valid_utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xF0 >> 3 is 30, so four. A
    // continuation byte such as 0xA9 matches no pattern, gives 0 and is refused as a start.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // This catches a text cut inside its last character: a lone 0xC3 at the end asks for two bytes
    // where one is left.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Each case must fail with exactly the listed records, so an extra record fails the test as surely
// as a missing one.
TEST_F(JdbcConnect, FailuresLeaveClearDiagnostics) {
  struct Case {
    const char *name;
    std::string driver_class, class_path, url;
    int enlist;
    const char *xa_connect;
    std::vector<std::string> want;
  };
  const std::string ok = "jdbc:stvntest:ok";
  // The cases follow a connect from its settings through loading the class to the driver's answer,
  // then the XA path. java.lang.String does load, and fails only because it is no java.sql.Driver;
  // H2's driver loads as well, and fails only because it refuses a URL of the scripted driver.
  const Case cases[] = {
      {"no driver class", "", TEST_JAR, ok, 0, "",
       {"HY000|0|[JNI Interface]A Driver Class must be specified to attempt a connection"}},
      {"no URL", SCRIPT_DRIVER, TEST_JAR, "", 0, "",
       {"HY000|0|A URL must be specified to attempt a connection"}},
      // One record, naming the class and what to check.
      {"class not on the class path", SCRIPT_DRIVER, H2_JAR, ok, 0, "",
       {"HY000|0|[" + ok + "]Stelvane Error: Unable to load class org.stelvane.test.ScriptDriver "
        "(not in CLASSPATH '" + H2_JAR + "')"}},
      {"jar that does not exist", SCRIPT_DRIVER, std::string(H2_JAR) + ":/nonexistent/stvn/driver.jar", ok, 0, "",
       {"HY000|0|[" + ok + "]Stelvane Error: Unable to load class org.stelvane.test.ScriptDriver "
        "(class path entry '/nonexistent/stvn/driver.jar' does not exist; check CLASSPATH)"}},
      {"no class path", "org.nowhere.Driver", "", ok, 0, "",
       {"HY000|0|[" + ok + "]Stelvane Error: Unable to load class org.nowhere.Driver "
        "(no CLASSPATH given: set it to the JDBC driver's jar)"}},
      {"URL the driver refuses", SCRIPT_DRIVER, TEST_JAR, "jdbc:stvntest:refuse", 0, "",
       {"HY000|0|[jdbc:stvntest:refuse]Stelvane Error: acceptURL( 'jdbc:stvntest:refuse' ) returns "
        "false, No suitable driver"}},
      {"driver returns null", SCRIPT_DRIVER, TEST_JAR, "jdbc:stvntest:null", 0, "",
       {"HY000|0|[jdbc:stvntest:null]Stelvane Error: connection failed without an exception"}},
      {"class that is not a driver", "java.lang.String", TEST_JAR, ok, 0, "",
       {"HY000|0|[" + ok + "]Stelvane Error: java.lang.String is not a java.sql.Driver"}},
      {"driver class of another driver's jar", "org.h2.Driver", H2_JAR, ok, 0, "",
       {"HY000|0|[" + ok + "]Stelvane Error: acceptURL( '" + ok + "' ) returns false, No suitable driver"}},
      {"XA without a resource name", SCRIPT_DRIVER, TEST_JAR, ok, 1, "",
       {"HY000|0|[" + ok + "]Enlist in XA set, but no XAConnection string supplied"}},
      {"XA resource not open", SCRIPT_DRIVER, TEST_JAR, ok, 1, "pool1",
       {"HY000|0|[" + ok + "]Unable to find active XA Transaction pool"}},
  };
  JNIEnv *env = begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dbc_handle *d = new_dbc();
    settings(d, c.driver_class, c.class_path, c.url);
    // Overrides the 0 that new_dbc() left; only the two XA cases set 1.
    d->enlist_in_xa = c.enlist;
    set(d->xa_connect, c.xa_connect);
    // The connect flow chooses between the JDBC driver and the XA resource.
    EXPECT_FALSE(c.enlist ? STVN_FN(driver_connect)(env, d, nullptr) == 0 : connect(env, d));
    EXPECT_EQ(records(d), c.want);
    // The records carry the URL in brackets, yet dbms_name has to be empty once the connect has
    // failed.
    EXPECT_STREQ(d->dbms_name, "");
    // Comes after the comparison of records, because this probe may itself add a record to the
    // handle.
    EXPECT_FALSE(failure_left(env, d));
  }

  // Texts longer than their buffers are cut on character boundaries.
  dbc_handle *d = new_dbc();
  // The prefix is 21 bytes and each added character takes two, so the odd length decides on which
  // side of a character a cut falls.
  std::string url = "jdbc:stvntest:refuse;";
  while (url.size() < 3000) url += "\xC3\xA9";  // é
  settings(d, SCRIPT_DRIVER, TEST_JAR, url);
  EXPECT_FALSE(connect(env, d));
  auto recs = diagnostics(0, d, get_diag_rec);
  ASSERT_EQ(recs.size(), 1u);
  // Takes off the state, the native code and the fixed prefix, so the limit below applies to the
  // message text alone.
  const std::string message = recs[0].substr(strlen("HY000|0|[Tindrel][Stelvane]"));
  EXPECT_LE(message.size(), 511u);
  EXPECT_TRUE(valid_utf8(message));
  // 127 less the prefix of 21 leaves 106 bytes, which is 53 whole two-byte characters. A plain cut
  // at 127 therefore splits nothing, and the expected text can be made with substr.
  const std::string component = "[" + url.substr(0, DBMS_NAME_LEN - 1) + "]";  // 127 bytes, whole characters
  EXPECT_EQ(message.substr(0, component.size()), component);
  end();
}

TEST_F(JdbcConnect, H2ConnectsAndNamesItsProduct) {
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, "org.h2.Driver", H2_JAR, "jdbc:h2:mem:connect", "sa");
  // Any value but 0 would do: it lets the check after the connect show that the field was really
  // written.
  d->has_param_metadata = 5;
  ASSERT_TRUE(connect_with_metadata(env, d)) << ::testing::PrintToString(records(d));
  EXPECT_EQ(d->has_param_metadata, 0);
  EXPECT_EQ(STVN_FN(check_jdbc_methods)(env, d), 0);
  char product[DBMS_NAME_LEN] = "";
  // Needs the DatabaseMetaData that connect_with_metadata keeps in the handle, so a bare connect()
  // would not be enough here.
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getDatabaseProductName", product, sizeof product),
            SQL_SUCCESS);
  EXPECT_STREQ(product, "H2");
  EXPECT_TRUE(records(d).empty());
  end();
}

TEST_F(JdbcConnect, UserPasswordAndExtraPropertiesReachTheDriver) {
  // Writable arrays, because the property list holds plain char pointers. The last value mixes a
  // two-byte and a four-byte character; JNI's modified UTF-8 writes the latter differently from
  // standard UTF-8, so it shows whether the conversion is right.
  char ssl[] = "ssl", yes[] = "true", zone[] = "zone", zurich[] = "Z\xC3\xBCrich \xF0\x9F\x98\x80";
  extra_property second{zone, zurich, nullptr};
  // The list is linked by hand, ssl then zone, and lives on the stack, so it has to outlast the
  // connect that reads it.
  extra_property first{ssl, yes, &second};
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, SCRIPT_DRIVER, TEST_JAR, script_url("ok"), "scott", "tiger");
  ASSERT_TRUE(connect(env, d, &first)) << ::testing::PrintToString(records(d));
  // The log gives the properties in alphabetical order, not in the order of the list, and shows
  // only that a password was set.
  EXPECT_EQ(log_lines("property "),
            (std::vector<std::string>{"property password=<set>", "property ssl=true",
                                      "property user=scott",
                                      "property zone=Z\xC3\xBCrich \xF0\x9F\x98\x80"}));
  // Empty user and password are not passed at all.
  clear_log();
  dbc_handle *d2 = new_dbc();
  settings(d2, SCRIPT_DRIVER, TEST_JAR, script_url("ok"));
  ASSERT_TRUE(connect(env, d2));
  // The log was emptied before this connect; otherwise the four lines of the first one would still
  // be found.
  EXPECT_TRUE(log_lines("property ").empty());
  end();
}

// REUSECL 1 keeps one loader per class path: data sources with different
// jars each get their own driver class (the scripted driver counts its
// connects per loaded class), the same class path shares one. REUSECL 0
// makes a loader per connect and leaves the kept ones alone.
TEST_F(JdbcConnect, ClassLoaderIsKeptPerClassPathWithReusecl) {
  auto shutdown = STVN_FN(shutdown_cl);
  JNIEnv *env = begin();
  const std::string copy = awkward_jar_copy("second copy");
  // Connects and answers a global reference to the connection's class loader.
  auto connect_with = [&](const std::string &driver_class, const std::string &class_path,
                          const std::string &url, int reusecl) -> jobject {
    dbc_handle *d = new_dbc();
    settings(d, driver_class, class_path, url, "sa");
    d->reusecl = reusecl;
    EXPECT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
    if (!d->jconnection) return nullptr;
    // The connection is still open and holds its loader, so the weak reference cannot have gone
    // null before it becomes a global one. The caller owns that global reference and deletes it.
    jweak weak = loader_of(env, d->jconnection);
    jobject loader = env->NewGlobalRef(weak);
    env->DeleteWeakGlobalRef(weak);
    return loader;
  };
  // Null never counts as the same. JNI's IsSameObject calls two nulls equal, which would let two
  // failed connects pass for a shared loader.
  auto same = [&](jobject a, jobject b) { return a && b && env->IsSameObject(a, b); };

  // Drops loaders kept by earlier connects, so the scripted driver's counts below start at 1.
  shutdown(env);
  jobject a1 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 1);
  jobject a2 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 1);
  jobject b1 = connect_with(SCRIPT_DRIVER, copy, script_url("ok"), 1);
  jobject h1 = connect_with("org.h2.Driver", H2_JAR, "jdbc:h2:mem:kept", 1);
  EXPECT_TRUE(same(kept_loader(), h1)) << "cloader names the newest kept loader";
  jobject b2 = connect_with(SCRIPT_DRIVER, copy, script_url("ok"), 1);
  jobject a3 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 1);
  // Traced: a1 and a2 share a loader and count 1, 2; b1 loads the class anew from the copy and
  // counts 1; b2 goes on with 2 and a3 with 3. The H2 connect writes nothing to this log.
  EXPECT_EQ(log_lines("connects "), (std::vector<std::string>{"connects 1", "connects 2", "connects 1",
                                                              "connects 2", "connects 3"}));
  EXPECT_TRUE(same(a1, a2) && same(a2, a3));
  EXPECT_TRUE(same(b1, b2));
  EXPECT_FALSE(same(a1, b1));
  EXPECT_FALSE(same(a1, h1) || same(b1, h1));
  EXPECT_EQ(loader_urls(env, a1), std::vector<std::string>{"file:" + TEST_JAR});
  ASSERT_EQ(loader_urls(env, b1).size(), 1u);
  // The blank in the directory name has to appear as %20 in the URL. Only the tail is compared,
  // since the directory before it differs from run to run.
  EXPECT_NE(loader_urls(env, b1)[0].find("/second%20copy/driver.jar"), std::string::npos);
  // No loader hangs under another: each sees only its own class path.
  for (jobject l : {a1, b1, h1}) {
    jobject parent = parent_of(env, l);
    EXPECT_FALSE(same(parent, a1) || same(parent, b1) || same(parent, h1));
    env->DeleteLocalRef(parent);
  }

  // REUSECL 0: a fresh loader every time; the kept ones stay kept.
  clear_log();
  jobject z1 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 0);
  jobject z2 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 0);
  EXPECT_FALSE(same(z1, z2) || same(z1, a1));
  // Still h1, although b2 and a3 were connected later: using a kept loader again does not make it
  // the newest.
  EXPECT_TRUE(same(kept_loader(), h1));
  jobject a4 = connect_with(SCRIPT_DRIVER, TEST_JAR, script_url("ok"), 1);
  EXPECT_TRUE(same(a4, a1));
  // Each fresh loader brings its own copy of the class, whose count starts at 1, while a4 meets
  // the kept class and carries on from 3 to 4.
  EXPECT_EQ(log_lines("connects "), (std::vector<std::string>{"connects 1", "connects 1", "connects 4"}));

  // A class path that cannot give the class keeps nothing.
  dbc_handle *d = new_dbc();
  // This class path matches none of the kept ones, so the connect must make a loader of its own,
  // which must not replace h1 when the class is not found.
  settings(d, "no.such.Driver", H2_JAR + std::string(":/nonexistent.jar"), "jdbc:none");
  d->reusecl = 1;
  EXPECT_FALSE(connect(env, d));
  EXPECT_TRUE(same(kept_loader(), h1));

  shutdown(env);
  EXPECT_EQ(kept_loader(), nullptr);
  // Each is a global reference of its own, even where several name the same loader, so each is
  // deleted. They stay valid after shutdown, which gives up only the library's references.
  for (jobject o : {a1, a2, a3, a4, b1, b2, h1, z1, z2})
    if (o) env->DeleteGlobalRef(o);
  end();
}

// REUSECL 0: once disconnected, nothing of a connect stays reachable, so its
// class loader and every class of the driver go at the next collection,
// whether the connect stood or failed in the driver.
TEST_F(JdbcConnect, ReuseclZeroLeavesNothingBehind) {
  auto driver_connect = STVN_FN(driver_connect);
  auto driver_disconnect = STVN_FN(driver_disconnect);
  JNIEnv *env = begin();
  // One connect and, if it stood, its disconnect. Answers a weak reference to the loader, or null
  // for the failing kind, where H2 refuses the unknown setting only after its classes are loaded.
  auto cycle = [&](bool fails) -> jweak {
    dbc_handle *d = new_dbc();
    settings(d, "org.h2.Driver", H2_JAR,
             fails ? "jdbc:h2:mem:leak;NO_SUCH_SETTING=1" : "jdbc:h2:mem:leak", "sa");
    d->reusecl = 0;
    if (fails) {
      EXPECT_EQ(driver_connect(env, d, nullptr), -1);
      EXPECT_FALSE(records(d).empty());
      return nullptr;
    }
    EXPECT_EQ(driver_connect(env, d, nullptr), 0) << ::testing::PrintToString(records(d));
    // Taken before the disconnect, which clears jconnection and with it the way to the loader.
    jweak loader = d->jconnection ? loader_of(env, d->jconnection) : nullptr;
    EXPECT_EQ(driver_disconnect(env, d), 0);
    return loader;
  };
  // One connect of each kind runs before the count is taken, so that classes the VM loads once and
  // keeps are not mistaken for growth.
  std::vector<jweak> loaders{cycle(false)};
  cycle(true);
  auto all_gone = [&] {
    // A weak reference compares equal to null once its object has been collected.
    for (jweak w : loaders)
      if (!env->IsSameObject(w, nullptr)) return false;
    return true;
  };
  collect(env, all_gone);
  const long before = loaded_classes(env);
  constexpr int CYCLES = 12;
  for (int i = 0; i < CYCLES; ++i) {
    loaders.push_back(cycle(false));
    cycle(true);
  }
  collect(env, all_gone);
  const long growth = loaded_classes(env) - before;
  for (size_t i = 0; i < loaders.size(); ++i) {
    // A null entry would pass the next check without proving anything, since null is the same as
    // null.
    EXPECT_NE(loaders[i], nullptr);
    EXPECT_TRUE(env->IsSameObject(loaders[i], nullptr))
        << "the class loader of connect " << i << " is still reachable after its disconnect";
    env->DeleteWeakGlobalRef(loaders[i]);
  }
  // One H2 connect loads a few hundred classes; a leak keeps them all.
  EXPECT_LT(growth, 100) << "classes loaded now: " << before << " before, " << before + growth
                         << " after " << CYCLES << " connects and failed connects";
  end();
}

// A disconnect closes the connection and drops the handle's references;
// it forces no collection, which would stop every Java thread.
TEST_F(JdbcConnect, DisconnectReleasesWithoutACollection) {
  auto driver_connect = STVN_FN(driver_connect);
  auto driver_disconnect = STVN_FN(driver_disconnect);
  JNIEnv *env = begin();
  // Taken before the first connect, so the difference at the end covers connects and disconnects
  // alike.
  const long before = full_collections(env);
  constexpr int CYCLES = 5;
  // Both ways of loading are run, as a disconnect has more to let go of when the loader was made
  // for that connect alone.
  for (int reusecl : {1, 0}) {
    for (int i = 0; i < CYCLES; ++i) {
      dbc_handle *d = new_dbc();
      settings(d, SCRIPT_DRIVER, TEST_JAR, script_url("ok"));
      d->reusecl = reusecl;
      ASSERT_EQ(driver_connect(env, d, nullptr), 0) << ::testing::PrintToString(records(d));
      EXPECT_EQ(driver_disconnect(env, d), 0);
      EXPECT_EQ(d->jconnection, nullptr);
      EXPECT_EQ(d->jmetadata, nullptr);
      EXPECT_FALSE(failure_left(env, d));
    }
  }
  // Ten in all, five per mode: each disconnect closes its connection exactly once.
  EXPECT_EQ(log_lines("Connection.close").size(), size_t(2 * CYCLES));
  EXPECT_EQ(full_collections(env) - before, 0) << "collections forced by " << 2 * CYCLES << " disconnects";
  end();
}

TEST_F(JdbcConnect, ClassPathElementsBecomeFileUrls) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string class_path;
    const char *file_separator;
    std::vector<std::string> want;
  };
  // The file separator decides how the path is split: "\" means ";" and anything else here means
  // ":". So "/x/a.jar:/x/b.jar" gives two URLs with "/" and a single one with "\". Empty elements
  // vanish, a blank becomes %20, a percent sign %25, and a relative path gets the working
  // directory in front.
  const Case cases[] = {
      {"/x/a.jar:/x/b.jar", "/", {"file:/x/a.jar", "file:/x/b.jar"}},
      {"/x/a.jar:/x/b.jar", "\\", {"file:/x/a.jar:/x/b.jar"}},
      {"/x/a.jar;/x/b.jar", "\\", {"file:/x/a.jar", "file:/x/b.jar"}},
      {"::/x/a.jar:", "/", {"file:/x/a.jar"}},
      {"", "/", {}},
      {"/x/dir with blank/100%.jar", "/", {"file:/x/dir%20with%20blank/100%25.jar"}},
      {"/x/caf\xC3\xA9.jar", "/", {"file:/x/caf\xC3\xA9.jar"}},
      {"lib/a.jar", "/", {"file:" + cwd + "/lib/a.jar"}},
  };
  auto shutdown = STVN_FN(shutdown_cl);
  JNIEnv *env = begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.class_path + " with separator " + c.file_separator);
    // Without this, kept_loader() could still show the loader of the case before.
    shutdown(env);
    const std::string old = set_system_property(env, "file.separator", c.file_separator);
    // The scripted driver's jar at the end makes the class load, so the
    // loader is kept, for inspection.
    const char sep = std::string(c.file_separator) == "\\" ? ';' : ':';
    dbc_handle *d = new_dbc();
    settings(d, SCRIPT_DRIVER, c.class_path + sep + TEST_JAR, "jdbc:none");
    d->reusecl = 1;
    // The refusal comes only after the class has loaded, so the loader is kept even though the
    // connect fails.
    EXPECT_FALSE(connect(env, d));  // the driver refuses the URL
    // Put back right after the connect and ahead of the assertion below, which would leave the
    // test with the whole VM still on the changed separator.
    set_system_property(env, "file.separator", old.c_str());
    ASSERT_NE(kept_loader(), nullptr);
    std::vector<std::string> want = c.want;
    want.push_back("file:" + TEST_JAR);
    EXPECT_EQ(loader_urls(env, kept_loader()), want);
  }
  shutdown(env);

  // Such a path really loads.
  dbc_handle *d = new_dbc();
  // "%41" is the escape for "A": unless the percent sign is itself escaped to %25, the URL would
  // point to a directory that does not exist. The missing jar in front also shows that one bad
  // entry does not stop the search.
  settings(d, SCRIPT_DRIVER, "/nonexistent.jar:" + awkward_jar_copy("dir with blank %41"),
           script_url("ok"));
  d->reusecl = 0;
  EXPECT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
  end();
}

TEST_F(JdbcConnect, JavaVersionCheckRefusesOnlyTooOldRuntimes) {
  struct Case {
    const char *version;
    int accepted;
    const char *shown;  // major.minor in the refusal
  };
  // The line runs between 1.4 and 1.5. Versions of the newer style, such as "9", "17" or "25-ea",
  // have no leading "1." and must not be read as older than 1.5; an empty version is let through.
  const Case cases[] = {
      {"1.4.2_19", 0, "1.4"}, {"1.1", 0, "1.1"},      {"0.9", 0, "0.9"},
      {"1.5.0_06", 1, ""},    {"1.6.0", 1, ""},       {"1.8.0_402", 1, ""},
      {"9", 1, ""},           {"11.0.2", 1, ""},      {"17", 1, ""},
      {"21.0.1", 1, ""},      {"25-ea", 1, ""},       {"", 1, ""},
  };
  auto check = STVN_FN(check_java_version);
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  // The value set here does not matter; the call is made for the old value it returns, which is
  // put back at the end.
  const std::string real = set_system_property(env, "java.version", "1.5");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    set_system_property(env, "java.version", c.version);
    std::vector<std::string> want;
    if (!c.accepted)
      want.push_back(std::string("HY000|0|The Stelvane is not certified by Tindrel for use with JAVA version ") +
                     c.shown + ". Contact Tindrel for upgrade details");
    EXPECT_EQ(check(env, d), c.accepted);
    EXPECT_EQ(records(d), want);
    // All cases share one handle, so the refusal of one must be cleared before the next compares
    // its records.
    STVN_FN(reset_errors)(env, d);
  }
  set_system_property(env, "java.version", real.c_str());
  end();
}

// 127.0.0.1 on a port nobody listens on.
int unused_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the zeroed address is 0, which asks the system to choose a free one; getsockname
  // then tells which. On failure the result is 0, which the caller checks.
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    close(s);
    return 0;
  }
  close(s);
  return ntohs(a.sin_port);
}

std::string env_or(const char *name, const char *fallback) {
  const char *v = getenv(name);
  // A variable that is set but empty counts as not set.
  return v && *v ? v : fallback;
}

TEST_F(JdbcConnect, PostgreSQLOnAClosedPortFailsAtOnce) {
  if (!std::filesystem::exists(PG_JAR)) GTEST_SKIP() << PG_JAR << " is not installed";
  const int port = unused_port();
  ASSERT_NE(port, 0);
  char connect_timeout[] = "connectTimeout", login_timeout[] = "loginTimeout", five[] = "5";
  // Both timeouts are 5 seconds and share one value buffer; the list runs connectTimeout,
  // loginTimeout, end.
  extra_property login{login_timeout, five, nullptr};
  extra_property timeouts{connect_timeout, five, &login};
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  const std::string url = "jdbc:postgresql://127.0.0.1:" + std::to_string(port) + "/stvn";
  settings(d, "org.postgresql.Driver", PG_JAR, url, "stvn", "stvn");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(connect(env, d, &timeouts));
  // A refused port should answer at once. The bound is far above the 5-second timeouts, so a slow
  // machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  auto recs = records(d);
  ASSERT_FALSE(recs.empty());
  // Only the state is fixed here; the native code after the bar is left open.
  EXPECT_EQ(recs[0].substr(0, 6), "08001|");
  EXPECT_NE(recs[0].find("[" + url + "]"), std::string::npos) << recs[0];
  EXPECT_NE(recs[0].find(std::to_string(port)), std::string::npos) << recs[0];
  end();
}

TEST_F(JdbcConnect, PostgreSQLWrongPasswordGivesItsState) {
  if (!std::filesystem::exists(PG_JAR)) GTEST_SKIP() << PG_JAR << " is not installed";
  const std::string url = env_or("STVN_PG_URL", "jdbc:postgresql://127.0.0.1:5432/stvn");
  const std::string user = env_or("STVN_PG_USER", "stvn");
  const std::string password = env_or("STVN_PG_PASSWORD", "stvn");
  char connect_timeout[] = "connectTimeout", five[] = "5";
  extra_property timeout{connect_timeout, five, nullptr};
  JNIEnv *env = begin();
  dbc_handle *good = new_dbc();
  settings(good, "org.postgresql.Driver", PG_JAR, url, user, password);
  // The right password goes first: if that fails there is no usable server and the test is
  // skipped, so a failure further down can only concern the password.
  if (!connect(env, good, &timeout)) {
    std::string why = ::testing::PrintToString(records(good));
    // GTEST_SKIP returns from the test, so the frame has to be closed before it, and the records
    // read before that.
    end();
    GTEST_SKIP() << "no PostgreSQL server at " << url << " for user " << user << ": " << why;
  }
  dbc_handle *d = new_dbc();
  settings(d, "org.postgresql.Driver", PG_JAR, url, user, password + "-wrong");
  EXPECT_FALSE(connect(env, d, &timeout));
  auto recs = records(d);
  ASSERT_FALSE(recs.empty());
  // 28P01 is PostgreSQL's own state for a wrong password, which has to come through unchanged.
  EXPECT_EQ(recs[0].substr(0, 8), "28P01|0|") << recs[0];
  EXPECT_NE(recs[0].find("password authentication failed"), std::string::npos) << recs[0];
  end();
}

// ---- the setup dialog's connection test ----------------------------------

TEST_F(JdbcConnect, ConnectionTestReportsTheOutcome) {
  if (!dlsym(drv.handle(), "driver_connect_cs")) GTEST_SKIP() << "the connect flow is not built";
  auto test_connection = STVN_FN(driver_test_new);
  auto run = [&](std::vector<std::string> items, int *rc, size_t size = TEST_MESSAGE_SIZE) {
    // The first entry is a filler, and the count passed below leaves it out: with two items argv
    // holds three pointers and the call is given 2. The items are taken by value because the
    // function receives writable pointers into them.
    std::vector<char *> argv{const_cast<char *>("placeholder")};
    for (auto &s : items) argv.push_back(s.data());
    // One byte more than the function is told about, all filled with '#'. If the last byte
    // changes, something was written past the given size.
    std::vector<char> buffer(size + 1, '#');
    *rc = test_connection(int(items.size()), argv.data(), buffer.data(), size);
    EXPECT_EQ(buffer[size], '#') << "written past the buffer";
    return std::string(buffer.data(), strnlen(buffer.data(), size));
  };
  int rc = 0;

  // The VM comes from odbcinst.ini as for any connect: JVMDLL is not needed.
  unsetenv("JVMDLL");
  const std::string cp = "CLASSPATH=" + TEST_JAR;
  // The keywords come in mixed case here and in capitals further down, and both must work. The
  // message is put together from the product, the driver name and the version set in the URL.
  EXPECT_EQ(run({"DRIVER={Tindrel Stelvane}", "DriverClass=" + std::string(SCRIPT_DRIVER), cp,
                 "url=" + script_url("ok", "product=TestDB;version=9.1"), "UID=u", "ASYNCCANCEL=1"},
                &rc),
            "Connection to TestDB, Stelvane test driver (9.1) - OK");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(log_lines("Connection.close").size(), 1u);  // and disconnected

  const std::string chained = script_url("ok", "Driver.connect=08001,1001,Network error|HY000,2,Login failed");
  // A chained exception gives one line for each link, each with the URL in brackets; states and
  // native codes are not shown.
  EXPECT_EQ(run({"DRIVERCLASS=" + std::string(SCRIPT_DRIVER), cp, "URL=" + chained}, &rc),
            "[" + chained + "]Network error\n[" + chained + "]Login failed");
  EXPECT_EQ(rc, -1);

  clear_log();
  EXPECT_EQ(run({"DRIVERCLASS=" + std::string(SCRIPT_DRIVER), cp,
                 "URL=" + script_url("ok", "DatabaseMetaData.getDriverName=HY000,3,no driver name")},
                &rc),
            "[StvnTestDB]no driver name");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(log_lines("Connection.close").size(), 1u);

  // The class path's "%" stands for a blank; the message is cut to its buffer.
  const std::string jar = awkward_jar_copy("dir with blanks");
  std::string encoded = jar;
  for (char &ch : encoded)
    if (ch == ' ') ch = '%';
  // With 20 bytes there is room for 19 characters and the terminator: "Connection to " takes 14,
  // leaving five of the product name, "StvnT". A cut message does not turn success into failure.
  EXPECT_EQ(run({"DRIVERCLASS=" + std::string(SCRIPT_DRIVER), "CLASSPATH=" + encoded,
                 "URL=" + script_url("ok")},
                &rc, 20),
            "Connection to StvnT");
  EXPECT_EQ(rc, 0);

  const std::string h2 = run({"DRIVERCLASS=org.h2.Driver", std::string("CLASSPATH=") + H2_JAR,
                              "URL=jdbc:h2:mem:test", "UID=sa"},
                             &rc);
  EXPECT_EQ(rc, 0) << h2;
  // H2's version is not fixed, so only the text before it and the six characters after it are
  // compared.
  EXPECT_EQ(h2.rfind("Connection to H2, H2 JDBC Driver (", 0), 0u) << h2;
  EXPECT_EQ(h2.substr(h2.size() - 6), ") - OK") << h2;
}

}  // namespace
