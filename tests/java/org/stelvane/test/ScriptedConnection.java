package org.stelvane.test;

import java.lang.reflect.Method;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.SQLException;
import java.sql.SQLWarning;

/** The scripted java.sql.Connection: keeps autocommit, isolation and warnings. */
final class ScriptedConnection extends ScriptedObject {
    private boolean autoCommit = true;
    private int isolation = Connection.TRANSACTION_READ_COMMITTED;
    private boolean closed;
    private SQLWarning warnings;
    private DatabaseMetaData metaData;

    private ScriptedConnection(Script script) {
        super(script, "Connection");
        warnings = script.warnings();
    }

    static Connection open(Script script, String user) {
        ScriptedConnection handler = new ScriptedConnection(script);
        Connection connection = proxy(Connection.class, handler);
        handler.metaData = proxy(DatabaseMetaData.class, new ScriptedMetaData(script, connection, user));
        return connection;
    }

    @Override
    protected Object answer(Method m, Object[] a) throws SQLException {
        String name = m.getName();
        if (name.equals("setAutoCommit")) autoCommit = (Boolean) a[0];
        else if (name.equals("getAutoCommit")) return autoCommit;
        else if (name.equals("setTransactionIsolation")) isolation = (Integer) a[0];
        else if (name.equals("getTransactionIsolation")) return isolation;
        else if (name.equals("getWarnings")) return warnings;
        else if (name.equals("clearWarnings")) warnings = null;
        else if (name.equals("getMetaData")) return metaData;
        else if (name.equals("close")) closed = true;
        else if (name.equals("isClosed")) return closed;
        else if (name.equals("isValid")) return !closed && script.valid;
        else if (name.equals("prepareStatement"))
            return proxy(java.sql.PreparedStatement.class, new ScriptedStatement(script));
        else return fallback(m);
        return null;
    }
}
