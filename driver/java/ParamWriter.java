package org.stelvane.driver;

import java.math.BigDecimal;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.sql.Blob;
import java.sql.CallableStatement;
import java.sql.Clob;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;

/**
 * Sets the parameters of a prepared statement from a direct buffer that the
 * driver filled with the converted values, so that setting a row (or every
 * row of a batch) costs one crossing between native code and Java.
 *
 * <p>The buffer, in the platform's byte order, starts with a header of
 * five 32-bit words: PROGRESS (written here: the row being set, or the step
 * of an execution reached, so that the driver knows what an exception
 * interrupted), LENGTH (the end of the entries), EXPECT (for run: the
 * column count of the result the driver expects, or -1), a word that run
 * fills with the update count or the result's column count, and one it
 * sets to CLEAN_NO_WARNINGS when neither the statement nor its result set
 * holds warnings afterwards, with CLEAN_SAME_TYPES added when the result
 * has the JDBC types the driver gave (see run). The entries follow: a 32-bit kind, the 32-bit parameter index, the value:
 *
 * <ul>
 *   <li>NULL: the 32-bit java.sql.Types code given to setNull</li>
 *   <li>BOOL, INT: a 32-bit integer; LONG: 64 bits; FLOAT, DOUBLE</li>
 *   <li>ASCII: a 32-bit length and that many bytes below 0x80;
 *       UTF16: a 32-bit count and that many UTF-16 units; both setString</li>
 *   <li>DECIMAL: a 32-bit length and the number as ASCII text</li>
 *   <li>BYTES: a 32-bit length and the bytes</li>
 *   <li>DATE: three 32-bit fields; TIME: four, TIMESTAMP: seven (the last
 *       one nanoseconds); set as java.time values through setObject, which
 *       no time zone of the VM moves, or as their text for a JDBC driver
 *       that refuses those</li>
 *   <li>UNTYPED_TEXT: a 32-bit length and ASCII text; UNTYPED_UTF16: a
 *       32-bit count and that many UTF-16 units; both given to setObject as
 *       Types.OTHER, for the database to read as the parameter's type</li>
 *   <li>ROW_END (no index): the row is complete; in a batch it is added</li>
 * </ul>
 *
 * <p>Entries are padded to four bytes.
 */
public final class ParamWriter {
  public static final int NULL = 1;
  public static final int BOOL = 2;
  public static final int INT = 3;
  public static final int LONG = 4;
  public static final int FLOAT = 5;
  public static final int DOUBLE = 6;
  public static final int ASCII = 7;
  public static final int UTF16 = 8;
  public static final int DECIMAL = 9;
  public static final int BYTES = 10;
  public static final int DATE = 11;
  public static final int TIME = 12;
  public static final int TIMESTAMP = 13;
  public static final int UNTYPED_TEXT = 14;
  public static final int UNTYPED_UTF16 = 15;
  public static final int ROW_END = 16;

  // Header words.
  static final int PROGRESS = 0;
  static final int LENGTH = 4;
  static final int EXPECT = 8;
  static final int ANSWER = 12;
  static final int CLEAN = 16;
  static final int ENTRIES = 20;

  // Steps of run, in PROGRESS.
  public static final int STEP_SET = 0;
  public static final int STEP_EXECUTE = 1;
  public static final int STEP_RESULT = 2;
  public static final int STEP_DESCRIBE = 3;
  public static final int STEP_DONE = 4;
  public static final int STEP_COUNT = 5;
  public static final int STEP_COUNTED = 6;

  private ParamWriter() {}

  /** The layout of the buffer this class reads; the driver checks it. */
  public static int version() {
    return 5;
  }

