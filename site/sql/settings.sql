-- Site-wide settings, one row per key; keys compare without regard to case.
CREATE TABLE IF NOT EXISTS KIVO_Default_Config (
  Opt VARCHAR(64) NOT NULL,
  Val TEXT NOT NULL,
  UNIQUE KEY Opt (Opt)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The seven default mail texts (0 to 6) that the sign-up chain sends.
CREATE TABLE IF NOT EXISTS KIVO_Default_Messages (
  ID TINYINT UNSIGNED NOT NULL,
  Subject VARCHAR(255) NOT NULL DEFAULT '',
  Body TEXT NOT NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Registry of the site's named pages: where each page file lies and its access rules.
CREATE TABLE IF NOT EXISTS KIVO_Pages_Locations (
  Name VARCHAR(32) NOT NULL,
  Location VARCHAR(255) NOT NULL DEFAULT '',
  Required TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Login_Requirement TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Turing_Number_Requirement TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Referrer_Page_Requirement VARCHAR(255) NULL DEFAULT NULL,
  IP_Blocking TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Domain_Blocking TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Country_Blocking TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Browser_Blocking TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Mass-mail messages (paid-to-read campaign mails among them) and their running mark.
-- Name stays nullable on purpose: a NOT NULL unique Name would become the clustered
-- key once Number is dropped, and renumbering would then follow name order.
CREATE TABLE IF NOT EXISTS KIVO_Mail_Messages (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(53) NULL DEFAULT NULL,
  Subject VARCHAR(255) NOT NULL DEFAULT '',
  Sender VARCHAR(255) NOT NULL DEFAULT '',
  Reply_To VARCHAR(255) NOT NULL DEFAULT '',
  Recipient_Type TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Recipient VARCHAR(128) NOT NULL DEFAULT '',
  Text_Type TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Priority TINYINT UNSIGNED NOT NULL DEFAULT 1,
  Destination TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Body MEDIUMTEXT NOT NULL DEFAULT '',
  Kill_Stat TINYINT(1) UNSIGNED NOT NULL DEFAULT 1,
  Is_PTR TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  UNIQUE KEY Number (Number),
  UNIQUE KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Site-internal mails: one row per inbox delivery of a message to its recipient group.
CREATE TABLE IF NOT EXISTS KIVO_Mail_Inbox (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(53) NOT NULL DEFAULT '',
  Time DATETIME NOT NULL,
  Recipient_Type TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Recipient VARCHAR(128) NOT NULL DEFAULT '',
  Subject VARCHAR(255) NOT NULL DEFAULT '',
  Sender VARCHAR(255) NOT NULL DEFAULT '',
  Reply_To VARCHAR(255) NOT NULL DEFAULT '',
  Text_Type TINYINT UNSIGNED NOT NULL DEFAULT 0,
  Body MEDIUMTEXT NOT NULL DEFAULT '',
  Priority TINYINT UNSIGNED NOT NULL DEFAULT 1,
  PRIMARY KEY (Number),
  KEY Recipient (Recipient_Type, Recipient),
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Count of mails sent, one row per counted sending.
CREATE TABLE IF NOT EXISTS KIVO_Mailing_Stats (
  Time DATETIME NOT NULL,
  Mails_Sent INT UNSIGNED NOT NULL DEFAULT 0,
  KEY Time (Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Advertising products of the shop; names may repeat.
CREATE TABLE IF NOT EXISTS KIVO_Products_Info (
  Number INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Name VARCHAR(32) NOT NULL DEFAULT '',
  Price DECIMAL(12,2) NOT NULL DEFAULT 0.00,
  Description TEXT NOT NULL DEFAULT '',
  Sales INT UNSIGNED NOT NULL DEFAULT 0,
  UNIQUE KEY Number (Number),
  KEY Name (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Cash book, income side: expected and received money, sales' income linked by Ad_Selling.
CREATE TABLE IF NOT EXISTS KIVO_Cash_Inflow (
  ID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Value DECIMAL(14,2) NOT NULL DEFAULT 0.00,
  Description VARCHAR(255) NOT NULL DEFAULT '',
  Date DATE NOT NULL,
  Confirmed TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Confirmation_Time DATE NULL DEFAULT NULL,
  Ad_Selling INT UNSIGNED NULL DEFAULT NULL,
  PRIMARY KEY (ID),
  KEY Ad_Selling (Ad_Selling),
  KEY Confirmed_Date (Confirmed, Date),
  KEY Confirmed_Confirmation_Time (Confirmed, Confirmation_Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Cash book, expense side: money to pay or paid, mass paying files' totals among them.
CREATE TABLE IF NOT EXISTS KIVO_Cash_Outflow (
  ID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Value DECIMAL(14,2) NOT NULL DEFAULT 0.00,
  Description VARCHAR(255) NOT NULL DEFAULT '',
  Date DATE NOT NULL,
  Confirmed TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Confirmation_Time DATE NULL DEFAULT NULL,
  Mass_File VARCHAR(16) NULL DEFAULT NULL,
  Requested_Payout INT UNSIGNED NULL DEFAULT NULL,
  PRIMARY KEY (ID),
  KEY Mass_File (Mass_File),
  KEY Confirmed_Date (Confirmed, Date),
  KEY Confirmed_Confirmation_Time (Confirmed, Confirmation_Time)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Mass paying files: batches of payout requests paid in one run.
CREATE TABLE IF NOT EXISTS KIVO_Payout_Mass_Files (
  Name VARCHAR(16) NOT NULL,
  Currency VARCHAR(16) NOT NULL DEFAULT '',
  Date DATE NOT NULL,
  Processed TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
  Fixed_Fee DECIMAL(12,2) NOT NULL DEFAULT 0.00,
  Percent_Fee DECIMAL(7,3) NOT NULL DEFAULT 0.000,
  PRIMARY KEY (Name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- Every site setting with a starting value; a second run keeps what the site changed.
INSERT IGNORE INTO KIVO_Default_Config (Opt, Val) VALUES
  ('Admin_Session_Time_Out', '3600'),
  ('Administrator_Title', 'MR'),
  ('Administrator_Name', 'Administrator'),
  ('Administrator_EMail', 'admin@example.com'),
  ('Site_Name', 'Kivoforge'),
  ('Site_URL', 'http://127.0.0.1:8080'),
  ('Kivoforge_Pages_URL', 'http://127.0.0.1:8080/pages'),
  ('Kivoforge_Docs_URL', 'http://127.0.0.1:8080/docs'),
  ('Site_EMail', 'webmaster@example.com'),
  ('Site_Reply_EMail', 'support@example.com'),
  ('Site_Copyright_Notice', 'Copyright &copy; Kivoforge. All rights reserved.'),
  ('PHP_Temp_Dir', '../php-temp'),
  ('PHP_Temp_URL', 'http://127.0.0.1:8080/php-temp'),
  ('Max_Mailer_Childs', '2'),
  ('Max_Mailer_Running_Time', '120'),
  ('Max_Mails_to_Sent', '500'),
  ('Max_Mails_to_Sent_Interval', '1'),
  ('SMTP_Need_Authentication', '0'),
  ('SMTP_Server', 'localhost'),
  ('SMTP_Username', ''),
  ('SMTP_Password', ''),
  ('Session_Time_Out', '3600'),
  ('Same_IP_Blocking_Interval', '1'),
  ('User_Login_With_EMail', '0'),
  ('Advertiser_Login_With_EMail', '0'),
  ('Minimum_Payout', '10'),
  ('Payout_ID_Info', 'E_Mail'),
  ('Point_Value', '0.001'),
  ('Max_Login_Interval', '90'),
  ('Max_Clicking_Interval', '90'),
  ('Max_Reading_Interval', '90'),
  ('Max_Surfing_Interval', '90'),
  ('Delete_Suspended_Users', '0'),
  ('Free_Referrals_Redistribution', '10'),
  ('kivo.cgi_Alias', 'http://127.0.0.1:8080/cgi-bin/kivo.cgi'),
  ('kivoclick.cgi_Alias', 'kivoclick.cgi'),
  ('NavBar_Frame_Size', '15'),
  ('Timer_Frame_Size', '15'),
  ('Sendmail_Path', '/usr/sbin/sendmail'),
  ('Sendmail_Queueing', '0');

-- The default mails; bodies are HTML, as the sign-up sends them with that content type.
INSERT IGNORE INTO KIVO_Default_Messages (ID, Subject, Body) VALUES
  (0, 'Please confirm your e-mail address',
'<p>Hello,</p>
<p>Someone, hopefully you, asked to sign up at Kivoforge with this e-mail address.</p>
<p>To confirm the address and go on with the sign-up, open this link:<br>
<a href="<!--^CODE^-->"><!--^CODE^--></a></p>
<p>If you did not ask for this, just ignore this mail.</p>'),
  (1, 'Welcome to Kivoforge',
'<p>Hello <!--^Username^-->,</p>
<p>Your member account is ready. Log in with your user name <b><!--^Username^--></b> and the password you chose, and start earning from paid clicks, paid mails and surfing.</p>
<p>We will write to you at <!--^E_Mail^-->.</p>
<p>Thank you for joining Kivoforge.</p>'),
  (2, 'Welcome to Kivoforge, advertiser',
'<p>Hello <!--^Business_Name^-->,</p>
<p>Your advertiser account is ready. Log in with your business name <b><!--^Business_Name^--></b> and the password you chose to buy advertising and follow your campaigns.</p>
<p>We will write to you at <!--^E_Mail^-->.</p>
<p>Thank you for advertising with Kivoforge.</p>'),
  (3, 'Your Kivoforge login details',
'<p>Hello <!--^Username^-->,</p>
<p>Here are the login details of your member account:</p>
<p>User name: <b><!--^Username^--></b><br>
E-mail: <b><!--^E_Mail^--></b><br>
Password: <b><!--^Password^--></b></p>
<p>Keep them safe and do not share them with anyone.</p>'),
  (4, 'Your Kivoforge advertiser login details',
'<p>Hello <!--^Business_Name^-->,</p>
<p>Here are the login details of your advertiser account:</p>
<p>Business name: <b><!--^Business_Name^--></b><br>
E-mail: <b><!--^E_Mail^--></b><br>
Password: <b><!--^Password^--></b></p>
<p>Keep them safe and do not share them with anyone.</p>'),
  (5, 'New member signed up',
'<p>A new member has signed up.</p>
<p>User name: <b><!--^Username^--></b><br>
E-mail: <!--^E_Mail^--><br>
Referrer: <!--^Referrer^--><br>
Signed up: <!--^Signup_Time^--> from <!--^Signup_IP^--> (<!--^Signup_Country^-->)</p>'),
  (6, 'New advertiser signed up',
'<p>A new advertiser has signed up.</p>
<p>Business name: <b><!--^Business_Name^--></b><br>
E-mail: <!--^E_Mail^--><br>
Referrer: <!--^Referrer^--><br>
Signed up: <!--^Signup_Time^--> from <!--^Signup_IP^--> (<!--^Signup_Country^-->)</p>');

-- The pages whose names the programs use; they cannot be removed in the page editor.
INSERT IGNORE INTO KIVO_Pages_Locations (Name, Location, Required, Login_Requirement, Turing_Number_Requirement, Referrer_Page_Requirement, IP_Blocking, Domain_Blocking, Country_Blocking, Browser_Blocking) VALUES
  ('Page_Not_Found', '../templates/Page_Not_Found.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Not_Logged', '../templates/User_Not_Logged.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Not_Logged', '../templates/Advertiser_Not_Logged.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Turing_Number_Not_Match', '../templates/Turing_Number_Not_Match.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Bad_Referrer_Page', '../templates/Bad_Referrer_Page.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Blocked_IP', '../templates/Blocked_IP.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Blocked_Domain', '../templates/Blocked_Domain.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Blocked_Country', '../templates/Blocked_Country.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Blocked_Browser', '../templates/Blocked_Browser.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Cant_Login', '../templates/User_Cant_Login.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Cant_Login', '../templates/Advertiser_Cant_Login.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Recent_Used_IP', '../templates/Recent_Used_IP.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Signup_Form', '../templates/User_Signup_Form.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Signup_Form', '../templates/Advertiser_Signup_Form.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Get_EMail_To_Verify', '../templates/Get_EMail_To_Verify.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('EMail_Verification_Code_Sent', '../templates/EMail_Verification_Code_Sent.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Invalid_EMail_Verification_Code', '../templates/Invalid_EMail_Verification_Code.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_EMail_Already_in_Database', '../templates/User_EMail_Already_in_Database.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Bad_EMail_Domain', '../templates/Bad_EMail_Domain.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Signup_Suspended', '../templates/User_Signup_Suspended.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Signup_Suspended', '../templates/Advertiser_Signup_Suspended.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Signup_Max_Users_Reached', '../templates/Signup_Max_Users_Reached.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Signup_Max_Advertisers_Reached', '../templates/Signup_Max_Advertisers_Reached.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Signup_Finish', '../templates/User_Signup_Finish.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Signup_Finish', '../templates/Advertiser_Signup_Finish.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('User_Unsubscribe', '../templates/User_Unsubscribe.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Unsubscribe', '../templates/Advertiser_Unsubscribe.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Affiliate_Account_Info', '../templates/Affiliate_Account_Info.html', 1, 1, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Account_Info', '../templates/Advertiser_Account_Info.html', 1, 2, 0, NULL, 0, 0, 0, 0),
  ('Timer_Pos_Confirm', '../templates/Timer_Pos_Confirm.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_User_Not_Logged', '../templates/Timer_User_Not_Logged.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_User_Not_Active', '../templates/Timer_User_Not_Active.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_No_Such_Campaign', '../templates/Timer_No_Such_Campaign.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_Campaign_Not_Active', '../templates/Timer_Campaign_Not_Active.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_User_Not_Targeted', '../templates/Timer_User_Not_Targeted.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('Timer_Already_Clicked', '../templates/Timer_Already_Clicked.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('ManualSurf_User_Not_Logged', '../templates/ManualSurf_User_Not_Logged.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('ManualSurf_User_Not_Active', '../templates/ManualSurf_User_Not_Active.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('ManualSurf_No_Campaign', '../templates/ManualSurf_No_Campaign.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('AutoSurf_User_Not_Logged', '../templates/AutoSurf_User_Not_Logged.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('AutoSurf_User_Not_Active', '../templates/AutoSurf_User_Not_Active.html', 1, 0, 0, NULL, 0, 0, 0, 0),
  ('AutoSurf_No_Campaign', '../templates/AutoSurf_No_Campaign.html', 1, 0, 0, NULL, 0, 0, 0, 0);

-- The site's own pages: the home page, the login, login recovery and contact forms, the member
-- area (login rule 1) and the advertiser area (login rule 2). The page editor may change or
-- remove them.
INSERT IGNORE INTO KIVO_Pages_Locations (Name, Location, Required, Login_Requirement, Turing_Number_Requirement, Referrer_Page_Requirement, IP_Blocking, Domain_Blocking, Country_Blocking, Browser_Blocking) VALUES
  ('Home', '../templates/Home.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Member_Login', '../templates/Member_Login.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Login', '../templates/Advertiser_Login.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Member_Login_Recovery', '../templates/Member_Login_Recovery.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Login_Recovery', '../templates/Advertiser_Login_Recovery.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Login_Recovery_Sent', '../templates/Login_Recovery_Sent.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Contact', '../templates/Contact.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Contact_Sent', '../templates/Contact_Sent.html', 0, 0, 0, NULL, 0, 0, 0, 0),
  ('Member_Area', '../templates/Member_Area.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Member_Earnings', '../templates/Member_Earnings.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Member_Referrals', '../templates/Member_Referrals.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Member_Ads', '../templates/Member_Ads.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Member_Payouts', '../templates/Member_Payouts.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Member_Inbox', '../templates/Member_Inbox.html', 0, 1, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Area', '../templates/Advertiser_Area.html', 0, 2, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Campaigns', '../templates/Advertiser_Campaigns.html', 0, 2, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Purchases', '../templates/Advertiser_Purchases.html', 0, 2, 0, NULL, 0, 0, 0, 0),
  ('Advertiser_Inbox', '../templates/Advertiser_Inbox.html', 0, 2, 0, NULL, 0, 0, 0, 0);

-- A PHP page of the site, to see that PHP pages run; the administrator may remove it.
INSERT IGNORE INTO KIVO_Pages_Locations (Name, Location) VALUES ('Php_Check', '../templates/Php_Check.html');

