#include "java/jvm.h"

#include "java/class_archive.h"

#include "base/mask.h"
#include "settings/installer.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

int status = 0;
unsigned char debug = 0;

namespace {

// Room for the local references one call makes; -Xcheck:jni warns when a
// call goes beyond it, which shows a missing delete in a loop.
constexpr jint CALL_FRAME_CAPACITY = 512;
constexpr int ERROR_TEXT = 1024;

struct jvm_thread_entry {
  pthread_t thread;
  JNIEnv *env;
  JavaVM *vm;
  int attached;         // the driver holds this thread attached
  jvm_thread_entry *next;
  bool detach_on_exit;  // the driver attached it; false for threads the host attached
  int depth;            // call frames open: one per get_current_jenv not yet released
};

std::mutex g_lock;  // guards everything below except the thread-local pointer
JavaVM *g_vm = nullptr;
JNIEnv *g_start_env = nullptr;
jvm_thread_entry *jvm_thread_list = nullptr;
std::vector<std::string> *jvm_option_list = nullptr;  // options of the start in progress
std::vector<std::string> *g_kept_options = nullptr;   // texts of the started VM, kept
std::string g_program_name;
void *g_jvm_library = nullptr;
pthread_key_t g_exit_key;
pthread_once_t g_key_once = PTHREAD_ONCE_INIT;

thread_local jvm_thread_entry *tl_entry = nullptr;
// The driver itself attached the calling thread (by creating the VM on it or
// attaching it to a VM the host runs), so the driver detaches it at exit.
thread_local bool tl_attached_here = false;

// Why the last start failed, as the application reads it; and whether the
// reason went to standard error yet (once per process).
std::string g_failure;
bool g_failure_printed = false;
// Where the VM library path came from, for the failure text.
const char *g_path_source = "";

// What to set, said first so that a long path cannot cut it off.
std::string set_jvmpath() {
  return "set JVMPATH in the [" + driver_section() +
         "] section of odbcinst.ini to the path of libjvm.so, or JVM_HOME in the environment to "
         "that file or to a Java home directory";
}

void unlink_entry(jvm_thread_entry *e) {
  for (jvm_thread_entry **p = &jvm_thread_list; *p; p = &(*p)->next) {
    if (*p == e) {
      *p = e->next;
      return;
    }
  }
}

// Runs when a thread that called the driver exits.
void thread_exit_hook(void *arg) {
  auto *e = static_cast<jvm_thread_entry *>(arg);
  if (!e) return;
  for (; e->depth > 0 && e->env; --e->depth) e->env->PopLocalFrame(nullptr);
  if (e->attached && e->detach_on_exit && e->vm) e->vm->DetachCurrentThread();
  {
    std::lock_guard<std::mutex> g(g_lock);
    unlink_entry(e);
  }
  tl_entry = nullptr;
  delete e;
}

void make_exit_key() { pthread_key_create(&g_exit_key, thread_exit_hook); }

// The loader's trace; a password given as a VM option (-D...password=...)
// is shown masked.
void trace(const char *fmt, const char *arg) {
  if (!debug) return;
  try {
    fprintf(stderr, fmt, mask_secrets(arg ? arg : "").c_str());
  } catch (...) {
  }
}

// A JVM_HOME naming a Java home directory instead of the library file
// finds the library inside it.
std::string resolve_library(const std::string &path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
  static const char *const candidates[] = {"/lib/server/libjvm.so", "/jre/lib/server/libjvm.so",
                                           "/jre/lib/amd64/server/libjvm.so", "/libjvm.so"};
  for (const char *c : candidates) {
    std::string p = path + c;
    if (stat(p.c_str(), &st) == 0) return p;
  }
  return path;
}

// Where the VM library was found when neither JVMPATH nor JVM_HOME is set.
std::string g_discovered_from;

bool is_file(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The libjvm.so of a Java home directory, or "".
std::string library_in_home(const std::string &home) {
  if (home.empty()) return {};
  const std::string lib = resolve_library(home);
  return lib != home && is_file(lib) ? lib : std::string();
}

// The Java home of the `java` found on PATH (links followed: Debian's
// /usr/bin/java leads through /etc/alternatives to the JDK's bin/java).
std::string home_of_java_on_path() {
  const char *path = getenv("PATH");
  if (!path) return {};
  std::string dirs = path;
  for (size_t from = 0; from <= dirs.size();) {
    size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(from, colon - from);
    from = colon + 1;
    if (dir.empty()) continue;
    char real[4096];
    if (!realpath((dir + "/java").c_str(), real)) continue;
    std::string p = real;  // .../bin/java
    for (int up = 0; up < 2; ++up) {
      const size_t slash = p.rfind('/');
      if (slash == std::string::npos) return {};
      p.erase(slash);
    }
    return p;
  }
  return {};
}

}  // namespace

std::string standard_vm_library(std::string *source) {
  struct place {
    const char *what;
    std::string home;
  };
  const char *java_home = getenv("JAVA_HOME");
  const place places[] = {
      {"JAVA_HOME", java_home ? java_home : ""},
      {"the java on PATH", home_of_java_on_path()},
      {"/usr/lib/jvm/default-java", "/usr/lib/jvm/default-java"},
  };
  for (const place &p : places) {
    std::string lib = library_in_home(p.home);
    if (lib.empty()) continue;
    if (source) *source = p.what;
    return lib;
  }
  return {};
}

namespace {

typedef jint(JNICALL *GetCreatedJavaVMs_t)(JavaVM **, jsize, jsize *);

// A VM the host process already runs, if any.
JavaVM *find_running_vm(void *library) {
  void *sym = dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs");
  if (!sym && library) sym = dlsym(library, "JNI_GetCreatedJavaVMs");
  if (!sym) return nullptr;
  JavaVM *vm = nullptr;
  jsize n = 0;
  if (reinterpret_cast<GetCreatedJavaVMs_t>(sym)(&vm, 1, &n) != JNI_OK || n < 1) return nullptr;
  return vm;
}

// Call frames nest: every get_current_jenv opens a frame of its own and
// the matching release_vm closes it, so a call made inside another call
// releases only its own local references and leaves the outer call's valid.
void close_frame(jvm_thread_entry *e) {
  if (e->depth > 0) {
    e->env->PopLocalFrame(nullptr);
    --e->depth;
  }
}

bool open_frame(jvm_thread_entry *e) {
  if (e->env->PushLocalFrame(CALL_FRAME_CAPACITY) != 0) {
    e->env->ExceptionClear();
    return false;
  }
  ++e->depth;
  return true;
}

// Gives the calling thread its environment on the started VM; the lock is held.
jvm_thread_entry *attach_caller() {
  auto *e = new (std::nothrow) jvm_thread_entry{};
  if (!e) return nullptr;
  e->thread = pthread_self();
  e->vm = g_vm;
  void *env = nullptr;
  if (g_vm->GetEnv(&env, JNI_VERSION_1_2) == JNI_OK) {
    // Attached already: by the start (or the driver's attach to the host's
    // VM) on this thread, or by the host itself, whose thread stays as it is.
    e->env = static_cast<JNIEnv *>(env);
    e->detach_on_exit = tl_attached_here;
  } else {
    // Daemon threads never hold up a host that shuts its VM down.
    if (g_vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) {
      delete e;
      return nullptr;
    }
    e->env = static_cast<JNIEnv *>(env);
    e->detach_on_exit = true;
  }
  e->attached = 1;
  e->next = jvm_thread_list;
  jvm_thread_list = e;
  pthread_once(&g_key_once, make_exit_key);
  pthread_setspecific(g_exit_key, e);
  return e;
}

bool has_prefix(const char *s, const char *p) { return strncmp(s, p, strlen(p)) == 0; }

// Keeps the reason of a failed start for the application's record and puts
// it on standard error the first time only: a host that retries on every
// call gets one line, not one per call.
void report_failure(const char *error_text) {
  std::string text = error_text ? error_text : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  try {
    g_failure = text;
  } catch (...) {
  }
  if (g_failure_printed) return;
  g_failure_printed = true;
  fprintf(stderr, "Stelvane: %s\n", text.c_str());
}

}  // namespace

JavaVM *stvn_java_vm() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_vm;
}