  /**
   * Sets the parameters the entries hold; with {@code batch}, each
   * complete row is added to the statement's batch. PROGRESS holds the
   * row being set (from 0). Returns the number of complete rows.
   */
  public static int set(PreparedStatement ps, ByteBuffer buf, boolean batch) throws SQLException {
    buf.order(ByteOrder.nativeOrder());
    final int end = buf.getInt(LENGTH);
    int pos = ENTRIES;
    int row = 0;
    buf.putInt(PROGRESS, 0);
    byte[] scratch = null;
    while (pos < end) {
      final int kind = buf.getInt(pos);
      if (kind == ROW_END) {
        if (batch) ps.addBatch();
        pos += 4;
        buf.putInt(PROGRESS, ++row);
        continue;
      }
      final int j = buf.getInt(pos + 4);
      pos += 8;
      switch (kind) {
        case NULL:
          ps.setNull(j, buf.getInt(pos));
          pos += 4;
          break;
        case BOOL:
          ps.setBoolean(j, buf.getInt(pos) != 0);
          pos += 4;
          break;
        case INT:
          ps.setInt(j, buf.getInt(pos));
          pos += 4;
          break;
        case LONG:
          ps.setLong(j, buf.getLong(pos));
          pos += 8;
          break;
        case FLOAT:
          ps.setFloat(j, buf.getFloat(pos));
          pos += 4;
          break;
        case DOUBLE:
          ps.setDouble(j, buf.getDouble(pos));
          pos += 8;
          break;
        case ASCII: {
          final int n = buf.getInt(pos);
          if (scratch == null || scratch.length < n) scratch = new byte[Math.max(n, 256)];
          buf.position(pos + 4);
          buf.get(scratch, 0, n);
          ps.setString(j, new String(scratch, 0, n, StandardCharsets.ISO_8859_1));
          pos = pad(pos + 4 + n);
          break;
        }
        case UTF16: {
          final int n = buf.getInt(pos);
          final char[] units = new char[n];
          for (int i = 0; i < n; i++) units[i] = buf.getChar(pos + 4 + 2 * i);
          ps.setString(j, new String(units));
          pos = pad(pos + 4 + 2 * n);
          break;
        }
        case UNTYPED_TEXT: {
          final int n = buf.getInt(pos);
          if (scratch == null || scratch.length < n) scratch = new byte[Math.max(n, 256)];
          buf.position(pos + 4);
          buf.get(scratch, 0, n);
          ps.setObject(j, new String(scratch, 0, n, StandardCharsets.ISO_8859_1), java.sql.Types.OTHER);
          pos = pad(pos + 4 + n);
          break;
        }
        case UNTYPED_UTF16: {
          final int n = buf.getInt(pos);
          final char[] units = new char[n];
          for (int i = 0; i < n; i++) units[i] = buf.getChar(pos + 4 + 2 * i);
          ps.setObject(j, new String(units), java.sql.Types.OTHER);
          pos = pad(pos + 4 + 2 * n);
          break;
        }
        case DECIMAL: {
          final int n = buf.getInt(pos);
          final char[] text = new char[n];
          for (int i = 0; i < n; i++) text[i] = (char) buf.get(pos + 4 + i);
          ps.setBigDecimal(j, new BigDecimal(text, 0, n));
          pos = pad(pos + 4 + n);
          break;
        }
        case BYTES: {
          final int n = buf.getInt(pos);
          final byte[] bytes = new byte[n];
          buf.position(pos + 4);
          buf.get(bytes, 0, n);
          ps.setBytes(j, bytes);
          pos = pad(pos + 4 + n);
          break;
        }
        case DATE: {
          final int y = buf.getInt(pos), m = buf.getInt(pos + 4), d = buf.getInt(pos + 8);
          if (!setWallClock(ps, j, LocalDate.of(y, m, d))) ps.setString(j, dateText(y, m, d));
          pos += 12;
          break;
        }
        case TIME: {
          final int h = buf.getInt(pos), mi = buf.getInt(pos + 4), sec = buf.getInt(pos + 8);
          final int nanos = buf.getInt(pos + 12);
          if (!setWallClock(ps, j, LocalTime.of(h, mi, sec, nanos))) ps.setString(j, timeText(h, mi, sec, nanos));
          pos += 16;
          break;
        }
        case TIMESTAMP: {
          final int y = buf.getInt(pos), mo = buf.getInt(pos + 4), d = buf.getInt(pos + 8);
          final int h = buf.getInt(pos + 12), mi = buf.getInt(pos + 16), sec = buf.getInt(pos + 20);
          final int nanos = buf.getInt(pos + 24);
          if (!setWallClock(ps, j, LocalDateTime.of(y, mo, d, h, mi, sec, nanos))) {
            ps.setString(j, dateText(y, mo, d) + " " + timeText(h, mi, sec, nanos));
          }
          pos += 28;
          break;
        }
        default:
          throw new IllegalStateException("parameter buffer entry of unknown kind " + kind);
      }
    }
    return row;
  }

