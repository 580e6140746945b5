-- The menu's status sweep finds the members to suspend by the activity time each one is idle in,
-- among those not yet suspended (the status first, then the time), never by a pass over them all.
ALTER TABLE KIVO_Members ADD INDEX IF NOT EXISTS Status_Last_Login (Status, Last_Login),
  ADD INDEX IF NOT EXISTS Status_Last_Click (Status, Last_Click),
  ADD INDEX IF NOT EXISTS Status_Last_Read (Status, Last_Read),
  ADD INDEX IF NOT EXISTS Status_Last_Surf (Status, Last_Surf);
