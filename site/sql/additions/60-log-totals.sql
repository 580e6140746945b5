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
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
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
-- a change that keeps a row's day (a logout) writes nothing.

-- Credited paid clicks per day of KIVO_PTC_Stats.Time.
CREATE TABLE IF NOT EXISTS KIVO_PTC_Stats_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_PTC_Stats');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTC_Stats_Added AFTER INSERT ON KIVO_PTC_Stats FOR EACH ROW
  INSERT INTO KIVO_PTC_Stats_Days (Day, Slot, Entries) VALUES (DATE(NEW.Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTC_Stats_Changed AFTER UPDATE ON KIVO_PTC_Stats FOR EACH ROW
  INSERT INTO KIVO_PTC_Stats_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Time), 1) AS Moves
  WHERE DATE(OLD.Time) <> DATE(NEW.Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTC_Stats_Deleted AFTER DELETE ON KIVO_PTC_Stats FOR EACH ROW
  INSERT INTO KIVO_PTC_Stats_Days (Day, Slot, Entries) VALUES (DATE(OLD.Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_PTC_Stats_Days WHERE @absent;
INSERT INTO KIVO_PTC_Stats_Days (Day, Slot, Entries)
SELECT DATE(Time), 0, COUNT(*) FROM KIVO_PTC_Stats WHERE @absent GROUP BY DATE(Time);
COMMIT;

-- Credited paid readings per day of KIVO_PTR_Stats.Time.
CREATE TABLE IF NOT EXISTS KIVO_PTR_Stats_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_PTR_Stats');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTR_Stats_Added AFTER INSERT ON KIVO_PTR_Stats FOR EACH ROW
  INSERT INTO KIVO_PTR_Stats_Days (Day, Slot, Entries) VALUES (DATE(NEW.Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTR_Stats_Changed AFTER UPDATE ON KIVO_PTR_Stats FOR EACH ROW
  INSERT INTO KIVO_PTR_Stats_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Time), 1) AS Moves
  WHERE DATE(OLD.Time) <> DATE(NEW.Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTR_Stats_Deleted AFTER DELETE ON KIVO_PTR_Stats FOR EACH ROW
  INSERT INTO KIVO_PTR_Stats_Days (Day, Slot, Entries) VALUES (DATE(OLD.Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_PTR_Stats_Days WHERE @absent;
INSERT INTO KIVO_PTR_Stats_Days (Day, Slot, Entries)
SELECT DATE(Time), 0, COUNT(*) FROM KIVO_PTR_Stats WHERE @absent GROUP BY DATE(Time);
COMMIT;

-- Credited surf visits per day of KIVO_PTS_Stats.Time.
CREATE TABLE IF NOT EXISTS KIVO_PTS_Stats_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_PTS_Stats');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTS_Stats_Added AFTER INSERT ON KIVO_PTS_Stats FOR EACH ROW
  INSERT INTO KIVO_PTS_Stats_Days (Day, Slot, Entries) VALUES (DATE(NEW.Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTS_Stats_Changed AFTER UPDATE ON KIVO_PTS_Stats FOR EACH ROW
  INSERT INTO KIVO_PTS_Stats_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Time), 1) AS Moves
  WHERE DATE(OLD.Time) <> DATE(NEW.Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_PTS_Stats_Deleted AFTER DELETE ON KIVO_PTS_Stats FOR EACH ROW
  INSERT INTO KIVO_PTS_Stats_Days (Day, Slot, Entries) VALUES (DATE(OLD.Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_PTS_Stats_Days WHERE @absent;
INSERT INTO KIVO_PTS_Stats_Days (Day, Slot, Entries)
SELECT DATE(Time), 0, COUNT(*) FROM KIVO_PTS_Stats WHERE @absent GROUP BY DATE(Time);
COMMIT;

-- Member logins per day of KIVO_Users_Login_Sessions.Login_Time.
CREATE TABLE IF NOT EXISTS KIVO_Users_Login_Sessions_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_Users_Login_Sessions');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Users_Login_Sessions_Added AFTER INSERT ON KIVO_Users_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Users_Login_Sessions_Days (Day, Slot, Entries) VALUES (DATE(NEW.Login_Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Users_Login_Sessions_Changed AFTER UPDATE ON KIVO_Users_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Users_Login_Sessions_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Login_Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Login_Time), 1) AS Moves
  WHERE DATE(OLD.Login_Time) <> DATE(NEW.Login_Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Users_Login_Sessions_Deleted AFTER DELETE ON KIVO_Users_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Users_Login_Sessions_Days (Day, Slot, Entries) VALUES (DATE(OLD.Login_Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_Users_Login_Sessions_Days WHERE @absent;
INSERT INTO KIVO_Users_Login_Sessions_Days (Day, Slot, Entries)
SELECT DATE(Login_Time), 0, COUNT(*) FROM KIVO_Users_Login_Sessions WHERE @absent GROUP BY DATE(Login_Time);
COMMIT;

-- Advertiser logins per day of KIVO_Advertisers_Login_Sessions.Login_Time.
CREATE TABLE IF NOT EXISTS KIVO_Advertisers_Login_Sessions_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_Advertisers_Login_Sessions');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Advertisers_Login_Sessions_Added AFTER INSERT ON KIVO_Advertisers_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Advertisers_Login_Sessions_Days (Day, Slot, Entries) VALUES (DATE(NEW.Login_Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Advertisers_Login_Sessions_Changed AFTER UPDATE ON KIVO_Advertisers_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Advertisers_Login_Sessions_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Login_Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Login_Time), 1) AS Moves
  WHERE DATE(OLD.Login_Time) <> DATE(NEW.Login_Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Advertisers_Login_Sessions_Deleted AFTER DELETE ON KIVO_Advertisers_Login_Sessions FOR EACH ROW
  INSERT INTO KIVO_Advertisers_Login_Sessions_Days (Day, Slot, Entries) VALUES (DATE(OLD.Login_Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_Advertisers_Login_Sessions_Days WHERE @absent;
INSERT INTO KIVO_Advertisers_Login_Sessions_Days (Day, Slot, Entries)
SELECT DATE(Login_Time), 0, COUNT(*) FROM KIVO_Advertisers_Login_Sessions WHERE @absent GROUP BY DATE(Login_Time);
COMMIT;

-- Visitor addresses recorded per day of KIVO_Online_Visitors.Action_Time.
CREATE TABLE IF NOT EXISTS KIVO_Online_Visitors_Days (
  Day DATE NOT NULL,
  Slot TINYINT UNSIGNED NOT NULL,
  Entries BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Day, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
SET @absent = NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
                          AND EVENT_OBJECT_TABLE = 'KIVO_Online_Visitors');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Online_Visitors_Added AFTER INSERT ON KIVO_Online_Visitors FOR EACH ROW
  INSERT INTO KIVO_Online_Visitors_Days (Day, Slot, Entries) VALUES (DATE(NEW.Action_Time), CONNECTION_ID() MOD 16, 1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Online_Visitors_Changed AFTER UPDATE ON KIVO_Online_Visitors FOR EACH ROW
  INSERT INTO KIVO_Online_Visitors_Days (Day, Slot, Entries)
  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT DATE(OLD.Action_Time) AS Moved_Day, -1 AS Moved
                                                         UNION ALL SELECT DATE(NEW.Action_Time), 1) AS Moves
  WHERE DATE(OLD.Action_Time) <> DATE(NEW.Action_Time)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
EXECUTE IMMEDIATE IF(@absent, 'CREATE TRIGGER KIVO_Online_Visitors_Deleted AFTER DELETE ON KIVO_Online_Visitors FOR EACH ROW
  INSERT INTO KIVO_Online_Visitors_Days (Day, Slot, Entries) VALUES (DATE(OLD.Action_Time), CONNECTION_ID() MOD 16, -1)
  ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)', 'DO 0');
START TRANSACTION;
DELETE FROM KIVO_Online_Visitors_Days WHERE @absent;
INSERT INTO KIVO_Online_Visitors_Days (Day, Slot, Entries)
SELECT DATE(Action_Time), 0, COUNT(*) FROM KIVO_Online_Visitors WHERE @absent GROUP BY DATE(Action_Time);
COMMIT;
