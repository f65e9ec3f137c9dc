package org.stelvane.test;

import java.math.BigDecimal;
import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Timestamp;

/**
 * Procedures and functions in Java for the embedded databases whose
 * routines are Java methods. Each does what the SQL routines of the other
 * databases in the output-parameter tests do: with a, its IN parameter,
 * b = a + 1, c = c || '!' (INOUT), d = a / 4 as NUMERIC, e = the timestamp
 * 2021-03-14 02:30:00 plus a seconds; twice(a) = 2 * a.
 */
public final class Procedures {
  private Procedures() {}

  public static int twice(int a) {
    return 2 * a;
  }

  /** Derby: OUT and INOUT parameters are one-element arrays. */
  public static void derbyProc(int a, int[] b, String[] c, BigDecimal[] d, Timestamp[] e) {
    b[0] = a + 1;
    c[0] = c[0] + "!";
    d[0] = BigDecimal.valueOf(a).divide(BigDecimal.valueOf(4));
    e[0] = Timestamp.valueOf(java.time.LocalDateTime.of(2021, 3, 14, 2, 30, 0).plusSeconds(a));
  }

  /**
   * H2: a call's output values are the columns of the row it returns,
   * column i for parameter i.
   */
  public static ResultSet h2Proc(Connection conn, Integer a, Integer b, String c, BigDecimal d, Timestamp e)
      throws SQLException {
    PreparedStatement ps = conn.prepareStatement(
        "SELECT CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS VARCHAR(40)), CAST(? AS NUMERIC(10,2)), "
            + "TIMESTAMP '2021-03-14 02:30:00' + CAST(? AS INTEGER) * INTERVAL '1' SECOND");
    // H2 calls the method with NULL arguments to learn its columns.
    final int av = a == null ? 0 : a;
    ps.setInt(1, av);
    ps.setInt(2, av + 1);
    ps.setString(3, c + "!");
    ps.setBigDecimal(4, BigDecimal.valueOf(av).divide(BigDecimal.valueOf(4)));
    ps.setInt(5, av);
    return ps.executeQuery();
  }
}
