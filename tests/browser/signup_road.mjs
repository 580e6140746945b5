// A new member's road in a browser, as he would walk it:
//   node tests/browser/signup_road.mjs <base url> <mail folder> <code folder>
// asks for the verification link, opens it from the mail, fills in the sign-up form with the
// image code (which the test hands over as the file <code folder>/<session id>), logs in, sees
// the member area, and logs out through the page's form. No page script ever sees a login
// cookie.
import { runRoad, check } from './lib/chromium.mjs';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForFile(path) {
  for (let i = 0; i < 200 && !existsSync(path); i++) await sleep(50);
  return existsSync(path) ? readFileSync(path, 'utf8').trim() : '';
}

function newestMail(folder) {
  const files = readdirSync(join(folder, 'new')).map((name) => join(folder, 'new', name));
  files.sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
  return files.length ? readFileSync(files[files.length - 1], 'latin1') : '';
}

runRoad(async (page, base, [mailFolder, codeFolder]) => {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const scriptCookies = () => page.evaluate(() => document.cookie);

  await page.goto(base + '/cgi-bin/kivosignup.cgi?op=0&ut=0');
  check(page.url().includes('page=Get_EMail_To_Verify'), 'the sign-up link asks for the address first');
  await page.fill('#E_Mail', 'joe@example.com');
  await Promise.all([page.waitForNavigation(), page.click('#verify_form input[type=submit]')]);
  check(page.url().includes('page=EMail_Verification_Code_Sent'), 'the link is sent: ' + page.url());

  const mail = newestMail(mailFolder);
  const link = (mail.match(/href="([^"]+)"/) || [])[1];
  check(link && link.includes('op=2'), 'the mail holds the link');
  await page.goto(link.replace(/&amp;/g, '&'));
  check(page.url().includes('page=User_Signup_Form'), 'the mailed link opens the sign-up form');
  check((await page.inputValue('#E_Mail')) === 'joe@example.com', 'the form keeps the verified address');

  const session = await page.inputValue('input[name=TURING_NUMBER_SESSION_ID]');
  const code = await waitForFile(join(codeFolder, session));
  check(code !== '', 'the test hands over the image code');
  await page.fill('#Username', 'Joe');
  await page.fill('#Password', 'j;o%e= \u00e9');
  await page.fill('#TURING_NUMBER', code);
  await Promise.all([page.waitForNavigation(), page.click('#signup_form input[type=submit]')]);
  check(page.url().includes('page=User_Signup_Finish'), 'the sign-up ends on the finish page: ' + page.url());

  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Login');
  await page.fill('#id', 'Joe');
  await page.fill('#pass', 'j;o%e= \u00e9');
  await Promise.all([page.waitForNavigation(), page.click('form[action="/cgi-bin/kivologin.cgi"] input[type=submit]')]);
  check(page.url().includes('page=Member_Area'), 'the login opens the member area: ' + page.url());
  check((await page.content()).includes('Joe'), 'the member area knows him');
  const stored = await page.context().cookies();
  const login = stored.filter((cookie) => cookie.name.startsWith('KIVO_USER'));
  check(login.length === 4 && login.every((cookie) => cookie.httpOnly && cookie.sameSite === 'Lax'),
    'three login cookies and the device cookie, each HttpOnly and SameSite=Lax');
  check(!(await scriptCookies()).includes('KIVO_'), 'no page script sees a login cookie');

  await Promise.all([page.waitForNavigation(), page.click('form.logout input[type=submit]')]);
  check(page.url().includes('page=Home'), 'the logout goes home: ' + page.url());
  const left = (await page.context().cookies()).filter((cookie) => /^KIVO_USER_(NAME|EMAIL|PASSWORD)$/.test(cookie.name) &&
    cookie.value !== '');
  check(left.length === 0, 'the logout clears the login cookies');
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Area');
  check(!page.url().includes('page=Member_Area') || !(await page.content()).includes('Joe'), 'the member area is closed again');
  check(errors.length === 0, 'no script error: ' + errors.join(' | '));
});
