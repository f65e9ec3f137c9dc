// The cold-start program on JDBC: connects, reads the ten rows of id <= 10
// (the query of odbc_bench's one_query), hashes them as JdbcBench does and
// exits. Kept plain (no lambdas, no formatter, no string concatenation by
// invokedynamic) so that it measures what a short Java program pays for
// the VM and the JDBC driver, not for this program.
//
//   java -cp DIR:JAR ColdQuery URL USER PASSWORD TABLE
//
// Prints "RESULT one_query 0 <seconds> <rows> <checksum>" as the ODBC client.
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.Statement;

public final class ColdQuery {
  public static void main(String[] args) throws Exception {
    long t0 = System.nanoTime();
    long sum = 0, rows = 0;
    StringBuilder sql = new StringBuilder("SELECT ").append(JdbcBench.COLS).append(" FROM ")
        .append(args[3]).append(" WHERE id <= 10");
    try (Connection c = DriverManager.getConnection(args[0], args[1], args[2]);
         Statement s = c.createStatement();
         ResultSet rs = s.executeQuery(sql.toString())) {
      while (rs.next()) {
        sum += JdbcBench.hashRow(rs);
        ++rows;
      }
    }
    String hex = Long.toHexString(sum);
    StringBuilder out = new StringBuilder("RESULT one_query 0 ")
        .append((System.nanoTime() - t0) / 1e9).append(' ').append(rows).append(' ');
    for (int i = hex.length(); i < 16; ++i) out.append('0');
    System.out.println(out.append(hex));
  }
}
