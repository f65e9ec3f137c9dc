#include "java/class_archive.h"

#include "settings/installer.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

extern "C" char **environ;
extern const unsigned char stvn_archive_warmer_class[];
extern const size_t stvn_archive_warmer_class_size;
extern const unsigned char stvn_row_reader_class[];
extern const size_t stvn_row_reader_class_size;
extern const unsigned char stvn_param_writer_class[];
extern const size_t stvn_param_writer_class_size;
extern const unsigned char stvn_type_info_class[];
extern const size_t stvn_type_info_class_size;

namespace {

// The classes of the helper's jar: its main class, and the driver's own
// classes of the system class loader, which the VM can archive only when
// they come from a jar on the class path.
struct jar_entry {
  const char *name;
  const unsigned char *bytes;
  const size_t *size;
};
const jar_entry kJarEntries[] = {
    {"org/stelvane/driver/ArchiveWarmer.class", stvn_archive_warmer_class, &stvn_archive_warmer_class_size},
    {"org/stelvane/driver/RowReader.class", stvn_row_reader_class, &stvn_row_reader_class_size},
    {"org/stelvane/driver/ParamWriter.class", stvn_param_writer_class, &stvn_param_writer_class_size},
    {"org/stelvane/driver/TypeInfo.class", stvn_type_info_class, &stvn_type_info_class_size},
};
constexpr const char *kClassLogSuffix = ".classes.";  // KEY.classes.PID: a start's class-loading log
constexpr int kLogWaitTenths = 200;                    // the helper waits at most 20 s for the host's end
constexpr time_t kStaleLockSeconds = 600;  // a helper older than this is gone
constexpr size_t kKeptArchives = 8;         // the most recently used ones; older ones are removed
constexpr uint32_t kDynamicArchiveMagic = 0xf00baba8;  // the first word of HotSpot's dynamic archives

struct jar_stamp {
  std::string path;
  long long size = 0;
  long long mtime_ns = 0;
  bool operator<(const jar_stamp &o) const { return path < o.path; }
};

std::mutex g_lock;                  // guards everything below
std::atomic<bool> g_active{false};  // set once at the VM start
std::string g_dir, g_key, g_java, g_warmer_jar;
std::string g_class_log;            // this VM's class-loading log, or ""
std::vector<jar_stamp> g_manifest;  // as read at the start, or as last handed to a helper
std::set<std::string> g_noted;      // class paths already compared
bool g_spawned = false;             // one helper per process at most

uint64_t fnv(uint64_t h, const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  return h;
}

bool stamp_of(const std::string &path, jar_stamp *out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->path = path;
  out->size = static_cast<long long>(st.st_size);
  out->mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

uint64_t hash_file_identity(uint64_t h, const std::string &path) {
  char real[4096];
  std::string p = realpath(path.c_str(), real) ? real : path;
  jar_stamp s;
  if (!stamp_of(p, &s)) return fnv(h, p.data(), p.size());
  h = fnv(h, p.data(), p.size() + 1);
  h = fnv(h, &s.size, sizeof s.size);
  return fnv(h, &s.mtime_ns, sizeof s.mtime_ns);
}

std::string own_library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&class_archive_active), &info) && info.dli_fname)
    return info.dli_fname;
  return "";
}

// The Java feature release of the installation `java_home` (its `release`
// file), or 0 when it cannot be told.
int java_release(const std::string &java_home) {
  std::ifstream in(java_home + "/release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("JAVA_VERSION=\"", 0) != 0) continue;
    int major = atoi(line.c_str() + 14);
    if (major == 1) major = atoi(line.c_str() + 16);  // 1.8.0
    return major;
  }
  return 0;
}

bool private_dir(const std::string &dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 && (errno != ENOENT || mkdir(dir.c_str(), 0700) != 0 ||
                                        lstat(dir.c_str(), &st) != 0))
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

std::vector<jar_stamp> read_manifest(const std::string &path) {
  std::vector<jar_stamp> out;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != "stelvane class archive 1") return {};
  while (std::getline(in, line)) {
    jar_stamp s;
    std::istringstream f(line);
    if (!(f >> s.size >> s.mtime_ns) || f.get() != ' ' || !std::getline(f, s.path) || s.path.empty())
      return {};
    out.push_back(s);
  }
  return out;
}

// A regular file that begins as the VM's dynamic archives do (a damaged or
// truncated one is made again; the VM checks the rest itself).
bool dynamic_archive(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  uint32_t magic = 0;  // in the byte order of the VM that wrote it: this machine's
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 4096 &&
            read(fd, &magic, sizeof magic) == static_cast<ssize_t>(sizeof magic);
  close(fd);
  return ok && magic == kDynamicArchiveMagic;
}

