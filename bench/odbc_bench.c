/* The benchmark's ODBC client: runs the workloads through any ODBC driver,
 * reached through unixODBC by a connection string, and hashes every value
 * it receives into a checksum. bench/JdbcBench.java is its twin on JDBC and
 * hashes the same values the same way, so every tool prints the same
 * checksums when the drivers deliver the same data.
 *
 *   odbc_bench -c CONNSTR [-w LIST] [-r REPS] [-t TABLE] [-T INSERT_TABLE]
 *              [-R ROWS] [-n LOOKUPS] [-i INSERTS] [-k CONNECTS] [-m CATALOG]
 *              [-j THREADS] [-a off] [-d mariadb -C CATALOG]
 *
 * LIST is a comma-separated subset of fetch_bound, fetch_getdata,
 * fetch_rowset, lookup, insert_each, insert_array, connect, catalog,
 * pooled_connect, pooled_query, fetch_threads, one_query (default: all but
 * the pooled ones, fetch_threads and one_query). Each workload runs REPS
 * times in this process; each repetition prints one line:
 *
 *   RESULT <workload> <rep> <seconds> <rows> <checksum>
 *
 * rep 0 is the cold run (first in the process). A workload that fails prints
 * "FAIL <workload> <diagnostic>" and the client goes on with the next one;
 * the exit status is then 2. TABLE holds ROWS rows made by bench/run.sh;
 * INSERT_TABLE has the same columns and is emptied before each insert run.
 *
 * fetch_threads is fetch_bound in N threads at once, each with its own
 * connection (made before the timing starts), for each N of THREADS (a
 * comma-separated list, default 1); it prints "RESULT fetch_threads_N ...",
 * timed from the moment all N start to the moment the last one ends, with
 * the rows of all threads and the checksum every thread got (a thread whose
 * checksum differs from the others' fails the workload). "-a off" runs the
 * workloads with autocommit off, each repetition ending with a commit.
 * "-d mariadb" is for a MariaDB server: the inserted table's digest is
 * computed with MariaDB's functions, and the catalog workload asks for the
 * table in catalog CATALOG (the database) instead of schema "public".
 *
 * pooled_connect and pooled_query are for a process whose driver manager
 * pools connections (unixODBC: "Pooling = Yes" in odbcinst.ini's [ODBC]
 * section, CPTimeout in the driver's, CONNSTR naming the driver by its
 * section): CONNECTS cycles of SQLDriverConnect + SQLDisconnect, the second
 * with "SELECT 1" executed, fetched and read in between, so that the two
 * give the pooled connect's cost and the statement's apart. one_query reads
 * the ten rows of id <= 10 with bound columns: run once in a new process
 * ("-w one_query -r 1"), it is the cold start of a short program. At
 * the end the client prints "PEAK_RSS <kilobytes>", its peak resident
 * memory (getrusage).
 *
 * The checksum is the sum (mod 2^64) of one FNV-1a hash per row, so it does
 * not depend on the order in which the server returns the rows. Values are
 * hashed in a canonical form: integers, booleans and NUMERIC(12,2) (as
 * hundredths) as 64-bit integers, doubles by their bits, texts by their
 * bytes, timestamps as yyyymmddhhmmss and nanoseconds, NULL as a marker.
 */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* The column order is a contract: bind_row, the SQLGetData calls, hash_row and both insert
   bindings address columns 1 to 7 by position. A change here must be made in each of them, and in
   Row. */
#define COLS "id, name, amount, price, created, flag, note"
/* Rows asked for per SQLFetch in fetch_rowset; it also sizes the static arrays of g_set. */
#define ROWSET 1000
#define PARAMSET 1000

/* ---- hashing ---- */
static void fnv(uint64_t *h, const void *p, size_t n) {
  /* Bytes must be unsigned: a signed char above 127 would be sign-extended and flip the upper 56
     bits of the hash in the XOR. */
  const unsigned char *b = p;
  for (size_t i = 0; i < n; ++i) {
    *h ^= b[i];
    *h *= 1099511628211ULL;
  }
}
/* A kind byte goes before each value so that equal bytes of different kinds hash differently: NULL
   is the single byte 0, while the integer 0 is the byte 1 followed by eight zero bytes. */
static void fnv_tag(uint64_t *h, unsigned char tag) { fnv(h, &tag, 1); }
/* Shifts give the low byte first on any host, so the hash doesn't depend on the machine's byte
   order: 258 goes in as 02 01 00 00 00 00 00 00. */
static void fnv_u64(uint64_t *h, uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = (unsigned char)(v >> (8 * i));
  fnv(h, b, 8);
}
static void h_null(uint64_t *h) { fnv_tag(h, 0); }
static void h_i64(uint64_t *h, int64_t v) { fnv_tag(h, 1); fnv_u64(h, (uint64_t)v); }
/* Hashing the bits makes the comparison exact: a driver that loses the last bit of a double
   changes the checksum, and 0.0 and -0.0 count as different. */
static void h_dbl(uint64_t *h, double d) {
  uint64_t bits;
  /* memcpy reads the representation without breaking C's aliasing rules, as a pointer cast would. */
  memcpy(&bits, &d, 8);
  fnv_tag(h, 2);
  fnv_u64(h, bits);
}
/* The length goes in before the bytes so that text can't move between neighbouring columns
   unnoticed: "ab", "c" and "a", "bc" have the same bytes but different lengths. */
