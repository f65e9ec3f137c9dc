package org.stelvane.test;

import java.io.ByteArrayOutputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.SQLException;
import java.sql.SQLWarning;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

/**
 * One parsed test URL: the connect scenario, the options, and the faults scripted
 * for single methods. The grammar is described in tests/java/README.md.
 */
final class Script {
    static final String PREFIX = "jdbc:stvntest:";

    /** Objects whose methods can be made to fail, by the name used in option keys. */
    private static final Map<String, Class<?>> ROLES = new HashMap<String, Class<?>>();
    static {
        ROLES.put("Connection", Connection.class);
        ROLES.put("DatabaseMetaData", DatabaseMetaData.class);
        ROLES.put("PreparedStatement", java.sql.PreparedStatement.class);
        ROLES.put("ParameterMetaData", java.sql.ParameterMetaData.class);
    }

    final String url;
    final String scenario;         // "ok", "null" or "refuse"
    String logPath;                // null: no log
    boolean logSecrets;
    String product = "StvnTestDB";
    String version = "1.0";
    long sleepMillis;
    boolean batch;                 // DatabaseMetaData.supportsBatchUpdates
    boolean valid = true;          // what Connection.isValid answers while open ("valid=0": false)
    private String warnings;       // chain text for Connection.getWarnings, or null
    private final Map<String, String> faults = new HashMap<String, String>();  // "Role.method" -> error text
    private final Map<String, String> answers = new HashMap<String, String>(); // DatabaseMetaData method -> answer
    /** DatabaseMetaData method name -> "null" or the path of a rows file (see ScriptedResultSet). */
    final Map<String, String> catalogAnswers = new HashMap<String, String>();
    String searchEscape;           // getSearchStringEscape, null when not scripted
    /** {type, precision, scale} of each parameter getParameterMetaData describes; null: it returns null. */
    int[][] params;

    static boolean accepts(String url) {
        return url != null && url.startsWith(PREFIX);
    }

    /** The scenario name alone, without checking the options. */
    static String scenarioOf(String url) {
        String rest = url.substring(PREFIX.length());
        int semi = rest.indexOf(';');
        String name = semi < 0 ? rest : rest.substring(0, semi);
        return name.isEmpty() ? "ok" : name;
    }

    /** Parses and checks the whole URL; a mistake in it is reported as an SQLException. */
    static Script parse(String url) throws SQLException {
        try {
            return new Script(url);
        } catch (IllegalArgumentException e) {
            throw new SQLException("stvntest: bad URL: " + e.getMessage(), "HY000");
        }
    }

    private Script(String url) {
        this.url = url;
        scenario = scenarioOf(url);
        if (!scenario.equals("ok") && !scenario.equals("null") && !scenario.equals("refuse"))
            throw new IllegalArgumentException("unknown scenario '" + scenario + "'");
        String[] parts = url.substring(PREFIX.length()).split(";", -1);
        for (int i = 1; i < parts.length; i++) {
            if (parts[i].isEmpty()) continue;
            int eq = parts[i].indexOf('=');
            if (eq <= 0) throw new IllegalArgumentException("'" + parts[i] + "' is not key=value");
            option(parts[i].substring(0, eq), parts[i].substring(eq + 1));
        }
    }

    private void option(String key, String value) {
        if (key.equals("log")) logPath = decode(value);
        else if (key.equals("logsecrets")) logSecrets = value.equals("1");
        else if (key.equals("product")) product = decode(value);
        else if (key.equals("version")) version = decode(value);
        else if (key.equals("sleep")) sleepMillis = number(value);
        else if (key.equals("batch")) batch = value.equals("1");
        else if (key.equals("valid")) valid = !value.equals("0");
        else if (key.equals("warnings")) { chain(value, true); warnings = value; }
        else if (key.equals("escape")) searchEscape = decode(value);
        else if (key.equals("params")) params = params(value);
        else if (key.startsWith("rows.") && isMethodKey("DatabaseMetaData." + key.substring(5)))
            catalogAnswers.put(key.substring(5), decode(value));
        else if (isMethodKey(key)) { error(value); faults.put(key, value); }
        else if (key.startsWith("answer.") && isMethodKey("DatabaseMetaData." + key.substring(7)))
            answers.put(key.substring(7), decode(value));
        else throw new IllegalArgumentException("unknown option '" + key + "'");
    }

    private static boolean isMethodKey(String key) {
        if (key.equals("Driver.connect")) return true;
        int dot = key.indexOf('.');
        Class<?> role = dot < 0 ? null : ROLES.get(key.substring(0, dot));
        if (role == null) return false;
        for (Method m : role.getMethods())
            if (m.getName().equals(key.substring(dot + 1))) return true;
        return false;
    }

