package org.stelvane.driver;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.sql.Blob;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.SQLWarning;

/**
 * Reads one row of a result set into a direct buffer shared with the driver,
 * so that fetching a row costs one crossing between native code and Java.
 *
 * <p>The driver hands a column plan (one kind per column) chosen from the
 * described column types. For every column the buffer receives a 32-bit
 * length (or NULL_VALUE / ERROR_VALUE) followed by that many bytes, in the
 * platform's byte order:
 *
 * <ul>
 *   <li>INT, SHORT, BOOL: a 32-bit integer (BOOL: 1 for true, 0 for false)</li>
 *   <li>DOUBLE, REAL: a 64-bit double</li>
 *   <li>DATE, TIME: three 16-bit fields (year, month, day / hour, minute, second)</li>
 *   <li>TIMESTAMP: six 16-bit fields and a 32-bit fraction in nanoseconds</li>
 *   <li>BYTES, BLOB: the bytes</li>
 *   <li>STRING: the text as UTF-8 (real UTF-8: supplementary characters as
 *       four bytes, U+0000 as one zero byte)</li>
 *   <li>SKIP: nothing is read; the column is written as NULL</li>
 * </ul>
 *
 * <p>An entry at or above RAW (STRING or TIMESTAMP) or RAW_NUMBER (STRING
 * of a decimal column, DOUBLE, BOOL as "0" or "1"), given for pgjdbc and
 * MariaDB Connector/J 2,
 * whose getBytes hands out the value's bytes as the database sent them, is
 * read through getBytes: ASCII text and a decimal's digits are copied as
 * they are, a timestamp's text parsed here, and a double's text goes to the
 * buffer as text (its length is never 8: "0" goes before an 8-byte text's
 * digits), for the driver to parse. So no String, BigDecimal, Double or
 * java.time object is made for the value. Text with other bytes is read
 * with getString; a value in another form (a binary value, infinity, NaN,
 * a year past 9999) and every later one of the column with the kind's
 * getters. Doubles are taken so only from a plain Statement's result: a
 * prepared statement's may come in binary form, eight bytes that could
 * read as digits.
 *
 * <p>A getter that failed once for a column is not tried first again: its
 * plan entry is switched to the fallback, which lasts for the rest of the
 * result. Exceptions that the driver reports are kept in {@code problems}
 * at the column's index; the cursor movement's own exception propagates.
 */
public final class RowReader {
  // Column kinds of the plan.
  public static final int SKIP = 0;
  public static final int INT = 1;
  public static final int SHORT = 2;        // getInt, falling back to getBoolean
  public static final int DOUBLE = 3;
  public static final int REAL = 4;         // getDouble, falling back to getString
  public static final int DATE = 5;         // getDate, falling back to getString
  public static final int TIME = 6;         // getTime, falling back to getString
  public static final int TIMESTAMP = 7;    // getObject(LocalDateTime), then getTimestamp, then getString
  public static final int BYTES = 8;
  public static final int BLOB = 9;
  public static final int STRING = 10;
  public static final int BOOL = 11;        // getBoolean, falling back to getInt
  // A plan entry at or above FALLBACK starts with the fallback getter.
  public static final int FALLBACK = 100;
  // A TIMESTAMP entry at or above LEGACY starts with getTimestamp (the
  // driver gives it for columns with a time zone, whose LocalDateTime a
  // JDBC driver refuses or would move).
  public static final int LEGACY = 200;
  // A STRING or TIMESTAMP entry at or above RAW reads getBytes's text.
  public static final int RAW = 300;
  public static final int RAW_NUMBER = 400;

  // Cursor movements.
  public static final int STAY = 0;  // read the current row again
  public static final int NEXT = 1;
  public static final int FIRST = 2;
  public static final int LAST = 3;
  public static final int PRIOR = 4;
  public static final int ABSOLUTE = 5;
  public static final int RELATIVE = 6;

  // Result bits of fetch; a negative result is the buffer size the row needs.
  public static final int ROW = 1;
  public static final int WARNINGS = 2;
  public static final int PROBLEMS = 4;

  // Column lengths that are not lengths.
  public static final int NULL_VALUE = -1;
  public static final int ERROR_VALUE = -2;  // problems[i] says why; the row fails

  private RowReader() {}

  /** Class-format version check from native code: the reader's layout version. */
  public static int version() {
    return 1;
  }