static void h_str(uint64_t *h, const char *s, size_t n) {
  fnv_tag(h, 3);
  fnv_u64(h, n);
  fnv(h, s, n);
}
static void h_ts(uint64_t *h, const SQL_TIMESTAMP_STRUCT *t) {
  /* The cast widens the whole chain to 64 bits, which it needs: 2024-03-05 06:07:08 becomes
     20240305060708, far beyond a 32-bit int. */
  int64_t dt = ((((((int64_t)t->year * 100 + t->month) * 100 + t->day) * 100 + t->hour) * 100 +
                 t->minute) * 100) + t->second;
  fnv_tag(h, 4);
  fnv_u64(h, (uint64_t)dt);
  fnv_u64(h, t->fraction);
}
/* "-123.4" -> -12340; the text a driver gives for a NUMERIC(12,2). */
static int64_t cents(const char *s) {
  /* frac is -1 until the decimal point is seen, then counts the decimals taken. */
  int neg = 0, frac = -1;
  int64_t v = 0;
  if (*s == '-') neg = 1, ++s;
  else if (*s == '+') ++s;
  for (; *s; ++s) {
    if (*s == '.') { frac = 0; continue; }
    /* Parsing ends at the first other character, such as a trailing blank, and keeps what was read
       so far. */
    if (*s < '0' || *s > '9') break;
    /* Decimals after the second are dropped, not rounded: "1.239" gives 123. */
    if (frac >= 2) continue;
    v = v * 10 + (*s - '0');
    if (frac >= 0) ++frac;
  }
  /* Fills up to two decimals. "-123.4" arrives with v = 1234 and frac = 1, so one step gives
     12340; "7" has frac = -1 and takes two steps to 700. The sign is applied last. */
  for (int f = frac < 0 ? 0 : frac; f < 2; ++f) v *= 10;
  return neg ? -v : v;
}
/* The FNV-1a offset basis. Each row starts from it again, which lets the row hashes be added in
   any order. */
#define ROW_START 14695981039346656037ULL

/* ---- options and state ---- */
static const char *g_conn = NULL, *g_table = "bench_t", *g_ins = "bench_ins", *g_list = NULL;
static long g_reps = 5, g_rows = 200000, g_lookups = 10000, g_inserts = 20000, g_connects = 50,
            g_catalog = 100;
static const char *g_threads = "1";
static int g_mariadb = 0;
static const char *g_catalog_name = NULL;
static int g_autocommit_off = 0;
/* The environment is shared: w_connect and the worker threads allocate their own connections from
   it. g_dbc serves the workloads that run one after another, and the workers don't touch it. */
static SQLHENV g_env;
static SQLHDBC g_dbc;
/* One buffer per thread, so workers that fail at the same time don't overwrite each other's
   diagnostic. It vanishes with its thread, which is why worker_main copies it out before
   returning. */
static _Thread_local char g_fail[2048];

/* The monotonic clock isn't moved by changes to the system time, so the difference of two readings
   is a true duration. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Records the first diagnostic of a failed call into g_fail. */
