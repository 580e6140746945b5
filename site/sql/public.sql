-- Groups of members: a name and the SQL condition that decides who belongs; membership itself is kept in each member's Group_<Name>_Belonging flag.
CREATE TABLE IF NOT EXISTS KIVO_Groups_of_Users (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT UNIQUE,
  Name VARCHAR(32) DEFAULT NULL,
  Criteria TEXT NOT NULL DEFAULT '',
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Log of every ad shown through a content rotator: when, which rotator, to which member, which campaign and in which ad kind.
CREATE TABLE IF NOT EXISTS KIVO_RC_Stats (
  Time DATETIME NOT NULL,
  RC VARCHAR(32) NOT NULL,
  Target_User VARCHAR(32) NOT NULL DEFAULT '',
  PTC_Name VARCHAR(32) NOT NULL,
  Ad_Type TINYINT UNSIGNED NOT NULL,
  KEY RC_Ad_Type (RC, Ad_Type),
  KEY RC_Time (RC, Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- IPv4 address ranges, as numbers 0 to 4294967295, with the country each range belongs to.
CREATE TABLE IF NOT EXISTS KIVO_Countries_Info (
  IP_From INT UNSIGNED NOT NULL,
  IP_To INT UNSIGNED NOT NULL,
  Country_Name VARCHAR(64) NOT NULL,
  Two_Digit CHAR(2) NOT NULL DEFAULT '',
  Three_Digit CHAR(3) NOT NULL DEFAULT '',
  PRIMARY KEY (IP_To, IP_From),
  KEY IP_From (IP_From, IP_To),
  KEY Two_Digit (Two_Digit)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Members who never have to type the image code.
CREATE TABLE IF NOT EXISTS KIVO_Non_Turing_Number_Users (
  Username VARCHAR(32) NOT NULL,
  PRIMARY KEY (Username)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertisers who never have to type the image code.
CREATE TABLE IF NOT EXISTS KIVO_Non_Turing_Number_Advertisers (
  Business_Name VARCHAR(32) NOT NULL,
  PRIMARY KEY (Business_Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Anonymous visitors: one row per address and stretch of 1500 seconds, with the browser it came with.
-- The visitors online are counted from the index Action_Time_IP alone.
CREATE TABLE IF NOT EXISTS KIVO_Online_Visitors (
  Action_Time DATETIME NOT NULL,
  IP VARCHAR(64) NOT NULL,
  Browser TEXT NOT NULL,
  KEY IP_Action_Time (IP, Action_Time),
  KEY Action_Time_IP (Action_Time, IP)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Image codes shown on pages: session id, the digits to type, the lifetime in seconds given by the page and the moment it was shown.
-- Ids are unique: a page that draws an id already stored draws again, so every check and picture finds the session it asks for.
CREATE TABLE IF NOT EXISTS KIVO_Turing_Number_Sessions (
  ID INT UNSIGNED NOT NULL,
  Code VARCHAR(9) NOT NULL,
  Expiration BIGINT UNSIGNED NOT NULL,
  Session_Start DATETIME NOT NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The current code that every admin link and form must carry; a new one is drawn at each admin logout.
CREATE TABLE IF NOT EXISTS KIVO_Secure_Login_Code (
  Code BIGINT UNSIGNED NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Start of the current admin session and of the one before it.
CREATE TABLE IF NOT EXISTS KIVO_Login_Stats (
  Current_Login DATETIME DEFAULT NULL,
  Last_Login DATETIME DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The first admin link code: 16 decimal digits drawn from the server's secure random bytes, written only into an empty table.
INSERT INTO KIVO_Secure_Login_Code (Code)
  SELECT CAST(CONV(HEX(RANDOM_BYTES(8)), 16, 10) AS UNSIGNED) % 9000000000000000 + 1000000000000000
  FROM DUAL
  WHERE NOT EXISTS (SELECT * FROM KIVO_Secure_Login_Code);

-- The admin login row; both times stay empty until the first login.
INSERT INTO KIVO_Login_Stats (Current_Login, Last_Login)
  SELECT NULL, NULL
  FROM DUAL
  WHERE NOT EXISTS (SELECT * FROM KIVO_Login_Stats);