  /**
   * Sets one row's parameters and executes the statement. A result set is
   * returned (and kept in {@code slots[0]} until the call ends well); when
   * EXPECT is 0 or more its column count goes to ANSWER and, when that is
   * EXPECT, the JDBC type of each column to the words after the header.
   * Without a result set ANSWER holds the update count and null is
   * returned (PROGRESS then ends at STEP_COUNTED, else at STEP_DONE).
   * PROGRESS tells the step an exception interrupted.
   *
   * <p>When the driver writes CLEAN_SAME_TYPES into the CLEAN word before
   * the call, the words after the entries and after the EXPECT words of
   * column types hold a word this method fills and then EXPECT JDBC types
   * (the kept description's). A result of exactly those types gets
   * CLEAN_SAME_TYPES in CLEAN and its metadata is not handed over (the
   * driver restores the description it keeps); any other result's metadata
   * goes to {@code slots[1]}.
   *
   * <p>With a {@code plan} (the row reader's, for the result the driver
   * expects), a result of the given types that holds no warnings has its
   * first {@code rows} rows read ahead into {@code out} as
   * {@link RowReader#fetchMany} reads them, and the answer goes to the word
   * before the types (an exception of the first movement is kept in the slot of
   * {@code problems} past the columns, with MANY_RAISED); otherwise the word
   * says NOT_READ.
   */
  public static ResultSet run(PreparedStatement ps, ByteBuffer buf, Object[] slots, int[] plan, ByteBuffer out,
                              Object[] problems, int rows) throws SQLException {
    buf.order(ByteOrder.nativeOrder());
    final boolean typesGiven = buf.getInt(CLEAN) == CLEAN_SAME_TYPES;
    set(ps, buf, false);
    buf.putInt(CLEAN, 0);
    buf.putInt(PROGRESS, STEP_EXECUTE);
    final boolean hasResult = ps.execute();
    if (!hasResult) {
      buf.putInt(PROGRESS, STEP_COUNT);
      buf.putInt(ANSWER, ps.getUpdateCount());
      buf.putInt(CLEAN, clean(ps, null) ? CLEAN_NO_WARNINGS : 0);
      buf.putInt(PROGRESS, STEP_COUNTED);
      return null;
    }
    buf.putInt(PROGRESS, STEP_RESULT);
    final ResultSet rs = ps.getResultSet();
    slots[0] = rs;
    final int expect = buf.getInt(EXPECT);
    final int ahead = Math.max(buf.getInt(LENGTH), ENTRIES + 4 * Math.max(expect, 0));
    boolean same = false;
    ResultSetMetaData meta = null;
    if (rs != null && expect >= 0) {
      buf.putInt(PROGRESS, STEP_DESCRIBE);
      meta = rs.getMetaData();
      if (meta != null) {
        final int n = meta.getColumnCount();
        buf.putInt(ANSWER, n);
        if (n == expect && ENTRIES + 4L * n <= buf.capacity()) {
          same = typesGiven;
          for (int i = 1; i <= n; i++) {
            final int type = meta.getColumnType(i);
            if (same && buf.getInt(ahead + 4 * i) != type) same = false;
            buf.putInt(ENTRIES + 4 * (i - 1), type);
          }
        }
      }
    }
    final boolean clean = clean(ps, rs);
    buf.putInt(CLEAN, (clean ? CLEAN_NO_WARNINGS : 0) | (same ? CLEAN_SAME_TYPES : 0));
    if (plan != null) {
      final boolean read = same && clean && plan.length == expect;
      buf.putInt(ahead, read ? readAhead(rs, plan, out, problems, rows) : NOT_READ);
    }
    slots[0] = null;
    slots[1] = same ? null : meta;
    buf.putInt(PROGRESS, STEP_DONE);
    return rs;
  }