static int failed(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char *what) {
  /* SQL_NO_DATA is the normal end of a fetch loop and SQL_SUCCESS_WITH_INFO counts as success, so
     neither is recorded as a failure. */
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return 0;
  SQLCHAR state[6] = "", msg[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  /* Without a handle there is nothing to ask; the state and message then stay empty and the text
     holds just the call's name and return code. */
  if (h) SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
  snprintf(g_fail, sizeof g_fail, "%s: rc=%d %s %s", what, (int)rc, state, msg);
  /* Driver messages may span lines, but a FAIL report must stay on one line for whoever parses the
     output. */
  for (char *p = g_fail; *p; ++p)
    if (*p == '\n' || *p == '\r') *p = ' ';
  return 1;
}
/* Needs a label `fail` in the calling function, and jumps there once g_fail is filled. Whatever
   the function must release has to be released at that label or handled without this macro, as
   w_connect does for its connection. */
#define TRY(call, type, h, what) do { if (failed((call), (type), (h), (what))) goto fail; } while (0)
/* Expects the statement handle to be a variable named st. */
#define STMT(call, what) TRY(call, SQL_HANDLE_STMT, st, what)

static SQLRETURN exec_direct(SQLHSTMT st, const char *sql) {
  return SQLExecDirect(st, (SQLCHAR *)sql, SQL_NTS);
}

/* The seven columns of one row, in the binding the fetch workloads use. */
typedef struct {
  SQLINTEGER id;
  char name[64];
  double amount;
  char price[32];
  SQL_TIMESTAMP_STRUCT created;
  unsigned char flag;
  char note[256];
  /* Entry c belongs to column c + 1. In the fetches the driver writes the length or SQL_NULL_DATA
     here; in the inserts make_row sets it and the driver reads it. */
  SQLLEN ind[7];
} Row;

/* The indicator is tested before the value, because the buffer of a NULL column may still hold the
   previous row's data. Texts are measured with strlen, relying on the terminator that SQL_C_CHAR
   delivers. The price goes through cents, so "1.5" and "1.50" hash alike. */
static uint64_t hash_row(const Row *r) {
  uint64_t h = ROW_START;
  if (r->ind[0] == SQL_NULL_DATA) h_null(&h); else h_i64(&h, r->id);
  if (r->ind[1] == SQL_NULL_DATA) h_null(&h); else h_str(&h, r->name, strlen(r->name));
  if (r->ind[2] == SQL_NULL_DATA) h_null(&h); else h_dbl(&h, r->amount);
  if (r->ind[3] == SQL_NULL_DATA) h_null(&h); else h_i64(&h, cents(r->price));
  if (r->ind[4] == SQL_NULL_DATA) h_null(&h); else h_ts(&h, &r->created);
  if (r->ind[5] == SQL_NULL_DATA) h_null(&h); else h_i64(&h, r->flag ? 1 : 0);
  if (r->ind[6] == SQL_NULL_DATA) h_null(&h); else h_str(&h, r->note, strlen(r->note));
  return h;
}

/* SQLBindCol stores addresses and the driver writes through them at each SQLFetch, so *r must stay
   in place for as long as the caller fetches. The fixed-size types pass a buffer length of 0,
   which ODBC ignores for them. */
static int bind_row(SQLHSTMT st, Row *r) {
  STMT(SQLBindCol(st, 1, SQL_C_SLONG, &r->id, 0, &r->ind[0]), "SQLBindCol");
  STMT(SQLBindCol(st, 2, SQL_C_CHAR, r->name, sizeof r->name, &r->ind[1]), "SQLBindCol");
  STMT(SQLBindCol(st, 3, SQL_C_DOUBLE, &r->amount, 0, &r->ind[2]), "SQLBindCol");
  STMT(SQLBindCol(st, 4, SQL_C_CHAR, r->price, sizeof r->price, &r->ind[3]), "SQLBindCol");
  STMT(SQLBindCol(st, 5, SQL_C_TYPE_TIMESTAMP, &r->created, 0, &r->ind[4]), "SQLBindCol");
  STMT(SQLBindCol(st, 6, SQL_C_BIT, &r->flag, 0, &r->ind[5]), "SQLBindCol");
  STMT(SQLBindCol(st, 7, SQL_C_CHAR, r->note, sizeof r->note, &r->ind[6]), "SQLBindCol");
  return 0;
fail:
  return -1;
}

/* sum wraps modulo 2^64 by unsigned arithmetic, so overflow is harmless and well defined. */
typedef struct { uint64_t sum; long rows; } Result;

/* MariaDB's ODBC driver leaves the indicator of a non-NULL BIT value
 * unwritten (it keeps what the last NULL left there), so the clients set
 * the indicators to 0 before every fetch; the same few stores for every
 * driver. */
static void clear_ind(SQLLEN *ind, size_t n) { memset(ind, 0, n * sizeof *ind); }

static char g_select[512], g_one_select[512];

/* The rows of `sql`, bound, one SQLFetch a row. */
static int fetch_bound(SQLHSTMT st, Result *res, const char *sql) {
  Row r;
  SQLRETURN rc;
  if (bind_row(st, &r)) return -1;
  STMT(exec_direct(st, sql), "SQLExecDirect");
  while ((clear_ind(r.ind, 7), rc = SQLFetch(st)) != SQL_NO_DATA) {
    STMT(rc, "SQLFetch");
    res->sum += hash_row(&r);
    ++res->rows;
  }
  return 0;
fail:
  return -1;
}

static int w_fetch_bound(SQLHSTMT st, Result *res) { return fetch_bound(st, res, g_select); }

/* The cold-start query: ten rows of the table, bound as in fetch_bound. */
static int w_one_query(SQLHSTMT st, Result *res) { return fetch_bound(st, res, g_one_select); }

static int w_fetch_getdata(SQLHSTMT st, Result *res) {
  Row r;
  SQLRETURN rc;
  STMT(exec_direct(st, g_select), "SQLExecDirect");
  while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
    STMT(rc, "SQLFetch");
    clear_ind(r.ind, 7);
    STMT(SQLGetData(st, 1, SQL_C_SLONG, &r.id, 0, &r.ind[0]), "SQLGetData");
    STMT(SQLGetData(st, 2, SQL_C_CHAR, r.name, sizeof r.name, &r.ind[1]), "SQLGetData");
    STMT(SQLGetData(st, 3, SQL_C_DOUBLE, &r.amount, 0, &r.ind[2]), "SQLGetData");
    STMT(SQLGetData(st, 4, SQL_C_CHAR, r.price, sizeof r.price, &r.ind[3]), "SQLGetData");
    STMT(SQLGetData(st, 5, SQL_C_TYPE_TIMESTAMP, &r.created, 0, &r.ind[4]), "SQLGetData");
    STMT(SQLGetData(st, 6, SQL_C_BIT, &r.flag, 0, &r.ind[5]), "SQLGetData");
    STMT(SQLGetData(st, 7, SQL_C_CHAR, r.note, sizeof r.note, &r.ind[6]), "SQLGetData");
    res->sum += hash_row(&r);
    ++res->rows;
  }
  return 0;
fail:
  return -1;
}

/* Column-wise arrays for a rowset of ROWSET rows. */
static struct {
  SQLINTEGER id[ROWSET];
  char name[ROWSET][64];
  double amount[ROWSET];
  char price[ROWSET][32];
  SQL_TIMESTAMP_STRUCT created[ROWSET];
  unsigned char flag[ROWSET];
  char note[ROWSET][256];
  /* Column first, then row: column-wise binding needs the indicators of one column to lie next to
     each other. */
  SQLLEN ind[7][ROWSET];
  SQLUSMALLINT status[ROWSET];
} g_set;

static int w_fetch_rowset(SQLHSTMT st, Result *res) {
  SQLULEN fetched = 0;
  SQLRETURN rc;
  STMT(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0), "ROW_BIND_TYPE");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWSET, 0), "ROW_ARRAY_SIZE");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "ROWS_FETCHED_PTR");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, g_set.status, 0), "ROW_STATUS_PTR");
  STMT(SQLBindCol(st, 1, SQL_C_SLONG, g_set.id, 0, g_set.ind[0]), "SQLBindCol");
  STMT(SQLBindCol(st, 2, SQL_C_CHAR, g_set.name, 64, g_set.ind[1]), "SQLBindCol");
  STMT(SQLBindCol(st, 3, SQL_C_DOUBLE, g_set.amount, 0, g_set.ind[2]), "SQLBindCol");
  STMT(SQLBindCol(st, 4, SQL_C_CHAR, g_set.price, 32, g_set.ind[3]), "SQLBindCol");
  STMT(SQLBindCol(st, 5, SQL_C_TYPE_TIMESTAMP, g_set.created, 0, g_set.ind[4]), "SQLBindCol");
  STMT(SQLBindCol(st, 6, SQL_C_BIT, g_set.flag, 0, g_set.ind[5]), "SQLBindCol");
  STMT(SQLBindCol(st, 7, SQL_C_CHAR, g_set.note, 256, g_set.ind[6]), "SQLBindCol");
  STMT(exec_direct(st, g_select), "SQLExecDirect");
  while ((clear_ind(&g_set.ind[0][0], 7 * ROWSET), rc = SQLFetch(st)) != SQL_NO_DATA) {
    STMT(rc, "SQLFetch (rowset)");
    for (SQLULEN i = 0; i < fetched; ++i) {
      Row r;
      r.id = g_set.id[i];
      memcpy(r.name, g_set.name[i], 64);
      r.amount = g_set.amount[i];
      memcpy(r.price, g_set.price[i], 32);
      r.created = g_set.created[i];
      r.flag = g_set.flag[i];
      memcpy(r.note, g_set.note[i], 256);
      for (int c = 0; c < 7; ++c) r.ind[c] = g_set.ind[c][i];
      res->sum += hash_row(&r);
      ++res->rows;
    }
  }
  return 0;