bool unchanged(const jar_stamp &s) {
  jar_stamp now;
  return stamp_of(s.path, &now) && now.size == s.size && now.mtime_ns == s.mtime_ns;
}

// Writes `data` to `path` by a private temporary file and a rename, so that
// no reader sees half a file.
bool write_whole(const std::string &path, const std::string &data) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

uint32_t crc32(const unsigned char *p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put16(std::string &s, unsigned v) {
  s += char(v & 0xff);
  s += char((v >> 8) & 0xff);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// A jar (a zip of stored entries) holding kJarEntries.
std::string warmer_jar_bytes() {
  std::string z, central;
  uint16_t count = 0;
  for (const jar_entry &e : kJarEntries) {
    const std::string name = e.name;
    const uint32_t crc = crc32(e.bytes, *e.size);
    const uint32_t size = static_cast<uint32_t>(*e.size);
    const uint32_t offset = static_cast<uint32_t>(z.size());
    put32(z, 0x04034b50);
    put16(z, 10), put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0x21);  // 1980-01-01
    put32(z, crc), put32(z, size), put32(z, size);
    put16(z, static_cast<unsigned>(name.size())), put16(z, 0);
    z += name;
    z.append(reinterpret_cast<const char *>(e.bytes), size);
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0x21);
    put32(central, crc), put32(central, size), put32(central, size);
    put16(central, static_cast<unsigned>(name.size())), put16(central, 0), put16(central, 0), put16(central, 0),
        put16(central, 0);
    put32(central, 0), put32(central, offset);
    central += name;
    ++count;
  }
  const uint32_t central_at = static_cast<uint32_t>(z.size());
  z += central;
  put32(z, 0x06054b50);
  put16(z, 0), put16(z, 0), put16(z, count), put16(z, count);
  put32(z, static_cast<uint32_t>(central.size())), put32(z, central_at), put16(z, 0);
  return z;
}

// The helper's jar in the cache, written when missing; "" on failure. Its
// name holds a hash of its bytes: a driver with another helper class gets
// another jar, and the archives made with the old one stop matching.
std::string warmer_jar(const std::string &dir) {
  const std::string bytes = warmer_jar_bytes();
  char name[64];
  snprintf(name, sizeof name, "/warmer-%016llx.jar",
           static_cast<unsigned long long>(fnv(14695981039346656037ULL, bytes.data(), bytes.size())));
  std::string path = dir + name;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == static_cast<off_t>(bytes.size()))
    return path;
  return write_whole(path, bytes) ? path : "";
}

// Takes the build lock (a file made exclusively); a lock older than a
// helper can live is taken over.
bool take_lock(const std::string &lock) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    struct stat st;
    if (errno != EEXIST || lstat(lock.c_str(), &st) != 0 || time(nullptr) - st.st_mtime < kStaleLockSeconds)
      return false;
    unlink(lock.c_str());
  }
  return false;
}

// Removes all but the kKeptArchives most recently used archives of the
// directory (a start that maps an archive touches its manifest): every
// other VM or driver build leaves its own, which nothing would use again.
void prune_archives(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<long long, std::string>> found;  // (manifest time, key)
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind("jdbc-", 0) != 0 || name.size() < 6 || name.compare(name.size() - 5, 5, ".jars") != 0)
      continue;
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.emplace_back(static_cast<long long>(st.st_mtime), name.substr(0, name.size() - 5));
  }
  closedir(d);
  if (found.size() <= kKeptArchives) return;
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  for (size_t i = kKeptArchives; i < found.size(); ++i) {
    if (found[i].second == g_key) continue;
    unlink((dir + "/" + found[i].second + ".jsa").c_str());
    unlink((dir + "/" + found[i].second + ".jars").c_str());
  }
}

// Removes the class-loading logs of starts that are gone (a program that
// ended before its first connect leaves its log; the helper removes the one
// it read).
void remove_stale_logs(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    const char *at = strstr(e->d_name, kClassLogSuffix);
    if (!at || strncmp(e->d_name, "jdbc-", 5) != 0) continue;
    char *end = nullptr;
    const long pid = strtol(at + strlen(kClassLogSuffix), &end, 10);
    if (pid <= 0 || !end || *end || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
      unlink((dir + "/" + e->d_name).c_str());
  }
  closedir(d);
}

