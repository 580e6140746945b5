-- Pending visits keep when they were made and the timer they were given, so that a pair is
-- redeemed only once its time has run; a second run of the script finds the columns there.
ALTER TABLE KIVO_Timer_Verification
  ADD COLUMN IF NOT EXISTS Created DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  ADD COLUMN IF NOT EXISTS Timer INT UNSIGNED NOT NULL DEFAULT 0;
ALTER TABLE KIVO_Surf_Verification
  ADD COLUMN IF NOT EXISTS Created DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  ADD COLUMN IF NOT EXISTS Timer INT UNSIGNED NOT NULL DEFAULT 0;
