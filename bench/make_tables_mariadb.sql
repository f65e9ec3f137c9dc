-- The benchmark's tables on MariaDB, with the values of make_tables.sql:
-- mariadb --init-command="SET @rows = N" ..., with @t and @ins naming them
-- (bench/run.sh gives the statement text with the names put in).
DROP TABLE IF EXISTS :t;
DROP TABLE IF EXISTS :ins;
CREATE TABLE :t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE,
                 price DECIMAL(12,2), created DATETIME(6), flag BOOLEAN, note VARCHAR(200));
CREATE TABLE :ins LIKE :t;
-- One row in five holds NULL in every column but the key.
INSERT INTO :t
SELECT g,
       CASE WHEN g % 5 <> 0 THEN CONCAT('name ', LPAD(g, 7, '0')) END,
       CASE WHEN g % 5 <> 0 THEN g / 7e0 END,
       CASE WHEN g % 5 <> 0 THEN ROUND((g * 37 % 10000000) / 100.0, 2) END,
       CASE WHEN g % 5 <> 0 THEN TIMESTAMP '2020-01-01 00:00:00'
                                 + INTERVAL (g * 7919000 + g % 1000) MICROSECOND END,
       CASE WHEN g % 5 <> 0 THEN g % 3 = 0 END,
       CASE WHEN g % 5 <> 0 THEN LEFT(REPEAT(MD5(g), 1 + g % 6), 200) END
FROM (SELECT seq AS g FROM seq_1_to_:rows) AS s;
ANALYZE TABLE :t;
