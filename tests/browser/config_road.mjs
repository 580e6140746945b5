// The administrator's road through the configuration pages in a browser:
//   node tests/browser/config_road.mjs <base url> <admin name> <admin password> <new password>
// login, "Main config": a site name stored and the default mails stored unchanged; "Edit pages":
// an HTML page and a PHP page changed through their edit forms and shown changed by the site, a
// page of awkward bytes saved unchanged; then a new admin password and a login with it.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);
// A page's edit link, its name encoded as the editor encodes it (every byte but letters and digits).
const editLink = (name) => `a[href*="Op=EDIT_PAGE&PAGE=${name.replace(/[^0-9A-Za-z]/g,
  (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'))}"]`;

runRoad(async (page, base, [user, password, newPassword]) => {
  await page.goto(base + '/cgi-bin/kivoforge.cgi');
  const main = page.frame({ name: 'MAIN_FRAME' });
  await main.waitForSelector('input[name=KIVO_USERNAME]');
  const login = async (secret) => {
    await main.fill('input[name=KIVO_USERNAME]', user);
    await main.fill('input[name=KIVO_PASSWORD]', secret);
    await clickAndLoad(main, 'input[type=submit][name=LOGIN]');
  };
  await login(password);

  // Main config: a new site name, then the default mails stored as they stand.
  await clickAndLoad(main, 'a[href^="kivo02.cgi?"]');
  check((await text(main)).includes('Main Config'), 'the menu opens the main configuration page');
  check(await picturesLoaded(main), 'the title bar shows both gears');
  await main.fill('input[name=SITE_NAME]', 'Road Site "quoted" & <b>bold</b> \u2122');
  await clickAndLoad(main, 'form:has(input[name=SITE_NAME]) input[name=STORE]');
  check(await main.inputValue('input[name=SITE_NAME]') === 'Road Site "quoted" & <b>bold</b> \u2122',
    'the site name is stored and shown as typed');
  check(new URL(main.url()).hash === '#site', 'the store comes back to its own section');
  await clickAndLoad(main, 'form:has(textarea[name=MSG_0_BODY]) input[name=STORE]');
  check((await main.inputValue('textarea[name=MSG_3_BODY]')).includes('</textarea>'),
    'a mail body holding a closing tag shows whole in its text area');
  await clickAndLoad(main, 'input[name=BACK]');

  // Edit pages: the list, a page's edit form, new text, "Save and back", the site shows it.
  await clickAndLoad(main, 'a[href^="kivo11.cgi?"]');
  check((await text(main)).includes('Pages at database:'), 'the menu opens the page editor');
  for (const [name, before, after, shown] of [
    ['Road_Page', '<p>Old road text</p>', '<p>New road text</p>', 'New road text'],
    ['Road_Php', "echo 'Old PHP ' . (6*7);", "echo 'New PHP ' . (6*7);", 'New PHP 42'],
  ]) {
    await clickAndLoad(main, editLink(name));
    const source = await main.inputValue('textarea[name=PAGE_SOURCE]');
    check(source.includes(before), `the edit form of ${name} shows its text`);
    await main.fill('textarea[name=PAGE_SOURCE]', source.replace(before, after));
    await clickAndLoad(main, 'input[name=SAVE_BACK]');
    check((await text(main)).includes('Pages at database:'), `"Save and back" returns to the list (${name})`);
    const visitor = await page.context().newPage();
    await visitor.goto(base + '/cgi-bin/kivo.cgi?page=' + name);
    check((await visitor.evaluate(() => document.body.innerText)).includes(shown), `the site shows ${name} changed`);
    await visitor.close();
  }
  await clickAndLoad(main, editLink('Road_Bytes'));
  await clickAndLoad(main, 'input[name=SAVE_BACK]');
  check(!(await text(main)).includes("Can't save"), 'a page saved unchanged is saved');
  await clickAndLoad(main, 'input[name=BACK]');

  // A new password: the answering page still works on the old session's pair, the next click
  // leads to the login, where the new password opens the menu.
  await clickAndLoad(main, 'a[href^="kivo02.cgi?"]');
  check(await main.inputValue('input[name=ADMIN_PASSWORD]') === '', 'the password field stays empty');
  await main.fill('input[name=ADMIN_PASSWORD]', newPassword);
  await clickAndLoad(main, 'form:has(input[name=ADMIN_PASSWORD]) input[name=STORE]');
  await clickAndLoad(main, 'input[name=BACK]');
  await main.waitForSelector('input[name=KIVO_USERNAME]');
  check(true, 'after a new password the next click shows the login');
  await login(password);
  check((await text(main)).includes('Wrong username/password.'), 'the old password no longer logs in');
  await page.goto(base + '/cgi-bin/kivoforge.cgi');
  await page.frame({ name: 'MAIN_FRAME' }).waitForSelector('input[name=KIVO_USERNAME]');
  const fresh = page.frame({ name: 'MAIN_FRAME' });
  await fresh.fill('input[name=KIVO_USERNAME]', user);
  await fresh.fill('input[name=KIVO_PASSWORD]', newPassword);
  await clickAndLoad(fresh, 'input[type=submit][name=LOGIN]');
  check(await fresh.locator('a[href^="kivo02.cgi?"]').count() === 1, 'the new password opens the menu');
});
