package org.stelvane.driver;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.math.BigDecimal;
import java.sql.DatabaseMetaData;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.Types;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * The rows SQLGetTypeInfo answers, made from DatabaseMetaData.getTypeInfo:
 * types that are not of an ODBC type (OTHER, ARRAY, STRUCT, DISTINCT, REF,
 * JAVA_OBJECT, ...) left out, types filed under the ODBC type a person
 * would use them for (an unbounded text type as long text), the wide text
 * types offered beside the narrow ones, and the rows ordered as ODBC says:
 * by DATA_TYPE, then by how closely each type maps to it, the type a person
 * would pick first. The result is a forward-only, read-only ResultSet over
 * the rows in memory, with JDBC's eighteen getTypeInfo columns.
 *
 * The ODBC code of each JDBC code comes from the driver's one mapping, in
 * the pairs the caller passes; a JDBC code without a pair is left out.
 */
public final class TypeInfo implements InvocationHandler {
    public static int version() {
        return 1;
    }

    private static final int COLUMNS = 18;
    private static final int TYPE_NAME = 0, DATA_TYPE = 1, PRECISION = 2, CREATE_PARAMS = 5, AUTO_INCREMENT = 11;
    private static final String[] NAMES = {
        "TYPE_NAME", "DATA_TYPE", "PRECISION", "LITERAL_PREFIX", "LITERAL_SUFFIX", "CREATE_PARAMS",
        "NULLABLE", "CASE_SENSITIVE", "SEARCHABLE", "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE",
        "AUTO_INCREMENT", "LOCAL_TYPE_NAME", "MINIMUM_SCALE", "MAXIMUM_SCALE", "SQL_DATA_TYPE",
        "SQL_DATETIME_SUB", "NUM_PREC_RADIX"};
    private static final int[] JDBC_TYPES = {
        Types.VARCHAR, Types.SMALLINT, Types.INTEGER, Types.VARCHAR, Types.VARCHAR, Types.VARCHAR,
        Types.SMALLINT, Types.BOOLEAN, Types.SMALLINT, Types.BOOLEAN, Types.BOOLEAN, Types.BOOLEAN,
        Types.VARCHAR, Types.SMALLINT, Types.SMALLINT, Types.INTEGER, Types.INTEGER, Types.INTEGER};

    // ODBC codes the ordering speaks of.
    private static final int SQL_CHAR = 1, SQL_VARCHAR = 12, SQL_LONGVARCHAR = -1, SQL_WCHAR = -8,
            SQL_WVARCHAR = -9, SQL_WLONGVARCHAR = -10, SQL_BINARY = -2, SQL_VARBINARY = -3,
            SQL_LONGVARBINARY = -4, SQL_BIT = -7, SQL_TINYINT = -6, SQL_SMALLINT = 5, SQL_INTEGER = 4,
            SQL_BIGINT = -5, SQL_NUMERIC = 2, SQL_DECIMAL = 3, SQL_REAL = 7, SQL_FLOAT = 6, SQL_DOUBLE = 8,
            SQL_DATE = 91, SQL_TIME = 92, SQL_TIMESTAMP = 93, SQL_GUID = -11;

    // JDBC codes that are no type of their own to create a column of.
    private static final int[] NOT_A_TYPE = {
        Types.OTHER, Types.ARRAY, Types.STRUCT, Types.DISTINCT, Types.REF, Types.JAVA_OBJECT, Types.NULL,
        Types.DATALINK, Types.ROWID, Types.SQLXML, 2012 /* REF_CURSOR */};

