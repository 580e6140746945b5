-- A limit of what a door hands out (the mails to one address, say) slides over each use: a row of
-- such a limit keeps the times of its uses within the window, each as the seconds before its
-- Last_Try, so that a use is allowed while fewer than the limit went out in the window before it.
ALTER TABLE KIVO_Login_Failures
  ADD COLUMN IF NOT EXISTS Recent_Tries VARCHAR(1024) CHARACTER SET ascii NOT NULL DEFAULT '' AFTER Held_Until;
