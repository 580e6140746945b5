// The browser scripts of the page markers in a browser:
//   node tests/browser/marker_road.mjs <base url>
// a cookie set by a page and read back by the next, the visitor's country flag, the unsubscribe
// page deleting the login cookies, the pop-up and pop-under windows, and the delayed redirect of
// the contact page. The test registers the pages Road_Cookies (SET_COOKIE, GET_COOKIE and
// COUNTRY_FLAG) and Road_Windows (POPUP and POPUNDER); the others are the site's own.
import { runRoad, check, picturesLoaded } from './lib/chromium.mjs';

const loginCookies = ['KIVO_USERNAME', 'KIVO_USER_EMAIL', 'KIVO_USER_PASSWORD'];

runRoad(async (page, base) => {
  const context = page.context();
  const errors = [];
  const watch = (p) => p.on('pageerror', (error) => errors.push(p.url() + ': ' + error.message));
  watch(page);
  const cookies = async () => Object.fromEntries((await context.cookies()).map((c) => [c.name, c]));
  const at = (name) => base + '/cgi-bin/kivo.cgi?page=' + name;

  // A cookie set by one page's script reaches the next page, whose marker shows it.
  await page.goto(at('Road_Cookies'));
  const set = (await cookies()).KIVO_ROAD;
  check(set && set.value === 'hello' && set.path === '/', 'SET_COOKIE sets the cookie with its path');
  const left = set.expires - Date.now() / 1000;
  check(left > 50 && left <= 61, 'the cookie expires after its seconds');
  await page.reload();
  check((await page.locator('#road').innerText()) === 'hello', 'GET_COOKIE shows it on the next request');
  check(await page.locator('#flag img[src$="/pages/pics/flags/AU.gif"]').count() === 1 && await picturesLoaded(page),
    "COUNTRY_FLAG shows the visitor's country's picture");
  // Decoded whole: every pixel painted, the code's dark plate where it belongs.
  const flag = await page.evaluate(() => {
    const image = document.querySelector('#flag img');
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const drawing = canvas.getContext('2d');
    drawing.drawImage(image, 0, 0);
    const pixels = drawing.getImageData(0, 0, canvas.width, canvas.height).data;
    const opaque = pixels.filter((_, i) => i % 4 === 3).every((alpha) => alpha === 255);
    const plate = (5 * canvas.width + 8) * 4;
    return { size: canvas.width + 'x' + canvas.height, opaque, plate: [...pixels.slice(plate, plate + 3)] };
  });
  check(flag.size === '32x20' && flag.opaque && flag.plate.join() === '40,40,40', 'the flag picture decodes whole');

  // A member's login cookies, as the login program sets them, and the unsubscribe page.
  await context.addCookies(loginCookies.map((name) => ({ name, value: 'x' + name, url: base + '/' })));
  await page.goto(at('User_Unsubscribe'));
  const after = await cookies();
  check(loginCookies.every((name) => !(name in after)), 'DELETE_COOKIE removes each login cookie');
  check(after.KIVO_ROAD && after.KIVO_ROAD.value === 'hello', 'other cookies stay');

  // The pop-up and the pop-under open at once, each in a window of its own name.
  const opened = [];
  context.on('page', (p) => { watch(p); opened.push(p); });
  await page.goto(at('Road_Windows'));
  for (let i = 0; i < 300 && opened.length < 2; i++) await page.waitForTimeout(100);
  check(opened.length === 2, 'POPUP and POPUNDER open two windows');
  for (const p of opened) await p.waitForLoadState();
  const shown = await Promise.all(opened.map((p) => p.evaluate(() => ({
    url: location.pathname + location.search, name: window.name }))));
  shown.sort((a, b) => a.url.localeCompare(b.url));
  check(shown[0].url === '/pages/blank.html?under' && shown[1].url === '/pages/blank.html?up',
    'each window shows its address');
  check(shown.every((w) => /^(0|[1-9][0-9]{0,5})$/.test(w.name)) && shown[0].name !== shown[1].name,
    'each window has a number of its own for its name');
  const kept = await page.evaluate((name) => typeof window['window' + name], shown[0].name);
  check(kept === 'object', 'the page keeps the pop-under in its variable');
  for (const p of opened) await p.close();

  // The contact form's thank-you page goes back home by itself.
  await page.goto(at('Contact_Sent'));
  await page.waitForURL(at('Home'), { timeout: 10000 });
  check(true, 'HTTP_REDIRECT leads to its address after its seconds');

  check(errors.length === 0, 'no script error on any page' + (errors.length ? ': ' + errors.join('; ') : ''));
});