    /** The names a person picks for each ODBC type, best first (lower case). */
    private static String[] preferred(int odbc) {
        switch (odbc) {
            case SQL_CHAR: case SQL_WCHAR: return new String[] {"char", "character", "bpchar", "nchar"};
            case SQL_VARCHAR: case SQL_WVARCHAR:
                return new String[] {"varchar", "character varying", "nvarchar", "varchar2", "text"};
            case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR:
                return new String[] {"text", "long varchar", "clob", "character large object", "longtext",
                    "mediumtext", "ntext", "nclob"};
            case SQL_BINARY: return new String[] {"binary", "char () for bit data"};
            case SQL_VARBINARY:
                return new String[] {"varbinary", "binary varying", "varchar () for bit data", "bytea"};
            case SQL_LONGVARBINARY:
                return new String[] {"bytea", "blob", "long varbinary", "binary large object", "longblob",
                    "long varchar for bit data", "mediumblob", "image"};
            case SQL_BIT: return new String[] {"boolean", "bool", "bit"};
            case SQL_TINYINT: return new String[] {"tinyint"};
            case SQL_SMALLINT: return new String[] {"smallint", "int2"};
            case SQL_INTEGER: return new String[] {"integer", "int", "int4"};
            case SQL_BIGINT: return new String[] {"bigint", "int8"};
            case SQL_NUMERIC: return new String[] {"numeric", "decimal", "number"};
            case SQL_DECIMAL: return new String[] {"decimal", "numeric", "number"};
            case SQL_REAL: return new String[] {"real", "float4"};
            case SQL_FLOAT: return new String[] {"float", "double precision", "float8", "double"};
            case SQL_DOUBLE: return new String[] {"double precision", "double", "float8", "float"};
            case SQL_DATE: return new String[] {"date"};
            case SQL_TIME: return new String[] {"time", "time without time zone"};
            case SQL_TIMESTAMP:
                return new String[] {"datetime", "timestamp", "timestamp without time zone", "datetime2"};
            default: return new String[0];
        }
    }

    /** The ODBC type under which a type of that name is a long type, or 0. */
    private static int longFamily(String lower, int odbc) {
        if (odbc == SQL_VARCHAR || odbc == SQL_CHAR || odbc == SQL_LONGVARCHAR) {
            for (String n : preferred(SQL_LONGVARCHAR)) if (n.equals(lower)) return SQL_LONGVARCHAR;
        }
        if (odbc == SQL_BINARY || odbc == SQL_VARBINARY || odbc == SQL_LONGVARBINARY) {
            for (String n : preferred(SQL_LONGVARBINARY)) if (n.equals(lower)) return SQL_LONGVARBINARY;
        }
        return 0;
    }

    private static int rank(String lower, int odbc) {
        String[] names = preferred(odbc);
        for (int i = 0; i < names.length; ++i) if (names[i].equals(lower)) return i;
        return names.length;
    }

    /** Types a database accepts by name beyond what its JDBC driver lists (SQLite takes any type name). */
    private static Object[][] supplement(String product) {
        if (product == null || !product.toLowerCase(Locale.ROOT).contains("sqlite")) return new Object[0][];
        return new Object[][] {
            {"CHAR", Types.CHAR, 2147483647, "length"},
            {"VARCHAR", Types.VARCHAR, 2147483647, "length"},
            {"BOOLEAN", Types.BOOLEAN, 1, null},
            {"SMALLINT", Types.SMALLINT, 5, null},
            {"BIGINT", Types.BIGINT, 19, null},
            {"NUMERIC", Types.NUMERIC, 15, "precision,scale"},
            {"DOUBLE", Types.DOUBLE, 15, null},
            {"DATE", Types.DATE, 10, null},
            {"TIME", Types.TIME, 12, null},
            {"TIMESTAMP", Types.TIMESTAMP, 29, null},
        };
    }

    private static int odbcCode(int[] pairs, int jdbc) {
        for (int t : NOT_A_TYPE) if (t == jdbc) return 0;
        for (int i = 0; i + 1 < pairs.length; i += 2) if (pairs[i] == jdbc) return pairs[i + 1];
        return 0;
    }

    private static int intOf(Object v) {
        if (v instanceof Number) return ((Number) v).intValue();
        if (v instanceof Boolean) return ((Boolean) v) ? 1 : 0;
        if (v instanceof String) {
            try {
                return Integer.parseInt(((String) v).trim());
            } catch (NumberFormatException e) {
                return 0;
            }
        }
        return 0;
    }

