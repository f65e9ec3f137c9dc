// The VM defaults of a VM the driver embeds in a client program, and its
// class-data archive: a dynamic CDS archive of the JDBC drivers' classes
// (and the JDK classes they use), made once by a separate helper VM and
// mapped by every later VM start, so that a short program does not parse,
// verify and initialise those classes again.
//
// All of it applies only when the user gave the VM no options of their own
// (JVMOPTIONS, JVM_OPTIONS, JAVA_TOOL_OPTIONS, _JAVA_OPTIONS, JDK_JAVA_OPTIONS
// all empty), the VM is a HotSpot of Java 13 or later with its `java`
// beside it, and a private cache directory can be had: the user's own
// ($XDG_CACHE_HOME/stelvane or ~/.cache/stelvane), a real directory owned
// by the user and writable by no one else. Anything else turns it off.
//
// The archive is named by a hash of the VM library and the driver library
// (path, size, modification time); a manifest beside it lists the jars it
// was made from with their size and modification time. A start maps the
// archive only when every listed jar is unchanged; a connect whose JDBC
// class path holds a jar the manifest lacks (or lists changed) starts the
// helper in the background, which makes a new archive of the union and
// puts it in place by rename. The VM checks the archive itself too, and
// with -Xshare:auto a stale, foreign or damaged archive is only not used.
//
// A start without a usable archive logs the classes it loads (the VM's
// class+load log, KEY.classes.PID in the cache directory); the helper its
// first connect starts waits for that program to end (20 s at most), loads
// every class the log names and removes the log: the archive holds what a
// real connect, query and disconnect loaded (the JDK's socket, security and
// reflection classes with the JDBC driver's), not every class of the jars.
// The helper's jar, first on the class path, also holds the driver's own
// classes of the system class loader (RowReader, ParamWriter, TypeInfo),
// which then load from it, and so from the archive.
#pragma once

#include <string>
#include <vector>

// The options to add to a VM start the user gave no options for (in
// order), and the element to put first on the system class path ("" for
// none): the helper's jar, which the archive was made with and which holds
// the driver's own classes. Reads the
// cache; never waits on the helper. `vm_library` is the libjvm.so started.
std::vector<std::string> embedded_vm_defaults(const std::string &vm_library,
                                              std::string *class_path_first);

// True when the running VM was started with embedded_vm_defaults' archive
// machinery on, so that connects should report their class paths.
bool class_archive_active();

// A connect's JDBC class path elements: starts the helper when a jar among
// them is not in the archive's manifest as it is on disk now. Cheap after
// the first call for a class path.
void note_jdbc_class_path(const std::vector<std::string> &elements);

// The private cache directory, made when missing; "" when none can be had
// safely. For tests: `home` and `xdg` stand for $HOME and $XDG_CACHE_HOME.
std::string class_archive_dir(const char *home, const char *xdg);

// Whether the user gave the VM options of their own (settings or the
// VM's environment variables).
bool user_gave_vm_options();