int stvn_attached_thread_count() {
  std::lock_guard<std::mutex> g(g_lock);
  int n = 0;
  for (jvm_thread_entry *e = jvm_thread_list; e; e = e->next) n += e->attached;
  return n;
}

namespace {

JNIEnv *current_jenv(bool may_start) {
  jvm_thread_entry *e = tl_entry;
  if (!e) {
    try {
      std::lock_guard<std::mutex> g(g_lock);
      if (!g_vm) {
        if (!may_start) return nullptr;
        JavaVM *vm = nullptr;
        int existed = 0;
        if (!init_jvm("", &vm, &existed)) return nullptr;
      }
      e = attach_caller();
    } catch (...) {
      return nullptr;
    }
    if (!e) return nullptr;
    tl_entry = e;
  }
  if (!open_frame(e)) return nullptr;
  return e->env;
}

}  // namespace

JNIEnv *get_current_jenv(void) { return current_jenv(true); }

JNIEnv *get_running_jenv(void) { return current_jenv(false); }

std::string vm_failure_text() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_vm) return "The calling thread could not be attached to the Java virtual machine";
  if (g_failure.empty()) return "The Java virtual machine could not be started";
  return g_failure;
}

void release_vm(void) {
  if (jvm_thread_entry *e = tl_entry) close_frame(e);
}