    private static boolean truth(Object v) {
        if (v instanceof Boolean) return (Boolean) v;
        if (v instanceof Number) return ((Number) v).intValue() != 0;
        return v instanceof String && (((String) v).equalsIgnoreCase("true") || ((String) v).equals("t"));
    }

    /**
     * The rows, ordered: pairs are (JDBC code, ODBC code) of the driver's
     * mapping; product is the database's product name.
     */
    public static ResultSet of(DatabaseMetaData md, int[] pairs, String product) throws SQLException {
        List<Object[]> rows = new ArrayList<>();
        List<int[]> keys = new ArrayList<>();  // {odbc code, -capacity, rank, auto increment, sequence}
        int seq = 0;
        boolean[] wide = new boolean[3];
        ResultSet source = md.getTypeInfo();
        if (source != null) {
            try (ResultSet rs = source) {
                int n = Math.min(rs.getMetaData().getColumnCount(), COLUMNS);
                while (rs.next()) {
                    Object[] row = new Object[COLUMNS];
                    for (int i = 0; i < n; ++i) row[i] = rs.getObject(i + 1);
                    add(rows, keys, row, pairs, seq++, wide);
                }
            }
        }
        for (Object[] s : supplement(product)) {
            Object[] row = new Object[COLUMNS];
            row[TYPE_NAME] = s[0];
            row[DATA_TYPE] = s[1];
            row[PRECISION] = s[2];
            row[CREATE_PARAMS] = s[3];
            row[6] = DatabaseMetaData.typeNullable;
            row[8] = DatabaseMetaData.typeSearchable;
            row[17] = 10;
            add(rows, keys, row, pairs, seq++, wide);
        }
        // The wide types, where the JDBC driver lists none: Java strings
        // carry every character, and the driver hands them to wide
        // applications as UTF-16. The best narrow row of each serves.
        final int[][] narrowWide = {{SQL_CHAR, SQL_WCHAR, Types.NCHAR}, {SQL_VARCHAR, SQL_WVARCHAR, Types.NVARCHAR},
            {SQL_LONGVARCHAR, SQL_WLONGVARCHAR, Types.LONGNVARCHAR}};
        for (int w = 0; w < narrowWide.length; ++w) {
            if (wide[w]) continue;
            int best = -1;
            for (int i = 0; i < rows.size(); ++i) {
                int[] k = keys.get(i);
                if (k[0] != narrowWide[w][0]) continue;
                if (best < 0 || compare(k, keys.get(best)) < 0) best = i;
            }
            if (best < 0) continue;
            Object[] copy = rows.get(best).clone();
            copy[DATA_TYPE] = narrowWide[w][2];
            int[] k = keys.get(best).clone();
            k[0] = narrowWide[w][1];
            k[4] = seq++;
            rows.add(copy);
            keys.add(k);
        }
        Integer[] order = new Integer[rows.size()];
        for (int i = 0; i < order.length; ++i) order[i] = i;
        Arrays.sort(order, (a, b) -> compare(keys.get(a), keys.get(b)));
        Object[][] sorted = new Object[order.length][];
        for (int i = 0; i < order.length; ++i) sorted[i] = rows.get(order[i]);
        TypeInfo h = new TypeInfo(sorted, false);
        return (ResultSet) Proxy.newProxyInstance(TypeInfo.class.getClassLoader(), new Class<?>[] {ResultSet.class}, h);
    }

