-- A reset of a display counter once dropped and added its column Number in one statement, which
-- kept the column's unique index and added one more (Number_2, Number_3 ...) at each reset, up to
-- the 64 indexes a table may have. The extra ones go; the index Number stays. A second run finds
-- none.
DELIMITER ;;
BEGIN NOT ATOMIC
  FOR Extra IN (SELECT Copy.TABLE_NAME AS Table_Name,
                       GROUP_CONCAT(CONCAT('DROP INDEX `', Copy.INDEX_NAME, '`')) AS Drops
                FROM information_schema.STATISTICS AS Copy
                WHERE Copy.TABLE_SCHEMA = DATABASE() AND Copy.TABLE_NAME LIKE 'KIVO\_%'
                  AND Copy.INDEX_NAME REGEXP '^Number_[0-9]+$' AND Copy.COLUMN_NAME = 'Number'
                  AND Copy.SEQ_IN_INDEX = 1 AND Copy.NON_UNIQUE = 0
                  AND NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS AS Wider
                                  WHERE Wider.TABLE_SCHEMA = Copy.TABLE_SCHEMA AND Wider.TABLE_NAME = Copy.TABLE_NAME
                                    AND Wider.INDEX_NAME = Copy.INDEX_NAME AND Wider.SEQ_IN_INDEX = 2)
                  AND EXISTS (SELECT 1 FROM information_schema.STATISTICS AS Kept
                              WHERE Kept.TABLE_SCHEMA = Copy.TABLE_SCHEMA AND Kept.TABLE_NAME = Copy.TABLE_NAME
                                AND Kept.INDEX_NAME = 'Number' AND Kept.COLUMN_NAME = 'Number'
                                AND Kept.SEQ_IN_INDEX = 1 AND Kept.NON_UNIQUE = 0)
                GROUP BY Copy.TABLE_NAME) DO
    EXECUTE IMMEDIATE CONCAT('ALTER TABLE `', Extra.Table_Name, '` ', Extra.Drops);
  END FOR;
END;;
DELIMITER ;
