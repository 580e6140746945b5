-- A pending visit keeps when it was made to the microsecond, so that its timer is held to the
-- microsecond too; sites made before get the column widened.
ALTER TABLE KIVO_Timer_Verification MODIFY COLUMN Created DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6);
ALTER TABLE KIVO_Surf_Verification MODIFY COLUMN Created DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6);