    private static void add(List<Object[]> rows, List<int[]> keys, Object[] row, int[] pairs, int seq, boolean[] wide) {
        int jdbc = intOf(row[DATA_TYPE]);
        String lower = row[TYPE_NAME] == null ? "" : row[TYPE_NAME].toString().toLowerCase(Locale.ROOT).trim();
        int odbc = odbcCode(pairs, jdbc);
        if (jdbc == Types.OTHER && lower.equals("uuid")) {
            // PostgreSQL's uuid, which pgjdbc calls OTHER, is ODBC's GUID
            // (no JDBC code is -11, so the code passes through as it is).
            odbc = SQL_GUID;
            row[DATA_TYPE] = SQL_GUID;
        }
        if (odbc == 0) return;
        int family = longFamily(lower, odbc);
        if (family != 0 && family != odbc) {
            // An unbounded type the JDBC driver files as bounded text or
            // binary (PostgreSQL's text as VARCHAR, bytea as BINARY).
            odbc = family;
            row[DATA_TYPE] = family == SQL_LONGVARCHAR ? Types.LONGVARCHAR : Types.LONGVARBINARY;
        }
        if (odbc == SQL_WCHAR) wide[0] = true;
        if (odbc == SQL_WVARCHAR) wide[1] = true;
        if (odbc == SQL_WLONGVARCHAR) wide[2] = true;
        rows.add(row);
        // A long type that holds more comes first (a size the JDBC driver
        // does not know counts as unbounded); other types by their name.
        boolean longType = odbc == SQL_LONGVARCHAR || odbc == SQL_WLONGVARCHAR || odbc == SQL_LONGVARBINARY;
        int size = intOf(row[PRECISION]);
        int capacity = longType ? (size <= 0 ? Integer.MAX_VALUE : size) : 0;
        keys.add(new int[] {odbc, -capacity, rank(lower, odbc), truth(row[AUTO_INCREMENT]) ? 1 : 0, seq});
    }

    private static int compare(int[] a, int[] b) {
        for (int i = 0; i < a.length; ++i) if (a[i] != b[i]) return Integer.compare(a[i], b[i]);
        return 0;
    }

    // ---- the ResultSet (and its ResultSetMetaData) over the rows

    private final Object[][] rows;
    private final boolean meta;
    private int at = -1;
    private boolean lastNull, closed;

    private TypeInfo(Object[][] rows, boolean meta) {
        this.rows = rows;
        this.meta = meta;
    }

    private Object value(Object column) throws SQLException {
        if (closed) throw new SQLException("The result is closed", "HY010");
        if (at < 0 || at >= rows.length) throw new SQLException("No current row", "24000");
        int i = column instanceof String ? find((String) column) : intOf(column);
        if (i < 1 || i > COLUMNS) throw new SQLException("Column " + column + " out of range", "07009");
        Object v = rows[at][i - 1];
        lastNull = v == null;
        return v;
    }

    private static int find(String label) throws SQLException {
        for (int i = 0; i < NAMES.length; ++i) if (NAMES[i].equalsIgnoreCase(label)) return i + 1;
        throw new SQLException("No column " + label, "42S22");
    }

    private boolean move(int to) {
        at = Math.max(-1, Math.min(to, rows.length));
        return at >= 0 && at < rows.length;
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
        String name = method.getName();
        Object a0 = args != null && args.length > 0 ? args[0] : null;
        switch (name) {
            case "toString": return meta ? "type info metadata" : "type info rows";
            case "hashCode": return System.identityHashCode(proxy);
            case "equals": return proxy == a0;
            case "isWrapperFor": return false;
            case "unwrap": throw new SQLException("Not a wrapper", "HY000");
            default: break;
        }
        return meta ? metadata(name, a0) : result(name, method, args, a0);
    }