    /** Throws the fault scripted for role.method, if any; a fresh exception each time. */
    void raise(String role, String method) throws SQLException {
        String text = faults.get(role + "." + method);
        if (text == null) return;
        Throwable t = error(text);
        if (t instanceof SQLException) throw (SQLException) t;
        if (t instanceof Error) throw (Error) t;
        throw (RuntimeException) t;
    }

    /**
     * The scripted answer of a DatabaseMetaData method (every overload, whatever
     * its arguments) as a value of the method's return type, or null when none
     * is scripted. int methods take a decimal number, boolean methods "true".
     */
    Object answer(Method m) {
        String text = answers.get(m.getName());
        if (text == null) return null;
        Class<?> t = m.getReturnType();
        if (t == int.class) return (int) number(text);
        if (t == boolean.class) return Boolean.valueOf(text.equals("true"));
        return text;
    }

    /** A fresh copy of the connection's warning chain, or null. */
    SQLWarning warnings() {
        return warnings == null ? null : (SQLWarning) chain(warnings, true);
    }

    /** "runtime[:message]", "oom[:message]" or a chain "state,code[,message]|...". */
    private static Throwable error(String text) {
        if (text.equals("oom")) return new OutOfMemoryError();
        if (text.startsWith("oom:")) return new OutOfMemoryError(decode(text.substring(4)));
        if (text.equals("runtime")) return new RuntimeException();
        if (text.startsWith("runtime:")) return new RuntimeException(decode(text.substring(8)));
        return chain(text, false);
    }

    private static SQLException chain(String text, boolean warning) {
        SQLException head = null;
        for (String entry : text.split("\\|", -1)) {
            String[] f = entry.split(",", 3);
            if (f.length < 2) throw new IllegalArgumentException("'" + entry + "' is not state,code[,message]");
            String state = f[0].isEmpty() ? null : decode(f[0]);
            int code = (int) number(f[1]);
            String message = f.length == 3 ? decode(f[2]) : null;
            SQLException e = warning ? new SQLWarning(message, state, code) : new SQLException(message, state, code);
            if (head == null) head = e;
            else head.setNextException(e);  // appends at the end of the chain
        }
        return head;
    }

    /** "type:precision:scale,..." (an empty list is no parameters). */
    private static int[][] params(String text) {
        if (text.isEmpty()) return new int[0][];
        String[] entries = text.split(",", -1);
        int[][] out = new int[entries.length][];
        for (int i = 0; i < entries.length; i++) {
            String[] f = entries[i].split(":", -1);
            if (f.length != 3) throw new IllegalArgumentException("'" + entries[i] + "' is not type:precision:scale");
            out[i] = new int[] {(int) number(f[0]), (int) number(f[1]), (int) number(f[2])};
            try {
                java.sql.JDBCType.valueOf(out[i][0]);
            } catch (IllegalArgumentException e) {
                throw new IllegalArgumentException("'" + f[0] + "' is not a java.sql.Types number");
            }
        }
        return out;
    }

    private static long number(String text) {
        try {
            return Long.parseLong(text);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("'" + text + "' is not a number");
        }
    }

    /** Turns %XX escapes (UTF-8 bytes) into characters; other characters stay as they are. */
    static String decode(String text) {
        if (text.indexOf('%') < 0) return text;
        StringBuilder out = new StringBuilder();
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '%') {
                if (i + 2 >= text.length()) throw new IllegalArgumentException("bad escape in '" + text + "'");
                int hi = Character.digit(text.charAt(i + 1), 16), lo = Character.digit(text.charAt(i + 2), 16);
                if (hi < 0 || lo < 0) throw new IllegalArgumentException("bad escape in '" + text + "'");
                bytes.write(hi * 16 + lo);
                i += 2;
                continue;
            }
            if (bytes.size() > 0) {
                out.append(new String(bytes.toByteArray(), StandardCharsets.UTF_8));
                bytes.reset();
            }
            out.append(c);
        }
        out.append(new String(bytes.toByteArray(), StandardCharsets.UTF_8));
        return out.toString();
    }

    /** Appends one line to the log file named in the URL (UTF-8, line breaks in it shown as \n and \r). */
    void log(String line) {
        if (logPath == null) return;
        String text = line.replace("\n", "\\n").replace("\r", "\\r") + "\n";
        synchronized (Script.class) {
            try (OutputStream out = new FileOutputStream(logPath, true)) {
                out.write(text.getBytes(StandardCharsets.UTF_8));
            } catch (IOException e) {
                throw new UncheckedIOException("stvntest: cannot write the log " + logPath, e);
            }
        }
    }
}
