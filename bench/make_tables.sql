-- The benchmark's tables, made on the server: psql -v rows=N -v t=NAME -v ins=NAME
DROP TABLE IF EXISTS :t;
DROP TABLE IF EXISTS :ins;
CREATE TABLE :t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION,
                 price NUMERIC(12,2), created TIMESTAMP, flag BOOLEAN, note VARCHAR(200));
CREATE TABLE :ins (LIKE :t INCLUDING ALL);
-- One row in five holds NULL in every column but the key.
INSERT INTO :t
SELECT g,
       CASE WHEN g % 5 <> 0 THEN 'name ' || lpad(g::text, 7, '0') END,
       CASE WHEN g % 5 <> 0 THEN g / 7.0::double precision END,
       CASE WHEN g % 5 <> 0 THEN round((g * 37 % 10000000) / 100.0, 2) END,
       CASE WHEN g % 5 <> 0 THEN timestamp '2020-01-01' + (g::bigint * 7919) * interval '1 millisecond'
                                 + (g % 1000) * interval '1 microsecond' END,
       CASE WHEN g % 5 <> 0 THEN g % 3 = 0 END,
       CASE WHEN g % 5 <> 0 THEN left(repeat(md5(g::text), 1 + g % 6), 200) END
FROM generate_series(1, :rows) AS g;
ANALYZE :t;