  /** Bits of the CLEAN word. */
  public static final int CLEAN_NO_WARNINGS = 1;
  public static final int CLEAN_SAME_TYPES = 2;

  /** The word after the entries when run read no rows ahead. */
  public static final int NOT_READ = Integer.MIN_VALUE;

  // The first rows of a result, as a forward fetch reads them; a failure
  // goes with the first of them.
  private static int readAhead(ResultSet rs, int[] plan, ByteBuffer out, Object[] problems, int rows) {
    try {
      return RowReader.fetchMany(rs, false, rows, plan, out, problems);
    } catch (Throwable e) {
      problems[plan.length] = e;
      return RowReader.MANY_RAISED;
    }
  }

  /**
   * Closes a result set and tells whether its statement then holds no
   * warnings (false when there is none, or it cannot say), so that closing
   * a cursor and learning that costs one crossing. A failed close raises.
   */
  public static boolean close(ResultSet rs, Statement st) throws SQLException {
    rs.close();
    if (st == null) return false;
    try {
      return st.getWarnings() == null;
    } catch (SQLException | RuntimeException e) {
      return false;
    }
  }

  // Kinds of output values, as the driver's row reader names them.
  static final int K_INT = 1;
  static final int K_SHORT = 2;
  static final int K_DOUBLE = 3;
  static final int K_REAL = 4;
  static final int K_DATE = 5;
  static final int K_TIME = 6;
  static final int K_TIMESTAMP = 7;
  static final int K_BYTES = 8;
  static final int K_BLOB = 9;
  static final int K_BOOL = 11;

  /**
   * Reads the output values of an executed call. The entries hold a
   * 32-bit count and that many pairs of 32-bit words (the parameter index,
   * the kind of its value); after them each value is written as the row
   * reader writes a column: a 32-bit length (-1 for NULL) and the bytes
   * (INT, SHORT, BOOL: a 32-bit integer; DOUBLE, REAL: a double; DATE,
   * TIME: three 16-bit fields; TIMESTAMP: six and 32-bit nanoseconds; text
   * as UTF-8; bytes as they are). Each value is read with getObject, which
   * every JDBC driver answers whatever type the parameter was registered
   * with; dates and times as java.time values first. The source is the
   * CallableStatement, or a ResultSet standing on the row whose columns
   * hold the values. Returns the end of the values, or -n when the buffer
   * is smaller than n bytes.
   */
  public static int readOut(Object cs, ByteBuffer buf) throws SQLException {
    buf.order(ByteOrder.nativeOrder());
    final int count = buf.getInt(ENTRIES);
    int pos = ENTRIES + 4 + 8 * count;
    final int limit = buf.capacity();
    for (int k = 0; k < count; k++) {
      final int j = buf.getInt(ENTRIES + 4 + 8 * k);
      final int kind = buf.getInt(ENTRIES + 8 + 8 * k);
      final byte[] value = outValue(cs, j, kind);
      final int length = value == null ? -1 : value.length;
      final int end = pos + 4 + Math.max(length, 0);
      if (end > limit || end < 0) return -(int) Math.min((long) end + 4L * (count - k) + 64, Integer.MAX_VALUE);
      buf.putInt(pos, length);
      if (length > 0) {
        buf.position(pos + 4);
        buf.put(value);
      }
      pos = end;
    }
    return pos;
  }

