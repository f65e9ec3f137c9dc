package org.stelvane.test;

import java.io.FileWriter;
import java.io.IOException;
import java.io.PrintWriter;
import java.sql.Connection;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.util.HashMap;
import java.util.Map;
import java.util.logging.Logger;
import javax.sql.ConnectionEventListener;
import javax.sql.StatementEventListener;
import javax.sql.XAConnection;
import javax.sql.XADataSource;
import javax.transaction.xa.XAException;
import javax.transaction.xa.XAResource;
import javax.transaction.xa.Xid;

/**
 * An XADataSource whose resource manager does what its URL says, for the XA
 * outcomes a real database does not give on demand. The URL (set with setURL)
 * is "xa:" followed by ";"-separated options:
 *
 *   log=PATH            one line per XAResource call: "start flags=N", "commit onePhase=true", ...
 *   METHOD=xa:CODE      that XAResource method throws XAException(CODE)
 *   METHOD=runtime:TEXT that method throws RuntimeException(TEXT)
 *   prepare=N           prepare returns N
 *   recover=N           every recover call returns the same N Xids (format 7, "r0".., "b")
 *   getConnection=null  XAConnection.getConnection returns null
 */
public final class ScriptedXADataSource implements XADataSource {
    private String url = "";
    private PrintWriter logWriter;
    private int loginTimeout;

    public void setURL(String url) {
        this.url = url == null ? "" : url;
    }

    static Map<String, String> options(String url) {
        Map<String, String> o = new HashMap<>();
        String body = url.startsWith("xa:") ? url.substring(3) : url;
        for (String part : body.split(";")) {
            int eq = part.indexOf('=');
            if (eq > 0) o.put(part.substring(0, eq), part.substring(eq + 1));
        }
        return o;
    }

    @Override
    public XAConnection getXAConnection() throws SQLException {
        return getXAConnection(null, null);
    }

    @Override
    public XAConnection getXAConnection(String user, String password) throws SQLException {
        return new Conn(options(url));
    }

    @Override
    public PrintWriter getLogWriter() {
        return logWriter;
    }

    @Override
    public void setLogWriter(PrintWriter out) {
        logWriter = out;
    }

    @Override
    public void setLoginTimeout(int seconds) {
        loginTimeout = seconds;
    }

    @Override
    public int getLoginTimeout() {
        return loginTimeout;
    }

    @Override
    public Logger getParentLogger() throws SQLFeatureNotSupportedException {
        throw new SQLFeatureNotSupportedException();
    }

    private static final class Conn implements XAConnection {
        private final Map<String, String> o;

        Conn(Map<String, String> o) {
            this.o = o;
        }

        @Override
        public XAResource getXAResource() {
            return new Resource(o);
        }

        @Override
        public Connection getConnection() throws SQLException {
            if ("null".equals(o.get("getConnection"))) return null;
            throw new SQLException("the scripted XA data source has no connections", "HY000");
        }

        @Override
        public void close() {
        }

        @Override
        public void addConnectionEventListener(ConnectionEventListener l) {
        }

        @Override
        public void removeConnectionEventListener(ConnectionEventListener l) {
        }

        @Override
        public void addStatementEventListener(StatementEventListener l) {
        }

        @Override
        public void removeStatementEventListener(StatementEventListener l) {
        }
    }

    private static final class Resource implements XAResource {
        private final Map<String, String> o;

        Resource(Map<String, String> o) {
            this.o = o;
        }

        private void call(String method, String detail) throws XAException {
            String path = o.get("log");
            if (path != null) {
                try (FileWriter w = new FileWriter(path, true)) {
                    w.write(method + " " + detail + "\n");
                } catch (IOException ignored) {
                }
            }
            String fault = o.get(method);
            if (fault == null) return;
            if (fault.startsWith("xa:")) {
                XAException e = new XAException("scripted " + method + " failure");
                e.errorCode = Integer.parseInt(fault.substring(3));
                throw e;
            }
            if (fault.startsWith("runtime:")) throw new RuntimeException(fault.substring(8));
        }

        private static String text(Xid xid) {
            return xid.getFormatId() + ":" + new String(xid.getGlobalTransactionId()) + ":"
                    + new String(xid.getBranchQualifier());
        }

        @Override
        public void start(Xid xid, int flags) throws XAException {
            call("start", "xid=" + text(xid) + " flags=" + flags);
        }

        @Override
        public void end(Xid xid, int flags) throws XAException {
            call("end", "xid=" + text(xid) + " flags=" + flags);
        }

        @Override
        public int prepare(Xid xid) throws XAException {
            call("prepare", "xid=" + text(xid));
            String v = o.get("prepare");
            return v == null || v.contains(":") ? XA_OK : Integer.parseInt(v);
        }

        @Override
        public void commit(Xid xid, boolean onePhase) throws XAException {
            call("commit", "xid=" + text(xid) + " onePhase=" + onePhase);
        }

        @Override
        public void rollback(Xid xid) throws XAException {
            call("rollback", "xid=" + text(xid));
        }

        @Override
        public void forget(Xid xid) throws XAException {
            call("forget", "xid=" + text(xid));
        }

        @Override
        public Xid[] recover(int flags) throws XAException {
            call("recover", "flags=" + flags);
            String v = o.get("recover");
            int n = v == null || v.contains(":") ? 0 : Integer.parseInt(v);
            Xid[] out = new Xid[n];
            for (int i = 0; i < n; ++i) out[i] = new TestXid(7, ("r" + i).getBytes(), "b".getBytes());
            return out;
        }

        @Override
        public boolean isSameRM(XAResource other) {
            return other == this;
        }

        @Override
        public int getTransactionTimeout() {
            return 0;
        }

        @Override
        public boolean setTransactionTimeout(int seconds) {
            return false;
        }
    }
}
