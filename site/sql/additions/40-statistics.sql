-- The statistics page counts by ranges of these columns and by status, never by a pass over
-- the whole table.
ALTER TABLE KIVO_Members ADD INDEX IF NOT EXISTS Signup_Time (Signup_Time);
ALTER TABLE KIVO_Advertisers ADD INDEX IF NOT EXISTS Signup_Time (Signup_Time), ADD INDEX IF NOT EXISTS Status (Status);
ALTER TABLE KIVO_Deleted_Users ADD INDEX IF NOT EXISTS Signup_Time (Signup_Time),
  ADD INDEX IF NOT EXISTS Unsubscribe_Time (Unsubscribe_Time);
ALTER TABLE KIVO_Deleted_Advertisers ADD INDEX IF NOT EXISTS Signup_Time (Signup_Time),
  ADD INDEX IF NOT EXISTS Unsubscribe_Time (Unsubscribe_Time);
ALTER TABLE KIVO_Requested_Payouts ADD INDEX IF NOT EXISTS Date (Date), ADD INDEX IF NOT EXISTS Status (Status);
ALTER TABLE KIVO_Shopping_Box ADD INDEX IF NOT EXISTS Payment_Status (Payment_Status),
  ADD INDEX IF NOT EXISTS Service_Status (Service_Status);