    private Object metadata(String name, Object a0) throws SQLException {
        int c = intOf(a0);
        if (!name.equals("getColumnCount") && (c < 1 || c > COLUMNS))
            throw new SQLException("Column " + c + " out of range", "07009");
        switch (name) {
            case "getColumnCount": return COLUMNS;
            case "getColumnName": case "getColumnLabel": return NAMES[c - 1];
            case "getColumnType": return JDBC_TYPES[c - 1];
            case "getColumnTypeName":
                return JDBC_TYPES[c - 1] == Types.VARCHAR ? "VARCHAR"
                        : JDBC_TYPES[c - 1] == Types.BOOLEAN ? "BOOLEAN" : JDBC_TYPES[c - 1] == Types.INTEGER ? "INTEGER" : "SMALLINT";
            case "getColumnClassName":
                return JDBC_TYPES[c - 1] == Types.VARCHAR ? "java.lang.String"
                        : JDBC_TYPES[c - 1] == Types.BOOLEAN ? "java.lang.Boolean" : "java.lang.Integer";
            case "getPrecision": case "getColumnDisplaySize":
                return JDBC_TYPES[c - 1] == Types.VARCHAR ? 128 : JDBC_TYPES[c - 1] == Types.INTEGER ? 10 : 5;
            case "getScale": return 0;
            case "isNullable": return ResultSetMetaData.columnNullable;
            case "isSigned": return JDBC_TYPES[c - 1] != Types.VARCHAR;
            case "isReadOnly": return true;
            case "isAutoIncrement": case "isCaseSensitive": case "isCurrency": case "isWritable":
            case "isDefinitelyWritable": return false;
            case "isSearchable": return true;
            case "getSchemaName": case "getTableName": case "getCatalogName": return "";
            default: throw new SQLFeatureNotSupportedException(name + " is not supported on type info metadata");
        }
    }

    private Object result(String name, Method method, Object[] args, Object a0) throws SQLException {
        switch (name) {
            case "next": return !closed && move(at + 1);
            case "close": closed = true; return null;
            case "isClosed": return closed;
            case "wasNull": return lastNull;
            case "getMetaData":
                return Proxy.newProxyInstance(TypeInfo.class.getClassLoader(), new Class<?>[] {ResultSetMetaData.class},
                        new TypeInfo(rows, true));
            case "getWarnings": case "getStatement": case "getCursorName": return null;
            case "clearWarnings": case "setFetchSize": case "setFetchDirection": return null;
            case "getType": return ResultSet.TYPE_SCROLL_INSENSITIVE;
            case "getConcurrency": return ResultSet.CONCUR_READ_ONLY;
            case "getHoldability": return ResultSet.HOLD_CURSORS_OVER_COMMIT;
            case "getFetchSize": return rows.length;
            case "getFetchDirection": return ResultSet.FETCH_FORWARD;
            case "getRow": return at >= 0 && at < rows.length ? at + 1 : 0;
            case "isBeforeFirst": return at < 0 && rows.length > 0;
            case "isAfterLast": return at >= rows.length && rows.length > 0;
            case "isFirst": return at == 0 && rows.length > 0;
            case "isLast": return at == rows.length - 1 && rows.length > 0;
            case "beforeFirst": move(-1); return null;
            case "afterLast": move(rows.length); return null;
            case "first": return move(0);
            case "last": return move(rows.length - 1);
            case "previous": return move(at - 1);
            case "absolute": {
                int r = intOf(a0);
                return move(r > 0 ? r - 1 : r < 0 ? rows.length + r : -1);
            }
            case "relative": return move(at + intOf(a0));
            case "findColumn": return find((String) a0);
            case "getString": {
                Object v = value(a0);
                return v == null ? null : v instanceof Boolean ? (((Boolean) v) ? "1" : "0") : v.toString();
            }
            case "getInt": return intOf(value(a0));
            case "getShort": return (short) intOf(value(a0));
            case "getByte": return (byte) intOf(value(a0));
            case "getLong": return (long) intOf(value(a0));
            case "getBoolean": return truth(value(a0));
            case "getDouble": return (double) intOf(value(a0));
            case "getFloat": return (float) intOf(value(a0));
            case "getBigDecimal": {
                Object v = value(a0);
                return v == null ? null : new BigDecimal(intOf(v));
            }
            case "getObject": {
                Object v = value(a0);
                if (args.length > 1 && args[1] instanceof Class && v != null) {
                    Class<?> want = (Class<?>) args[1];
                    if (want == String.class) return v.toString();
                    if (want == Integer.class) return intOf(v);
                    if (want == Short.class) return (short) intOf(v);
                    if (want == Long.class) return (long) intOf(v);
                    if (want == Boolean.class) return truth(v);
                }
                return v;
            }
            default:
                throw new SQLFeatureNotSupportedException(method.getName() + " is not supported on type info rows");
        }
    }
}
