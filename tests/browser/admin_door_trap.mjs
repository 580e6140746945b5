// A page of another origin sends the administrator's browser to his console's login:
//   node tests/browser/admin_door_trap.mjs <base url> <other page url> <admin name> <admin password> <trap ids...>
// He logs in to the console first (his browser keeps its device cookie); then the other page,
// which sends its full address as the referrer, leads his browser to the login with a wrong
// password by each of its links and forms. None of them is taken as a try, and his own login
// through the console's form afterwards shows the menu.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

runRoad(async (page, base, [otherPage, user, password, ...traps]) => {
  let main = await consoleLogin(page, base, user, password);
  check(await main.locator('a[href^="kivo01.cgi?"]').count() === 1, 'his login shows the menu');
  const device = (await page.context().cookies()).find((cookie) => cookie.name === 'KIVO_ADMIN_DEVICE');
  check(device && device.sameSite === 'Strict', 'his browser keeps a device cookie of its own, SameSite=Strict');

  for (const id of traps) {
    await page.goto(otherPage);
    check(new URL(page.url()).origin !== new URL(base).origin, 'the other page comes from another origin');
    const isForm = (await page.locator('#' + id).evaluate((node) => node.tagName)) === 'FORM';
    await clickAndLoad(page, isForm ? '#' + id + ' input[type=submit]' : '#' + id);
    const shown = await page.content();
    // The referrer names the console, so the door itself answers: with its login form.
    check(page.url().startsWith(base + '/cgi-bin/kivo00.cgi') && shown.includes('name="KIVO_PASSWORD"'),
      id + ' reaches the door itself: ' + page.url());
    check(!shown.includes('Wrong username/password') && !shown.includes('Too many failed logins'),
      id + ' is no try at his door');
  }

  main = await consoleLogin(page, base, user, password);
  check(await main.locator('a[href^="kivo01.cgi?"]').count() === 1, 'his own login afterwards shows the menu');
});
