// The admin console in a browser: the entry frameset and its login.
import { clickAndLoad } from './chromium.mjs';

// Opens the console, logs in, and returns the main frame showing the menu.
export async function consoleLogin(page, base, user, password) {
  await page.goto(base + '/cgi-bin/kivoforge.cgi');
  const main = page.frame({ name: 'MAIN_FRAME' });
  await main.waitForSelector('input[name=KIVO_USERNAME]');
  await main.fill('input[name=KIVO_USERNAME]', user);
  await main.fill('input[name=KIVO_PASSWORD]', password);
  await clickAndLoad(main, 'input[type=submit][name=LOGIN]');
  return main;
}
