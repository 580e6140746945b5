// Two sites open side by side in one browser:
//   node tests/browser/two_sites.mjs <first base url> <second base url> <first name> <first password>
//        <second name> <second password>
// logs a member in at the first site, another at the second, and finds each still logged in at his
// own site: neither login took the other's place.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';

async function logIn(page, base, name, password) {
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Login');
  await page.fill('#id', name);
  await page.fill('#pass', password);
  await clickAndLoad(page, 'form[action="/cgi-bin/kivologin.cgi"] input[type=submit]');
  check(page.url().includes('page=Member_Area'), name + ' logs in at ' + base + ': ' + page.url());
}

async function stillIn(page, base, name) {
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Area');
  check(page.url().includes('page=Member_Area') && (await page.content()).includes(name),
    name + ' is still logged in at ' + base + ': ' + page.url());
}

runRoad(async (page, first, [secondBase, firstName, firstPassword, secondName, secondPassword]) => {
  const second = secondBase.replace(/\/$/, '');
  await logIn(page, first, firstName, firstPassword);
  await logIn(page, second, secondName, secondPassword);
  await stillIn(page, first, firstName);
  await stillIn(page, second, secondName);
});