fail:
  return -1;
}

static int w_lookup(SQLHSTMT st, Result *res) {
  Row r;
  SQLINTEGER key = 0;
  SQLLEN key_ind = 0;
  char sql[512];
  snprintf(sql, sizeof sql, "SELECT " COLS " FROM %s WHERE id = ?", g_table);
  STMT(SQLPrepare(st, (SQLCHAR *)sql, SQL_NTS), "SQLPrepare");
  STMT(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &key_ind),
       "SQLBindParameter");
  if (bind_row(st, &r)) return -1;
  for (long i = 0; i < g_lookups; ++i) {
    SQLRETURN rc;
    key = (SQLINTEGER)((i * 7919) % g_rows + 1);
    STMT(SQLExecute(st), "SQLExecute");
    while ((clear_ind(r.ind, 7), rc = SQLFetch(st)) != SQL_NO_DATA) {
      STMT(rc, "SQLFetch");
      res->sum += hash_row(&r);
      ++res->rows;
    }
    STMT(SQLFreeStmt(st, SQL_CLOSE), "SQLFreeStmt");
  }
  return 0;
fail:
  return -1;
}

/* The values of inserted row `id` (JdbcBench.java makes the same). */
static void make_row(long id, Row *r) {
  /* In every fifth row all columns but id are NULL; the buffers are filled all the same and the
     indicators decide. */
  int null = id % 5 == 0;
  r->id = (SQLINTEGER)id;
  snprintf(r->name, sizeof r->name, "name %07ld", id);
  /* Multiples of a quarter are exact in binary, so no rounding can make two clients' values
     differ. */
  r->amount = id * 0.5 + 0.25;
  /* Row 123456 gets "23456.56": 123456 % 100000 and 123456 % 100. Five digits before the point fit
     the NUMERIC(12,2) easily. */
  snprintf(r->price, sizeof r->price, "%ld.%02ld", id % 100000, id % 100);
  r->created.year = 2024;
  r->created.month = (SQLUSMALLINT)(1 + id % 12);
  /* Months run from 1 to 12 and days stop at 28, so each combination is a real date, February
     included. */
  r->created.day = (SQLUSMALLINT)(1 + id % 28);
  r->created.hour = (SQLUSMALLINT)(id % 24);
  r->created.minute = (SQLUSMALLINT)(id % 60);
  r->created.second = (SQLUSMALLINT)(id / 60 % 60);
  /* Whole microseconds, given in nanoseconds: row 7 gets 7000. A timestamp with six decimals
     stores that without rounding. */
  r->created.fraction = (SQLUINTEGER)(id % 1000000 * 1000);
  r->flag = (unsigned char)(id % 2);
  snprintf(r->note, sizeof r->note, "inserted row %ld of the benchmark", id);
  r->ind[0] = 0;
  /* SQL_NTS tells the driver to measure the text itself. For the fixed-size types a value other
     than SQL_NULL_DATA is enough, hence 0. */
  r->ind[1] = null ? SQL_NULL_DATA : SQL_NTS;
  r->ind[2] = null ? SQL_NULL_DATA : 0;
  r->ind[3] = null ? SQL_NULL_DATA : SQL_NTS;
  r->ind[4] = null ? SQL_NULL_DATA : 0;
  r->ind[5] = null ? SQL_NULL_DATA : 0;
  r->ind[6] = null ? SQL_NULL_DATA : SQL_NTS;
}

/* Works on g_dbc; the workers end transactions on their own connections. */
static int end_transaction(SQLSMALLINT how) {
  if (failed(SQLEndTran(SQL_HANDLE_DBC, g_dbc, how), SQL_HANDLE_DBC, g_dbc, "SQLEndTran")) return -1;
  return 0;
}

/* Empties the insert table (not timed); autocommit is off from here on. */
static int insert_setup(SQLHSTMT st) {
  char sql[256];
  snprintf(sql, sizeof sql, "TRUNCATE %s", g_ins);
  TRY(SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
      SQL_HANDLE_DBC, g_dbc, "AUTOCOMMIT off");
  STMT(exec_direct(st, sql), "TRUNCATE");
  STMT(SQLFreeStmt(st, SQL_CLOSE), "SQLFreeStmt");
  return end_transaction(SQL_COMMIT);
fail:
  return -1;
}

/* What the server holds after an insert run (not timed). On MariaDB: the
 * count and the sum of a CRC-32 of each row's text (JdbcBench.java has the
 * same). */
#define MARIADB_DIGEST                                                                                       \
  "SELECT CONCAT(COUNT(*), ' ', SUM(CRC32(CONCAT_WS('|', id, IFNULL(name, '~'), IFNULL(amount, '~'), "      \
  "IFNULL(price, '~'), IFNULL(created, '~'), IFNULL(flag, '~'), IFNULL(note, '~')))))"
