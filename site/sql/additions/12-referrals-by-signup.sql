-- A member's direct referrals by sign-up time: the newest are found without sorting them all.
-- Sites made before get the wider index in place of the one on the referrer alone.
ALTER TABLE KIVO_Members DROP INDEX IF EXISTS Referrer,
  ADD INDEX IF NOT EXISTS Referrer_Signup_Time (Referrer, Signup_Time);
