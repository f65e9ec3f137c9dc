// The benchmark's JDBC client: the workloads of bench/odbc_bench.c on a
// JDBC driver used directly, with the same checksums (see odbc_bench.c for
// the hashing). One fetch workload, "fetch", stands for the three ODBC
// fetches, which differ only in how the ODBC client takes the values.
//
//   java -cp DIR:DRIVER.jar JdbcBench -c URL -U USER -P PASSWORD [-w LIST] [-r REPS]
//        [-t TABLE] [-T INSERT_TABLE] [-R ROWS] [-n LOOKUPS] [-i INSERTS]
//        [-k CONNECTS] [-m CATALOG] [-d mariadb]
//
// LIST is a comma-separated subset of fetch, lookup, insert_each,
// insert_array (addBatch/executeBatch by 1000), connect, catalog.
// "-d mariadb": a MariaDB server (the inserted table's digest in MariaDB's
// functions, the catalog workload in the connection's catalog), as
// odbc_bench's "-d mariadb".
import java.math.BigDecimal;
import java.math.RoundingMode;
import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Types;
import java.time.LocalDateTime;
import java.util.Arrays;
import java.util.HashSet;
import java.util.Set;

public final class JdbcBench {
  static final String COLS = "id, name, amount, price, created, flag, note";
  static final long ROW_START = 0xcbf29ce484222325L;
  static final int PARAMSET = 1000;

  // ---- hashing, byte for byte as in odbc_bench.c
  static final class Hash {
    long h = ROW_START;
    void bytes(byte[] b) {
      for (byte x : b) {
        h ^= (x & 0xff);
        h *= 1099511628211L;
      }
    }
    void tag(int t) {
      h ^= t;
      h *= 1099511628211L;
    }
    void u64(long v) {
      for (int i = 0; i < 8; ++i) {
        h ^= (v >>> (8 * i)) & 0xff;
        h *= 1099511628211L;
      }
    }
    void nul() { tag(0); }
    void i64(long v) { tag(1); u64(v); }
    void dbl(double d) { tag(2); u64(Double.doubleToRawLongBits(d)); }
    void str(String s) {
      byte[] b = s.getBytes(StandardCharsets.UTF_8);
      tag(3);
      u64(b.length);
      bytes(b);
    }
    void ts(LocalDateTime t) {
      long dt = ((((((long) t.getYear() * 100 + t.getMonthValue()) * 100 + t.getDayOfMonth()) * 100
          + t.getHour()) * 100 + t.getMinute()) * 100) + t.getSecond();
      tag(4);
      u64(dt);
      u64(t.getNano());
    }
  }

  static String url, user, password, table = "bench_t", ins = "bench_ins";
  static long reps = 5, rows = 200000, lookups = 10000, inserts = 20000, connects = 50, catalog = 100;
  static Connection conn;
  static boolean mariadb;
  // The inserted table's digest on MariaDB, as MARIADB_DIGEST in odbc_bench.c.
  static final String MARIADB_DIGEST = "SELECT CONCAT(COUNT(*), ' ', SUM(CRC32(CONCAT_WS('|', id, IFNULL(name, '~'), "
      + "IFNULL(amount, '~'), IFNULL(price, '~'), IFNULL(created, '~'), IFNULL(flag, '~'), IFNULL(note, '~')))))";

  static final class Result {
    long sum, rows;
  }

  static long hashRow(ResultSet rs) throws SQLException {
    Hash h = new Hash();
    int id = rs.getInt(1);
    if (rs.wasNull()) h.nul(); else h.i64(id);
    String name = rs.getString(2);
    if (name == null) h.nul(); else h.str(name);
    double amount = rs.getDouble(3);
    if (rs.wasNull()) h.nul(); else h.dbl(amount);
    BigDecimal price = rs.getBigDecimal(4);
    if (price == null) h.nul();
    else h.i64(price.setScale(2, RoundingMode.DOWN).unscaledValue().longValue());
    LocalDateTime created = rs.getObject(5, LocalDateTime.class);
    if (created == null) h.nul(); else h.ts(created);
    boolean flag = rs.getBoolean(6);
    if (rs.wasNull()) h.nul(); else h.i64(flag ? 1 : 0);
    String note = rs.getString(7);
    if (note == null) h.nul(); else h.str(note);
    return h.h;
  }