  /**
   * Moves the cursor and reads the row. Returns 0 when there is no row,
   * else ROW plus WARNINGS when the result set holds warnings and PROBLEMS
   * when an entry of {@code problems} was set; a negative value -n when the
   * buffer is too small (n is the size needed so far): the caller gives a
   * larger buffer and reads the same row again with STAY.
   */
  public static int fetch(ResultSet rs, int move, int offset, int[] plan, ByteBuffer out,
                          Object[] problems) throws SQLException {
    boolean onRow;
    switch (move) {
      case STAY: onRow = true; break;
      case NEXT: onRow = rs.next(); break;
      case FIRST: onRow = rs.first(); break;
      case LAST: onRow = rs.last(); break;
      case PRIOR: onRow = rs.previous(); break;
      case ABSOLUTE: onRow = rs.absolute(offset); break;
      case RELATIVE: onRow = rs.relative(offset); break;
      default: return 0;
    }
    if (!onRow) return 0;
    out.order(ByteOrder.nativeOrder());
    out.clear();
    return readRow(rs, plan, out, problems, new byte[SCRATCH], rawSourceOf(rs));
  }

  // Bits of fetchMany's result beside the number of rows written.
  public static final int MANY_END = 1 << 24;      // the cursor went past the last row
  public static final int MANY_PENDING = 1 << 25;  // the cursor stands on a row that did not fit
  public static final int MANY_RAISED = 1 << 26;   // moving on raised; problems[plan.length] holds why

  /**
   * Reads up to {@code rows} rows forward into the buffer, each as a 32-bit
   * header (the row's fetch bits) followed by its columns as fetch writes
   * them. With {@code stay} the first row is the current one, else the
   * cursor moves first. Returns the number of rows written plus MANY_END
   * when the result ended, MANY_PENDING when the next row did not fit (it
   * is read next with {@code stay}), MANY_RAISED when moving to the next row
   * raised after at least one row was written; a row with PROBLEMS ends the
   * batch, so its exceptions are the ones in {@code problems}, and so does a
   * row that brought new warnings, so the driver reads them with it. A negative
   * value -n says the first row does not fit in a buffer smaller than n:
   * the caller gives a larger buffer and calls again with {@code stay}.
   * {@code problems} has a slot past the columns for the movement's
   * exception.
   */
  public static int fetchMany(ResultSet rs, boolean stay, int rows, int[] plan, ByteBuffer out,
                              Object[] problems) throws SQLException {
    out.order(ByteOrder.nativeOrder());
    out.clear();
    int n = 0;
    boolean move = !stay;
    Object seen = lastWarning(rs);
    byte[] scratch = new byte[SCRATCH];
    int raw = rawSourceOf(rs);
    while (n < rows) {
      if (move) {
        boolean onRow;
        try {
          onRow = rs.next();
        } catch (SQLException | RuntimeException e) {
          if (n == 0) throw e;
          problems[plan.length] = e;
          return n | MANY_RAISED;
        }
        if (!onRow) return n | MANY_END;
      }
      move = true;
      int start = out.position();
      int result = -(start + 64);
      if (out.remaining() >= 4) {
        out.position(start + 4);
        result = readRow(rs, plan, out, problems, scratch, raw);
      }
      if (result < 0) {
        if (n == 0) return result;
        out.position(start);
        return n | MANY_PENDING;
      }
      out.putInt(start, result);
      ++n;
      if ((result & PROBLEMS) != 0) break;
      if ((result & WARNINGS) != 0) {
        // A row that brought new warnings ends the batch too: the driver
        // reads the warnings when it hands that row out, and they must not
        // hold warnings of rows after it.
        if (lastWarning(rs) != seen) break;
      }
    }
    return n;
  }

  // The last warning of the result set's chain, or null; when the chain
  // cannot be read, a new object, unlike any other answer (the batch ends).
  private static Object lastWarning(ResultSet rs) {
    try {
      SQLWarning w = rs.getWarnings();
      if (w == null) return null;
      for (int guard = 0; guard < 100000; ++guard) {
        SQLWarning next = w.getNextWarning();
        if (next == null) break;
        w = next;
      }
      return w;
    } catch (SQLException | RuntimeException e) {
      return new Object();
    }
  }

