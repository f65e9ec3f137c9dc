package org.stelvane.test;

import java.lang.reflect.Method;
import java.sql.Connection;
import java.sql.SQLException;

/** The scripted java.sql.DatabaseMetaData: a few named answers, zero, false or null otherwise. */
final class ScriptedMetaData extends ScriptedObject {
    private final Connection connection;
    private final String user;

    ScriptedMetaData(Script script, Connection connection, String user) {
        super(script, "DatabaseMetaData");
        this.connection = connection;
        this.user = user;
    }

    @Override
    protected Object answer(Method m, Object[] a) throws SQLException {
        Object scripted = script.answer(m);
        if (scripted != null) return scripted;
        String name = m.getName();
        if (name.equals("getDatabaseProductName")) return script.product;
        if (name.equals("getDatabaseProductVersion")) return script.version;
        if (name.equals("getDriverName")) return "Stelvane test driver";
        if (name.equals("getDriverVersion")) return "1.0";
        if (name.equals("getURL")) return script.url;
        if (name.equals("getUserName")) return user;
        if (name.equals("getConnection")) return connection;
        if (name.equals("supportsBatchUpdates")) return script.batch;
        if (name.equals("getDefaultTransactionIsolation")) return Connection.TRANSACTION_READ_COMMITTED;
        if (name.equals("getSearchStringEscape")) return script.searchEscape;
        String rows = script.catalogAnswers.get(name);
        if (rows != null) return rows.equals("null") ? null : ScriptedResultSet.open(rows);
        return fallback(m);
    }
}
