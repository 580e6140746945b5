-- A large site for the benchmark, made set by set over number sequences (MariaDB's seq_1_to_N
-- tables), never row by row: 100,000 members with three referral levels (10,000 referred by one
-- member), 100 advertisers, 1,000 paid-to-click campaigns in every state, 1,000,000 credited
-- clicks over 30 days, 1,000 paid-to-surf sites with 300,000 visits, 100 paid-to-read campaigns
-- with their mails, flag columns and 100,000 readings, 100,000 rotator shows, a day of login
-- sessions, online visitors, the paid ads page's rotator with every tenth campaign, an inbox of
-- 50,000 mails, and 500,000 creditings (and 1,000,000 of the logged member), 70,000 payout requests
-- and 5,000 purchases.
-- Run on a database freshly made by the setup script, after @member_password is set to a password
-- made up for the run. Members are member1 .. member100000, all with that password (bench/run
-- sets its own member's), and so are the advertisers; every 50th member is suspended.

-- Members: referrer of member n is a member below n, so every chain ends.
INSERT INTO KIVO_Members (Username, E_Mail, Password, User_Type, Referrer, Signup_Time, Signup_IP,
                          Signup_Domain, Signup_Country, Signup_Browser, Status, Cash, Points, Last_Login,
                          Last_Click)
SELECT CONCAT('member', seq), CONCAT('member', seq, '@example.com'), @member_password, 'default',
       IF(seq > 1, CONCAT('member', 1 + CRC32(seq) MOD (seq - 1)), ''),
       NOW() - INTERVAL seq MINUTE,
       CONCAT('10.', seq DIV 65536, '.', (seq DIV 256) MOD 256, '.', seq MOD 256),
       'host.example.com', 'Germany', 'Mozilla/5.0',
       IF(seq MOD 50 = 0, 2, 1), (seq MOD 1000) / 100, seq MOD 500,
       NOW() - INTERVAL (seq MOD 1440) MINUTE, NOW() - INTERVAL (seq MOD 2880) MINUTE
FROM seq_1_to_100000;

-- A group of users: every tenth member belongs to Gold.
INSERT INTO KIVO_Groups_of_Users (Name, Criteria) VALUES ('Gold', 'Number MOD 10 = 0');
ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,
                         ADD INDEX Group_Gold_Belonging (Group_Gold_Belonging);
UPDATE KIVO_Members SET Group_Gold_Belonging = 1 WHERE Number MOD 10 = 0;

-- The benchmark's logged member, member12345, referred 10,000 members directly: every eighth from
-- member20001 on, of every sign-up age.
UPDATE KIVO_Members AS m JOIN seq_20001_to_100000_step_8 AS s ON m.Username = CONCAT('member', s.seq)
SET m.Referrer = 'member12345';

-- Three referral levels and every member's upline chain.
INSERT INTO KIVO_Members_Downline (Level, Comission) VALUES (1, 10), (2, 5), (3, 2);
ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '', ADD INDEX Referrer_1 (Referrer_1),
                         ADD Referrer_2 VARCHAR(32) NOT NULL DEFAULT '', ADD INDEX Referrer_2 (Referrer_2),
                         ADD Referrer_3 VARCHAR(32) NOT NULL DEFAULT '', ADD INDEX Referrer_3 (Referrer_3);
INSERT INTO KIVO_Uplines (Username, Referrer_1, Referrer_2, Referrer_3)
SELECT m.Username, m.Referrer, IFNULL(r1.Referrer, ''), IFNULL(r2.Referrer, '')
FROM KIVO_Members AS m
LEFT JOIN KIVO_Members AS r1 ON r1.Username = m.Referrer
LEFT JOIN KIVO_Members AS r2 ON r2.Username = r1.Referrer;

-- Advertisers.
INSERT INTO KIVO_Advertisers (Business_Name, E_Mail, Password, Signup_Time, Status, Cash)
SELECT CONCAT('advertiser', seq), CONCAT('advertiser', seq, '@example.com'), @member_password,
       NOW() - INTERVAL seq DAY, 1, seq * 10
FROM seq_1_to_100;

-- Campaigns: most active, some suspended (every 10th), ended (every 10th + 1), at their click
-- quota (every 20th + 2), at their exposure quota (every 20th + 3) or for the Gold group only
-- (every 20th + 4); each with a banner, every second with an HTML ad, every fourth with a pop-up
-- and an iframe; reclicking after 24 hours, every 5th never.
INSERT INTO KIVO_PTC_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline, Suspended,
                                Validity_Start, Validity_End, Clicks_Until_Expiration,
                                Exposures_Until_Expiration, Target_Group, Timer, Reclicking_Time_Interval,
                                Clicks, Exposures, Banner_Image_URL, Banner_Image_Width, Banner_Image_Height,
                                Banner_Alt_Text, HTML_Ad, PopUp_Image_URL, PopUp_Width, PopUp_Height,
                                PopUp_Window_Title, IFrame_URL, IFrame_Width, IFrame_Height, IFrame_Alt)
