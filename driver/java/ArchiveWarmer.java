package org.stelvane.driver;

import java.io.BufferedReader;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Enumeration;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * The main class of the helper VM that makes the driver's class-data
 * archive: run with -XX:ArchiveClassesAtExit, it loads the classes named on
 * its command line, so that the VM writes them into the archive when it
 * exits. A class that cannot be loaded (a missing optional dependency) is
 * skipped. It runs in its own process, never in the host's; a watchdog ends
 * it without an archive if a class's initialiser keeps it busy.
 *
 * <p>{@code ArchiveWarmer [-classes LOG] JAR...}: LOG is the class-loading
 * log of a program that used the driver (the VM's class+load log, one class
 * a line with its source). Every class it names is loaded through one
 * URLClassLoader over the JARs (as the driver loads them; the JARs' own
 * classes initialised, which links them), which finds the JDK's and the
 * driver's own classes through its parent: the archive then
 * holds what a real connect, query and disconnect loaded, and no more. A JAR
 * of which the log names no class (or every JAR, without a log) has all its
 * classes loaded, linked and initialised, with the JDK classes their
 * initialisers use.
 */
final class ArchiveWarmer implements Runnable {
  private ArchiveWarmer() {}

  /** The watchdog (one class, no inner ones: the helper's jar holds just this). */
  @Override
  public void run() {
    try {
      Thread.sleep(120_000L);
    } catch (InterruptedException e) {
      return;
    }
    Runtime.getRuntime().halt(3);  // no archive from a run that did not end
  }

  public static void main(String[] args) throws Exception {
    Thread watchdog = new Thread(new ArchiveWarmer());
    watchdog.setDaemon(true);
    watchdog.start();
    int first = 0;
    String log = null;
    if (args.length >= 2 && args[0].equals("-classes")) {
      log = args[1];
      first = 2;
    }
    String[] jars = new String[args.length - first];
    System.arraycopy(args, first, jars, 0, jars.length);
    URL[] urls = new URL[jars.length];
    for (int i = 0; i < jars.length; ++i) urls[i] = new File(jars[i]).toURI().toURL();
    URLClassLoader loader = new URLClassLoader(urls, ClassLoader.getSystemClassLoader());
    // The JDK classes the driver itself uses on every connection.
    String[] own = {"java.sql.DriverManager", "java.sql.Timestamp", "java.sql.Date", "java.sql.Time",
                    "java.time.LocalDateTime", "java.math.BigDecimal", "java.nio.DirectByteBuffer"};
    for (String name : own) load(name, ClassLoader.getSystemClassLoader(), true);
    boolean[] logged = new boolean[jars.length];
    if (log != null) loadLogged(log, urls, logged, loader);
    for (int i = 0; i < jars.length; ++i) {
      if (logged[i]) continue;
      try (JarFile file = new JarFile(jars[i])) {
        for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
          String name = e.nextElement().getName();
          if (!name.endsWith(".class") || name.startsWith("META-INF/") || name.indexOf('-') >= 0) continue;
          load(name.substring(0, name.length() - 6).replace('/', '.'), loader, true);
        }
      } catch (Exception e) {
        // Not a jar (a directory, a missing file): nothing of it is archived.
      }
    }
    System.exit(0);  // threads a driver's initialisers started must not hold the exit
  }

  /**
   * Loads (without initialising) every class the log names; marks the jars
   * the log names as a source. A line is "[decorations] NAME source: WHERE";
   * names of hidden classes (lambdas, method handles) hold a '/' and cannot
   * be had by name: they are left out.
   */
  private static void loadLogged(String log, URL[] urls, boolean[] logged, ClassLoader loader) {
    String[] sources = new String[urls.length];
    for (int i = 0; i < urls.length; ++i) sources[i] = urls[i].toString();
    try (BufferedReader in = new BufferedReader(new InputStreamReader(new FileInputStream(log), "UTF-8"))) {
      for (String line; (line = in.readLine()) != null;) {
        int at = line.indexOf(" source: ");
        if (at < 0) continue;
        int from = line.lastIndexOf("] ", at);
        String name = line.substring(from < 0 ? 0 : from + 2, at).trim();
        String source = line.substring(at + 9).trim();
        for (int i = 0; i < sources.length; ++i)
          if (source.equals(sources[i])) logged[i] = true;
        if (name.isEmpty() || name.indexOf('/') >= 0) continue;
        // The VM archives a class of a loader of its own only once linked:
        // the JDBC driver's classes are initialised (which links them), as
        // the run that logged them did; the JDK's need no more than loading.
        Class<?> c = load(name, loader, false);
        if (c != null && c.getClassLoader() == loader) load(name, loader, true);
      }
    } catch (IOException e) {
      // Unreadable: what was read counts, the jars not named load whole.
    }
  }

  private static Class<?> load(String name, ClassLoader loader, boolean initialise) {
    try {
      return Class.forName(name, initialise, loader);
    } catch (Throwable t) {
      return null;  // skipped: it stays out of the archive and loads from its jar
    }
  }
}
