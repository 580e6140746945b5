
-- Contact messages: two stored in one second stay two, each with an identity of its own after
-- its six columns.
ALTER TABLE KIVO_Contact ADD COLUMN IF NOT EXISTS ID INT UNSIGNED NOT NULL AUTO_INCREMENT UNIQUE;
