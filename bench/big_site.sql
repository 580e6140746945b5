-- A large site for the benchmark, made set by set over number sequences (MariaDB's seq_1_to_N
-- tables), never row by row: 100,000 members with three referral levels, 100 advertisers,
-- 1,000 paid-to-click campaigns in every state, 1,000,000 credited clicks over 30 days, a day of
-- login sessions, online visitors, and the paid ads page's rotator with every tenth campaign.
-- Run on a database freshly made by the setup script. Members are member1 .. member100000, all
-- with the password 'bench pw' (bench/run sets its own member's); every 50th is suspended.

-- Members: referrer of member n is a member below n, so every chain ends.
INSERT INTO KIVO_Members (Username, E_Mail, Password, User_Type, Referrer, Signup_Time, Signup_IP,
                          Signup_Domain, Signup_Country, Signup_Browser, Status, Cash, Points, Last_Login,
                          Last_Click)
SELECT CONCAT('member', seq), CONCAT('member', seq, '@example.com'), 'bench pw', 'default',
       IF(seq > 1, CONCAT('member', 1 + CRC32(seq) MOD (seq - 1)), ''),
       NOW() - INTERVAL seq MINUTE,
       CONCAT('10.', seq DIV 65536, '.', (seq DIV 256) MOD 256, '.', seq MOD 256),
       'host.example.com', 'Germany', 'Mozilla/5.0',
       IF(seq MOD 50 = 0, 2, 1), (seq MOD 1000) / 100, seq MOD 500,
       NOW() - INTERVAL (seq MOD 1440) MINUTE, NOW() - INTERVAL (seq MOD 2880) MINUTE
FROM seq_1_to_100000;

-- A group of users: every tenth member belongs to Gold.
INSERT INTO KIVO_Groups_of_Users (Name, Criteria) VALUES ('Gold', 'Number MOD 10 = 0');
ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points;
UPDATE KIVO_Members SET Group_Gold_Belonging = 1 WHERE Number MOD 10 = 0;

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
SELECT CONCAT('advertiser', seq), CONCAT('advertiser', seq, '@example.com'), 'bench pw',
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
       CONCAT('/pages/pics/banner', seq, '.png'), 468, 60, CONCAT('Campaign ', seq),
       IF(seq MOD 2 = 0, CONCAT('<a href="http://ads.example/', seq, '">Campaign ', seq, '</a>'), ''),
       IF(seq MOD 4 = 0, CONCAT('/pages/pics/popup', seq, '.png'), ''), 300, 200, CONCAT('Campaign ', seq),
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

ANALYZE TABLE KIVO_Members, KIVO_Uplines, KIVO_PTC_Campaigns, KIVO_PTC_Stats, KIVO_Users_Login_Sessions,
              KIVO_Online_Visitors, KIVO_Rotating_Content;

-- Full block lists for the sign-up's gate, none of whose patterns matches the benchmark's
-- requests, and the same-address rule on.
INSERT INTO KIVO_Blocked_IPs (IP) SELECT CONCAT('^192[.]0[.]', seq, '[.]') FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Domains (Domain) SELECT CONCAT('spam', seq, '[.]example$') FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Browsers (Browser) SELECT CONCAT('BadBot', seq) FROM seq_1_to_1000;
INSERT INTO KIVO_Blocked_Countries (Country) SELECT CONCAT('Nowhere', seq) FROM seq_1_to_200;
UPDATE KIVO_Signup_Config SET Val='60' WHERE Opt='Same_IP_Blocking_Interval';
