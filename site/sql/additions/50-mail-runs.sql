
-- Mail messages: the mailer run that holds a message (its token and the time it last renewed
-- its hold), so that two runs never mail one message at once and a dead run's hold expires.
ALTER TABLE KIVO_Mail_Messages ADD COLUMN IF NOT EXISTS Run_Token VARCHAR(32) NULL DEFAULT NULL,
  ADD COLUMN IF NOT EXISTS Run_Claimed DATETIME NULL DEFAULT NULL,
  ADD COLUMN IF NOT EXISTS Inbox_Delivered TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;