  // Reads every column of the current row from the buffer's position, and
  // leaves the position after it: the fetch bits, or -n when the buffer is
  // smaller than n. Fixed-size values are written at their index; the
  // position is set only for values written in sequence.
  private static int readRow(ResultSet rs, int[] plan, ByteBuffer out, Object[] problems, byte[] scratch,
                             int raw) throws SQLException {
    int result = ROW;
    int limit = out.limit();
    int pos = out.position();
    for (int i = 0; i < plan.length; ++i) {
      if (limit - pos < 4) return -(pos + 64);
      int at = pos + 4;
      if (problems[i] != null) problems[i] = null;
      int length = readColumn(rs, i, plan, out, at, problems, scratch, raw);
      if (length <= TOO_SMALL) return -(TOO_SMALL - length);
      if (problems[i] != null) result |= PROBLEMS;
      out.putInt(pos, length);
      pos = at + Math.max(length, 0);
      if (length == ERROR_VALUE) break;  // the row fails at this column
    }
    out.position(pos);
    if (rs.getWarnings() != null) result |= WARNINGS;
    return result;
  }

  // A column result at or below TOO_SMALL says the buffer is too small:
  // TOO_SMALL - result is the size the row needs so far.
  private static final int TOO_SMALL = -16;

  // 0 when `bytes` more fit, else the column result that asks for more room.
  private static int need(ByteBuffer out, int bytes) {
    return need(out, out.position(), bytes);
  }

  // The same for `bytes` written at index `at`.
  private static int need(ByteBuffer out, int at, int bytes) {
    if (out.limit() - at >= bytes) return 0;
    long needed = (long) at + bytes + 64;
    return TOO_SMALL - (int) Math.min(needed, Integer.MAX_VALUE + (long) TOO_SMALL);
  }

