package org.stelvane.test;

import java.io.IOException;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.util.ArrayList;
import java.util.List;

/**
 * A scrollable, read-only ResultSet over rows written in a file, for catalog
 * answers no real database gives on demand (too few columns, odd type codes).
 *
 * <p>The file's first line is a {@link FixedMetaData} text that describes the
 * columns; every further non-empty line is a row, its values separated by
 * {@code |}, {@code ~} standing for NULL.
 */
final class ScriptedResultSet implements InvocationHandler {
    private final FixedMetaData meta;
    private final List<String[]> rows = new ArrayList<String[]>();
    private int row;  // 0 before the first row, rows.size() + 1 after the last
    private boolean lastNull;
    private boolean closed;

    private ScriptedResultSet(String path) throws SQLException {
        List<String> lines;
        try {
            lines = Files.readAllLines(Paths.get(path), StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new SQLException("stvntest: cannot read the rows file " + path, "HY000");
        }
        if (lines.isEmpty()) throw new SQLException("stvntest: the rows file " + path + " is empty", "HY000");
        meta = new FixedMetaData(lines.get(0));
        for (int i = 1; i < lines.size(); i++)
            if (!lines.get(i).isEmpty()) rows.add(lines.get(i).split("\\|", -1));
    }

    static ResultSet open(String path) throws SQLException {
        return (ResultSet) Proxy.newProxyInstance(ScriptedResultSet.class.getClassLoader(),
                new Class<?>[] {ResultSet.class}, new ScriptedResultSet(path));
    }

    private String value(Object column) throws SQLException {
        if (row < 1 || row > rows.size()) throw new SQLException("stvntest: not on a row", "24000");
        int c = column instanceof Integer ? (Integer) column : find((String) column);
        if (c < 1 || c > meta.getColumnCount()) throw new SQLException("stvntest: no column " + column, "07009");
        String[] r = rows.get(row - 1);
        String v = c <= r.length ? r[c - 1] : "~";
        lastNull = v.equals("~");
        return lastNull ? null : v;
    }

    private int find(String label) throws SQLException {
        for (int i = 1; i <= meta.getColumnCount(); i++)
            if (label.equalsIgnoreCase(meta.getColumnName(i))) return i;
        throw new SQLException("stvntest: no column " + label, "42S22");
    }

    private boolean moveTo(int target) {
        int n = rows.size();
        row = target < 0 ? 0 : target > n + 1 ? n + 1 : target;
        return row >= 1 && row <= n;
    }

    private static long number(String v) throws SQLException {
        if (v == null) return 0;
        try {
            return Long.parseLong(v.trim());
        } catch (NumberFormatException e) {
            throw new SQLException("stvntest: '" + v + "' is not a number", "22018");
        }
    }

    @Override
    public synchronized Object invoke(Object proxy, Method m, Object[] a) throws Throwable {
        String name = m.getName();
        if (m.getDeclaringClass() == Object.class) {
            if (name.equals("equals")) return proxy == a[0];
            if (name.equals("hashCode")) return System.identityHashCode(proxy);
            return "stvntest ResultSet";
        }
        int n = rows.size();
        switch (name) {
            case "next": return moveTo(row + 1);
            case "previous": return moveTo(row - 1);
            case "first": return moveTo(1);
            case "last": return moveTo(n);
            case "beforeFirst": moveTo(0); return null;
            case "afterLast": moveTo(n + 1); return null;
            case "absolute": {
                int k = (Integer) a[0];
                return moveTo(k >= 0 ? k : n + 1 + k);
            }
            case "relative": return moveTo(row + (Integer) a[0]);
            case "getRow": return row >= 1 && row <= n ? row : 0;
            case "isBeforeFirst": return row == 0 && n > 0;
            case "isAfterLast": return row == n + 1 && n > 0;
            case "isFirst": return row == 1;
            case "isLast": return row == n && n > 0;
            case "wasNull": return lastNull;
            case "getMetaData": return meta;
            case "getWarnings": case "getStatement": case "getCursorName": return null;
            case "clearWarnings": case "setFetchSize": case "setFetchDirection": return null;
            case "getFetchSize": return 0;
            case "getFetchDirection": return ResultSet.FETCH_FORWARD;
            case "getType": return ResultSet.TYPE_SCROLL_INSENSITIVE;
            case "getConcurrency": return ResultSet.CONCUR_READ_ONLY;
            case "getHoldability": return ResultSet.CLOSE_CURSORS_AT_COMMIT;
            case "close": closed = true; return null;
            case "isClosed": return closed;
            case "findColumn": return find((String) a[0]);
            case "getString": case "getNString": case "getObject": return value(a[0]);
            case "getInt": return (int) number(value(a[0]));
            case "getShort": return (short) number(value(a[0]));
            case "getLong": return number(value(a[0]));
            case "getByte": return (byte) number(value(a[0]));
            case "getDouble": {
                String v = value(a[0]);
                return v == null ? 0.0 : Double.parseDouble(v);
            }
            case "getBoolean": {
                String v = value(a[0]);
                return v != null && (v.equalsIgnoreCase("true") || v.equals("1"));
            }
            default:
                throw new SQLFeatureNotSupportedException("stvntest: ResultSet." + name + " is not scripted");
        }
    }
}