SELECT CONCAT('campaign', seq), CONCAT('advertiser', 1 + seq MOD 100), CONCAT('http://ads.example/', seq),
       0.01, 0, 1, IF(seq MOD 10 = 0, 1, 0),
       NOW() - INTERVAL 30 DAY, IF(seq MOD 10 = 1, NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 30 DAY),
       IF(seq MOD 20 = 2, 1000, NULL), IF(seq MOD 20 = 3, 5000, NULL), IF(seq MOD 20 = 4, 'Gold', NULL),
       20, IF(seq MOD 5 = 0, NULL, 24),
       IF(seq MOD 20 = 2, 1000, seq), IF(seq MOD 20 = 3, 5000, seq * 10),
       CONCAT('http://ads.example/pics/banner', seq, '.png'), 468, 60, CONCAT('Campaign ', seq),
       IF(seq MOD 2 = 0, CONCAT('<a href="http://ads.example/', seq, '">Campaign ', seq, '</a>'), ''),
       IF(seq MOD 4 = 0, CONCAT('http://ads.example/pics/popup', seq, '.png'), ''), 300, 200, CONCAT('Campaign ', seq),
       IF(seq MOD 4 = 0, CONCAT('http://ads.example/frame', seq), ''), 468, 60, 'No frames.'
FROM seq_1_to_1000;

-- Credited clicks: one every 2.6 seconds over 30 days, spread over all campaigns and members.
INSERT INTO KIVO_PTC_Stats (Time, PTC, User, IP, Domain, Redirected_From)
SELECT NOW() - INTERVAL (seq * 2.592) SECOND, CONCAT('campaign', 1 + CRC32(seq) MOD 1000),
       CONCAT('member', 1 + (seq * 7919) MOD 100000),
       CONCAT('10.', seq MOD 256, '.', (seq DIV 256) MOD 256, '.1'), 'host.example.com',
       'http://127.0.0.1/cgi-bin/kivo.cgi?page=Member_Area'
FROM seq_1_to_1000000;

-- A day of logins, one per member; those of the last 20 minutes still open.
INSERT INTO KIVO_Users_Login_Sessions (User, Login_Time, IP, Browser, Logout_Time)
SELECT CONCAT('member', seq), NOW() - INTERVAL (seq * 0.864) SECOND,
       CONCAT('10.', seq DIV 65536, '.', (seq DIV 256) MOD 256, '.', seq MOD 256), 'Mozilla/5.0',
       IF(seq * 0.864 < 1200, NULL, NOW() - INTERVAL (seq * 0.864 - 600) SECOND)
FROM seq_1_to_100000;

