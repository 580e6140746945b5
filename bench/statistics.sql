-- A year of the site's life for the statistics page, on top of the large site: sign-ups spread
-- over the year, deleted members and advertisers, login sessions, sales and payout requests.
UPDATE KIVO_Members SET Signup_Time = NOW() - INTERVAL (Number * 5) MINUTE;
INSERT INTO KIVO_Deleted_Users (Username, E_Mail, Signup_Time, Unsubscribe_Time)
SELECT CONCAT('gone', seq), '', NOW() - INTERVAL (seq * 26) MINUTE, NOW() - INTERVAL (seq * 13) MINUTE
FROM seq_1_to_20000;
INSERT INTO KIVO_Deleted_Advertisers (Business_Name, E_Mail, Signup_Time, Unsubscribe_Time)
SELECT CONCAT('gone', seq), '', NOW() - INTERVAL (seq * 260) MINUTE, NOW() - INTERVAL (seq * 130) MINUTE
FROM seq_1_to_2000;
INSERT INTO KIVO_Users_Login_Sessions (User, IP, Login_Time, Logout_Time)
SELECT CONCAT('member', 1 + seq MOD 100000), '10.0.0.1', NOW() - INTERVAL (seq * 3) MINUTE,
       IF(seq MOD 7 = 0, NULL, NOW() - INTERVAL (seq * 3 - 1) MINUTE)
FROM seq_1_to_175000;
INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Info, Payment_Status, Service_Status)
SELECT NOW() - INTERVAL (seq * 26) MINUTE, CONCAT('advertiser', 1 + seq MOD 100), 'Banner', 2, 1, '',
       seq MOD 2, seq MOD 3 = 0
FROM seq_1_to_20000;
INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type, Status)
SELECT CONCAT('member', 1 + seq MOD 100000), 10, CURDATE() - INTERVAL (seq MOD 365) DAY, 'PayPal', seq MOD 2
FROM seq_1_to_50000;
ANALYZE TABLE KIVO_Members, KIVO_Deleted_Users, KIVO_Deleted_Advertisers, KIVO_Users_Login_Sessions,
  KIVO_Shopping_Box, KIVO_Requested_Payouts;
