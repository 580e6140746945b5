/*M!999999\- enable the sandbox mode */ 
-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64)
--
-- Host: localhost    Database: kivo_template
-- ------------------------------------------------------
-- Server version	10.11.19-MariaDB-0+deb12u1

/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;
/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;
/*!40101 SET NAMES utf8mb4 */;
/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;
/*!40103 SET TIME_ZONE='+00:00' */;
/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;
/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;
/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;
/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */;

--
-- Table structure for table `KIVO_Members`
--

DROP TABLE IF EXISTS `KIVO_Members`;
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `KIVO_Members` (
  `Number` int(10) unsigned NOT NULL AUTO_INCREMENT,
  `Username` varchar(32) DEFAULT NULL,
  `E_Mail` varchar(255) NOT NULL DEFAULT '',
  `Password` varchar(255) CHARACTER SET latin1 COLLATE latin1_bin DEFAULT NULL,
  `User_Type` varchar(32) NOT NULL DEFAULT 'default',
  `Referrer` varchar(32) NOT NULL DEFAULT '',
  `Signup_Time` datetime DEFAULT NULL,
  `Signup_IP` varchar(255) NOT NULL DEFAULT '',
  `Signup_Domain` varchar(255) NOT NULL DEFAULT '',
  `Signup_Country` varchar(255) NOT NULL DEFAULT '',
  `Signup_Browser` text NOT NULL DEFAULT '',
  `Status` tinyint(1) unsigned NOT NULL DEFAULT 0,
  `Vacation_End` datetime DEFAULT NULL,
  `Cash` decimal(20,8) NOT NULL DEFAULT 0.00000000,
  `Points` decimal(20,8) NOT NULL DEFAULT 0.00000000,
  `Notes` text DEFAULT NULL,
  `Last_Login` datetime DEFAULT NULL,
  `Last_Click` datetime DEFAULT NULL,
  `Last_Read` datetime DEFAULT NULL,
  `Last_Surf` datetime DEFAULT NULL,
  UNIQUE KEY `Number` (`Number`),
  UNIQUE KEY `Username` (`Username`),
  KEY `E_Mail` (`E_Mail`),
  KEY `Referrer_Signup_Time` (`Referrer`,`Signup_Time`),
  KEY `User_Type` (`User_Type`),
  KEY `Signup_IP` (`Signup_IP`),
  KEY `Status_Vacation` (`Status`,`Vacation_End`),
  KEY `Signup_Time` (`Signup_Time`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;
/*!40101 SET character_set_client = @saved_cs_client */;

--
-- Dumping data for table `KIVO_Members`
--

LOCK TABLES `KIVO_Members` WRITE;
/*!40000 ALTER TABLE `KIVO_Members` DISABLE KEYS */;
/*!40000 ALTER TABLE `KIVO_Members` ENABLE KEYS */;
UNLOCK TABLES;

--
-- Table structure for table `KIVO_Login_Stats`
--

DROP TABLE IF EXISTS `KIVO_Login_Stats`;
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `KIVO_Login_Stats` (
  `Current_Login` datetime DEFAULT NULL,
  `Last_Login` datetime DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;
/*!40101 SET character_set_client = @saved_cs_client */;

--
-- Dumping data for table `KIVO_Login_Stats`
--

LOCK TABLES `KIVO_Login_Stats` WRITE;
/*!40000 ALTER TABLE `KIVO_Login_Stats` DISABLE KEYS */;
INSERT INTO `KIVO_Login_Stats` VALUES
(NULL,NULL);
/*!40000 ALTER TABLE `KIVO_Login_Stats` ENABLE KEYS */;
UNLOCK TABLES;
/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;

/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;
/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;
/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;
/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;
/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;
/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;
/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;

-- Dump completed on 2026-12-13  9:32:08
