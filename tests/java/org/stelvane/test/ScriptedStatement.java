package org.stelvane.test;

import java.lang.reflect.Method;
import java.sql.SQLException;

/**
 * The scripted java.sql.PreparedStatement: setters are only logged; execute() is
 * an update of one row; addBatch/executeBatch count the rows added (one each).
 * It has no result sets, result metadata or warnings; its parameter metadata
 * is what the URL's "params" option says (none without it).
 */
final class ScriptedStatement extends ScriptedObject {
    private int batched;
    private boolean counted;

    ScriptedStatement(Script script) {
        super(script, "PreparedStatement");
    }

    @Override
    protected Object answer(Method m, Object[] a) throws SQLException {
        String name = m.getName();
        if (name.equals("execute")) {
            counted = false;
            return Boolean.FALSE;
        }
        if (name.equals("getUpdateCount")) {
            if (counted) return -1;
            counted = true;
            return 1;
        }
        if (name.equals("getParameterMetaData")) {
            if (script.params == null) return null;
            return proxy(java.sql.ParameterMetaData.class, new ScriptedParameterMetaData(script));
        }
        if (name.equals("addBatch")) batched++;
        else if (name.equals("clearBatch")) batched = 0;
        else if (name.equals("executeBatch")) {
            int[] counts = new int[batched];
            java.util.Arrays.fill(counts, 1);
            batched = 0;
            return counts;
        } else if (name.equals("getMetaData") || name.equals("getResultSet") || name.equals("getWarnings")
                || name.equals("getConnection")) {
            return null;
        } else {
            return fallback(m);
        }
        return null;
    }
}
