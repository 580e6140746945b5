-- An account's failures are also summed across all addresses (a device that logged in before is
-- counted on its door of its own): the sum is read down the door and the account.
ALTER TABLE KIVO_Login_Failures
  ADD INDEX IF NOT EXISTS Door_Account (Door, Account, Last_Try);