static int insert_digest(SQLHSTMT st, Result *res) {
  char sql[256], text[256];
  SQLLEN ind = 0;
  if (g_mariadb)
    snprintf(sql, sizeof sql, "%s FROM %s", MARIADB_DIGEST, g_ins);
  else
    snprintf(sql, sizeof sql,
             "SELECT count(*) || ' ' || md5(string_agg(b::text, ',' ORDER BY b.id)) FROM %s b", g_ins);
  STMT(SQLFreeStmt(st, SQL_CLOSE), "SQLFreeStmt");
  STMT(SQLFreeStmt(st, SQL_RESET_PARAMS), "SQLFreeStmt");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), "PARAMSET_SIZE");
  /* The array insert's count of processed rows was a variable of its own
     frame: the driver writes the count at every execution, so the pointer
     must not outlive it. */
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0), "PARAMS_PROCESSED_PTR");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0), "PARAM_STATUS_PTR");
  STMT(exec_direct(st, sql), "digest");
  STMT(SQLFetch(st), "SQLFetch digest");
  STMT(SQLGetData(st, 1, SQL_C_CHAR, text, sizeof text, &ind), "SQLGetData digest");
  uint64_t h = ROW_START;
  h_str(&h, text, strlen(text));
  res->sum = h;
  STMT(SQLFreeStmt(st, SQL_CLOSE), "SQLFreeStmt");
  if (end_transaction(SQL_COMMIT)) return -1;
  return 0;
fail:
  return -1;
}

/* Binds the addresses inside *r, so the caller can rewrite that same Row before each SQLExecute
   without binding again. The SQL types and sizes must match those in w_insert_array, or the two
   workloads would no longer do the same work. */
static int bind_insert(SQLHSTMT st, Row *r) {
  STMT(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r->id, 0, &r->ind[0]), "bind");
  STMT(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, r->name, 64, &r->ind[1]), "bind");
  STMT(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &r->amount, 0, &r->ind[2]), "bind");
  STMT(SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, r->price, 32, &r->ind[3]), "bind");
  STMT(SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, &r->created, 0,
                        &r->ind[4]), "bind");
  STMT(SQLBindParameter(st, 6, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &r->flag, 0, &r->ind[5]), "bind");
  STMT(SQLBindParameter(st, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 200, 0, r->note, 256, &r->ind[6]), "bind");
  return 0;
fail:
  return -1;
}

static char g_insert_sql[512];

/* One SQLExecute per row, all in a single transaction. Making the rows and the final commit are
   inside the measured time, as they are in w_insert_array. */
static int w_insert_each(SQLHSTMT st, Result *res) {
  Row r;
  STMT(SQLPrepare(st, (SQLCHAR *)g_insert_sql, SQL_NTS), "SQLPrepare");
  if (bind_insert(st, &r)) return -1;
  for (long id = 1; id <= g_inserts; ++id) {
    make_row(id, &r);
    STMT(SQLExecute(st), "SQLExecute");
    ++res->rows;
  }
  return end_transaction(SQL_COMMIT);
fail:
  return -1;
}

static struct {
  SQLINTEGER id[PARAMSET];
  char name[PARAMSET][64];
  double amount[PARAMSET];
  char price[PARAMSET][32];
  SQL_TIMESTAMP_STRUCT created[PARAMSET];
  unsigned char flag[PARAMSET];
  char note[PARAMSET][256];
  SQLLEN ind[7][PARAMSET];
  SQLUSMALLINT status[PARAMSET];
} g_par;

/* Same rows as w_insert_each, sent in batches of up to PARAMSET. make_row fills a Row, which is
   spread over the column arrays of g_par; these are static and so outlive the statement that has
   their addresses. */
static int w_insert_array(SQLHSTMT st, Result *res) {
  SQLULEN processed = 0;
  STMT(SQLPrepare(st, (SQLCHAR *)g_insert_sql, SQL_NTS), "SQLPrepare");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0), "PARAM_BIND_TYPE");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, g_par.status, 0), "PARAM_STATUS_PTR");
  STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), "PARAMS_PROCESSED_PTR");
  STMT(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, g_par.id, 0, g_par.ind[0]), "bind");
  STMT(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, g_par.name, 64, g_par.ind[1]), "bind");
  STMT(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, g_par.amount, 0, g_par.ind[2]), "bind");
  STMT(SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, g_par.price, 32, g_par.ind[3]), "bind");
  STMT(SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, g_par.created, 0,
                        g_par.ind[4]), "bind");
  STMT(SQLBindParameter(st, 6, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, g_par.flag, 0, g_par.ind[5]), "bind");
  STMT(SQLBindParameter(st, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 200, 0, g_par.note, 256, g_par.ind[6]), "bind");
  for (long base = 1; base <= g_inserts; base += PARAMSET) {
    /* The last batch takes what is left: for 2500 rows base is 1, 1001 and 2001, and n is 1000,
       1000 and 500. */
    long n = g_inserts - base + 1 < PARAMSET ? g_inserts - base + 1 : PARAMSET;
    for (long j = 0; j < n; ++j) {
      Row r;
      make_row(base + j, &r);
      g_par.id[j] = r.id;
      memcpy(g_par.name[j], r.name, 64);
      g_par.amount[j] = r.amount;
      memcpy(g_par.price[j], r.price, 32);
      g_par.created[j] = r.created;
      g_par.flag[j] = r.flag;
      memcpy(g_par.note[j], r.note, 256);
      for (int c = 0; c < 7; ++c) g_par.ind[c][j] = r.ind[c];
    }
    /* Set before each execute because a short last batch must not send the stale entries left
       behind it by the batch before. */
    STMT(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)n, 0), "PARAMSET_SIZE");
    STMT(SQLExecute(st), "SQLExecute (parameter array)");
    /* The return code alone isn't enough for an array: ODBC allows success with info although
       single rows failed. The processed count and then each row's status are checked, and g_fail
       is written by hand because no call failed. */
    if ((long)processed != n) {
      snprintf(g_fail, sizeof g_fail, "SQLExecute (parameter array): %lu of %ld rows processed",
               (unsigned long)processed, n);
      return -1;
    }
    for (long j = 0; j < n; ++j)
      if (g_par.status[j] != SQL_PARAM_SUCCESS && g_par.status[j] != SQL_PARAM_SUCCESS_WITH_INFO) {
        snprintf(g_fail, sizeof g_fail, "SQLExecute (parameter array): row %ld status %d", base + j,
                 (int)g_par.status[j]);
        return -1;
      }
    res->rows += n;
  }
  return end_transaction(SQL_COMMIT);
