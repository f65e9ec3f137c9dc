// The what's-this help of the setup dialog's fields and buttons.
#pragma once

namespace setup_text {

// Rich text for a what's-this box. The \n escapes make three separate code lines because they
// stand inside <pre>; elsewhere in rich text a newline counts as a space. Adjacent literals join
// without a separator, so each piece must end with its own blank.
inline constexpr const char *USER =
    "<b>User Name</b><p>The name passed to the JDBC driver as the property \"user\" of the "
    "connect properties:</p><pre>Properties p = new Properties();\np.put(\"user\", name);\n"
    "DriverManager.getConnection(url, p);</pre><p>A user name given to SQLConnect, or a UID= "
    "attribute of SQLDriverConnect, takes its place. Many JDBC drivers also accept it inside the "
    "URL, in their own syntax.</p>";
// The same precedence as for USER: the stored value is only the fallback for a connection call
// that brings none of its own.
inline constexpr const char *PASSWORD =
    "<b>Password</b><p>The password passed to the JDBC driver as the property \"password\" of the "
    "connect properties. A password given to SQLConnect, or a PWD= attribute of "
    "SQLDriverConnect, takes its place.</p>";
// The value is a Java class name with dots, not a file name; the jar that holds the class belongs
// in CLASS_PATH.
inline constexpr const char *DRIVER_CLASS =
    "<b>Driver Class</b><p>The class name passed to Class.forName() to load the JDBC driver, for "
    "example org.h2.Driver or org.postgresql.Driver; its value depends on the JDBC driver. The "
    "DRIVERCLASS= attribute of SQLDriverConnect gives it too.</p>";
// The braces in CLASSPATH={...} matter: a semicolon ends an attribute in an ODBC connection
// string, so an unbraced Windows path list would be cut at its first separator.
inline constexpr const char *CLASS_PATH =
    "<b>Class Path</b><p>The jar files needed to load the JDBC driver class, written like the "
    "Java CLASSPATH variable (\";\" between entries on Windows, \":\" on other systems). Add "
    "opens a file browser and may be used repeatedly; the order of the jar files may matter. The "
    "CLASSPATH={...} attribute of SQLDriverConnect gives it too.</p>";
inline constexpr const char *URL =
    "<b>URL</b><p>The first argument of DriverManager.getConnection(url, props); its syntax "
    "depends on the JDBC driver, for example jdbc:postgresql://host/db. The URL= attribute of "
    "SQLDriverConnect gives it too.</p>";
// The quotes of the SQL sample are escaped for C++ only; the user sees them plain. Without them
// the example would show no difference between its two statements.
inline constexpr const char *STRIP_QUOTE =
    "<b>Strip Quote</b><p>Removes double quotes around column and table names, for JDBC drivers "
    "that cannot accept them: SELECT \"A\" FROM \"T\" reaches the JDBC driver as SELECT A FROM "
    "T.</p><p>STRIP_QUOTE=0 | 1</p>";
// An answer of 1 tells an application to finish one statement before it runs the next on the same
// connection.
inline constexpr const char *SINGLE_STATEMENT =
    "<b>Single Statement</b><p>For JDBC drivers that allow one active result set but report "
    "another value from DatabaseMetaData.getMaxStatements(): "
    "SQLGetInfo(SQL_MAX_CONCURRENT_ACTIVITIES) then returns 1.</p><p>SINGLESTMT=0 | 1</p>";
// States its default because switching it off is the unusual choice.
inline constexpr const char *WITH_SCHEMA =
    "<b>With Schema</b><p>Whether schema names are returned from catalog calls, for JDBC drivers "
    "that report schema names they cannot accept in SQL. On by default.</p><p>SCHEMA=0 | 1</p>";
// With clean_metadata set, describe_test.cpp expects a VARCHAR display size of 0 to become 255 and
// one of 100000 to become 65535.
inline constexpr const char *MODIFY_METADATA =
    "<b>Modify Metadata</b><p>For JDBC drivers that return incomplete catalog results "
    "(getTypeInfo, for example): the driver completes them to the ODBC 3 layout.</p>"
    "<p>CLEAN_METADATA=0 | 1</p>";
inline constexpr const char *REUSE_CL =
    "<b>Reuse CL Object</b><p>The java.net.URLClassLoader that loads the JDBC driver is kept "
    "between connections, which makes connecting faster and cheaper. Leave it on unless "
    "connecting to several JDBC drivers fails.</p><p>REUSECL=0 | 1</p>";
// Only the braces and the marker go; the quoted literal stays, so the database must accept it as a
// plain string.
inline constexpr const char *STRIP_ESCAPE =
    "<b>Strip Escape</b><p>Removes ODBC escape sequences for JDBC drivers that do not understand "
    "them: {d '1999-02-01'} becomes '1999-02-01'.</p><p>STRIP_ESCAPE=0 | 1</p>";
inline constexpr const char *BIGINT_DEFAULT =
    "<b>BIGINT Default</b><p>For applications (Microsoft Access) that expect SQL_C_DEFAULT on an "
    "SQL_BIGINT column to return text instead of SQL_C_BIGINT.</p><p>BIGINT2CHAR=0 | 1</p>";
inline constexpr const char *ASYNC_CANCEL =
    "<b>ASYNC CANCEL</b><p>Lets SQLCancel call cancel() on the JDBC statement and result set. "
    "The driver does not do it by default because several JDBC drivers fail when it is called "
    "from another thread.</p><p>ASYNCCANCEL=0 | 1</p>";
// The connection attribute and the odbc.ini key are spelled differently, so both are given;
// XA_NAME does the same.
inline constexpr const char *ENLIST_IN_XA =
    "<b>Enlist in XA</b><p>Each connection is taken from the XA resource that the calling thread "
    "has open through the driver's XA switch (named by XA Name), so that its work belongs to the "
    "thread's XA transaction. Only for programs that run under a transaction manager.</p>"
    "<p>ENLISTINXA=0 | 1 (XA_ENLIST in odbc.ini)</p>";
inline constexpr const char *XA_NAME =
    "<b>XA Name</b><p>The name of the XA resource to enlist in: the DB= value of its XA open "
    "string. Empty: the resource the open string left unnamed.</p>"
    "<p>XACONNECT=name (XA_CONNECTION_STRING in odbc.ini)</p>";
// Empty and 0 mean the same. With n = 500, a result of 10000 rows would arrive in 20 portions.
inline constexpr const char *FETCH_SIZE =
    "<b>Fetch Size</b><p>The JDBC fetch size: Statement.setFetchSize(n) on every statement of the "
    "connection, so that large results arrive n rows at a time (PostgreSQL streams only with "
    "autocommit off). Empty or 0: the JDBC driver's own default. A whole number of rows, 0 or "
    "more.</p><p>FETCHSIZE=n</p>";
// The 8190 here is also the figure describe_test.cpp expects for an unbounded VARCHAR when no size
// is configured, so the text and that default must change together.
inline constexpr const char *LONG_SIZE =
    "<b>Long Size</b><p>The column size reported for text and binary columns without a bound of "
    "their own (PostgreSQL's text and bytea, CLOBs), for applications that size their buffers from "
    "SQLDescribeCol. Empty: 8190.</p><p>LONGSIZE=n (Max_Long_Size too)</p>";
// Off does not force tracing off for the connection: the driver section is still consulted, and
// only then is there no trace.
inline constexpr const char *TRACE =
    "<b>Trace</b><p>Writes every ODBC call on the connection (handle, key arguments, return code, "
    "time taken) and the JDBC calls the driver makes for it, with their times, to the trace file. "
    "Passwords are never written. Off: the driver section's TRACE of odbcinst.ini, else no trace."
    "</p><p>TRACE=0 | 1</p>";
// The angle brackets around uid are written as entities; as plain characters Qt's rich text would
// take them for a tag and not show the word.
inline constexpr const char *TRACE_FILE =
    "<b>Trace File</b><p>The file the trace is appended to (created with mode 0600), opened as "
    "written. Empty: the driver section's TRACEFILE, else /tmp/stvn-trace-&lt;uid&gt;.log.</p>"
    "<p>TRACEFILE=path (Trace_File too)</p>";
// The test works on what the fields show, saved or not, hence the reminder that OK is still
// needed.
inline constexpr const char *TEST =
    "<b>Test</b><p>Tries a connection with the displayed settings and reports the first error or "
    "success; it gives up after about 15 seconds. OK must still be pressed to save the "
    "settings.</p>";
inline constexpr const char *OK =
    "<b>OK</b><p>Creates or changes the data source with the displayed settings.</p>";
// Closing the dialog in another way counts as Cancel too: return_value() is 100 unless OK
// succeeded.
inline constexpr const char *CANCEL = "<b>Cancel</b><p>Leaves without changing anything.</p>";
inline constexpr const char *HELP = "<b>Help</b><p>Displays help information";
// Has no tags, unlike the other texts, so Qt's format detection shows it as plain text.
inline constexpr const char *ADD = "Use this button to add new items to the CLASSPATH";

}  // namespace setup_text