-- Paid-to-surf sites, in every state as the paid-to-click campaigns, with 300,000 credited
-- visits over 30 days.
INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline, Type, Suspended,
                                Validity_Start, Validity_End, Visits_Until_Expiration, Target_Group, Timer,
                                Revisiting_Time_Interval, Visits)
SELECT CONCAT('site', seq), CONCAT('advertiser', 1 + seq MOD 100), CONCAT('http://surf.example/', seq), 0.005, 0, 1,
       ELT(1 + seq MOD 3, 'Auto', 'Manual', 'Auto/Manual'), IF(seq MOD 10 = 0, 1, 0),
       NOW() - INTERVAL 30 DAY, IF(seq MOD 10 = 1, NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 30 DAY),
       IF(seq MOD 20 = 2, 300, NULL), IF(seq MOD 20 = 4, 'Gold', NULL), 15, IF(seq MOD 5 = 0, NULL, 60),
       IF(seq MOD 20 = 2, 300, seq MOD 300)
FROM seq_1_to_1000;
INSERT INTO KIVO_PTS_Stats (Time, PTS, User, IP, Domain)
SELECT NOW() - INTERVAL (seq * 8.64) SECOND, CONCAT('site', 1 + CRC32(seq) MOD 1000),
       CONCAT('member', 1 + (seq * 7919) MOD 100000), CONCAT('10.', seq MOD 256, '.', (seq DIV 256) MOD 256, '.2'),
       'host.example.com'
FROM seq_1_to_300000;

-- Paid-to-read campaigns: 100, each with its mail message and its three flag columns in each
-- account table, and 100,000 credited readings.
INSERT INTO KIVO_PTR_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline, Suspended,
                                Validity_Start, Validity_End, Clicks_Until_Expiration, Mails_Until_Expiration,
                                Target_Group, Timer, Reclicking_Time_Interval, Clicks, Mails, Mail_Subject,
                                Mail_Text_Type, Mail_Priority, Mail_Body, Mail_Destination)
SELECT CONCAT('mail', seq), CONCAT('advertiser', 1 + seq MOD 100), CONCAT('http://read.example/', seq), 0.02, 0, 1,
       IF(seq MOD 10 = 0, 1, 0), NOW() - INTERVAL 30 DAY, NOW() + INTERVAL 30 DAY, IF(seq MOD 20 = 2, 1000, NULL),
       IF(seq MOD 20 = 3, 5000, NULL), IF(seq MOD 20 = 4, 'Gold', NULL), 20, 24, 1000, 5000,
       CONCAT('Read mail ', seq), 0, 1, CONCAT('Follow the link of mail ', seq), 2
FROM seq_1_to_100;
INSERT INTO KIVO_Mail_Messages (Name, Subject, Sender, Reply_To, Recipient_Type, Recipient, Text_Type, Priority,
                                Destination, Body, Is_PTR)
SELECT Name, Mail_Subject, 'webmaster@example.com', 'support@example.com', IF(Target_Group IS NULL, 2, 4),
       IFNULL(Target_Group, ''), Mail_Text_Type, Mail_Priority, Mail_Destination, Mail_Body, 1
FROM KIVO_PTR_Campaigns;
SELECT CONCAT('ALTER TABLE KIVO_Members ',
              GROUP_CONCAT(CONCAT('ADD mail', seq, '_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, ADD mail', seq,
                                  '_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, ADD mail', seq,
                                  '_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0') ORDER BY seq SEPARATOR ','))
  INTO @mail_flags FROM seq_1_to_100;
PREPARE mail_flags FROM @mail_flags;
EXECUTE mail_flags;
DEALLOCATE PREPARE mail_flags;
SET @mail_flags = REPLACE(@mail_flags, 'KIVO_Members', 'KIVO_Advertisers');
PREPARE mail_flags FROM @mail_flags;
EXECUTE mail_flags;
DEALLOCATE PREPARE mail_flags;
INSERT INTO KIVO_PTR_Stats (Time, PTR, User, IP, Domain)
SELECT NOW() - INTERVAL (seq * 25.92) SECOND, CONCAT('mail', 1 + CRC32(seq) MOD 100),
       CONCAT('member', 1 + (seq * 7919) MOD 100000), CONCAT('10.', seq MOD 256, '.', (seq DIV 256) MOD 256, '.3'),
       'host.example.com'
