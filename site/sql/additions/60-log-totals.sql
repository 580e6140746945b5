-- Totals kept beside the logs, so that a member's earnings and the statistics page read a few rows
-- whatever the logs hold. The database keeps them itself: a trigger on each log changes its
-- totals in the same statement, and so the same transaction, as every row written, changed or
-- deleted, by the site or by hand. A log whose triggers are missing (a site set up before, or a
-- log made again by hand) gets them, and its totals are counted again from the log; the restore
-- of a backup makes both for the tables it brings. Each totals table is named after its log.

-- A member's credits minus debits per kind, level and day of the credit, with the number of log
-- rows behind each (a row of none stands for no credit at all).
CREATE TABLE IF NOT EXISTS KIVO_Creditings_Days (
  Credited_User VARCHAR(255) NOT NULL,
  Amount_Type TINYINT(1) UNSIGNED NOT NULL,
  Level SMALLINT UNSIGNED NOT NULL,
  Day DATE NOT NULL,
  Amount DECIMAL(40,8) NOT NULL DEFAULT 0,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Credited_User, Amount_Type, Level, Day)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_Creditings');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Creditings_Added AFTER INSERT ON KIVO_Creditings FOR EACH ROW
  INSERT INTO KIVO_Creditings_Days (Credited_User, Amount_Type, Level, Day, Amount, Entries)
  VALUES (NEW.Credited_User, NEW.Amount_Type, NEW.Level, DATE(NEW.Credit_Time),
          IF(NEW.Credit_Type MOD 2 = 1, -NEW.Amount, NEW.Amount), 1)
  ON DUPLICATE KEY UPDATE Amount = Amount + VALUES(Amount), Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Creditings_Changed AFTER UPDATE ON KIVO_Creditings FOR EACH ROW
  INSERT INTO KIVO_Creditings_Days (Credited_User, Amount_Type, Level, Day, Amount, Entries)
  VALUES (OLD.Credited_User, OLD.Amount_Type, OLD.Level, DATE(OLD.Credit_Time),
          IF(OLD.Credit_Type MOD 2 = 1, OLD.Amount, -OLD.Amount), -1),
         (NEW.Credited_User, NEW.Amount_Type, NEW.Level, DATE(NEW.Credit_Time),
          IF(NEW.Credit_Type MOD 2 = 1, -NEW.Amount, NEW.Amount), 1)
  ON DUPLICATE KEY UPDATE Amount = Amount + VALUES(Amount), Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Creditings_Deleted AFTER DELETE ON KIVO_Creditings FOR EACH ROW
  INSERT INTO KIVO_Creditings_Days (Credited_User, Amount_Type, Level, Day, Amount, Entries)
  VALUES (OLD.Credited_User, OLD.Amount_Type, OLD.Level, DATE(OLD.Credit_Time),
          IF(OLD.Credit_Type MOD 2 = 1, OLD.Amount, -OLD.Amount), -1)
  ON DUPLICATE KEY UPDATE Amount = Amount + VALUES(Amount), Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_Creditings_Days WHERE @absent;
INSERT INTO KIVO_Creditings_Days (Credited_User, Amount_Type, Level, Day, Amount, Entries)
SELECT Credited_User, Amount_Type, Level, DATE(Credit_Time), SUM(IF(Credit_Type MOD 2 = 1, -Amount, Amount)), COUNT(*)
FROM KIVO_Creditings WHERE @absent GROUP BY Credited_User, Amount_Type, Level, DATE(Credit_Time);
COMMIT;

-- Rows per day of the logs that the statistics page counts by day and month. Each connection adds
-- to a slot of its own (its number modulo 16), so that parallel visits do not wait on one row;
-- a change that keeps a row's day (a logout) writes nothing. One procedure, used for the setup
-- only, makes a log's table of counts and its triggers, and counts the log when they were missing.
DROP PROCEDURE IF EXISTS KIVO_Keep_Day_Counts;
DELIMITER //
CREATE PROCEDURE KIVO_Keep_Day_Counts(IN log VARCHAR(64), IN time_column VARCHAR(64))
BEGIN
  DECLARE totals VARCHAR(64) DEFAULT CONCAT(log, '_Days');
  DECLARE day_of_new TEXT DEFAULT CONCAT('DATE(NEW.', time_column, ')');
  DECLARE day_of_old TEXT DEFAULT CONCAT('DATE(OLD.', time_column, ')');
  DECLARE added TEXT DEFAULT ' ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)';
  EXECUTE IMMEDIATE CONCAT('CREATE TABLE IF NOT EXISTS ', totals, ' (
    Day DATE NOT NULL,
    Slot TINYINT UNSIGNED NOT NULL,
    Entries BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (Day, Slot)
  ) ENGINE=InnoDB DEFAULT CHARSET=latin1');
  IF NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE()
                 AND EVENT_OBJECT_TABLE = log) THEN
    EXECUTE IMMEDIATE CONCAT('CREATE TRIGGER ', log, '_Added AFTER INSERT ON ', log, ' FOR EACH ROW
      INSERT INTO ', totals, ' (Day, Slot, Entries) VALUES (', day_of_new, ', CONNECTION_ID() MOD 16, 1)', added);
    EXECUTE IMMEDIATE CONCAT('CREATE TRIGGER ', log, '_Changed AFTER UPDATE ON ', log, ' FOR EACH ROW
      INSERT INTO ', totals, ' (Day, Slot, Entries)
      SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT ', day_of_old, ' AS Moved_Day, -1 AS Moved
                                                             UNION ALL SELECT ', day_of_new, ', 1) AS Moves
      WHERE ', day_of_old, ' <> ', day_of_new, added);
    EXECUTE IMMEDIATE CONCAT('CREATE TRIGGER ', log, '_Deleted AFTER DELETE ON ', log, ' FOR EACH ROW
      INSERT INTO ', totals, ' (Day, Slot, Entries) VALUES (', day_of_old, ', CONNECTION_ID() MOD 16, -1)', added);
    START TRANSACTION;
    EXECUTE IMMEDIATE CONCAT('DELETE FROM ', totals);
    EXECUTE IMMEDIATE CONCAT('INSERT INTO ', totals, ' (Day, Slot, Entries) SELECT DATE(', time_column,
                             '), 0, COUNT(*) FROM ', log, ' GROUP BY DATE(', time_column, ')');
    COMMIT;
  END IF;
END//
DELIMITER ;
-- Credited paid clicks, readings and surf visits; member and advertiser logins; visitor addresses.
CALL KIVO_Keep_Day_Counts('KIVO_PTC_Stats', 'Time');
CALL KIVO_Keep_Day_Counts('KIVO_PTR_Stats', 'Time');
CALL KIVO_Keep_Day_Counts('KIVO_PTS_Stats', 'Time');
CALL KIVO_Keep_Day_Counts('KIVO_Users_Login_Sessions', 'Login_Time');
CALL KIVO_Keep_Day_Counts('KIVO_Advertisers_Login_Sessions', 'Login_Time');
CALL KIVO_Keep_Day_Counts('KIVO_Online_Visitors', 'Action_Time');
DROP PROCEDURE KIVO_Keep_Day_Counts;