fail:
  return -1;
}

/* Opens and closes g_connects connections one after another, each on a new handle, while g_dbc
   stays open alongside. */
static int w_connect(SQLHSTMT st, Result *res) {
  (void)st;
  for (long i = 0; i < g_connects; ++i) {
    SQLHDBC d = NULL;
    TRY(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &d), SQL_HANDLE_ENV, g_env, "SQLAllocHandle");
    /* Uses failed() directly rather than TRY, since the handle must be freed before returning, and
       not before its diagnostic has been read. */
    if (failed(SQLDriverConnect(d, NULL, (SQLCHAR *)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
               SQL_HANDLE_DBC, d, "SQLDriverConnect")) {
      SQLFreeHandle(SQL_HANDLE_DBC, d);
      return -1;
    }
    SQLDisconnect(d);
    SQLFreeHandle(SQL_HANDLE_DBC, d);
    ++res->rows;
  }
  /* There is no data to hash, so the checksum stands for the number of connections made and is
     equal for any driver that made them all. */
  uint64_t h = ROW_START;
  h_i64(&h, res->rows);
  res->sum = h;
  return 0;
fail:
  return -1;
}

/* A pooled connect, "SELECT 1" and its value, and the disconnect, CONNECTS times. */
static int w_pooled_query(SQLHSTMT unused, Result *res) {
  (void)unused;
  uint64_t h = ROW_START;
  for (long i = 0; i < g_connects; ++i) {
    SQLHDBC d = NULL;
    SQLHSTMT st = NULL;
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    TRY(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &d), SQL_HANDLE_ENV, g_env, "SQLAllocHandle");
    if (failed(SQLDriverConnect(d, NULL, (SQLCHAR *)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
               SQL_HANDLE_DBC, d, "SQLDriverConnect")) {
      SQLFreeHandle(SQL_HANDLE_DBC, d);
      return -1;
    }
    TRY(SQLAllocHandle(SQL_HANDLE_STMT, d, &st), SQL_HANDLE_DBC, d, "SQLAllocHandle");
    STMT(exec_direct(st, "SELECT 1"), "SELECT 1");
    STMT(SQLFetch(st), "SQLFetch");
    STMT(SQLGetData(st, 1, SQL_C_SLONG, &v, 0, &ind), "SQLGetData");
    h_i64(&h, v);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(d);
    SQLFreeHandle(SQL_HANDLE_DBC, d);
    ++res->rows;
  }
  res->sum = h;
  return 0;
fail:
  return -1;
}

/* Hashes text columns `a` and `b` (0: none) and integer column `n` of every row. */
static int hash_catalog(SQLHSTMT st, int a, int b, int n, Result *res) {
  SQLRETURN rc;
  while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
    char text[256];
    SQLLEN ind = 0;
    SQLINTEGER v = 0;
    uint64_t h = ROW_START;
    STMT(rc, "SQLFetch (catalog)");
    int cols[2] = {a, b};
    for (int c = 0; c < 2; ++c) {
      if (!cols[c]) continue;
      /* Columns have to be asked for in ascending order, so callers pass a < b < n among those
         they use. */
      STMT(SQLGetData(st, (SQLUSMALLINT)cols[c], SQL_C_CHAR, text, sizeof text, &ind), "SQLGetData");
      if (ind == SQL_NULL_DATA) h_null(&h); else h_str(&h, text, strlen(text));
    }
    if (n) {
      STMT(SQLGetData(st, (SQLUSMALLINT)n, SQL_C_SLONG, &v, 0, &ind), "SQLGetData");
      if (ind == SQL_NULL_DATA) h_null(&h); else h_i64(&h, v);
    }
    res->sum += h;
    ++res->rows;
  }
  /* The cursor must be closed before the next catalog call on the same statement. */
  return SQL_SUCCEEDED(SQLFreeStmt(st, SQL_CLOSE)) ? 0 : -1;
fail:
  return -1;
}

static int w_catalog(SQLHSTMT st, Result *res) {
  /* PostgreSQL: schema public; MariaDB: the database as the catalog. */
  SQLCHAR *cat = (SQLCHAR *)g_catalog_name, *schema = g_catalog_name ? NULL : (SQLCHAR *)"public";
  SQLSMALLINT cat_len = cat ? SQL_NTS : 0, schema_len = schema ? SQL_NTS : 0;
  for (long i = 0; i < g_catalog; ++i) {
    STMT(SQLTables(st, cat, cat_len, schema, schema_len, (SQLCHAR *)g_table, SQL_NTS, (SQLCHAR *)"TABLE",
                   SQL_NTS), "SQLTables");
    if (hash_catalog(st, 3, 0, 0, res)) return -1;
    STMT(SQLColumns(st, cat, cat_len, schema, schema_len, (SQLCHAR *)g_table, SQL_NTS, NULL, 0), "SQLColumns");
    if (hash_catalog(st, 3, 4, 17, res)) return -1;
  }
  return 0;
fail:
  return -1;
}

/* ---- fetch_threads ---- */
typedef struct {
  /* Both barriers belong to run_threads. They also order access to `res`: the worker writes it
     between start and done, and the main thread reads it after done, so no lock is needed. */
  pthread_barrier_t *start, *done;
  long reps;
  int failed;
  char fail[2048];
  Result res;
} Worker;

