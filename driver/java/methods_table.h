// The platform classes and methods the driver calls, as lists that
// methods.h and methods_jdbc.cpp expand. Each class is found once per
// process and kept as a global reference; each method ID is looked up once.
#pragma once

// X(id, "slash/form/name")
#define STVN_JAVA_CLASSES(X)                                    \
  X(Connection, "java/sql/Connection")                          \
  X(Statement, "java/sql/Statement")                            \
  X(PreparedStatement, "java/sql/PreparedStatement")            \
  X(CallableStatement, "java/sql/CallableStatement")            \
  X(ResultSet, "java/sql/ResultSet")                            \
  X(ResultSetMetaData, "java/sql/ResultSetMetaData")            \
  X(ParameterMetaData, "java/sql/ParameterMetaData")            \
  X(DatabaseMetaData, "java/sql/DatabaseMetaData")              \
  X(SqlDate, "java/sql/Date")                                   \
  X(SqlTime, "java/sql/Time")                                   \
  X(SqlTimestamp, "java/sql/Timestamp")                         \
  X(Blob, "java/sql/Blob")                                      \
  X(BatchUpdateException, "java/sql/BatchUpdateException")      \
  X(BigDecimal, "java/math/BigDecimal")                          \
  X(LocalDate, "java/time/LocalDate")                            \
  X(LocalDateTime, "java/time/LocalDateTime")                    \
  X(LocalTime, "java/time/LocalTime")                            \
  X(SQLException, "java/sql/SQLException")                      \
  X(SQLWarning, "java/sql/SQLWarning")                          \
  X(SQLTimeoutException, "java/sql/SQLTimeoutException")        \
  X(SQLFeatureNotSupportedException, "java/sql/SQLFeatureNotSupportedException") \
  X(Driver, "java/sql/Driver")                                  \
  X(DriverManager, "java/sql/DriverManager")                    \
  X(Throwable, "java/lang/Throwable")                           \
  X(NoSuchMethodError, "java/lang/NoSuchMethodError")           \
  X(OutOfMemoryError, "java/lang/OutOfMemoryError")             \
  X(Class, "java/lang/Class")                                   \
  X(String, "java/lang/String")                                 \
  X(System, "java/lang/System")                                 \
  X(File, "java/io/File")                                       \
  X(URI, "java/net/URI")                                        \
  X(URL, "java/net/URL")                                        \
  X(URLClassLoader, "java/net/URLClassLoader")                  \
  X(SocketTimeoutException, "java/net/SocketTimeoutException")  \
  X(Properties, "java/util/Properties")

#define STVN_S "Ljava/lang/String;"
#define STVN_RS "Ljava/sql/ResultSet;"