  // The bytes of output parameter j as `kind` lays them out; null for NULL.
  private static byte[] outValue(Object cs, int j, int kind) throws SQLException {
    if (kind == K_DATE || kind == K_TIME || kind == K_TIMESTAMP) return outDateTime(cs, j, kind);
    final Object o = getObject(cs, j);
    if (o == null) return null;
    final ByteBuffer b = ByteBuffer.allocate(8).order(ByteOrder.nativeOrder());
    switch (kind) {
      case K_INT:
      case K_SHORT:
      case K_BOOL: {
        final int v;
        if (o instanceof Boolean) v = ((Boolean) o) ? 1 : 0;
        else if (o instanceof Number) v = ((Number) o).intValue();
        else v = Integer.parseInt(o.toString().trim());
        final byte[] r = new byte[4];
        ByteBuffer.wrap(r).order(ByteOrder.nativeOrder()).putInt(v);
        return r;
      }
      case K_DOUBLE:
      case K_REAL: {
        final double d = o instanceof Number ? ((Number) o).doubleValue() : Double.parseDouble(o.toString().trim());
        return b.putDouble(d).array();
      }
      case K_BYTES:
      case K_BLOB:
        if (o instanceof byte[]) return (byte[]) o;
        if (o instanceof Blob) {
          final Blob blob = (Blob) o;
          final long n = blob.length();
          if (n > Integer.MAX_VALUE - 128) throw new SQLException("Binary value too long: " + n + " bytes", "HY001");
          return n == 0 ? new byte[0] : blob.getBytes(1, (int) n);
        }
        return getBytes(cs, j);
      default: {
        final String text;
        if (o instanceof String) text = (String) o;
        else if (o instanceof BigDecimal) text = ((BigDecimal) o).toPlainString();
        else if (o instanceof Clob) text = ((Clob) o).getSubString(1, (int) Math.min(((Clob) o).length(), Integer.MAX_VALUE));
        else if (o instanceof Boolean) text = ((Boolean) o) ? "1" : "0";
        else text = o.toString();
        return text.getBytes(StandardCharsets.UTF_8);
      }
    }
  }

  // A date or time as its wall-clock fields: the java.time value, else the
  // JDBC driver's text of it, else the java.sql object in the VM's zone.
  private static byte[] outDateTime(Object cs, int j, int kind) throws SQLException {
    final Class<?> type = kind == K_DATE ? LocalDate.class : kind == K_TIME ? LocalTime.class : LocalDateTime.class;
    Object v = null;
    boolean read = false;
    try {
      v = getObject(cs, j, type);
      read = true;
    } catch (SQLException | RuntimeException | AbstractMethodError e) {
      // not offered: the next way
    }
    if (!read) {
      try {
        final String s = getString(cs, j);
        read = true;
        if (s != null) v = parseDateTime(s.trim(), kind);
      } catch (SQLException | RuntimeException e) {
        // not offered: the next way
      }
    }
    if (!read || (v == null && !wasNull(cs))) {
      final Object o = getObject(cs, j);
      if (o instanceof java.sql.Timestamp) v = ((java.sql.Timestamp) o).toLocalDateTime();
      else if (o instanceof java.sql.Date) v = ((java.sql.Date) o).toLocalDate();
      else if (o instanceof java.sql.Time) v = ((java.sql.Time) o).toLocalTime();
      else if (o instanceof java.time.temporal.TemporalAccessor) v = o;
      else if (o != null) v = parseDateTime(o.toString().trim(), kind);
    }
    if (v == null) return null;
    final ByteBuffer b = ByteBuffer.allocate(kind == K_TIMESTAMP ? 16 : 6).order(ByteOrder.nativeOrder());
    LocalDate d = null;
    LocalTime t = null;
    if (v instanceof LocalDateTime) {
      d = ((LocalDateTime) v).toLocalDate();
      t = ((LocalDateTime) v).toLocalTime();
    } else if (v instanceof LocalDate) {
      d = (LocalDate) v;
    } else if (v instanceof LocalTime) {
      t = (LocalTime) v;
    }
    if (kind != K_TIME) {
      if (d == null) d = LocalDate.now();
      b.putShort((short) d.getYear()).putShort((short) d.getMonthValue()).putShort((short) d.getDayOfMonth());
    }
    if (kind != K_DATE) {
      if (t == null) t = LocalTime.MIDNIGHT;
      b.putShort((short) t.getHour()).putShort((short) t.getMinute()).putShort((short) t.getSecond());
      if (kind == K_TIMESTAMP) b.putInt(t.getNano());
    }
    return b.array();
  }