JNIEnv *init_jvm(const char *class_path, JavaVM **vm, int *existed) {
  std::string program = "programname", mainclass = "MainClass", cp_flag = "-cp";
  std::string cp = class_path ? class_path : "";
  std::vector<char *> argv;
  argv.push_back(program.data());
  if (!cp.empty()) {
    argv.push_back(cp_flag.data());
    argv.push_back(cp.data());
  }
  argv.push_back(mainclass.data());
  argv.push_back(nullptr);
  char error_text[ERROR_TEXT] = "";
  JNIEnv *env = load_and_init_JVM(static_cast<int>(argv.size() - 1), argv.data(), vm, existed,
                                  error_text);
  if (!env) report_failure(error_text);
  return env;
}

int GetJvmLib(char *buffer, int size) {
  if (!buffer || size <= 0) return 1;
  std::string path = odbcinst_value("JVMPATH", "", 4096);
  g_path_source = "JVMPATH";
  bool search = false;
  if (path.empty()) {
    const char *home = getenv("JVM_HOME");
    path = home ? home : "";
    g_path_source = home && *home ? "JVM_HOME" : "";
    search = !home;  // JVM_HOME set but empty: no search
  }
  if (search) {
    std::string source;
    path = standard_vm_library(&source);
    g_discovered_from = source;
    g_path_source = path.empty() ? "" : g_discovered_from.c_str();
    if (!path.empty()) trace("JVM found by looking: %s\n", (source + ", " + path).c_str());
  }
  path = resolve_library(path);
  snprintf(buffer, static_cast<size_t>(size), "%s", path.c_str());
  trace("JVM path is %s\n", buffer);
  return 1;
}

int LoadJavaVM(const char *path, InvocationFunctions *fns, char *error_text) {
  if (!path) path = "";
  trace("JVM path is %s\n", path);
  char text[ERROR_TEXT];
  if (!*path) {
    // dlopen("") would hand back the host program, which is no VM: say
    // what is missing instead.
    snprintf(text, sizeof text,
             "Java VM not found (neither JVMPATH nor JVM_HOME is set, and no libjvm.so under "
             "JAVA_HOME, the java on PATH or /usr/lib/jvm/default-java): %s\n",
             set_jvmpath().c_str());
  } else {
    dlerror();
    void *lib = dlopen(path, RTLD_NOW | RTLD_NODELETE);
    const char *why = nullptr;
    void *create = nullptr, *defaults = nullptr;
    if (!lib) {
      why = dlerror();
    } else {
      create = dlsym(lib, "JNI_CreateJavaVM");
      defaults = dlsym(lib, "JNI_GetDefaultJavaVMInitArgs");
      if (!create || !defaults) why = "the library lacks JNI_CreateJavaVM, so it is no Java VM";
    }
    if (!why && create && defaults) {
      g_jvm_library = lib;
      if (fns) {
        fns->CreateJavaVM = reinterpret_cast<CreateJavaVM_t>(create);
        fns->GetDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgs_t>(defaults);
      }
      return 1;
    }
    const char *source = *g_path_source ? g_path_source : "the path given";
    snprintf(text, sizeof text, "Java VM not loaded: %s; failed loading %s (from %s), because %s\n",
             set_jvmpath().c_str(), path, source, why ? why : "unknown error");
  }
  if (error_text)
    snprintf(error_text, ERROR_TEXT, "%s", text);
  else
    fprintf(stderr, "%s", text);
  return 0;
}

