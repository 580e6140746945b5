-- The rename of a name that owns flag columns while its columns move: written, with the rows
-- locked, before the first column moves, and removed in the transaction that renames the rows. One
-- that stands was cut short, its rows still under the old name: the next change of such a name, or
-- the next view of the page that lists them, gives its columns their old name back. A second run
-- finds the table there.
CREATE TABLE IF NOT EXISTS KIVO_Name_Changes (
  Kind VARCHAR(64) NOT NULL,
  Old_Name VARCHAR(64) NOT NULL,
  New_Name VARCHAR(64) NOT NULL,
  PRIMARY KEY (Kind, Old_Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
