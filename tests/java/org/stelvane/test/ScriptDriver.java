package org.stelvane.test;

import java.sql.Connection;
import java.sql.Driver;
import java.sql.DriverPropertyInfo;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.logging.Logger;

/**
 * A JDBC driver whose behaviour is chosen by its URL, for faults a real database
 * cannot produce on demand. URLs begin "jdbc:stvntest:"; see tests/java/README.md.
 */
public final class ScriptDriver implements Driver {
    /** Connects served by this loaded copy of the class; starts at 0 in every class loader. */
    private static final AtomicInteger connects = new AtomicInteger();

    public ScriptDriver() {
    }

    @Override
    public boolean acceptsURL(String url) {
        return Script.accepts(url) && !Script.scenarioOf(url).equals("refuse");
    }

    @Override
    public Connection connect(String url, Properties info) throws SQLException {
        if (!acceptsURL(url)) return null;
        Script script = Script.parse(url);
        Map<String, String> props = new TreeMap<String, String>();
        if (info != null)
            for (Map.Entry<Object, Object> e : info.entrySet())
                props.put(String.valueOf(e.getKey()), String.valueOf(e.getValue()));

        script.log("Driver.connect " + url);
        script.log("connects " + connects.incrementAndGet());
        for (Map.Entry<String, String> e : props.entrySet()) {
            boolean hide = e.getKey().equals("password") && !script.logSecrets;
            script.log("property " + e.getKey() + "=" + (hide ? "<set>" : e.getValue()));
        }
        if (script.sleepMillis > 0) {
            try {
                Thread.sleep(script.sleepMillis);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        script.raise("Driver", "connect");
        if (script.scenario.equals("null")) return null;
        return ScriptedConnection.open(script, props.get("user"));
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