  // The getters of a call's output parameters, or of a result's current
  // row (a function whose value a JDBC driver returns as a result).
  private static Object getObject(Object src, int j) throws SQLException {
    return src instanceof ResultSet ? ((ResultSet) src).getObject(j) : ((CallableStatement) src).getObject(j);
  }

  private static <T> T getObject(Object src, int j, Class<T> type) throws SQLException {
    return src instanceof ResultSet ? ((ResultSet) src).getObject(j, type)
                                    : ((CallableStatement) src).getObject(j, type);
  }

  private static String getString(Object src, int j) throws SQLException {
    return src instanceof ResultSet ? ((ResultSet) src).getString(j) : ((CallableStatement) src).getString(j);
  }

  private static byte[] getBytes(Object src, int j) throws SQLException {
    return src instanceof ResultSet ? ((ResultSet) src).getBytes(j) : ((CallableStatement) src).getBytes(j);
  }

  private static boolean wasNull(Object src) throws SQLException {
    return src instanceof ResultSet ? ((ResultSet) src).wasNull() : ((CallableStatement) src).wasNull();
  }

  // "yyyy-mm-dd", "hh:mm:ss[.f]" or both (blank or T between); null when
  // the text is none of these.
  private static Object parseDateTime(String s, int kind) {
    try {
      final String iso = s.length() > 10 && s.charAt(4) == '-' ? s.substring(0, 10) + "T" + s.substring(11) : s;
      if (iso.length() >= 10 && iso.charAt(4) == '-') {
        return iso.length() == 10 ? LocalDate.parse(iso) : LocalDateTime.parse(iso);
      }
      return LocalTime.parse(iso);
    } catch (RuntimeException e) {
      return null;
    }
  }

  // True when neither object holds warnings; false when that cannot be told.
  private static boolean clean(Statement s, ResultSet rs) {
    try {
      return s.getWarnings() == null && (rs == null || rs.getWarnings() == null);
    } catch (SQLException | RuntimeException e) {
      return false;
    }
  }

  private static int pad(int pos) {
    return (pos + 3) & ~3;
  }

  // The statement classes whose setObject refused a java.time value: their
  // JDBC driver is given dates and times as text from then on.
  private static volatile Class<?>[] noJavaTime = new Class<?>[0];

  // Sets the java.time value; false when the JDBC driver refuses it (the
  // caller sends the text instead).
  private static boolean setWallClock(PreparedStatement ps, int j, Object v) throws SQLException {
    final Class<?> c = ps.getClass();
    for (Class<?> k : noJavaTime) if (k == c) return false;
    try {
      ps.setObject(j, v);
      return true;
    } catch (SQLException e) {
      refuseJavaTime(c);
      return false;
    }
  }

  private static synchronized void refuseJavaTime(Class<?> c) {
    Class<?>[] known = noJavaTime;
    for (Class<?> k : known) if (k == c) return;
    if (known.length >= 64) return;  // enough drivers to remember
    Class<?>[] more = java.util.Arrays.copyOf(known, known.length + 1);
    more[known.length] = c;
    noJavaTime = more;
  }

  private static String dateText(int y, int m, int d) {
    return String.format("%04d-%02d-%02d", y, m, d);
  }

  // hh:mm:ss and the fraction's digits without trailing zeros.
  private static String timeText(int h, int mi, int s, int nanos) {
    String t = String.format("%02d:%02d:%02d", h, mi, s);
    if (nanos == 0) return t;
    String f = String.format("%09d", nanos);
    int n = f.length();
    while (f.charAt(n - 1) == '0') --n;
    return t + "." + f.substring(0, n);
  }
}
