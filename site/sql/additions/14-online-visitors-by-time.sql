-- The visitors online are counted from their time index alone, which holds the address too.
-- Sites made before get it in place of the one on the time alone.
ALTER TABLE KIVO_Online_Visitors DROP INDEX IF EXISTS Action_Time,
  ADD INDEX IF NOT EXISTS Action_Time_IP (Action_Time, IP);