FROM seq_1_to_100000;

-- Visitors of the last hour.
INSERT INTO KIVO_Online_Visitors (Action_Time, IP, Browser)
SELECT NOW() - INTERVAL seq SECOND, CONCAT('192.168.', seq DIV 256, '.', seq MOD 256), 'Mozilla/5.0'
FROM seq_1_to_3600;

-- The paid ads page's rotator: a flag column per campaign, every tenth campaign associated
-- (campaign6, campaign16, ...: all active, with an HTML ad).
SET SESSION group_concat_max_len = 1000000;
SELECT CONCAT('ALTER TABLE KIVO_Rotating_Content ',
              GROUP_CONCAT(CONCAT('ADD campaign', seq, '_Associated TINYINT(1) UNSIGNED NOT NULL DEFAULT 0')
                           ORDER BY seq SEPARATOR ','))
  INTO @add_flags FROM seq_1_to_1000;
PREPARE add_flags FROM @add_flags;
EXECUTE add_flags;
DEALLOCATE PREPARE add_flags;
SELECT CONCAT('INSERT INTO KIVO_Rotating_Content (Name, Suspended, ',
              GROUP_CONCAT(CONCAT('campaign', seq, '_Associated') ORDER BY seq SEPARATOR ','),
              ') VALUES (''Member_Ads'', 0, ', GROUP_CONCAT('1' SEPARATOR ','), ')')
  INTO @rotator FROM seq_6_to_1000_step_10;
PREPARE rotator FROM @rotator;
EXECUTE rotator;
DEALLOCATE PREPARE rotator;

-- The site's inbox: 50,000 mails of ten messages, to one member each by name, to the Gold group or
-- to all members, with the read flag of each message on both sides; and 50,000 payout requests.
SELECT CONCAT('ALTER TABLE KIVO_Members ', GROUP_CONCAT(CONCAT('ADD Bench', seq,
              '_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0') ORDER BY seq SEPARATOR ','))
  INTO @inbox_flags FROM seq_1_to_10;
PREPARE inbox_flags FROM @inbox_flags;
EXECUTE inbox_flags;
DEALLOCATE PREPARE inbox_flags;
INSERT INTO KIVO_Mail_Inbox (Name, Time, Recipient_Type, Recipient, Subject, Sender, Reply_To, Text_Type, Body,
                             Priority)
SELECT CONCAT('Bench', 1 + seq MOD 10), NOW() - INTERVAL seq MINUTE,
       CASE WHEN seq MOD 100 = 0 THEN 2 WHEN seq MOD 100 = 1 THEN 4 ELSE 0 END,
       CASE WHEN seq MOD 100 = 0 THEN '' WHEN seq MOD 100 = 1 THEN 'Gold' ELSE CONCAT('member', 1 + seq MOD 100000) END,
       CONCAT('Mail ', seq), 'Admin', 'admin@example.com', 1,
       CONCAT('<p>Dear <!--^Username^-->,</p>\n<p>Your cash is <!--^Cash^--> and your points <!--^Points^-->.</p>\n',
              REPEAT('<p>Some news of the site for you.</p>\n', 20)),
       seq MOD 3
FROM seq_1_to_50000;
INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type, Status)
SELECT CONCAT('member', 1 + seq MOD 100000), 10, CURDATE() - INTERVAL seq MOD 365 DAY, 'PayPal', seq MOD 2
FROM seq_1_to_50000;

