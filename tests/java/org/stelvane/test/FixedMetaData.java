package org.stelvane.test;

import java.sql.ResultSetMetaData;
import java.sql.SQLException;

/**
 * A ResultSetMetaData whose answers are written out in a text, for the
 * metadata no real database reports on demand (display size 0, a precision
 * beyond 16 bits, a null type name, a throwing getter).
 *
 * <p>Columns are separated by {@code ;}, fields by {@code |}, in this order:
 * name, label, type name, JDBC type, display size, precision, scale,
 * nullable. A field {@code !} makes its getter throw an SQLException with
 * state 42000; {@code ~} makes a String getter answer null. Missing trailing
 * fields read as "" or 0.
 */
public final class FixedMetaData implements ResultSetMetaData {
    private final String[][] columns;

    public FixedMetaData(String layout) {
        String[] cols = layout.split(";", -1);
        columns = new String[cols.length][];
        for (int i = 0; i < cols.length; i++) columns[i] = cols[i].split("\\|", -1);
    }

    private String field(int column, int index) throws SQLException {
        String[] c = columns[column - 1];
        String v = index < c.length ? c[index] : "";
        if (v.equals("!")) throw new SQLException("metadata refused for column " + column, "42000", 77);
        return v;
    }

    private String text(int column, int index) throws SQLException {
        String v = field(column, index);
        return v.equals("~") ? null : v;
    }

    private int number(int column, int index) throws SQLException {
        String v = field(column, index);
        return v.isEmpty() ? 0 : Integer.parseInt(v);
    }

    @Override public int getColumnCount() { return columns.length; }
    @Override public String getColumnName(int c) throws SQLException { return text(c, 0); }
    @Override public String getColumnLabel(int c) throws SQLException { return text(c, 1); }
    @Override public String getColumnTypeName(int c) throws SQLException { return text(c, 2); }
    @Override public int getColumnType(int c) throws SQLException { return number(c, 3); }
    @Override public int getColumnDisplaySize(int c) throws SQLException { return number(c, 4); }
    @Override public int getPrecision(int c) throws SQLException { return number(c, 5); }
    @Override public int getScale(int c) throws SQLException { return number(c, 6); }
    @Override public int isNullable(int c) throws SQLException { return number(c, 7); }
    @Override public boolean isAutoIncrement(int c) { return false; }
    @Override public boolean isCaseSensitive(int c) { return true; }
    @Override public boolean isSearchable(int c) { return true; }
    @Override public boolean isCurrency(int c) { return false; }
    @Override public boolean isSigned(int c) { return true; }
    @Override public String getSchemaName(int c) throws SQLException { throw new SQLException("no schema"); }
    @Override public String getTableName(int c) { return "T"; }
    @Override public String getCatalogName(int c) { return "C"; }
    @Override public boolean isReadOnly(int c) { return true; }
    @Override public boolean isWritable(int c) { return false; }
    @Override public boolean isDefinitelyWritable(int c) { return false; }
    @Override public String getColumnClassName(int c) { return "java.lang.Object"; }
    @Override public <T> T unwrap(Class<T> iface) throws SQLException { throw new SQLException("not a wrapper"); }
    @Override public boolean isWrapperFor(Class<?> iface) { return false; }
}