// Starts the helper for `jars` in the background: a shell that runs the
// helper VM with -XX:ArchiveClassesAtExit, renames its archive and the new
// manifest into place when it succeeded, and removes the lock. The host
// waits only for that shell's fork; the helper is then nobody's child but
// init's. Caller holds g_lock.
void spawn_helper(const std::vector<jar_stamp> &jars) {
  const std::string base = g_dir + "/" + g_key, lock = base + ".lock";
  if (g_warmer_jar.empty() || !take_lock(lock)) return;
  prune_archives(g_dir);
  std::string manifest = "stelvane class archive 1\n";
  for (const jar_stamp &s : jars)
    manifest += std::to_string(s.size) + " " + std::to_string(s.mtime_ns) + " " + s.path + "\n";
  if (!write_whole(base + ".jars.new", manifest)) {
    unlink(lock.c_str());
    return;
  }
  // With a class-loading log, the helper waits for the host to end (at most
  // kLogWaitTenths tenths of a second), so that the log holds the whole run
  // and the helper takes no processor time from the host's own start.
  static const char script[] =
      "base=$1 java=$2 jar=$3 host=$4 log=$5 wait=$6; shift 6\n"
      "(\n"
      "  n=0\n"
      "  while [ -n \"$log\" ] && [ $n -lt $wait ] && kill -0 \"$host\" 2>/dev/null; do sleep 0.1; n=$((n + 1)); done\n"
      "  [ -n \"$log\" ] && [ -s \"$log\" ] && set -- -classes \"$log\" \"$@\"\n"
      "  tmp=$base.jsa.tmp$$\n"
      "  if \"$java\" -XX:ArchiveClassesAtExit=\"$tmp\" -Xshare:auto -XX:TieredStopAtLevel=1 \\\n"
      "       -XX:-UsePerfData -Xlog:disable -cp \"$jar\" " "org.stelvane.driver.ArchiveWarmer \"$@\" \\\n"
      "     && [ -s \"$tmp\" ]; then\n"
      "    mv -f \"$tmp\" \"$base.jsa\" && mv -f \"$base.jars.new\" \"$base.jars\"\n"
      "  fi\n"
      "  rm -f \"$tmp\" \"$base.jars.new\" \"$base.lock\" ${log:+\"$log\"}\n"
      ") </dev/null >/dev/null 2>&1 &\n";
  std::vector<std::string> args = {"/bin/sh", "-c", script, "stelvane-archive", base, g_java, g_warmer_jar,
                                   std::to_string(getpid()), g_class_log, std::to_string(kLogWaitTenths)};
  for (const jar_stamp &s : jars) args.push_back(s.path);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);  // none of the host's files or sockets
#endif
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    unlink((base + ".jars.new").c_str());
    unlink(lock.c_str());
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_spawned = true;
  g_manifest = jars;
}

}  // namespace