  static void fetch(Result r) throws SQLException {
    try (Statement s = conn.createStatement(); ResultSet rs = s.executeQuery("SELECT " + COLS + " FROM " + table)) {
      while (rs.next()) {
        r.sum += hashRow(rs);
        ++r.rows;
      }
    }
  }

  static void lookup(Result r) throws SQLException {
    try (PreparedStatement ps = conn.prepareStatement("SELECT " + COLS + " FROM " + table + " WHERE id = ?")) {
      for (long i = 0; i < lookups; ++i) {
        ps.setInt(1, (int) ((i * 7919) % rows + 1));
        try (ResultSet rs = ps.executeQuery()) {
          while (rs.next()) {
            r.sum += hashRow(rs);
            ++r.rows;
          }
        }
      }
    }
  }

  // The values of inserted row `id`, as make_row in odbc_bench.c.
  static void setRow(PreparedStatement ps, long id) throws SQLException {
    boolean nul = id % 5 == 0;
    ps.setInt(1, (int) id);
    if (nul) {
      ps.setNull(2, Types.VARCHAR);
      ps.setNull(3, Types.DOUBLE);
      ps.setNull(4, Types.DECIMAL);
      ps.setNull(5, Types.TIMESTAMP);
      ps.setNull(6, Types.BOOLEAN);
      ps.setNull(7, Types.VARCHAR);
      return;
    }
    ps.setString(2, String.format("name %07d", id));
    ps.setDouble(3, id * 0.5 + 0.25);
    ps.setBigDecimal(4, new BigDecimal(String.format("%d.%02d", id % 100000, id % 100)));
    ps.setObject(5, LocalDateTime.of(2024, (int) (1 + id % 12), (int) (1 + id % 28), (int) (id % 24),
        (int) (id % 60), (int) (id / 60 % 60), (int) (id % 1000000 * 1000)));
    ps.setBoolean(6, id % 2 == 1);
    ps.setString(7, "inserted row " + id + " of the benchmark");
  }

  static final String INSERT_SQL() {
    return "INSERT INTO " + ins + " (" + COLS + ") VALUES (?, ?, ?, ?, ?, ?, ?)";
  }

  static void insertEach(Result r) throws SQLException {
    try (PreparedStatement ps = conn.prepareStatement(INSERT_SQL())) {
      for (long id = 1; id <= inserts; ++id) {
        setRow(ps, id);
        ps.executeUpdate();
        ++r.rows;
      }
    }
    conn.commit();
  }

  static void insertArray(Result r) throws SQLException {
    try (PreparedStatement ps = conn.prepareStatement(INSERT_SQL())) {
      for (long base = 1; base <= inserts; base += PARAMSET) {
        long n = Math.min(PARAMSET, inserts - base + 1);
        for (long j = 0; j < n; ++j) {
          setRow(ps, base + j);
          ps.addBatch();
        }
        int[] counts = ps.executeBatch();
        if (counts.length != n) throw new SQLException(counts.length + " of " + n + " rows processed");
        r.rows += n;
      }
    }
    conn.commit();
  }

  static void connect(Result r) throws SQLException {
    for (long i = 0; i < connects; ++i) {
      DriverManager.getConnection(url, user, password).close();
      ++r.rows;
    }
    Hash h = new Hash();
    h.i64(r.rows);
    r.sum = h.h;
  }

  static void hashCatalog(ResultSet rs, int a, int b, int n, Result r) throws SQLException {
    try (rs) {
      while (rs.next()) {
        Hash h = new Hash();
        for (int c : new int[] {a, b}) {
          if (c == 0) continue;
          String s = rs.getString(c);
          if (s == null) h.nul(); else h.str(s);
        }
        if (n != 0) {
          int v = rs.getInt(n);
          if (rs.wasNull()) h.nul(); else h.i64(v);
        }
        r.sum += h.h;
        ++r.rows;
      }
    }
  }

  static void catalog(Result r) throws SQLException {
    for (long i = 0; i < catalog; ++i) {
      DatabaseMetaData md = conn.getMetaData();
      String cat = mariadb ? conn.getCatalog() : null, schema = mariadb ? null : "public";
      hashCatalog(md.getTables(cat, schema, table, new String[] {"TABLE"}), 3, 0, 0, r);
      hashCatalog(md.getColumns(cat, schema, table, null), 3, 4, 17, r);
    }
  }