// The exported mid_ family: X(function, class id, "method", "signature").
// Statement methods that plain Statement objects are also given are taken
// from java.sql.Statement, which declares them.
#define STVN_MID_METHODS(X)                                                                    \
  X(mid_PrepareStatement_sql, Connection, "prepareStatement", "(" STVN_S ")Ljava/sql/PreparedStatement;") \
  X(mid_PrepareStatementEx_sql, Connection, "prepareStatement", "(" STVN_S "II)Ljava/sql/PreparedStatement;") \
  X(mid_CallStatement_sql, Connection, "prepareCall", "(" STVN_S ")Ljava/sql/CallableStatement;") \
  X(mid_CallStatementEx_sql, Connection, "prepareCall", "(" STVN_S "II)Ljava/sql/CallableStatement;") \
  X(mid_CreateStatement_sql, Connection, "createStatement", "()Ljava/sql/Statement;")          \
  X(mid_CreateStatementEx_sql, Connection, "createStatement", "(II)Ljava/sql/Statement;")      \
  X(mid_getMetaData, Connection, "getMetaData", "()Ljava/sql/DatabaseMetaData;")              \
  X(mid_connectionClose, Connection, "close", "()V")                                         \
  X(mid_commit, Connection, "commit", "()V")                                                 \
  X(mid_rollback, Connection, "rollback", "()V")                                             \
  X(mid_setAutoCommit, Connection, "setAutoCommit", "(Z)V")                                  \
  X(mid_getAutoCommit, Connection, "getAutoCommit", "()Z")                                   \
  X(mid_getTransactionIsolation, Connection, "getTransactionIsolation", "()I")               \
  X(mid_setTransactionIsolation, Connection, "setTransactionIsolation", "(I)V")              \
  X(mid_getCatalog, Connection, "getCatalog", "()" STVN_S)                                    \
  X(mid_Connection_getWarnings, Connection, "getWarnings", "()Ljava/sql/SQLWarning;")         \
  X(mid_Connection_clearWarnings, Connection, "clearWarnings", "()V")                        \
  X(mid_execute_sql, Statement, "execute", "(" STVN_S ")Z")                                   \
  X(mid_getMoreResults, Statement, "getMoreResults", "()Z")                                  \
  X(mid_moreResults, Statement, "getMoreResults", "()Z")                                     \
  X(mid_getUpdateCount, Statement, "getUpdateCount", "()I")                                  \
  X(mid_getResultSet, Statement, "getResultSet", "()" STVN_RS)                                \
  X(mid_Statement_close, Statement, "close", "()V")                                          \
  X(mid_setCursorName, Statement, "setCursorName", "(" STVN_S ")V")                           \
  X(mid_cancel_stmt, Statement, "cancel", "()V")                                             \
  X(mid_Statement_getWarnings, Statement, "getWarnings", "()Ljava/sql/SQLWarning;")           \
  X(mid_Statement_clearWarnings, Statement, "clearWarnings", "()V")                          \
  X(mid_executeQuery, PreparedStatement, "executeQuery", "()" STVN_RS)                        \
  X(mid_execute, PreparedStatement, "execute", "()Z")                                        \
  X(mid_setInt, PreparedStatement, "setInt", "(II)V")                                        \
  X(mid_setFloat, PreparedStatement, "setFloat", "(IF)V")                                    \
  X(mid_setDouble, PreparedStatement, "setDouble", "(ID)V")                                  \
  X(mid_setString, PreparedStatement, "setString", "(I" STVN_S ")V")                          \
  X(mid_setTimestamp, PreparedStatement, "setTimestamp", "(ILjava/sql/Timestamp;)V")         \
  X(mid_setTime, PreparedStatement, "setTime", "(ILjava/sql/Time;)V")                        \
  X(mid_setDate, PreparedStatement, "setDate", "(ILjava/sql/Date;)V")                        \
  X(mid_setBytes, PreparedStatement, "setBytes", "(I[B)V")                                   \
  X(mid_setNull, PreparedStatement, "setNull", "(II)V")                                      \
  X(mid_setBoolean, PreparedStatement, "setBoolean", "(IZ)V")                                \
  X(mid_setLong, PreparedStatement, "setLong", "(IJ)V")                                      \
  X(mid_setShort, PreparedStatement, "setShort", "(IS)V")                                    \
  X(mid_setByte, PreparedStatement, "setByte", "(IB)V")                                      \
  X(mid_setBigDecimal, PreparedStatement, "setBigDecimal", "(ILjava/math/BigDecimal;)V")     \
  X(mid_setObject, PreparedStatement, "setObject", "(ILjava/lang/Object;)V")                 \
  X(mid_setObject_typed, PreparedStatement, "setObject", "(ILjava/lang/Object;I)V")          \
  X(mid_registerOutParameter, CallableStatement, "registerOutParameter", "(II)V")            \
  X(mid_addBatch, PreparedStatement, "addBatch", "()V")                                      \
  X(mid_executeBatch, Statement, "executeBatch", "()[I")                                     \
  X(mid_clearBatch, Statement, "clearBatch", "()V")                                          \
  X(mid_supportsBatchUpdates, DatabaseMetaData, "supportsBatchUpdates", "()Z")               \
  X(mid_ps_getMetaData, PreparedStatement, "getMetaData", "()Ljava/sql/ResultSetMetaData;")  \
  X(mid_getParameterMetaData, PreparedStatement, "getParameterMetaData", "()Ljava/sql/ParameterMetaData;") \
  X(mid_getBigDecimal, ResultSet, "getBigDecimal", "(I)Ljava/math/BigDecimal;")              \
  X(mid_getBoolean, ResultSet, "getBoolean", "(I)Z")                                         \
  X(mid_getByte, ResultSet, "getByte", "(I)B")                                               \
  X(mid_getBytes, ResultSet, "getBytes", "(I)[B")                                            \
  X(mid_getDate, ResultSet, "getDate", "(I)Ljava/sql/Date;")                                 \
  X(mid_getDouble, ResultSet, "getDouble", "(I)D")                                           \
  X(mid_getFloat, ResultSet, "getFloat", "(I)F")                                             \
  X(mid_getInt, ResultSet, "getInt", "(I)I")                                                 \
  X(mid_getLong, ResultSet, "getLong", "(I)J")                                               \
  X(mid_getShort, ResultSet, "getShort", "(I)S")                                             \
  X(mid_getString, ResultSet, "getString", "(I)" STVN_S)                                      \
  X(getString_int, ResultSet, "getString", "(I)" STVN_S)                                      \
  X(mid_getTime, ResultSet, "getTime", "(I)Ljava/sql/Time;")                                 \
  X(mid_getTimestamp, ResultSet, "getTimestamp", "(I)Ljava/sql/Timestamp;")                  \
  X(mid_getBlob, ResultSet, "getBlob", "(I)Ljava/sql/Blob;")                                 \
  X(mid_rs_close, ResultSet, "close", "()V")                                                 \
  X(mid_getCursorName, ResultSet, "getCursorName", "()" STVN_S)                               \
  X(mid_cancel_rs, ResultSet, "cancelRowUpdates", "()V")                                     \
  X(mid_wasNull, ResultSet, "wasNull", "()Z")                                                \
  X(next_void, ResultSet, "next", "()Z")                                                     \
  X(mid_previous, ResultSet, "previous", "()Z")                                              \
  X(mid_first, ResultSet, "first", "()Z")                                                    \
  X(mid_last, ResultSet, "last", "()Z")                                                      \
  X(mid_absolute, ResultSet, "absolute", "(I)Z")                                             \
  X(mid_relative, ResultSet, "relative", "(I)Z")                                             \
  X(getMetaData_void, ResultSet, "getMetaData", "()Ljava/sql/ResultSetMetaData;")            \
  X(mid_ResultSet_getWarnings, ResultSet, "getWarnings", "()Ljava/sql/SQLWarning;")           \
  X(mid_ResultSet_clearWarnings, ResultSet, "clearWarnings", "()V")                          \
  X(getColumnCount_void, ResultSetMetaData, "getColumnCount", "()I")                         \
  X(mid_getColumnName, ResultSetMetaData, "getColumnName", "(I)" STVN_S)                      \
  X(mid_getColumnLabel, ResultSetMetaData, "getColumnLabel", "(I)" STVN_S)                    \
  X(mid_getCatalogName, ResultSetMetaData, "getCatalogName", "(I)" STVN_S)                    \
  X(mid_getSchemaName, ResultSetMetaData, "getSchemaName", "(I)" STVN_S)                      \
  X(mid_getTableName, ResultSetMetaData, "getTableName", "(I)" STVN_S)                        \
  X(mid_getColumnTypeName, ResultSetMetaData, "getColumnTypeName", "(I)" STVN_S)              \
  X(mid_getColumnType, ResultSetMetaData, "getColumnType", "(I)I")                           \
  X(mid_getColumnDisplaySize, ResultSetMetaData, "getColumnDisplaySize", "(I)I")             \
  X(mid_getScale, ResultSetMetaData, "getScale", "(I)I")                                     \
  X(mid_getPrecision, ResultSetMetaData, "getPrecision", "(I)I")                             \
  X(mid_isNullable, ResultSetMetaData, "isNullable", "(I)I")                                 \
  X(mid_isSearchable, ResultSetMetaData, "isSearchable", "(I)Z")                             \
  X(mid_isWritable, ResultSetMetaData, "isWritable", "(I)Z")                                 \
  X(mid_isSigned, ResultSetMetaData, "isSigned", "(I)Z")                                     \
  X(getParameterCount_void, ParameterMetaData, "getParameterCount", "()I")                   \
  X(mid_getParameterType, ParameterMetaData, "getParameterType", "(I)I")                     \
  X(mid_getParameterTypeName, ParameterMetaData, "getParameterTypeName", "(I)" STVN_S)        \
  X(mid_getScaleParam, ParameterMetaData, "getScale", "(I)I")                                \
  X(mid_getPrecisionParam, ParameterMetaData, "getPrecision", "(I)I")                        \
  X(mid_isNullableParam, ParameterMetaData, "isNullable", "(I)I")                            \
  X(mid_isSignedParam, ParameterMetaData, "isSigned", "(I)Z")                                \
  X(mid_getTables, DatabaseMetaData, "getTables", "(" STVN_S STVN_S STVN_S "[" STVN_S ")" STVN_RS) \
  X(mid_getColumns, DatabaseMetaData, "getColumns", "(" STVN_S STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getColumnPrivileges, DatabaseMetaData, "getColumnPrivileges", "(" STVN_S STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getProcedureColumns, DatabaseMetaData, "getProcedureColumns", "(" STVN_S STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getTablePrivileges, DatabaseMetaData, "getTablePrivileges", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getPrimaryKeys, DatabaseMetaData, "getPrimaryKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getExportedKeys, DatabaseMetaData, "getExportedKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getImportedKeys, DatabaseMetaData, "getImportedKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getProcedures, DatabaseMetaData, "getProcedures", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getVersionColumns, DatabaseMetaData, "getVersionColumns", "(" STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getCrossReference, DatabaseMetaData, "getCrossReference", "(" STVN_S STVN_S STVN_S STVN_S STVN_S STVN_S ")" STVN_RS) \
  X(mid_getIndexInfo, DatabaseMetaData, "getIndexInfo", "(" STVN_S STVN_S STVN_S "ZZ)" STVN_RS) \
  X(mid_getBestRowIdentifier, DatabaseMetaData, "getBestRowIdentifier", "(" STVN_S STVN_S STVN_S "IZ)" STVN_RS) \
  X(mid_getSchemas, DatabaseMetaData, "getSchemas", "()" STVN_RS)                             \
  X(mid_getCatalogs, DatabaseMetaData, "getCatalogs", "()" STVN_RS)                           \
  X(mid_getTypeInfo, DatabaseMetaData, "getTypeInfo", "()" STVN_RS)                           \
  X(mid_getYear, SqlDate, "getYear", "()I")                                                  \
  X(mid_getMonth, SqlDate, "getMonth", "()I")                                                \
  X(mid_d_getDate, SqlDate, "getDate", "()I")                                                \
  X(mid_d_init, SqlDate, "<init>", "(III)V")                                                 \
  X(mid_getHour, SqlTime, "getHours", "()I")                                                 \
  X(mid_getMinute, SqlTime, "getMinutes", "()I")                                             \
  X(mid_getSecond, SqlTime, "getSeconds", "()I")                                             \
  X(mid_t_init, SqlTime, "<init>", "(III)V")                                                 \
  X(mid_ts_getYear, SqlTimestamp, "getYear", "()I")                                          \
  X(mid_ts_getMonth, SqlTimestamp, "getMonth", "()I")                                        \
  X(mid_ts_getDate, SqlTimestamp, "getDate", "()I")                                          \
  X(mid_ts_getHours, SqlTimestamp, "getHours", "()I")                                        \
  X(mid_ts_getMinutes, SqlTimestamp, "getMinutes", "()I")                                    \
  X(mid_ts_getSeconds, SqlTimestamp, "getSeconds", "()I")                                    \
  X(mid_ts_getNanos, SqlTimestamp, "getNanos", "()I")                                        \
  X(mid_ts_init, SqlTimestamp, "<init>", "(IIIIIII)V")                                       \
  X(mid_getBlobLength, Blob, "length", "()J")                                                \
  X(mid_getBlobBytes, Blob, "getBytes", "(JI)[B")

// Methods the driver's own Java plumbing uses (not exported):
// X(id, class id, "method", "signature", is_static).
#define STVN_INTERNAL_METHODS(X)                                                               \
  X(Throwable_getMessage, Throwable, "getMessage", "()" STVN_S, false)                        \
  X(Throwable_toString, Throwable, "toString", "()" STVN_S, false)                            \
  X(Throwable_getCause, Throwable, "getCause", "()Ljava/lang/Throwable;", false)              \
  X(SQLException_getSQLState, SQLException, "getSQLState", "()" STVN_S, false)                \
  X(SQLException_getErrorCode, SQLException, "getErrorCode", "()I", false)                   \
  X(SQLException_getNextException, SQLException, "getNextException", "()Ljava/sql/SQLException;", false) \
  X(SQLWarning_getNextWarning, SQLWarning, "getNextWarning", "()Ljava/sql/SQLWarning;", false) \
  X(Class_forName, Class, "forName", "(" STVN_S "ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true) \
  X(System_getProperty, System, "getProperty", "(" STVN_S ")" STVN_S, true)                   \
  X(System_gc, System, "gc", "()V", true)                                                    \
  X(File_init, File, "<init>", "(" STVN_S ")V", false)                                        \
  X(File_toURI, File, "toURI", "()Ljava/net/URI;", false)                                    \
  X(URI_toURL, URI, "toURL", "()Ljava/net/URL;", false)                                      \
  X(URLClassLoader_init, URLClassLoader, "<init>", "([Ljava/net/URL;)V", false)              \
  X(BigDecimal_init_string, BigDecimal, "<init>", "(" STVN_S ")V", false)                    \
  X(LocalDate_of, LocalDate, "of", "(III)Ljava/time/LocalDate;", true)                      \
  X(LocalDateTime_of, LocalDateTime, "of", "(IIIIIII)Ljava/time/LocalDateTime;", true)       \
  X(LocalTime_of, LocalTime, "of", "(IIII)Ljava/time/LocalTime;", true)                     \
  X(BatchUpdateException_getUpdateCounts, BatchUpdateException, "getUpdateCounts", "()[I", false) \
  X(Properties_init, Properties, "<init>", "()V", false)                                     \
  X(Properties_setProperty, Properties, "setProperty", "(" STVN_S STVN_S ")Ljava/lang/Object;", false) \
  X(Properties_clear, Properties, "clear", "()V", false)                                     \
  X(Driver_acceptsURL, Driver, "acceptsURL", "(" STVN_S ")Z", false)                          \
  X(Driver_connect, Driver, "connect", "(" STVN_S "Ljava/util/Properties;)Ljava/sql/Connection;", false) \
  X(Statement_setQueryTimeout, Statement, "setQueryTimeout", "(I)V", false)                  \
  X(Statement_setMaxRows, Statement, "setMaxRows", "(I)V", false)                            \
  X(Statement_setFetchSize, Statement, "setFetchSize", "(I)V", false)                        \
  X(ResultSet_getRow, ResultSet, "getRow", "()I", false)                                     \
  X(Connection_isValid, Connection, "isValid", "(I)Z", false)                                \
  X(Connection_setNetworkTimeout, Connection, "setNetworkTimeout", "(Ljava/util/concurrent/Executor;I)V", false) \
  X(Connection_abort, Connection, "abort", "(Ljava/util/concurrent/Executor;)V", false)      \
  X(Connection_close, Connection, "close", "()V", false)
