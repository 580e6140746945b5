-- Each account keeps the stamp of its password's last setting, drawn anew at every setting and
-- signed into its device cookies. An account whose password was set before keeps the empty stamp,
-- and its browsers their cookies, until its next setting; a second run finds the columns there.
-- Placed as a new site has them: sign-up fields stay where the console puts them (an advertiser's
-- after Notes).
ALTER TABLE KIVO_Members ADD COLUMN IF NOT EXISTS
  Password_Stamp VARCHAR(32) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT '' AFTER Last_Surf;
ALTER TABLE KIVO_Advertisers ADD COLUMN IF NOT EXISTS
  Password_Stamp VARCHAR(32) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT '' AFTER Cash;