std::vector<std::string> split_jvm_options(const char *text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char *p = text ? text : ""; *p; ++p) {
    if (*p == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void find_options(void) {
  std::string text = odbcinst_value("JVMOPTIONS", "", 512);
  if (text.empty()) {
    const char *env = getenv("JVM_OPTIONS");
    text = env ? std::string(env).substr(0, 511) : "";
  }
  trace("JVM Options ar %s\n", text.c_str());
  if (!jvm_option_list) return;
  for (auto &o : split_jvm_options(text.c_str())) jvm_option_list->push_back(o);
}

bool translate_launcher_args(int argc, char **argv, std::vector<std::string> &options,
                             std::string *main_class) {
  for (int i = 0; i < argc && argv[i]; ++i) {
    const char *a = argv[i];
    if (a[0] != '-') {
      if (main_class) *main_class = a;
      return true;
    }
    if (!strcmp(a, "-classpath") || !strcmp(a, "-cp")) {
      if (i + 1 >= argc || !argv[i + 1]) {
        fprintf(stderr, "%s requires class path specification\n", a);
        return false;
      }
      options.push_back(std::string("-Djava.class.path=") + argv[++i]);
    } else if (!strcmp(a, "-jar")) {
      options.push_back("\x01jar");  // marker: the next plain argument is a jar file
    } else if (!strcmp(a, "-help") || !strcmp(a, "-h") || !strcmp(a, "-?") || !strcmp(a, "-X") ||
               !strcmp(a, "-fullversion")) {
      return false;
    } else if (!strcmp(a, "-version")) {
      return true;
    } else if (!strcmp(a, "-showversion")) {
    } else if (!strcmp(a, "-verbosegc")) {
      options.push_back("-verbose:gc");
    } else if (!strcmp(a, "-t")) {
      options.push_back("-Xt");
    } else if (!strcmp(a, "-tm")) {
      options.push_back("-Xtm");
    } else if (!strcmp(a, "-debug")) {
      options.push_back("-Xdebug");
    } else if (!strcmp(a, "-noclassgc")) {
      options.push_back("-Xnoclassgc");
    } else if (!strcmp(a, "-Xfuture") || !strcmp(a, "-verify")) {
      options.push_back("-Xverify:all");
    } else if (!strcmp(a, "-verifyremote")) {
      options.push_back("-Xverify:remote");
    } else if (!strcmp(a, "-noverify")) {
      options.push_back("-Xverify:none");
    } else if (!strcmp(a, "-prof")) {
      options.push_back("-Xrunhprof:cpu=old,file=java.prof");
    } else if (has_prefix(a, "-prof")) {
      options.push_back(std::string("-Xrunhprof:cpu=old,file=") + (strlen(a) > 6 ? a + 6 : ""));
    } else if (has_prefix(a, "-ss") || has_prefix(a, "-oss") || has_prefix(a, "-ms") ||
               has_prefix(a, "-mx")) {
      options.push_back(std::string("-X") + (a + 1));
    } else if (!strcmp(a, "-checksource") || !strcmp(a, "-cs") || !strcmp(a, "-noasyncgc")) {
      fprintf(stderr, "Warning: %s option is no longer supported.\n", a);
    } else {
      options.push_back(a);
    }
  }
  return true;
}

JNIEnv *load_and_init_JVM(int argc, char **argv, JavaVM **vm, int *existed, char *error_text) {
  char scratch[ERROR_TEXT];
  if (!error_text) error_text = scratch;
  error_text[0] = '\0';
  try {
    if (g_vm) {
      if (existed) *existed = 1;
      if (vm) *vm = g_vm;
      return g_start_env;
    }
    char path[4096];
    GetJvmLib(path, sizeof path);
    InvocationFunctions fns{};
    if (!LoadJavaVM(path, &fns, error_text)) {
      status = 1;
      return nullptr;
    }

    // A host that embeds Java already runs a VM: use that one.
    if (JavaVM *running = find_running_vm(g_jvm_library)) {
      void *env = nullptr;
      if (running->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK) {
        if (running->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) {
          snprintf(error_text, ERROR_TEXT,
                   "Could not attach to the running Java virtual machine.\n");
          status = 3;
          return nullptr;
        }
        tl_attached_here = true;  // the driver's to detach, not the host's
      }
      g_vm = running;
      g_start_env = static_cast<JNIEnv *>(env);
      if (vm) *vm = running;
      if (existed) *existed = 1;
      return g_start_env;
    }

    if (argc > 0 && argv && argv[0]) {
      const char *slash = strrchr(argv[0], '/');
      g_program_name = slash ? slash + 1 : argv[0];
    }
    std::vector<std::string> options;
    const char *cp = getenv("CLASSPATH");
    options.push_back(std::string("-Djava.class.path=") + (cp ? cp : "."));
    std::string main_class;
    if (!translate_launcher_args(argc > 0 ? argc - 1 : 0, argv ? argv + 1 : nullptr, options,
                                 &main_class)) {
      snprintf(error_text, ERROR_TEXT, "Invalid Java virtual machine arguments.\n");
      status = 2;
      return nullptr;
    }
    bool jar_mode = false;
    for (auto it = options.begin(); it != options.end();) {
      if (*it == "\x01jar") {
        jar_mode = true;
        it = options.erase(it);
      } else {
        ++it;
      }
    }
    if (jar_mode && !main_class.empty()) options.push_back("-Djava.class.path=" + main_class);

    // A VM for which nobody gave options gets the embedded VM's defaults and
    // the class-data archive; any option of the user's own turns them off.
    std::vector<std::string> defaults;
    if (options.size() == 1 && !user_gave_vm_options()) {
      std::string first;
      defaults = embedded_vm_defaults(path, &first);
      if (!first.empty()) options[0] = "-Djava.class.path=" + first + ":" + (cp ? cp : ".");
    }
    jvm_option_list = &options;
    find_options();
    jvm_option_list = nullptr;
    options.insert(options.end(), defaults.begin(), defaults.end());
    for (const std::string &d : defaults) trace("JVM default option %s\n", d.c_str());

    auto *kept = new std::vector<std::string>(options);
    std::vector<JavaVMOption> vm_options(kept->size());
    for (size_t i = 0; i < kept->size(); ++i) {
      vm_options[i].optionString = (*kept)[i].data();
      vm_options[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = static_cast<jint>(vm_options.size());
    args.options = vm_options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM *created = nullptr;
    JNIEnv *env = nullptr;
    jint rc = fns.CreateJavaVM(&created, reinterpret_cast<void **>(&env), &args);
    if (existed) *existed = 0;
    if (rc != JNI_OK || !created || !env) {
      delete kept;
      snprintf(error_text, ERROR_TEXT,
               "Could not create the Java virtual machine (error %d); check JVMOPTIONS in the "
               "[%s] section of odbcinst.ini or JVM_OPTIONS in the environment\n",
               static_cast<int>(rc), driver_section().c_str());
      status = 3;
      return nullptr;
    }
    tl_attached_here = true;  // creating the VM attached this thread
    g_kept_options = kept;
    g_vm = created;
    g_start_env = env;
    if (vm) *vm = created;
    return env;
  } catch (const std::bad_alloc &) {
    snprintf(error_text, ERROR_TEXT, "Out of memory while starting the Java virtual machine.\n");
    status = 3;
    return nullptr;
  }
}

int nomain(int argc, char **argv) {
  std::lock_guard<std::mutex> g(g_lock);
  JavaVM *vm = nullptr;
  int existed = 0;
  char error_text[ERROR_TEXT] = "";
  JNIEnv *env = load_and_init_JVM(argc, argv, &vm, &existed, error_text);
  if (!env) {
    fprintf(stderr, "Stelvane: %s\n", error_text);
    return 0;
  }
  return 1;
}
