// A member or advertiser who forgot his password, in a browser:
//   node tests/browser/recovery_road.mjs <base url> <mail folder> <his address> <member|advertiser> <login|failed>
// follows "Forgot your password?" from the login page (or from the page of a failed login), asks
// for his login details, finds them in the mail that reaches his address, and logs in with them.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function firstMail(folder) {
  const received = join(folder, 'new');
  for (let i = 0; i < 200; i++) {
    const files = existsSync(received) ? readdirSync(received) : [];
    if (files.length) return readFileSync(join(received, files[0]), 'latin1');
    await sleep(50);
  }
  return '';
}

const decode = (html) => html.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
  .replace(/&#39;/g, "'").replace(/&amp;/g, '&');

const sides = {
  member: { login: 'Member_Login', failed: 'User_Cant_Login', recovery: 'Member_Login_Recovery', area: 'Member_Area' },
  advertiser: { login: 'Advertiser_Login', failed: 'Advertiser_Cant_Login', recovery: 'Advertiser_Login_Recovery',
    area: 'Advertiser_Area' },
};

async function logIn(page, base, side, name, password) {
  await page.goto(base + '/cgi-bin/kivo.cgi?page=' + side.login);
  await page.fill('#id', name);
  await page.fill('#pass', password);
  await clickAndLoad(page, 'form[action="/cgi-bin/kivologin.cgi"] input[type=submit]');
}

runRoad(async (page, base, [mailFolder, address, kind, start]) => {
  const side = sides[kind];
  if (start === 'failed') {
    await logIn(page, base, side, 'Nobody', 'wrong');
    check(page.url().includes('page=' + side.failed), 'a wrong login ends on its page: ' + page.url());
  } else {
    await page.goto(base + '/cgi-bin/kivo.cgi?page=' + side.login);
  }
  await clickAndLoad(page, 'text=Forgot your password?');
  check(page.url().includes('page=' + side.recovery), 'the page leads to the recovery page: ' + page.url());
  await page.fill('#to', address);
  await clickAndLoad(page, '#recovery_form input[type=submit]');
  check(page.url().includes('page=Login_Recovery_Sent'), 'the request ends on the page that a mail was sent: ' + page.url());

  const mail = await firstMail(mailFolder);
  check(mail.includes('To: ' + address), 'the mail reaches his address');
  const name = decode((mail.match(/(?:User|Business) name: <b>([^<]*)<\/b>/) || [])[1] || '');
  const password = decode((mail.match(/Password: <b>([^<]*)<\/b>/) || [])[1] || '');
  check(name !== '' && password !== '', 'the mail holds his name and password');

  await logIn(page, base, side, name, password);
  check(page.url().includes('page=' + side.area), 'he logs in with what the mail says: ' + page.url());
  check((await page.content()).includes(name), 'his area knows him');
});
