package org.stelvane.test;

import java.lang.reflect.Method;
import java.sql.JDBCType;
import java.sql.ParameterMetaData;
import java.sql.SQLException;

/**
 * The scripted java.sql.ParameterMetaData a prepared statement returns when
 * the URL has a "params" option: one parameter for each entry of the list
 * "type:precision:scale,...", where type is a java.sql.Types number. Every
 * parameter is nullable, signed and of mode IN; its type name and class name
 * are JDBCType's name and java.lang.Object. A fault scripted for
 * ParameterMetaData.method is thrown by every call of that method.
 */
final class ScriptedParameterMetaData extends ScriptedObject {
    private final int[][] params;  // {type, precision, scale} for each parameter

    ScriptedParameterMetaData(Script script) {
        super(script, "ParameterMetaData");
        params = script.params;
    }

    private int[] param(Object[] a) throws SQLException {
        int i = (Integer) a[0];
        if (i < 1 || i > params.length)
            throw new SQLException("stvntest: no parameter " + i, "07009");
        return params[i - 1];
    }

    @Override
    protected Object answer(Method m, Object[] a) throws SQLException {
        String name = m.getName();
        if (name.equals("getParameterCount")) return params.length;
        if (name.equals("getParameterType")) return param(a)[0];
        if (name.equals("getParameterTypeName")) return JDBCType.valueOf(param(a)[0]).getName();
        if (name.equals("getPrecision")) return param(a)[1];
        if (name.equals("getScale")) return param(a)[2];
        if (name.equals("isNullable")) { param(a); return ParameterMetaData.parameterNullable; }
        if (name.equals("isSigned")) { param(a); return Boolean.TRUE; }
        if (name.equals("getParameterMode")) { param(a); return ParameterMetaData.parameterModeIn; }
        if (name.equals("getParameterClassName")) { param(a); return "java.lang.Object"; }
        return fallback(m);
    }
}
