package org.stelvane.driver;

import java.sql.Driver;
import java.sql.DriverManager;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;

/**
 * Defined by the ODBC driver in the class loader of a JDBC driver it loaded.
 * JDBC drivers register themselves with DriverManager when their class is
 * initialised, and DriverManager keeps them, and so their class loader, for
 * the life of the VM. It lets a caller see and deregister only the drivers
 * its own class loader can reach, which is why this runs inside that loader.
 */
final class DriverRegistration {
  private DriverRegistration() {}

  /** Deregisters every driver whose class this class's loader defined; returns how many. */
  static int releaseDrivers() {
    ClassLoader own = DriverRegistration.class.getClassLoader();
    List<Driver> mine = new ArrayList<Driver>();
    for (Enumeration<Driver> e = DriverManager.getDrivers(); e.hasMoreElements();) {
      Driver d = e.nextElement();
      if (d.getClass().getClassLoader() == own) mine.add(d);
    }
    int released = 0;
    for (Driver d : mine) {
      try {
        DriverManager.deregisterDriver(d);
        released++;
      } catch (Exception e) {
        // It stays registered, and its loader with it.
      }
    }
    return released;
  }
}