  // Reads column i into the buffer at index `at`: its length, NULL_VALUE,
  // ERROR_VALUE or a TOO_SMALL result. The buffer's position on entry is
  // not defined; a value written in sequence sets it to `at` first.
  private static int readColumn(ResultSet rs, int i, int[] plan, ByteBuffer out, int at,
                                Object[] problems, byte[] scratch, int raw) {
    int col = i + 1;
    int kind = plan[i];
    int stage = kind >= RAW_NUMBER ? RAW_NUMBER : kind >= RAW ? RAW : kind >= LEGACY ? LEGACY
        : kind >= FALLBACK ? FALLBACK : 0;
    kind -= stage;
    if (stage >= RAW) {
      int length = readRaw(rs, i, kind, stage == RAW_NUMBER, plan, out, at, raw);
      if (length != NOT_RAW) return length;
      stage = 0;  // this value with the kind's own getter
    }
    boolean fallback = stage == FALLBACK;
    switch (kind) {
      case SKIP:
        return NULL_VALUE;
      case INT:
        try {
          int v = rs.getInt(col);
          if (wasNull(rs, i, problems)) return NULL_VALUE;
          { int r = need(out, at, 4); if (r != 0) return r; }
          out.putInt(at, v);
          return 4;
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, e);
        }
      case SHORT:
        return readIntOrBoolean(rs, i, false, fallback, plan, out, at, problems);
      case BOOL:
        // BIT and BOOLEAN columns: getBoolean first (some JDBC drivers throw
        // on getInt of a boolean, an exception a row), getInt after it.
        return readIntOrBoolean(rs, i, true, fallback, plan, out, at, problems);
      case DOUBLE:
        try {
          double d = rs.getDouble(col);
          if (wasNull(rs, i, problems)) return NULL_VALUE;
          { int r = need(out, at, 8); if (r != 0) return r; }
          out.putDouble(at, d);
          return 8;
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, e);
        }
      case REAL: {
        out.position(at);
        if (!fallback) {
          try {
            double d = rs.getDouble(col);
            if (wasNull(rs, i, problems)) return NULL_VALUE;
            { int r = need(out, 8); if (r != 0) return r; }
            out.putDouble(d);
            return 8;
          } catch (SQLException | RuntimeException e) {
            plan[i] += FALLBACK;
          }
        }
        try {
          String s = rs.getString(col);
          if (s == null) return NULL_VALUE;
          double d = Double.parseDouble(s.trim());
          { int r = need(out, 8); if (r != 0) return r; }
          out.putDouble(d);
          return 8;
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, e);
        }
      }
      case DATE:
      case TIME:
      case TIMESTAMP:
        return readDateTime(rs, i, kind, stage, plan, out, at, problems);
      case BYTES:
        out.position(at);
        try {
          byte[] b = rs.getBytes(col);
          if (b == null) return NULL_VALUE;
          { int r = need(out, b.length); if (r != 0) return r; }
          out.put(b);
          return b.length;
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, e);
        }
      case BLOB: {
        // Drivers without Blob objects (SQLite's refuses getBlob) give the
        // bytes through getBytes; a getBlob that failed is not tried first
        // again for this result, and its exception is the one reported when
        // getBytes fails too.
        Exception blobFailure = null;
        out.position(at);
        if (!fallback) {
          try {
            Blob blob = rs.getBlob(col);
            if (blob == null) return NULL_VALUE;
            long n = blob.length();
            if (n > Integer.MAX_VALUE - 128) {
              return fail(problems, i, new SQLException("Binary value too long: " + n + " bytes", "HY001"));
            }
            { int r = need(out, (int) n); if (r != 0) return r; }
            if (n > 0) out.put(blob.getBytes(1, (int) n));
            return (int) n;
          } catch (SQLException | RuntimeException e) {
            blobFailure = e;
          }
        }
        try {
          byte[] b = rs.getBytes(col);
          if (blobFailure != null) plan[i] += FALLBACK;
          if (b == null) return NULL_VALUE;
          { int r = need(out, b.length); if (r != 0) return r; }
          out.put(b);
          return b.length;
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, blobFailure != null ? blobFailure : e);
        }
      }
      default:  // STRING and every other kind
        try {
          String s = rs.getString(col);
          if (s == null) return NULL_VALUE;
          out.position(at);
          return putUtf8(s, out, scratch);
        } catch (SQLException | RuntimeException e) {
          return fail(problems, i, e);
        }
    }
  }

  // A small integer read with one getter and, when that fails, the other
  // (getInt and getBoolean, in the order booleanFirst says). The getter that
  // failed is not tried first again for this result; when both fail the
  // exception is kept for the driver to report and the value reads as 0.
  private static int readIntOrBoolean(ResultSet rs, int i, boolean booleanFirst, boolean fallback, int[] plan,
                                      ByteBuffer out, int at, Object[] problems) {
    int col = i + 1;
    int v;
    if (!fallback) {
      try {
        v = booleanFirst ? (rs.getBoolean(col) ? 1 : 0) : rs.getInt(col);
        if (wasNull(rs, i, problems)) return NULL_VALUE;
        { int r = need(out, at, 4); if (r != 0) return r; }
        out.putInt(at, v);
        return 4;
      } catch (SQLException | RuntimeException e) {
        plan[i] += FALLBACK;
      }
    }
    try {
      v = booleanFirst ? rs.getInt(col) : (rs.getBoolean(col) ? 1 : 0);
    } catch (SQLException | RuntimeException e) {
      problems[i] = e;
      v = 0;
    }
    if (wasNull(rs, i, problems)) return NULL_VALUE;
    { int r = need(out, at, 4); if (r != 0) return r; }
    out.putInt(at, v);
    return 4;
  }

  @SuppressWarnings("deprecation")
  private static int readDateTime(ResultSet rs, int i, int kind, int stage, int[] plan,
                                  ByteBuffer out, int at, Object[] problems) {
    int col = i + 1;
    int size = kind == TIMESTAMP ? 16 : 6;
    boolean refused = false;  // getObject(LocalDateTime) failed on this value
    if (kind == TIMESTAMP && stage == 0) {
      // The wall-clock fields straight from java.time, without the
      // calendar arithmetic of java.sql.Timestamp. A JDBC driver that
      // refused it where getTimestamp worked is not asked again, for this
      // result or any later.
      if (!refusesLocalDateTime(rs)) {
        try {
          java.time.LocalDateTime l = rs.getObject(col, java.time.LocalDateTime.class);
          if (l == null) return NULL_VALUE;
          { int r = need(out, at, size); if (r != 0) return r; }
          int special = special(l);
          if (special != NOT_SPECIAL) return putSpecial(out, at, size, special);
          putTimestamp(out, at, l);
          return size;
        } catch (SQLException | RuntimeException | AbstractMethodError e) {
          refused = true;
        }
      }
      plan[i] += LEGACY;
      stage = LEGACY;
    }
    out.position(at);
    if (stage != FALLBACK) {
      try {
        switch (kind) {
          case DATE: {
            java.sql.Date d = rs.getDate(col);
            if (d == null || wasNull(rs, i, problems)) return NULL_VALUE;
            { int r = need(out, size); if (r != 0) return r; }
            int special = special(d.getTime(), d.getYear() + 1900);
            if (special != NOT_SPECIAL) return putSpecial(out, at, size, special);
            if (d.getYear() + 1900 <= REFORM_YEAR) {
              java.time.LocalDate l = beforeReform(rs, col, java.time.LocalDate.class);
              if (l != null) {
                putShorts(out, l.getYear(), l.getMonthValue(), l.getDayOfMonth());
                return size;
              }
            }
            out.putShort((short) (d.getYear() + 1900));
            out.putShort((short) (d.getMonth() + 1));
            out.putShort((short) d.getDate());
            return size;
          }
          case TIME: {
            java.sql.Time t = rs.getTime(col);
            if (t == null || wasNull(rs, i, problems)) return NULL_VALUE;
            { int r = need(out, size); if (r != 0) return r; }
            out.putShort((short) t.getHours());
            out.putShort((short) t.getMinutes());
            out.putShort((short) t.getSeconds());
            return size;
          }
          default: {
            java.sql.Timestamp t = rs.getTimestamp(col);
            if (refused) refuseLocalDateTime(rs);
            if (t == null || wasNull(rs, i, problems)) return NULL_VALUE;
            { int r = need(out, size); if (r != 0) return r; }
            int special = special(t.getTime(), t.getYear() + 1900);
            if (special != NOT_SPECIAL) return putSpecial(out, at, size, special);
            if (t.getYear() + 1900 <= REFORM_YEAR) {
              java.time.LocalDateTime l = beforeReform(rs, col, java.time.LocalDateTime.class);
              if (l != null) {
                putShorts(out, l.getYear(), l.getMonthValue(), l.getDayOfMonth(), l.getHour(), l.getMinute(),
                          l.getSecond());
                out.putInt(l.getNano());
                return size;
              }
            }
            out.putShort((short) (t.getYear() + 1900));
            out.putShort((short) (t.getMonth() + 1));
            out.putShort((short) t.getDate());
            out.putShort((short) t.getHours());
            out.putShort((short) t.getMinutes());
            out.putShort((short) t.getSeconds());
            out.putInt(t.getNanos());
            return size;
          }
        }
      } catch (SQLException | RuntimeException e) {
        plan[i] = kind + FALLBACK;  // the typed getter is not tried again for this result
      }
    }
    String s;
    try {
      s = rs.getString(col);
    } catch (SQLException | RuntimeException e) {
      return fail(problems, i, e);
    }
    if (s == null) return NULL_VALUE;
    { int r = need(out, size); if (r != 0) return r; }
    if (kind != TIME) {
      String v = s.trim();
      if (v.equalsIgnoreCase("infinity") || v.equalsIgnoreCase("+infinity"))
        return putSpecial(out, at, size, PLUS_INFINITY);
      if (v.equalsIgnoreCase("-infinity")) return putSpecial(out, at, size, MINUS_INFINITY);
    }
    switch (kind) {
      case DATE:
        if (s.length() < 8) {
          putShorts(out, 0, 0, 0);
        } else {
          putShorts(out, digits(s, 0), digits(s, 5), digits(s, 8));
        }
        break;
      case TIME:
        if (s.length() < 7) {
          putShorts(out, 0, 0, 0);
        } else {
          putShorts(out, digits(s, 0), digits(s, 3), digits(s, 6));
        }
        break;
      default:
        if (s.length() < 18) {
          putShorts(out, 0, 0, 0, 0, 0, 0);
          out.putInt(0);
        } else {
          putShorts(out, digits(s, 0), digits(s, 5), digits(s, 8), digits(s, 11), digits(s, 14),
                    digits(s, 17));
          out.putInt(fraction(s, 19));
        }
        break;
    }
    return size;
  }

  // What rawSource answers: whose getBytes gives the value's text.
  private static final int RAW_NONE = 0, RAW_PGJDBC = 1, RAW_MARIADB = 2;
  // Added to rawSource's answer by rawSourceOf: the result set is a plain
  // Statement's (its values come as text).
  private static final int RAW_PLAIN = 4;
  // Added for Connector/J when the VM's zone has changing offsets: it moves
  // a LocalDateTime between the connection's zone and the VM's, so its
  // timestamps' text is not read as it is.
  private static final int RAW_ZONE_MOVES = 8;
  // readRaw's answer for a value it leaves to the kind's getter.
  private static final int NOT_RAW = Integer.MIN_VALUE;
  private static volatile Class<?> rawPgjdbc, rawMariadb, rawNone;

  // The JDBC driver of the result set, when its getBytes hands out the
  // database's own text of a text, numeric or timestamp value: pgjdbc
  // (the bytes of a column in text form; text types are the same bytes in
  // binary form) and MariaDB Connector/J 2 (the bytes of the row as sent).
  private static int rawSource(ResultSet rs) {
    Class<?> c = rs.getClass();
    if (c == rawPgjdbc) return RAW_PGJDBC;
    if (c == rawMariadb) return RAW_MARIADB;
    if (c == rawNone) return RAW_NONE;
    String name = c.getName();
    if (name.startsWith("org.postgresql.")) {
      rawPgjdbc = c;
      return RAW_PGJDBC;
    }
    if (name.startsWith("org.mariadb.jdbc.internal.")) {
      rawMariadb = c;
      return RAW_MARIADB;
    }
    rawNone = c;
    return RAW_NONE;
  }

  // rawSource, and whether the result set is a plain Statement's.
  private static int rawSourceOf(ResultSet rs) {
    int raw = rawSource(rs);
    if (raw == RAW_NONE) return raw;
    if (raw == RAW_MARIADB && !java.time.ZoneId.systemDefault().getRules().isFixedOffset()) raw |= RAW_ZONE_MOVES;
    try {
      if (!(rs.getStatement() instanceof java.sql.PreparedStatement)) raw |= RAW_PLAIN;
    } catch (SQLException | RuntimeException e) {
      // Not known: a prepared statement's, as far as doubles go.
    }
    return raw;
  }

  // Reads column i (a RAW or, with `number`, a RAW_NUMBER entry of `kind`)
  // from getBytes: its length, NULL_VALUE, a TOO_SMALL result, or NOT_RAW
  // when the kind's own getter must read this value (for anything but
  // non-ASCII text: and every later one of the column, the entry dropping
  // RAW).
  private static int readRaw(ResultSet rs, int i, int kind, boolean number, int[] plan, ByteBuffer out, int at,
                             int raw) {
    if (raw == RAW_NONE || (kind == DOUBLE && (raw & RAW_PLAIN) == 0)
        || (kind == TIMESTAMP && (raw & RAW_ZONE_MOVES) != 0)) {
      plan[i] = kind;
      return NOT_RAW;
    }
    byte[] b;
    try {
      b = rs.getBytes(i + 1);
    } catch (SQLException | RuntimeException e) {
      plan[i] = kind;
      return NOT_RAW;
    }
    if (b == null) return NULL_VALUE;
    if (kind == TIMESTAMP) {
      { int r = need(out, at, 16); if (r != 0) return r; }
      if (putTextTimestamp(b, out, at)) return 16;
      plan[i] = kind;
      return NOT_RAW;
    }
    int n = b.length;
    if (kind == BOOL) {
      if (n != 1 || (b[0] != '0' && b[0] != '1')) {
        plan[i] = kind;
        return NOT_RAW;
      }
      { int r = need(out, at, 4); if (r != 0) return r; }
      out.putInt(at, b[0] - '0');
      return 4;
    }
    if (number) {
      boolean dbl = kind == DOUBLE;
      if (!isNumber(b, dbl)) {
        plan[i] = kind;
        return NOT_RAW;
      }
      { int r = need(out, at, n + 1); if (r != 0) return r; }
      out.position(at);
      if (dbl && n == 8) {
        // Eight bytes would read as a double's own bytes: "0" before the digits.
        int sign = b[0] == '-' ? 1 : 0;
        out.put(b, 0, sign);
        out.put((byte) '0');
        out.put(b, sign, n - sign);
        return n + 1;
      }
      out.put(b, 0, n);
      return n;
    }
    for (int k = 0; k < n; ++k)
      if (b[k] < 0) return NOT_RAW;  // not ASCII: the text through getString
    { int r = need(out, at, n); if (r != 0) return r; }
    out.position(at);
    out.put(b, 0, n);
    return n;
  }

  // Whether b is a number as a database writes one: an optional minus,
  // digits with at most one point among or before them, and for a double an
  // exponent ("e", a sign, up to three digits); at most 64 bytes.
  static boolean isNumber(byte[] b, boolean exponent) {
    int n = b.length, k = 0, digits = 0;
    if (n == 0 || n > 64) return false;
    if (b[0] == '-') ++k;
    boolean point = false;
    for (; k < n; ++k) {
      byte c = b[k];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (digits == 0) return false;
    if (k == n) return true;
    if (!exponent || (b[k] != 'e' && b[k] != 'E')) return false;
    if (++k < n && (b[k] == '+' || b[k] == '-')) ++k;
    int first = k;
    for (; k < n && k - first < 3; ++k)
      if (b[k] < '0' || b[k] > '9') return false;
    return k == n && k > first;
  }

  // Writes the timestamp "yyyy-mm-dd hh:mm:ss[.f...]" (one to nine digits
  // of fraction) of `b` at `at`; false, writing nothing, for any other text.
  private static boolean putTextTimestamp(byte[] b, ByteBuffer out, int at) {
    int n = b.length;
    if (n < 19 || n == 20 || n > 29 || b[4] != '-' || b[7] != '-' || b[10] != ' ' || b[13] != ':'
        || b[16] != ':' || (n > 19 && b[19] != '.')) return false;
    int year = number(b, 0, 4), month = number(b, 5, 2), day = number(b, 8, 2);
    int hour = number(b, 11, 2), minute = number(b, 14, 2), second = number(b, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 59) return false;
    int nanos = 0, scale = 100000000;
    for (int k = 20; k < n; ++k, scale /= 10) {
      int d = b[k] - '0';
      if (d < 0 || d > 9) return false;
      nanos += d * scale;
    }
    out.putShort(at, (short) year);
    out.putShort(at + 2, (short) month);
    out.putShort(at + 4, (short) day);
    out.putShort(at + 6, (short) hour);
    out.putShort(at + 8, (short) minute);
    out.putShort(at + 10, (short) second);
    out.putInt(at + 12, nanos);
    return true;
  }

  // The decimal number of the `digits` ASCII digits at b[from]; -1 when one is not a digit.
  private static int number(byte[] b, int from, int digits) {
    int v = 0;
    for (int k = from; k < from + digits; ++k) {
      int d = b[k] - '0';
      if (d < 0 || d > 9) return -1;
      v = v * 10 + d;
    }
    return v;
  }

  // The result-set classes whose getObject(LocalDateTime) failed: their
  // JDBC driver is asked for java.sql.Timestamp values from then on.
  private static volatile Class<?>[] noLocalDateTime = new Class<?>[0];

  private static boolean refusesLocalDateTime(ResultSet rs) {
    Class<?>[] known = noLocalDateTime;
    if (known.length == 0) return false;
    Class<?> c = rs.getClass();
    for (Class<?> k : known) if (k == c) return true;
    return false;
  }

  private static synchronized void refuseLocalDateTime(ResultSet rs) {
    if (refusesLocalDateTime(rs)) return;
    Class<?>[] known = noLocalDateTime;
    if (known.length >= 64) return;  // enough drivers to remember
    Class<?>[] more = java.util.Arrays.copyOf(known, known.length + 1);
    more[known.length] = rs.getClass();
    noLocalDateTime = more;
  }

  // java.sql.Date and Timestamp count days in the Julian calendar before
  // the Gregorian reform of 1582, while databases count them in the
  // Gregorian calendar throughout: a JDBC driver that builds the legacy
  // object from the Gregorian day shows 0001-01-01 as 0001-01-03. Such
  // values are read again as java.time values, whose fields are the
  // database's; null when the JDBC driver cannot, which keeps the legacy
  // fields.
  private static final int REFORM_YEAR = 1582;

  private static <T> T beforeReform(ResultSet rs, int col, Class<T> type) {
    try {
      return rs.getObject(col, type);
    } catch (SQLException | RuntimeException | AbstractMethodError e) {
      return null;
    }
  }

  // Dates and timestamps the C structures cannot hold go to the buffer as
  // month 0 and day 0, which no real date has, with the year saying which:
  // 1 the positive infinity of PostgreSQL and others (LocalDateTime.MAX, or
  // pgjdbc's DATE_POSITIVE_INFINITY milliseconds), -1 the negative one, 0
  // a year outside -32768..32767.
  static final int NOT_SPECIAL = 2, PLUS_INFINITY = 1, MINUS_INFINITY = -1, OUT_OF_RANGE = 0;
  private static final long PLUS_INFINITY_MS = 9223372036825200000L;
  private static final long MINUS_INFINITY_MS = -9223372036832400000L;

  private static int special(java.time.LocalDateTime l) {
    if (l.equals(java.time.LocalDateTime.MAX)) return PLUS_INFINITY;
    if (l.equals(java.time.LocalDateTime.MIN)) return MINUS_INFINITY;
    return fitsShort(l.getYear()) ? NOT_SPECIAL : OUT_OF_RANGE;
  }

  private static int special(long millis, int year) {
    if (millis == PLUS_INFINITY_MS) return PLUS_INFINITY;
    if (millis == MINUS_INFINITY_MS) return MINUS_INFINITY;
    return fitsShort(year) ? NOT_SPECIAL : OUT_OF_RANGE;
  }

  private static boolean fitsShort(int v) { return v >= Short.MIN_VALUE && v <= Short.MAX_VALUE; }

  private static int putSpecial(ByteBuffer out, int at, int size, int which) {
    for (int k = 0; k < size; k += 2) out.putShort(at + k, (short) 0);
    out.putShort(at, (short) which);
    return size;
  }

  private static void putTimestamp(ByteBuffer out, int at, java.time.LocalDateTime l) {
    out.putShort(at, (short) l.getYear());
    out.putShort(at + 2, (short) l.getMonthValue());
    out.putShort(at + 4, (short) l.getDayOfMonth());
    out.putShort(at + 6, (short) l.getHour());
    out.putShort(at + 8, (short) l.getMinute());
    out.putShort(at + 10, (short) l.getSecond());
    out.putInt(at + 12, l.getNano());
  }

  private static void putShorts(ByteBuffer out, int... v) {
    for (int x : v) out.putShort((short) x);
  }

  // The decimal number at position p (leading blanks and a sign allowed,
  // reading stops at the first non-digit), as the C library's atoi reads.
  static int digits(String s, int p) {
    int n = s.length();
    while (p < n && s.charAt(p) == ' ') ++p;
    boolean negative = false;
    if (p < n && (s.charAt(p) == '-' || s.charAt(p) == '+')) negative = s.charAt(p++) == '-';
    long v = 0;
    while (p < n && v < 100000 && s.charAt(p) >= '0' && s.charAt(p) <= '9') v = v * 10 + (s.charAt(p++) - '0');
    return (int) (negative ? -v : v);
  }

  // Nanoseconds of a ".fffffffff" fraction at position p, by position: ".5"
  // is 500000000, ".000005" is 5000; digits past the ninth are dropped.
  static int fraction(String s, int p) {
    if (p >= s.length() || s.charAt(p) != '.') return 0;
    int v = 0, scale = 100000000;
    for (int q = p + 1; q < s.length() && scale > 0; ++q, scale /= 10) {
      char c = s.charAt(q);
      if (c < '0' || c > '9') break;
      v += (c - '0') * scale;
    }
    return v;
  }

  private static boolean wasNull(ResultSet rs, int i, Object[] problems) {
    try {
      return rs.wasNull();
    } catch (SQLException | RuntimeException e) {
      problems[i] = e;  // reported; the value read is kept
      return false;
    }
  }

  private static int fail(Object[] problems, int i, Throwable e) {
    problems[i] = e;
    return ERROR_VALUE;
  }

  // Text up to this many characters is copied through a buffer of the call
  // (one per fetch, not one per value); longer text through a copy of its own.
  private static final int SCRATCH = 1024;

  // Writes s as UTF-8; a lone surrogate becomes U+FFFD. Returns the length.
  @SuppressWarnings("deprecation")
  static int putUtf8(String s, ByteBuffer out, byte[] scratch) {
    int n = s.length();
    { int r = need(out, n); if (r != 0) return r; }  // the common case: every character one byte
    // ASCII text, the common case, is copied in bulk: one byte a character.
    int ascii = 0;
    while (ascii < n && s.charAt(ascii) < 0x80) ++ascii;
    int start = out.position();
    if (ascii <= scratch.length) {
      s.getBytes(0, ascii, scratch, 0);  // the low byte of each character: these are ASCII
      out.put(scratch, 0, ascii);
    } else {
      out.put(s.substring(0, ascii).getBytes(StandardCharsets.ISO_8859_1));
    }
    if (ascii == n) return n;
    for (int k = ascii; k < n; ++k) {
      char c = s.charAt(k);
      if (c < 0x80) {
        if (!out.hasRemaining()) { int r = need(out, n - k + 3 * (n - k)); if (r != 0) return r; }
        out.put((byte) c);
        continue;
      }
      int cp = c;
      if (Character.isHighSurrogate(c) && k + 1 < n && Character.isLowSurrogate(s.charAt(k + 1))) {
        cp = Character.toCodePoint(c, s.charAt(++k));
      } else if (Character.isSurrogate(c)) {
        cp = 0xFFFD;
      }
      if (out.remaining() < 4) { int r = need(out, 4 * (n - k + 1)); if (r != 0) return r; }
      if (cp < 0x800) {
        out.put((byte) (0xC0 | (cp >> 6)));
        out.put((byte) (0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        out.put((byte) (0xE0 | (cp >> 12)));
        out.put((byte) (0x80 | ((cp >> 6) & 0x3F)));
        out.put((byte) (0x80 | (cp & 0x3F)));
      } else {
        out.put((byte) (0xF0 | (cp >> 18)));
        out.put((byte) (0x80 | ((cp >> 12) & 0x3F)));
        out.put((byte) (0x80 | ((cp >> 6) & 0x3F)));
        out.put((byte) (0x80 | (cp & 0x3F)));
      }
    }
    return out.position() - start;
  }
}
