-- A campaign's credited visits are read by campaign and time (the last visit, the visit search
-- newest first); the (campaign, Time) index serves every read of the campaign index it replaces.
ALTER TABLE KIVO_PTC_Stats ADD INDEX IF NOT EXISTS PTC_Time (PTC, Time), DROP INDEX IF EXISTS PTC;
ALTER TABLE KIVO_PTR_Stats ADD INDEX IF NOT EXISTS PTR_Time (PTR, Time), DROP INDEX IF EXISTS PTR;
ALTER TABLE KIVO_PTS_Stats ADD INDEX IF NOT EXISTS PTS_Time (PTS, Time), DROP INDEX IF EXISTS PTS;