-- A few members on vacation and of the type gold, for the members page's searches.
UPDATE KIVO_Members SET Status = 3, Vacation_End = NOW() + INTERVAL 7 DAY WHERE Number MOD 10000 = 7;
UPDATE KIVO_Members SET User_Type = 'gold' WHERE Number MOD 10000 = 9;
-- Creditings: 500,000 over 30 days, own earnings and commissions of every source.
INSERT INTO KIVO_Creditings (Credit_Time, Credit_Type, Amount, Amount_Type, Credited_User, Source, Level)
SELECT NOW() - INTERVAL (seq * 5.184) SECOND, IF(seq MOD 100 = 0, 1, 0), 0.01, seq MOD 2,
       CONCAT('member', 1 + (seq * 104729) MOD 100000), seq MOD 4, seq MOD 4
FROM seq_1_to_500000;
-- The logged member of the benchmark, a top upline: 1,000,000 credits of his own and of his
-- downline over 30 days, of both kinds and four levels, every tenth a debit.
INSERT INTO KIVO_Creditings (Credit_Time, Credit_Type, Amount, Amount_Type, Credited_User, Source, Level)
SELECT NOW() - INTERVAL (seq * 2.592) SECOND, seq MOD 10 = 0, 0.01, seq MOD 2, 'member12345', seq MOD 4, seq MOD 4
FROM seq_1_to_1000000;
-- Payout requests: 20,000 over 200 days, the older ones processed.
INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type, Status)
SELECT CONCAT('member', 1 + (seq * 7919) MOD 100000), 5 + seq MOD 20, CURDATE() - INTERVAL (seq MOD 200) DAY,
       'PayPal', IF(seq MOD 200 > 30, 1, 0)
FROM seq_1_to_20000;
-- Purchases: 5,000 by the advertisers, most of them paid.
INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Payment_Status, Service_Status)
SELECT NOW() - INTERVAL seq HOUR, CONCAT('advertiser', 1 + seq MOD 100), CONCAT('product', seq MOD 10), 10, 1 + seq MOD 3,
       IF(seq MOD 5 = 0, 0, 1), IF(seq MOD 4 = 0, 0, 1)
FROM seq_1_to_5000;
ANALYZE TABLE KIVO_Creditings, KIVO_Requested_Payouts, KIVO_Shopping_Box;
ANALYZE TABLE KIVO_Members, KIVO_Uplines, KIVO_PTC_Campaigns, KIVO_PTC_Stats, KIVO_Users_Login_Sessions,
              KIVO_Online_Visitors, KIVO_Rotating_Content, KIVO_Mail_Inbox, KIVO_Requested_Payouts;

-- Full block lists for the sign-up's gate, none of whose patterns matches the benchmark's
-- requests, and the same-address rule on.
INSERT INTO KIVO_Blocked_IPs (IP) SELECT CONCAT('^192[.]0[.]', seq, '[.]') FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Domains (Domain) SELECT CONCAT('spam', seq, '[.]example$') FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Browsers (Browser) SELECT CONCAT('BadBot', seq) FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Countries (Country) SELECT CONCAT('Nowhere', seq) FROM seq_1_to_200;
UPDATE KIVO_Signup_Config SET Val='60' WHERE Opt='Same_IP_Blocking_Interval';
-- The rotator's shows: 100,000 over 30 days, of its campaigns, in every ad kind.
INSERT INTO KIVO_RC_Stats (Time, RC, Target_User, PTC_Name, Ad_Type)
SELECT NOW() - INTERVAL (seq * 25.92) SECOND, 'Member_Ads', CONCAT('member', 1 + (seq * 7919) MOD 100000),
       CONCAT('campaign', 6 + 10 * (seq MOD 100)), seq MOD 5
FROM seq_1_to_100000;
ANALYZE TABLE KIVO_PTS_Campaigns, KIVO_PTS_Stats, KIVO_PTR_Campaigns, KIVO_PTR_Stats, KIVO_RC_Stats,
              KIVO_Mail_Messages, KIVO_Advertisers;
