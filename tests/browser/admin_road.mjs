// The administrator's road through the console in a browser:
//   node tests/browser/admin_road.mjs <base url> <admin name> <admin password> <backup file name>
// entry frameset, login, menu, the database page (backup, restore, a statement), back to the
// menu, help, logout, login again, and the session time-out with its relogin.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);

runRoad(async (page, base, [user, password, backupFile]) => {
  // Typed into the address bar, without a referrer: two redirects end on the entry frameset.
  await page.goto(base + '/cgi-bin/kivo00.cgi?STEP=2');
  check(page.url() === base + '/cgi-bin/kivoforge.cgi', 'a typed address ends on the entry frameset');
  const main = page.frame({ name: 'MAIN_FRAME' });
  await main.waitForSelector('input[name=KIVO_USERNAME]');
  check(await picturesLoaded(main), 'the login page shows its logo');

  const login = async () => {
    await main.fill('input[name=KIVO_USERNAME]', user);
    await main.fill('input[name=KIVO_PASSWORD]', password);
    await clickAndLoad(main, 'input[type=submit][name=LOGIN]');
  };
  await login();
  check(await main.locator('a[href^="kivo"]').count() === 17, 'the login shows the menu with its 17 entries');
  check(await picturesLoaded(main), 'every picture of the menu loads');
  check((await text(main)).includes('This is your first login.'), 'the first login says so');

  // The database page: backup, restore and one statement.
  await clickAndLoad(main, 'a[href^="kivo03.cgi?"]');
  check((await text(main)).includes('MySQL® admin'), 'the menu opens the database page');
  check(await picturesLoaded(main), 'the title bar shows both gears');
  await main.fill('input[name=BACKUP_DEST_FILE]', backupFile);
  await clickAndLoad(main, 'form:has(input[name=BACKUP_DEST_FILE]) input[name=DO]');
  check((await text(main)).includes('Backup done.'), 'the backup is made');
  await main.fill('input[name=BACKUP_SOURCE_FILE]', backupFile);
  await clickAndLoad(main, 'form:has(input[name=BACKUP_SOURCE_FILE]) input[name=DO]');
  check((await text(main)).includes('Kivoforge tables restored successfully.'), 'the backup is restored');
  await main.fill('textarea[name=MYSQL_QUERY]', "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'");
  await clickAndLoad(main, 'input[name=ENTER]');
  check(await main.locator('td.data').first().innerText() === 'Kivoforge', 'a statement shows its result table');
  await clickAndLoad(main, 'input[name=BACK]');
  await clickAndLoad(main, 'input[name=BACK]');
  check(await main.locator('a[href^="kivo03.cgi?"]').count() === 1, '"<< Back <<" returns to the menu');

  // Help, and back.
  await clickAndLoad(main, 'a[href^="kivo16.cgi?"]');
  check((await text(main)).includes('Browse the documentation'), 'the help page points to the documentation');
  await clickAndLoad(main, 'input[name=BACK]');

  // Logout, and the login page again.
  await clickAndLoad(main, 'a[href^="kivo18.cgi?"]');
  check((await text(main)).includes('You have logged out'), 'the logout ends the session');
  await clickAndLoad(main, 'input[name=LOGIN_BACK]');
  await main.waitForSelector('input[name=KIVO_USERNAME]');
  await login();
  check((await text(main)).includes('Last login: '), 'a second login shows the last one');

  // A session of no length: the next page is the time-out page, whose relogin starts afresh.
  await clickAndLoad(main, 'a[href^="kivo03.cgi?"]');
  await main.fill('textarea[name=MYSQL_QUERY]',
    "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Admin_Session_Time_Out'");
  await clickAndLoad(main, 'input[name=ENTER]');
  check((await text(main)).includes('O.K.'), 'the statement is carried out');
  await clickAndLoad(main, 'input[name=BACK]');
  check((await text(main)).includes('Session time limit exceeded.'), 'a run-out session shows the time-out page');
  await Promise.all([page.waitForNavigation(), main.click('input[name=RELOGIN]')]);
  check(page.url() === base + '/cgi-bin/kivoforge.cgi', 'relogin opens the entry frameset in the whole window');
  await page.frame({ name: 'MAIN_FRAME' }).waitForSelector('input[name=KIVO_USERNAME]');
});
