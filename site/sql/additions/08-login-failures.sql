-- Failed login tries per login door and client address, to slow guessing down.
CREATE TABLE IF NOT EXISTS KIVO_Login_Failures (
  Door VARCHAR(16) NOT NULL,
  IP VARCHAR(64) NOT NULL,
  Failures INT NOT NULL DEFAULT 0,
  Last_Try DATETIME NOT NULL,
  Held_Until DATETIME NOT NULL,
  PRIMARY KEY (Door, IP)
) ENGINE=InnoDB;
