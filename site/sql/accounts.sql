-- Members: one row per member; the first thirteen columns are read by position.
CREATE TABLE IF NOT EXISTS KIVO_Members (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Username VARCHAR(32) NULL DEFAULT NULL,
  E_Mail VARCHAR(255) NOT NULL DEFAULT '',
  Password VARCHAR(255) CHARACTER SET latin1 COLLATE latin1_bin NULL DEFAULT NULL,
  User_Type VARCHAR(32) NOT NULL DEFAULT 'default',
  Referrer VARCHAR(32) NOT NULL DEFAULT '',
  Signup_Time DATETIME NULL DEFAULT NULL,
  Signup_IP VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Domain VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Country VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Browser TEXT NOT NULL DEFAULT '',
  Status TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Vacation_End DATETIME NULL DEFAULT NULL,
  Cash DECIMAL(20,8) NOT NULL DEFAULT 0,
  Points DECIMAL(20,8) NOT NULL DEFAULT 0,
  Notes TEXT NULL DEFAULT NULL,
  Last_Login DATETIME NULL DEFAULT NULL,
  Last_Click DATETIME NULL DEFAULT NULL,
  Last_Read DATETIME NULL DEFAULT NULL,
  Last_Surf DATETIME NULL DEFAULT NULL,
  Password_Stamp VARCHAR(32) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT '',
  UNIQUE KEY Number (Number),
  UNIQUE KEY Username (Username),
  KEY E_Mail (E_Mail),
  KEY Referrer_Signup_Time (Referrer, Signup_Time),
  KEY User_Type (User_Type),
  KEY Signup_IP (Signup_IP),
  KEY Status_Vacation (Status, Vacation_End)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Upline chains: one row per member, then one Referrer_<level> column per downline level.
CREATE TABLE IF NOT EXISTS KIVO_Uplines (
  Username VARCHAR(32) NOT NULL,
  PRIMARY KEY (Username)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Log of deleted members, kept for the statistics.
CREATE TABLE IF NOT EXISTS KIVO_Deleted_Users (
  Username VARCHAR(255) NOT NULL DEFAULT '',
  E_Mail VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Time DATETIME NULL DEFAULT NULL,
  Unsubscribe_Time DATETIME NULL DEFAULT NULL,
  Deletion_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Log of deleted advertisers, kept for the statistics.
CREATE TABLE IF NOT EXISTS KIVO_Deleted_Advertisers (
  Business_Name VARCHAR(255) NOT NULL DEFAULT '',
  E_Mail VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Time DATETIME NULL DEFAULT NULL,
  Unsubscribe_Time DATETIME NULL DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertisers: one row per advertiser; the first twelve columns are read by position.
CREATE TABLE IF NOT EXISTS KIVO_Advertisers (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Business_Name VARCHAR(32) NULL DEFAULT NULL,
  E_Mail VARCHAR(255) NOT NULL DEFAULT '',
  Password VARCHAR(255) CHARACTER SET latin1 COLLATE latin1_bin NULL DEFAULT NULL,
  Advertiser_Type VARCHAR(32) NOT NULL DEFAULT 'default',
  Referrer VARCHAR(32) NOT NULL DEFAULT '',
  Referrer_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Signup_Time DATETIME NULL DEFAULT NULL,
  Signup_IP VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Domain VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Country VARCHAR(255) NOT NULL DEFAULT '',
  Signup_Browser TEXT NOT NULL DEFAULT '',
  Status TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Cash DECIMAL(20,8) NOT NULL DEFAULT 0,
  Password_Stamp VARCHAR(32) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT '',
  Notes TEXT NULL DEFAULT NULL,
  UNIQUE KEY Number (Number),
  UNIQUE KEY Business_Name (Business_Name),
  KEY E_Mail (E_Mail),
  KEY Referrer (Referrer, Referrer_Type)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Credited paid clicks, and shows and clicks of ads on members' own sites; a member's newest
-- visits are read through User_Time, as his pages list them.
CREATE TABLE IF NOT EXISTS KIVO_PTC_Stats (
  Time DATETIME NOT NULL,
  PTC VARCHAR(255) NOT NULL DEFAULT '',
  User VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  Redirected_From TEXT NOT NULL DEFAULT '',
  KEY User_PTC (User, PTC),
  KEY User_Time (User, Time),
  KEY PTC (PTC),
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Credited paid readings.
CREATE TABLE IF NOT EXISTS KIVO_PTR_Stats (
  Time DATETIME NOT NULL,
  PTR VARCHAR(255) NOT NULL DEFAULT '',
  User VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  KEY User_PTR (User, PTR),
  KEY User_Time (User, Time),
  KEY PTR (PTR),
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Credited surf visits.
CREATE TABLE IF NOT EXISTS KIVO_PTS_Stats (
  Time DATETIME NOT NULL,
  PTS VARCHAR(255) NOT NULL DEFAULT '',
  User VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  KEY User_PTS (User, PTS),
  KEY User_Time (User, Time),
  KEY PTS (PTS),
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Credited shows and clicks of ads on members' own sites, per visitor address.
CREATE TABLE IF NOT EXISTS KIVO_Users_Sites_Ads (
  Time DATETIME NOT NULL,
  User VARCHAR(255) NOT NULL DEFAULT '',
  PTC VARCHAR(255) NOT NULL DEFAULT '',
  PTC_Type VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  Redirected_From TEXT NOT NULL DEFAULT '',
  Op VARCHAR(8) NOT NULL DEFAULT '',
  KEY User_PTC_IP (User, PTC, IP)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Every credit and debit of a member's cash or points.
CREATE TABLE IF NOT EXISTS KIVO_Creditings (
  ID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Credit_Time DATETIME NOT NULL,
  Credit_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Amount DECIMAL(20,8) NOT NULL DEFAULT 0,
  Amount_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Credited_User VARCHAR(255) NOT NULL DEFAULT '',
  Source TINYINT(1) UNSIGNED NOT NULL DEFAULT 3,
  Level SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  KEY Credited_User (Credited_User, Credit_Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Messages left for the administrator through the contact form.
CREATE TABLE IF NOT EXISTS KIVO_Contact (
  Time DATETIME NOT NULL,
  Sender TEXT NOT NULL,
  E_Mail TEXT NOT NULL,
  Subject TEXT NOT NULL,
  Message MEDIUMTEXT NOT NULL,
  Msg_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertisers' purchases of the shop's products.
CREATE TABLE IF NOT EXISTS KIVO_Shopping_Box (
  Time DATETIME NOT NULL,
  Advertiser VARCHAR(255) NOT NULL DEFAULT '',
  Name VARCHAR(255) NOT NULL DEFAULT '',
  Price DECIMAL(20,8) NOT NULL DEFAULT 0,
  Quantity INT NOT NULL DEFAULT 0,
  Info VARCHAR(255) NOT NULL DEFAULT '',
  Payment_Status TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Service_Status TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  ID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (ID),
  KEY Advertiser (Advertiser),
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Members' payout requests; the cash leaves the balance when the request is stored.
CREATE TABLE IF NOT EXISTS KIVO_Requested_Payouts (
  ID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  User VARCHAR(255) NOT NULL DEFAULT '',
  Amount DECIMAL(20,8) NOT NULL DEFAULT 0,
  Date DATE NOT NULL,
  Payout_Type VARCHAR(255) NOT NULL DEFAULT '',
  Mass_File VARCHAR(255) NULL DEFAULT NULL,
  Status TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  KEY User_Date (User, Date),
  KEY Mass_File (Mass_File)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Member logins; a session is open while Logout_Time is NULL. The logged members' count reads
-- the open sessions of the last hour from Open_Since alone.
CREATE TABLE IF NOT EXISTS KIVO_Users_Login_Sessions (
  User VARCHAR(255) NOT NULL DEFAULT '',
  Login_Time DATETIME NOT NULL,
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Browser TEXT NOT NULL DEFAULT '',
  Logout_Time DATETIME NULL DEFAULT NULL,
  KEY User_Open (User, Logout_Time),
  KEY IP (IP),
  KEY Login_Time (Login_Time),
  KEY Open_Since (Logout_Time, Login_Time, User)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertiser logins; a session is open while Logout_Time is NULL.
CREATE TABLE IF NOT EXISTS KIVO_Advertisers_Login_Sessions (
  Advertiser VARCHAR(255) NOT NULL DEFAULT '',
  Login_Time DATETIME NOT NULL,
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Browser TEXT NOT NULL DEFAULT '',
  Logout_Time DATETIME NULL DEFAULT NULL,
  KEY Advertiser_Open (Advertiser, Logout_Time),
  KEY Login_Time (Login_Time),
  KEY Open_Since (Logout_Time, Login_Time, Advertiser)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- E-mail verification codes of member sign-ups; an address may hold several codes.
CREATE TABLE IF NOT EXISTS KIVO_EMail_Verification (
  E_Mail VARCHAR(255) NOT NULL DEFAULT '',
  Code INT UNSIGNED NOT NULL,
  Verified TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  KEY E_Mail (E_Mail)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Pending timed visits of paid clicks and paid mails, each redeemed once.
CREATE TABLE IF NOT EXISTS KIVO_Timer_Verification (
  Session_ID INT UNSIGNED NOT NULL,
  Code INT UNSIGNED NOT NULL,
  Campaign VARCHAR(255) NOT NULL DEFAULT '',
  Campaign_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  User VARCHAR(255) NOT NULL DEFAULT '',
  User_Type VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  Redirected_From TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (Session_ID, Code)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Pending surf visits, one per site served, each redeemed once.
CREATE TABLE IF NOT EXISTS KIVO_Surf_Verification (
  Session_ID INT UNSIGNED NOT NULL,
  Code INT UNSIGNED NOT NULL,
  PTS VARCHAR(255) NOT NULL DEFAULT '',
  User VARCHAR(255) NOT NULL DEFAULT '',
  User_Type VARCHAR(255) NOT NULL DEFAULT '',
  IP VARCHAR(255) NOT NULL DEFAULT '',
  Domain VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (Session_ID, Code)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

