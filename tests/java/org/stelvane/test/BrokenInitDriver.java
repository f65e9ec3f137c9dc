package org.stelvane.test;

import java.sql.Connection;
import java.sql.Driver;
import java.sql.DriverPropertyInfo;
import java.sql.SQLFeatureNotSupportedException;
import java.util.Properties;
import java.util.logging.Logger;

/**
 * A JDBC driver whose class cannot be initialised: its static initialiser
 * throws, so loading it fails with ExceptionInInitializerError the first time
 * and NoClassDefFoundError after that, as a driver with a broken dependency does.
 */
public final class BrokenInitDriver implements Driver {
    static {
        if (Boolean.TRUE) throw new IllegalStateException("stvntest: the driver's static initialiser failed");
    }

    @Override
    public boolean acceptsURL(String url) {
        return true;
    }

    @Override
    public Connection connect(String url, Properties info) {
        return null;
    }

    @Override
    public DriverPropertyInfo[] getPropertyInfo(String url, Properties info) {
        return new DriverPropertyInfo[0];
    }

    @Override
    public int getMajorVersion() {
        return 1;
    }

    @Override
    public int getMinorVersion() {
        return 0;
    }

    @Override
    public boolean jdbcCompliant() {
        return false;
    }

    @Override
    public Logger getParentLogger() throws SQLFeatureNotSupportedException {
        throw new SQLFeatureNotSupportedException("stvntest: no logger");
    }
}
