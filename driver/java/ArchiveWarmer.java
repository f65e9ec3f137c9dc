package org.stelvane.driver;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Enumeration;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * The main class of the helper VM that makes the driver's class-data
 * archive: run with -XX:ArchiveClassesAtExit, it loads, links and
 * initialises every class of the JDBC jars named on its command line through
 * one URLClassLoader (as the driver loads them), so that the VM writes them,
 * and the JDK classes they use, into the archive when it exits. A class that
 * cannot be loaded (a missing optional dependency) is skipped. It runs in its
 * own process, never in the host's; a watchdog ends it without an archive if
 * a class's initialiser keeps it busy.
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

  public static void main(String[] jars) throws Exception {
    Thread watchdog = new Thread(new ArchiveWarmer());
    watchdog.setDaemon(true);
    watchdog.start();
    URL[] urls = new URL[jars.length];
    for (int i = 0; i < jars.length; ++i) urls[i] = new File(jars[i]).toURI().toURL();
    URLClassLoader loader = new URLClassLoader(urls, ClassLoader.getSystemClassLoader());
    // The JDK classes the driver itself uses on every connection.
    String[] own = {"java.sql.DriverManager", "java.sql.Timestamp", "java.sql.Date", "java.sql.Time",
                    "java.time.LocalDateTime", "java.math.BigDecimal", "java.nio.DirectByteBuffer"};
    for (String name : own) load(name, ClassLoader.getSystemClassLoader());
    for (String jar : jars) {
      try (JarFile file = new JarFile(jar)) {
        for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
          String name = e.nextElement().getName();
          if (!name.endsWith(".class") || name.startsWith("META-INF/") || name.indexOf('-') >= 0) continue;
          load(name.substring(0, name.length() - 6).replace('/', '.'), loader);
        }
      } catch (Exception e) {
        // Not a jar (a directory, a missing file): nothing of it is archived.
      }
    }
    System.exit(0);  // threads a driver's initialisers started must not hold the exit
  }

  private static void load(String name, ClassLoader loader) {
    try {
      Class.forName(name, true, loader);
    } catch (Throwable t) {
      // Skipped: it stays out of the archive and loads from its jar.
    }
  }
}
