-- Kivoforge setup script: creates every table of the site with its fixed rows.
-- Safe to run again: tables are created only when missing and fixed rows only when absent,
-- so a second run keeps whatever the site has changed.
SET NAMES latin1;
-- A statement that takes a live table for itself (a log's count, a trigger, a change of a table)
-- waits for one in use by another connection a few seconds, not the server's day: while it waits,
-- the site's statements on that table queue behind it. The script then stops with the server's
-- lock wait error, and runs again whole once the table is free.
SET SESSION lock_wait_timeout = 5;
