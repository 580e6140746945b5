-- The paid visits' part of the benchmark's large site, made set by set after big_site.sql:
-- 200 surf sites and 1,000,000 credited surf visits over 30 days. The campaigns that the
-- benchmark's requests visit, and their pending visits, are bench/visit_campaigns.sql.
INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline, Type,
                                Validity_Start, Validity_End, Visits_Until_Expiration, Target_Group, Timer,
                                Revisiting_Time_Interval, Visits)
SELECT CONCAT('surfsite', seq), CONCAT('advertiser', 1 + seq MOD 100), CONCAT('http://sites.example/', seq),
       0.005, 0, 1, ELT(1 + seq MOD 3, 'Auto/Manual', 'Auto', 'Manual'),
       NOW() - INTERVAL 30 DAY, NOW() + INTERVAL 30 DAY, NULL, IF(seq MOD 20 = 4, 'Gold', NULL), 20, 60, seq
FROM seq_1_to_200;
INSERT INTO KIVO_PTS_Stats (Time, PTS, User, IP, Domain)
SELECT NOW() - INTERVAL (seq * 2.592) SECOND, CONCAT('surfsite', 1 + CRC32(seq) MOD 200),
       CONCAT('member', 1 + (seq * 7919) MOD 100000), CONCAT('10.', seq MOD 256, '.', (seq DIV 256) MOD 256, '.2'),
       'host.example.com'
FROM seq_1_to_1000000;
