-- Dump
DROP TABLE IF EXISTS `KIVO_A`;
CREATE TABLE `KIVO_A` (
  `T` text DEFAULT 'a;b'
) ENGINE=InnoDB;
INSERT INTO `KIVO_A` VALUES
('it\'s `KIVO_B`; -- x'),
('\\');
