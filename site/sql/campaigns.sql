-- Tables listed "in table order" keep the order rows were added in: their names are unique but
-- nullable, so that no name becomes the clustered key and renumbering the counter keeps that order.

-- Paid-to-click campaigns: one row per campaign, its crediting, validity, quotas, counters and ad contents.
CREATE TABLE IF NOT EXISTS KIVO_PTC_Campaigns (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(32) NULL DEFAULT NULL,
  Advertiser VARCHAR(32) NOT NULL DEFAULT '',
  URL VARCHAR(255) NOT NULL DEFAULT '',
  Comission DECIMAL(16,6) NOT NULL DEFAULT 0,
  Comission_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Credit_Upline TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Aff_Site_Click_Comission DECIMAL(16,6) NOT NULL DEFAULT 0,
  Aff_Site_Expo_Comission DECIMAL(16,6) NOT NULL DEFAULT 0,
  Suspended TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Validity_Start DATETIME NULL DEFAULT NULL,
  Validity_End DATETIME NULL DEFAULT NULL,
  Clicks_Until_Expiration INT NULL DEFAULT NULL,
  Exposures_Until_Expiration INT NULL DEFAULT NULL,
  Target_Group VARCHAR(32) NULL DEFAULT NULL,
  Timer INT NOT NULL DEFAULT 20,
  Reclicking_Time_Interval INT NULL DEFAULT NULL,
  Clicks INT NOT NULL DEFAULT 0,
  Exposures INT NOT NULL DEFAULT 0,
  Amount_To_Pay DECIMAL(16,6) NOT NULL DEFAULT 0,
  Banner_Image_URL VARCHAR(255) NOT NULL DEFAULT '',
  Banner_Image_Width INT NULL DEFAULT NULL,
  Banner_Image_Height INT NULL DEFAULT NULL,
  Banner_Alt_Text VARCHAR(255) NOT NULL DEFAULT '',
  HTML_Ad TEXT NOT NULL DEFAULT '',
  PopUp_Image_URL VARCHAR(255) NOT NULL DEFAULT '',
  PopUp_Width INT NULL DEFAULT NULL,
  PopUp_Height INT NULL DEFAULT NULL,
  PopUp_Window_Title VARCHAR(255) NOT NULL DEFAULT '',
  IFrame_URL VARCHAR(255) NOT NULL DEFAULT '',
  IFrame_Width INT NULL DEFAULT NULL,
  IFrame_Height INT NULL DEFAULT NULL,
  IFrame_Alt TEXT NOT NULL DEFAULT '',
  UNIQUE KEY Name (Name),
  UNIQUE KEY Number (Number),
  KEY Advertiser (Advertiser)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Paid-to-read campaigns: one row per campaign, its crediting, validity, quotas, counters and its mail's texts.
CREATE TABLE IF NOT EXISTS KIVO_PTR_Campaigns (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(32) NULL DEFAULT NULL,
  Advertiser VARCHAR(32) NOT NULL DEFAULT '',
  URL VARCHAR(255) NOT NULL DEFAULT '',
  Comission DECIMAL(16,6) NOT NULL DEFAULT 0,
  Comission_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Credit_Upline TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Suspended TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Validity_Start DATETIME NULL DEFAULT NULL,
  Validity_End DATETIME NULL DEFAULT NULL,
  Clicks_Until_Expiration INT NULL DEFAULT NULL,
  Mails_Until_Expiration INT NULL DEFAULT NULL,
  Target_Group VARCHAR(32) NULL DEFAULT NULL,
  Timer INT NOT NULL DEFAULT 20,
  Reclicking_Time_Interval INT NULL DEFAULT NULL,
  Clicks INT NOT NULL DEFAULT 0,
  Mails INT NOT NULL DEFAULT 0,
  Amount_To_Pay DECIMAL(16,6) NOT NULL DEFAULT 0,
  Mail_Subject VARCHAR(255) NOT NULL DEFAULT '',
  Mail_Text_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Mail_Priority TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Mail_Body TEXT NOT NULL DEFAULT '',
  Mail_Destination TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Mail_Resending_Interval INT NULL DEFAULT NULL,
  UNIQUE KEY Name (Name),
  UNIQUE KEY Number (Number),
  KEY Advertiser (Advertiser)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Paid-to-surf campaigns: one row per surfed site, its crediting, surf type, validity, quota, timer and counters.
CREATE TABLE IF NOT EXISTS KIVO_PTS_Campaigns (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(32) NULL DEFAULT NULL,
  Advertiser VARCHAR(32) NOT NULL DEFAULT '',
  URL VARCHAR(255) NOT NULL DEFAULT '',
  Comission DECIMAL(16,6) NOT NULL DEFAULT 0,
  Comission_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Credit_Upline TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Type VARCHAR(16) NOT NULL DEFAULT 'Auto/Manual',
  Suspended TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Validity_Start DATETIME NULL DEFAULT NULL,
  Validity_End DATETIME NULL DEFAULT NULL,
  Visits_Until_Expiration INT NULL DEFAULT NULL,
  Target_Group VARCHAR(32) NULL DEFAULT NULL,
  Timer INT NOT NULL DEFAULT 20,
  Revisiting_Time_Interval INT NULL DEFAULT NULL,
  Visits INT NOT NULL DEFAULT 0,
  Amount_To_Pay DECIMAL(16,6) NOT NULL DEFAULT 0,
  UNIQUE KEY Name (Name),
  UNIQUE KEY Number (Number),
  KEY Advertiser (Advertiser)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Content rotators: one row per rotator; each paid-to-click campaign adds its own flag column after Suspended.
CREATE TABLE IF NOT EXISTS KIVO_Rotating_Content (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(32) NULL DEFAULT NULL,
  Suspended TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  UNIQUE KEY Name (Name),
  UNIQUE KEY Number (Number)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Referral levels: one row per upline level with the percentage for default members; each membership type adds its own percentage column.
CREATE TABLE IF NOT EXISTS KIVO_Members_Downline (
  Level INT UNSIGNED NOT NULL,
  Comission REAL UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (Level)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Membership types: price, referral bonuses, minimum payout and free-referral weight of each paid type.
CREATE TABLE IF NOT EXISTS KIVO_Membership_Types (
  Name VARCHAR(16) NULL DEFAULT NULL,
  Price DECIMAL(14,4) NULL DEFAULT NULL,
  Price_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Extra_Comission_for_Members DECIMAL(14,4) NOT NULL DEFAULT 0,
  Extra_Comission_for_Members_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Extra_Comission_for_Advertisers DECIMAL(14,4) NOT NULL DEFAULT 0,
  Extra_Comission_for_Advertisers_Type TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Minimum_Payout DECIMAL(14,4) NULL DEFAULT NULL,
  Free_Referrals_Priority INT NOT NULL DEFAULT 0,
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Extra member sign-up fields: each row also names a column of the members table.
CREATE TABLE IF NOT EXISTS KIVO_Member_Signup_Info (
  Name VARCHAR(64) NULL DEFAULT NULL,
  MySQL_Info_Type VARCHAR(64) NOT NULL DEFAULT 'varchar(32)',
  MySQL_Info_Type_Choice TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Requirement TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Allow_Doubled TINYINT(1) UNSIGNED NOT NULL DEFAULT 1,
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Extra advertiser sign-up fields: each row also names a column of the advertisers table.
CREATE TABLE IF NOT EXISTS KIVO_Advertiser_Signup_Info (
  Name VARCHAR(64) NULL DEFAULT NULL,
  MySQL_Info_Type VARCHAR(64) NOT NULL DEFAULT 'varchar(32)',
  MySQL_Info_Type_Choice TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Requirement TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Allow_Doubled TINYINT(1) UNSIGNED NOT NULL DEFAULT 1,
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertising types: discount, spending needed to reach the type, and referral bonus of each advertiser class.
CREATE TABLE IF NOT EXISTS KIVO_Advertising_Types (
  Name VARCHAR(16) NULL DEFAULT NULL,
  Discounting DECIMAL(10,4) NOT NULL DEFAULT 0,
  Cash_Spent DECIMAL(14,4) NULL DEFAULT NULL,
  Extra_Comission DECIMAL(14,4) NOT NULL DEFAULT 0,
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Blocked IP addresses: one regular expression per row; an empty pattern would match every address.
CREATE TABLE IF NOT EXISTS KIVO_Blocked_IPs (
  IP VARCHAR(255) NOT NULL,
  PRIMARY KEY (IP),
  CONSTRAINT Blocked_IP_Not_Empty CHECK (IP <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Blocked host names and e-mail domains: one regular expression per row; an empty pattern would match everything.
CREATE TABLE IF NOT EXISTS KIVO_Blocked_Domains (
  Domain VARCHAR(255) NOT NULL,
  PRIMARY KEY (Domain),
  CONSTRAINT Blocked_Domain_Not_Empty CHECK (Domain <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Blocked countries: one country name per row, spelled as in the country table.
CREATE TABLE IF NOT EXISTS KIVO_Blocked_Countries (
  Country VARCHAR(64) NOT NULL,
  PRIMARY KEY (Country)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Blocked browsers: one regular expression per row matched against the user agent; an empty pattern would match every browser.
CREATE TABLE IF NOT EXISTS KIVO_Blocked_Browsers (
  Browser VARCHAR(255) NOT NULL,
  PRIMARY KEY (Browser),
  CONSTRAINT Blocked_Browser_Not_Empty CHECK (Browser <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Sign-up settings as key and value; keys compare without regard to case, a NULL value turns a limit, bonus or interval off.
CREATE TABLE IF NOT EXISTS KIVO_Signup_Config (
  Opt VARCHAR(64) NOT NULL,
  Val VARCHAR(255) NULL DEFAULT NULL,
  UNIQUE KEY Opt (Opt)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Every sign-up setting starts open and unlimited, with no bonus and no same-address rule; a second run keeps the values the site has stored.
INSERT IGNORE INTO KIVO_Signup_Config (Opt, Val) VALUES
  ('Suspend_Members_Signup', '0'),
  ('Suspend_Advertisers_Signup', '0'),
  ('Max_Members_Signup', NULL),
  ('Max_Advertisers_Signup', NULL),
  ('Members_Signup_Bonus', NULL),
  ('Members_Signup_Bonus_Type', '0'),
  ('Advertisers_Signup_Bonus', NULL),
  ('Verify_Member_EMail', '0'),
  ('Same_IP_Blocking_Interval', NULL),
  ('Send_Welcome_Mail_To_Member', '1'),
  ('Send_Welcome_Mail_To_Advertiser', '1'),
  ('Inform_About_New_Member', '0'),
  ('Inform_About_New_Advertiser', '0');