bool user_gave_vm_options() {
  if (!odbcinst_value("JVMOPTIONS", "", 512).empty()) return true;
  for (const char *name : {"JVM_OPTIONS", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"}) {
    const char *v = getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::string class_archive_dir(const char *home, const char *xdg) {
  std::string cache;
  if (xdg && xdg[0] == '/') {
    cache = xdg;
  } else {
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
      struct passwd pw, *found = nullptr;
      char buf[4096];
      if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir &&
          pw.pw_dir[0] == '/')
        h = pw.pw_dir;
    }
    if (h.empty()) return "";
    cache = h + "/.cache";
    struct stat st;
    if (lstat(cache.c_str(), &st) != 0 && errno == ENOENT) mkdir(cache.c_str(), 0700);
  }
  std::string dir = cache + "/stelvane";
  return private_dir(dir) ? dir : "";
}

std::vector<std::string> embedded_vm_defaults(const std::string &vm_library,
                                              std::string *class_path_first) {
  class_path_first->clear();
  // Under a HotSpot of 13 or later (its java beside it) only: other VMs may
  // refuse these options, and the driver starts the VM with unknown options refused.
  std::string java_home = vm_library;
  for (int up = 0; up < 3; ++up) {  // .../lib/server/libjvm.so
    size_t slash = java_home.rfind('/');
    if (slash == std::string::npos) return {};
    java_home.resize(slash);
  }
  const std::string java = java_home + "/bin/java";
  if (java_release(java_home) < 13 || access(java.c_str(), X_OK) != 0) return {};

  // No performance-data file in /tmp per process: nothing reads it but
  // jps/jstat, and making it costs every start. Two compiler threads (one
  // per tier) instead of the VM's count for the machine (4 on 15 cores):
  // a short program stops compiling what it will not use, a long one
  // reaches the same code a little later (bench/README.md, "Cold start").
  // -Xrs: the VM installs no handlers for SIGINT, SIGTERM, SIGHUP and
  // SIGQUIT, which belong to the host (without it, Ctrl-C in a Python
  // program that connected ends the process through the VM's exit instead
  // of raising KeyboardInterrupt); the handlers the VM needs for itself
  // (SIGSEGV and the like) it installs either way.
  std::vector<std::string> options = {"-Xrs",
                                      "-XX:-UsePerfData",
                                      "-XX:CICompilerCount=2",
                                      "-Xshare:auto"};
  // The heap: the VM's largest stays its own (a quarter of the memory), so
  // every result that fits today still does; its first size is at most
  // 256 MB instead of a 64th of the memory. G1's young generation is sized
  // from the heap it has and grows only to keep collecting near 1% of the
  // time, so a streamed fetch stays near that size: 219-223 MB instead of
  // 297-299 MB for 5 000 000 rows on a 23.5 GiB machine, with the warm
  // fetch of a 200 000-row result held whole as fast (a smaller first heap
  // makes that one collect in the middle of it). bench/README.md, "Where a
  // streamed fetch's memory goes". The collector stays G1: the serial one
  // keeps a streamed fetch lower (134-138 MB) but copies a result held
  // whole with one thread, a third slower here, and 16 threads fetching at
  // once share it ("The collectors compared" there).
  constexpr long long kFirstHeap = 256LL << 20;
  const long long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0 && pages / 64 > kFirstHeap / page) options.push_back("-Xms256m");
  std::lock_guard<std::mutex> g(g_lock);
  g_dir = class_archive_dir(getenv("HOME"), getenv("XDG_CACHE_HOME"));
  if (g_dir.empty()) return options;
  uint64_t h = hash_file_identity(14695981039346656037ULL, vm_library);
  h = hash_file_identity(h, own_library_path());
  char key[32];
  snprintf(key, sizeof key, "jdbc-%016llx", static_cast<unsigned long long>(h));
  g_key = key;
  g_java = java;
  g_warmer_jar = warmer_jar(g_dir);
  if (g_warmer_jar.empty()) return options;
  g_active = true;

  const std::string base = g_dir + "/" + g_key;
  g_manifest = read_manifest(base + ".jars");
  bool fresh = !g_manifest.empty();
  for (const jar_stamp &s : g_manifest) fresh = fresh && unchanged(s);
  // The helper's jar comes first on the class path: the archive was made
  // with it there, and the driver's own classes load from it.
  *class_path_first = g_warmer_jar;
  if (fresh && dynamic_archive((base + ".jsa").c_str())) {
    options.push_back("-XX:SharedArchiveFile=" + base + ".jsa");
    utimensat(AT_FDCWD, (base + ".jars").c_str(), nullptr, AT_SYMLINK_NOFOLLOW);  // used: kept by the pruning
  } else {
    g_manifest.clear();  // stale: the next class path noted makes a new one
    // This run's classes, for the helper that the first connect starts: the
    // archive then holds what a real connect loads (the JDK's sockets,
    // security and reflection classes too), not only the jars' classes.
    // A path the option could not carry (its separators, or the '%' the
    // VM expands in log file names) gets no log.
    remove_stale_logs(g_dir);
    const std::string log = base + kClassLogSuffix + std::to_string(getpid());
    if (log.find_first_of(":,=%\"' ") == std::string::npos) {
      options.push_back("-Xlog:class+load=info:file=" + log + ":none:filecount=0");
      g_class_log = log;
    }
  }
  return options;
}

bool class_archive_active() { return g_active.load(std::memory_order_relaxed); }

void note_jdbc_class_path(const std::vector<std::string> &elements) {
  if (!class_archive_active()) return;
  std::string joined;
  for (const std::string &e : elements) joined += e + '\n';
  std::lock_guard<std::mutex> g(g_lock);
  if (g_spawned || !g_noted.insert(joined).second) return;
  std::set<jar_stamp> want(g_manifest.begin(), g_manifest.end());
  bool missing = false;
  for (const std::string &e : elements) {
    char real[4096];
    jar_stamp s;
    if (!realpath(e.c_str(), real) || !stamp_of(real, &s)) continue;  // a directory, or nothing
    auto it = want.find(s);
    if (it != want.end() && it->size == s.size && it->mtime_ns == s.mtime_ns) continue;
    if (it != want.end()) want.erase(it);
    want.insert(s);
    missing = true;
  }
  if (missing) spawn_helper(std::vector<jar_stamp>(want.begin(), want.end()));
}
