-- The campaigns that the benchmark's requests visit (bench/requests.sh): a paid-to-click campaign
-- and a surf site whose visits may be credited again at once (benchclick, benchsurf), a campaign
-- shown on members' sites (benchshow); and pending visits of those made an hour ago with a
-- 20-second timer, one per member, for the credit program (pair of member n: n, n*7919 mod
-- 10,000,000) and the automatic surf (n, (n*7919+13) mod 10,000,000): 100,000 of each, or
-- @pending_visits when it is set.
INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline, Type,
                                Validity_Start, Validity_End, Timer, Revisiting_Time_Interval)
VALUES ('benchsurf', 'advertiser1', 'http://sites.example/benchsurf', 0.005, 0, 1, 'Auto/Manual',
        NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 30 DAY, 20, 0);

INSERT INTO KIVO_PTC_Campaigns (Name, Advertiser, URL, Comission, Comission_Type, Credit_Upline,
                                Aff_Site_Click_Comission, Aff_Site_Expo_Comission, Validity_Start, Validity_End,
                                Clicks_Until_Expiration, Exposures_Until_Expiration, Timer, Reclicking_Time_Interval,
                                Banner_Image_URL, Banner_Image_Width, Banner_Image_Height, Banner_Alt_Text, HTML_Ad)
VALUES ('benchclick', 'advertiser1', 'http://ads.example/benchclick', 0.01, 0, 1, 0, 0, NOW() - INTERVAL 1 DAY,
        NOW() + INTERVAL 30 DAY, NULL, NULL, 20, 0, 'http://ads.example/pics/benchclick.png', 468, 60, 'Bench click', ''),
       ('benchshow', 'advertiser1', 'http://ads.example/benchshow', 0.01, 0, 1, 0.02, 0.001, NOW() - INTERVAL 1 DAY,
        NOW() + INTERVAL 30 DAY, 1000000000, 1000000000, 20, 24, 'http://ads.example/pics/benchshow.png', 468, 60, 'Bench show',
        '<b>Bench show</b>');

INSERT INTO KIVO_Timer_Verification (Session_ID, Code, Campaign, Campaign_Type, User, User_Type, IP, Domain,
                                     Redirected_From, Created, Timer)
SELECT seq, (seq * 7919) MOD 10000000, 'benchclick', 0, CONCAT('member', seq), 'default', '10.9.9.9',
       'host.example.com', 'http://127.0.0.1/cgi-bin/kivo.cgi?page=Member_Ads', NOW() - INTERVAL 1 HOUR, 20
FROM seq_1_to_100000 WHERE seq <= IFNULL(@pending_visits, 100000);

INSERT INTO KIVO_Surf_Verification (Session_ID, Code, PTS, User, User_Type, IP, Domain, Created, Timer)
SELECT seq, (seq * 7919 + 13) MOD 10000000, 'benchsurf', CONCAT('member', seq), 'default',
       '10.9.9.9', 'host.example.com', NOW() - INTERVAL 1 HOUR, 20
FROM seq_1_to_100000 WHERE seq <= IFNULL(@pending_visits, 100000);

ANALYZE TABLE KIVO_PTS_Campaigns, KIVO_PTS_Stats, KIVO_PTC_Campaigns, KIVO_Timer_Verification,
              KIVO_Surf_Verification;
