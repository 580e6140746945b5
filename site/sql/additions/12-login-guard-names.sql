-- The login guard counts per account name as well as per address, and keeps the site's sending
-- limits: a row per door, address and name. Names compare as the accounts' names do (latin1,
-- without regard to letter case), so that one account's spellings share a row. Rows quiet for a
-- day are found by their last try.
ALTER TABLE KIVO_Login_Failures
  ADD COLUMN IF NOT EXISTS Account VARCHAR(255) CHARACTER SET latin1 NOT NULL DEFAULT '' AFTER IP,
  DROP PRIMARY KEY,
  ADD PRIMARY KEY (Door, IP, Account),
  ADD INDEX IF NOT EXISTS Last_Try (Last_Try);
