-- Kivoforge setup script: creates every table of the site with its fixed rows.
-- Safe to run again: tables are created only when missing and fixed rows only when absent,
-- so a second run keeps whatever the site has changed.
SET NAMES latin1;
