package org.stelvane.test;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.util.Arrays;

/**
 * Behaviour shared by every scripted JDBC object (a proxy over one java.sql
 * interface): each call is logged as "Role.method args", then the fault scripted
 * for Role.method is thrown if there is one, else the subclass answers.
 */
abstract class ScriptedObject implements InvocationHandler {
    private static final Object[] NO_ARGS = new Object[0];

    final Script script;
    final String role;

    ScriptedObject(Script script, String role) {
        this.script = script;
        this.role = role;
    }

    static <T> T proxy(Class<T> iface, ScriptedObject handler) {
        return iface.cast(Proxy.newProxyInstance(ScriptedObject.class.getClassLoader(),
                new Class<?>[] {iface}, handler));
    }

    @Override
    public final synchronized Object invoke(Object proxy, Method m, Object[] args) throws Throwable {
        if (m.getDeclaringClass() == Object.class) {
            if (m.getName().equals("equals")) return proxy == args[0];
            if (m.getName().equals("hashCode")) return System.identityHashCode(proxy);
            return "stvntest " + role;
        }
        if (args == null) args = NO_ARGS;
        StringBuilder line = new StringBuilder(role).append('.').append(m.getName());
        for (Object a : args)
            line.append(' ').append(a instanceof Object[] ? Arrays.toString((Object[]) a)
                    : a instanceof int[] ? Arrays.toString((int[]) a) : String.valueOf(a));
        script.log(line.toString());
        script.raise(role, m.getName());
        return answer(m, args);
    }

    /** The answer of a call that has no scripted fault. */
    protected abstract Object answer(Method m, Object[] args) throws SQLException;

    /** Default answer: zero, false or null by return type; methods returning other objects are not scripted. */
    protected final Object fallback(Method m) throws SQLException {
        Class<?> t = m.getReturnType();
        if (t == void.class || t == String.class) return null;
        if (t == boolean.class) return Boolean.FALSE;
        if (t == int.class) return 0;
        if (t == long.class) return 0L;
        if (t == short.class) return (short) 0;
        if (t == byte.class) return (byte) 0;
        if (t == double.class) return 0.0;
        if (t == float.class) return 0.0f;
        if (t == char.class) return '\0';
        throw new SQLFeatureNotSupportedException("stvntest: " + role + "." + m.getName() + " is not scripted");
    }
}