  interface Work {
    void run(Result r) throws SQLException;
  }

  static boolean runOnce(String name, Work w, boolean insert, long rep) {
    Result r = new Result();
    try {
      if (insert) {
        conn.setAutoCommit(false);
        try (Statement s = conn.createStatement()) {
          s.execute("TRUNCATE " + ins);
        }
        conn.commit();
      }
      long t0 = System.nanoTime();
      w.run(r);
      double t = (System.nanoTime() - t0) / 1e9;
      if (insert) {
        try (Statement s = conn.createStatement();
             ResultSet rs = s.executeQuery(mariadb ? MARIADB_DIGEST + " FROM " + ins
                 : "SELECT count(*) || ' ' || md5(string_agg(b::text, ',' ORDER BY b.id)) FROM " + ins + " b")) {
          rs.next();
          Hash h = new Hash();
          h.str(rs.getString(1));
          r.sum = h.h;
        }
        conn.commit();
        conn.setAutoCommit(true);
      }
      System.out.printf("RESULT %s %d %.6f %d %016x%n", name, rep, t, r.rows, r.sum);
      return true;
    } catch (SQLException e) {
      System.out.printf("FAIL %s %s %s%n", name, e.getSQLState(), String.valueOf(e.getMessage()).replace('\n', ' '));
      try {
        if (!conn.getAutoCommit()) {
          conn.rollback();
          conn.setAutoCommit(true);
        }
      } catch (SQLException ignored) {
        // The connection is reported broken by the next workload.
      }
      return false;
    } finally {
      System.out.flush();
    }
  }

  static void usage() {
    System.err.println("usage: JdbcBench -c URL -U USER -P PASSWORD [-w LIST] [-r REPS] [-t TABLE]"
        + " [-T INSERT_TABLE] [-R ROWS] [-n LOOKUPS] [-i INSERTS] [-k CONNECTS] [-m CATALOG] [-d mariadb]");
    System.exit(64);
  }

  public static void main(String[] args) throws Exception {
    Set<String> list = null;
    if (args.length % 2 != 0) usage();
    for (int i = 0; i < args.length; i += 2) {
      String v = args[i + 1];
      switch (args[i]) {
        case "-c" -> url = v;
        case "-U" -> user = v;
        case "-P" -> password = v;
        case "-w" -> list = new HashSet<>(Arrays.asList(v.split(",")));
        case "-t" -> table = v;
        case "-T" -> ins = v;
        case "-r" -> reps = Long.parseLong(v);
        case "-R" -> rows = Long.parseLong(v);
        case "-n" -> lookups = Long.parseLong(v);
        case "-i" -> inserts = Long.parseLong(v);
        case "-k" -> connects = Long.parseLong(v);
        case "-m" -> catalog = Long.parseLong(v);
        case "-d" -> mariadb = v.equals("mariadb");
        default -> usage();
      }
    }
    if (url == null || reps < 1 || rows < 1) usage();
    long t0 = System.nanoTime();
    try {
      conn = DriverManager.getConnection(url, user, password);
    } catch (SQLException e) {
      System.out.println("FAIL open " + e.getMessage());
      System.exit(1);
    }
    System.out.printf("OPEN %.6f%n", (System.nanoTime() - t0) / 1e9);
    Object[][] works = {
        {"fetch", (Work) JdbcBench::fetch, false}, {"lookup", (Work) JdbcBench::lookup, false},
        {"insert_each", (Work) JdbcBench::insertEach, true}, {"insert_array", (Work) JdbcBench::insertArray, true},
        {"connect", (Work) JdbcBench::connect, false}, {"catalog", (Work) JdbcBench::catalog, false},
    };
    int status = 0;
    for (Object[] w : works) {
      if (list != null && !list.contains((String) w[0])) continue;
      for (long rep = 0; rep < reps; ++rep)
        if (!runOnce((String) w[0], (Work) w[1], (Boolean) w[2], rep)) {
          status = 2;
          break;
        }
    }
    conn.close();
    System.exit(status);
  }
}