static SQLRETURN set_autocommit(SQLHDBC d, int on) {
  return SQLSetConnectAttr(d, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(SQLULEN)(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
}

/* One thread: its own connection, then at each repetition fetch_bound
 * between the two barriers. A thread that failed still meets the barriers. */
static void *worker_main(void *arg) {
  Worker *w = arg;
  SQLHDBC d = NULL;
  /* Tells a connected handle from one that was merely allocated: the first must be disconnected
     before it is freed, the second just freed. */
  int open = 0;
  g_fail[0] = 0;
  if (failed(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &d), SQL_HANDLE_ENV, g_env, "SQLAllocHandle"))
    w->failed = 1;
  else if (failed(SQLDriverConnect(d, NULL, (SQLCHAR *)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, d, "SQLDriverConnect"))
    w->failed = 1;
  else if (open = 1, g_autocommit_off && failed(set_autocommit(d, 0), SQL_HANDLE_DBC, d, "AUTOCOMMIT off"))
    w->failed = 1;
  /* The loop runs its full count even after a failure. A thread that left early would leave the
     others and the main thread waiting at a barrier for good. */
  for (long rep = 0; rep < w->reps; ++rep) {
    pthread_barrier_wait(w->start);
    if (!w->failed) {
      SQLHSTMT st = NULL;
      /* The result is per repetition; without the reset the checksum would grow from one
         repetition to the next. */
      w->res.sum = 0;
      w->res.rows = 0;
      if (failed(SQLAllocHandle(SQL_HANDLE_STMT, d, &st), SQL_HANDLE_DBC, d, "SQLAllocHandle") ||
          w_fetch_bound(st, &w->res))
        w->failed = 1;
      if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
      /* The commit comes before the done barrier, so it counts in the measured time. */
      if (!w->failed && g_autocommit_off && failed(SQLEndTran(SQL_HANDLE_DBC, d, SQL_COMMIT), SQL_HANDLE_DBC, d, "SQLEndTran"))
        w->failed = 1;
    }
    pthread_barrier_wait(w->done);
  }
  if (w->failed) snprintf(w->fail, sizeof w->fail, "%s", g_fail[0] ? g_fail : "failed");
  if (open) SQLDisconnect(d);
  if (d) SQLFreeHandle(SQL_HANDLE_DBC, d);
  return NULL;
}

/* fetch_threads for `n` threads: REPS lines, or a FAIL line; 0 when it ran. */
static int run_threads(long n) {
  char name[64];
  snprintf(name, sizeof name, "fetch_threads_%ld", n);
  /* Zeroed memory matters: `failed` starts at 0 and `fail` as an empty string. */
  Worker *w = calloc((size_t)n, sizeof *w);
  pthread_t *tid = calloc((size_t)n, sizeof *tid);
  pthread_barrier_t start, done;
  int status = 0;
  long made = 0;
  if (!w || !tid) {
    printf("FAIL %s out of memory\n", name);
    free(w);
    free(tid);
    return -1;
  }
  /* The main thread takes part as well: with 4 workers each barrier opens at the fifth arrival.
     The first start therefore waits until every worker has connected or failed. */
  pthread_barrier_init(&start, NULL, (unsigned)n + 1);
  pthread_barrier_init(&done, NULL, (unsigned)n + 1);
  for (long i = 0; i < n; ++i) {
    w[i].start = &start;
    w[i].done = &done;
    w[i].reps = g_reps;
    if (pthread_create(&tid[i], NULL, worker_main, &w[i]) != 0) break;
    ++made;
  }
  if (made < n) {
    /* The barriers count n + 1: the threads made cannot go on. */
    printf("FAIL %s could start only %ld threads\n", name, made);
    fflush(stdout);
    exit(1);
  }
  for (long rep = 0; rep < g_reps && !status; ++rep) {
    pthread_barrier_wait(&start);
    /* Read just after the start barrier opens, so the time spent connecting isn't counted. */
    double t0 = now();
    pthread_barrier_wait(&done);
    double t = now() - t0;
    long rows = 0;
    for (long i = 0; i < n; ++i) {
      if (w[i].failed) {
        printf("FAIL %s thread %ld: %s\n", name, i, w[i].fail[0] ? w[i].fail : "failed");
        status = -1;
        break;
      }
      /* All threads read the same table, so thread 0 serves as the reference for the others. */
      if (w[i].res.sum != w[0].res.sum || w[i].res.rows != w[0].res.rows) {
        printf("FAIL %s thread %ld read %ld rows, checksum %016llx; thread 0 %ld rows, %016llx\n", name, i,
               w[i].res.rows, (unsigned long long)w[i].res.sum, w[0].res.rows, (unsigned long long)w[0].res.sum);
        status = -1;
        break;
      }
      rows += w[i].res.rows;
    }
    /* rows is the total of all threads (4 threads on 200000 rows print 800000), while the checksum
       is one thread's and can be compared with that of fetch_bound. */
    if (!status) printf("RESULT %s %ld %.6f %ld %016llx\n", name, rep, t, rows, (unsigned long long)w[0].res.sum);
    fflush(stdout);
    /* After a failure the other repetitions still run (the threads wait at
     * the barriers), unreported. */
    if (status)
      for (++rep; rep < g_reps; ++rep) {
        pthread_barrier_wait(&start);
        pthread_barrier_wait(&done);
      }
  }
  /* The workers use the barriers and their Worker until they return, so the joins must come before
     the destroying and freeing. */
  for (long i = 0; i < n; ++i) pthread_join(tid[i], NULL);
  pthread_barrier_destroy(&start);
  pthread_barrier_destroy(&done);
  free(w);
  free(tid);
  return status;
}

typedef struct {
  const char *name;
  int (*run)(SQLHSTMT, Result *);
  /* Nonzero makes run_once empty the table before the run, take the digest after it and reset
     autocommit at the end. */
  int insert;
} Workload;

static const Workload WORKLOADS[] = {
    {"fetch_bound", w_fetch_bound, 0}, {"fetch_getdata", w_fetch_getdata, 0},
    {"fetch_rowset", w_fetch_rowset, 0}, {"lookup", w_lookup, 0},
    {"insert_each", w_insert_each, 1}, {"insert_array", w_insert_array, 1},
    {"connect", w_connect, 0},         {"catalog", w_catalog, 0},
    {"pooled_connect", w_connect, 0},  {"pooled_query", w_pooled_query, 0},
    {"one_query", w_one_query, 0},
};

static int selected(const char *name) {
  if (!g_list)
    return strcmp(name, "fetch_threads") != 0 && strcmp(name, "one_query") != 0 &&
           strncmp(name, "pooled_", 7) != 0;
  size_t n = strlen(name);
  for (const char *p = g_list; (p = strstr(p, name)); p += n)
    if ((p == g_list || p[-1] == ',') && (p[n] == ',' || p[n] == 0)) return 1;
  return 0;
}

/* One repetition of `w` on a fresh statement; 0 when it ran. */
static int run_once(const Workload *w, long rep) {
  SQLHSTMT st = NULL;
  Result res = {0, 0};
  int rc = -1;
  /* Cleared so that a failure without its own diagnostic prints "failed" and not the text of an
     earlier one. */
  g_fail[0] = 0;
  if (failed(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st), SQL_HANDLE_DBC, g_dbc, "SQLAllocHandle")) goto out;
  if (w->insert && insert_setup(st)) goto out;
  double t0 = now();
  if (w->run(st, &res)) goto out;
  /* The clock stops here: the digest and, for the other workloads, the commit with autocommit off
     come later and aren't measured. */
  double t = now() - t0;
  if (w->insert && insert_digest(st, &res)) goto out;
  if (!w->insert && g_autocommit_off && end_transaction(SQL_COMMIT)) goto out;
  printf("RESULT %s %ld %.6f %ld %016llx\n", w->name, rep, t, res.rows, (unsigned long long)res.sum);
  fflush(stdout);
  rc = 0;
out:
  if (rc) {
    printf("FAIL %s %s\n", w->name, g_fail[0] ? g_fail : "failed");
    fflush(stdout);
    /* Ends the half-done transaction, so that the next workload on this connection doesn't inherit
       it. */
    SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
  }
  if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
  /* Done last, when the transaction has been committed or rolled back: switching autocommit on
     would commit whatever was still open. */
  if (w->insert) set_autocommit(g_dbc, !g_autocommit_off);
  return rc;
}

static void usage(void) {
  fprintf(stderr,
          "usage: odbc_bench -c CONNSTR [-w LIST] [-r REPS] [-t TABLE] [-T INSERT_TABLE]\n"
          "                  [-R ROWS] [-n LOOKUPS] [-i INSERTS] [-k CONNECTS] [-m CATALOG]\n"
          "                  [-j THREADS] [-a off] [-d mariadb -C CATALOG]\n");
  exit(64);
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *o = argv[i], *v = i + 1 < argc ? argv[i + 1] : NULL;
    if (o[0] != '-' || !o[1] || o[2] || !v) usage();
    ++i;
    switch (o[1]) {
      case 'c': g_conn = v; break;
      case 'w': g_list = v; break;
      case 't': g_table = v; break;
      case 'T': g_ins = v; break;
      case 'r': g_reps = atol(v); break;
      case 'R': g_rows = atol(v); break;
      case 'n': g_lookups = atol(v); break;
      case 'i': g_inserts = atol(v); break;
      case 'k': g_connects = atol(v); break;
      case 'm': g_catalog = atol(v); break;
      case 'j': g_threads = v; break;
      case 'C': g_catalog_name = v; break;
      case 'd':
        if (strcmp(v, "mariadb") == 0) g_mariadb = 1;
        else if (strcmp(v, "postgresql") != 0) usage();
        break;
      case 'a':
        if (strcmp(v, "off") != 0) usage();
        g_autocommit_off = 1;
        break;
      default: usage();
    }
  }
  if (!g_conn || g_reps < 1 || g_rows < 1) usage();
  snprintf(g_select, sizeof g_select, "SELECT " COLS " FROM %s", g_table);
  snprintf(g_one_select, sizeof g_one_select, "SELECT " COLS " FROM %s WHERE id <= 10", g_table);
  snprintf(g_insert_sql, sizeof g_insert_sql, "INSERT INTO %s (" COLS ") VALUES (?, ?, ?, ?, ?, ?, ?)", g_ins);

  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
  SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
  double t0 = now();
  if (failed(SQLDriverConnect(g_dbc, NULL, (SQLCHAR *)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
             SQL_HANDLE_DBC, g_dbc, "SQLDriverConnect")) {
    printf("FAIL open %s\n", g_fail);
    return 1;
  }
  printf("OPEN %.6f\n", now() - t0);
  fflush(stdout);
  int status = 0;
  if (g_autocommit_off && failed(set_autocommit(g_dbc, 0), SQL_HANDLE_DBC, g_dbc, "AUTOCOMMIT off")) {
    printf("FAIL open %s\n", g_fail);
    return 1;
  }
  for (size_t w = 0; w < sizeof WORKLOADS / sizeof *WORKLOADS; ++w) {
    if (!selected(WORKLOADS[w].name)) continue;
    for (long rep = 0; rep < g_reps; ++rep)
      if (run_once(&WORKLOADS[w], rep)) {
        status = 2;
        break;
      }
  }
  if (selected("fetch_threads"))
    for (const char *p = g_threads; *p; p += strcspn(p, ",") + (p[strcspn(p, ",")] == ',')) {
      long n = atol(p);
      if (n < 1) usage();
      if (run_threads(n)) status = 2;
    }
  SQLDisconnect(g_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, g_env);
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) printf("PEAK_RSS %ld\n", ru.ru_maxrss);
  return status;
}
