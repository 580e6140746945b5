// Accounts whose names are markup, seen by the accounts around them:
//   node tests/browser/hostile_names.mjs <base url> <cases as JSON>
// Each case logs in by its cookies, opens a page and expects the texts on it exactly as typed,
// the links holding the names encoded, and no script of any name to run (no dialog, no error).
import { runRoad, check } from './lib/chromium.mjs';

runRoad(async (page, base, [json]) => {
  const dialogs = [];
  page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  for (const road of JSON.parse(json)) {
    const context = page.context();
    await context.clearCookies();
    await context.addCookies(Object.entries(road.cookies).map(([name, value]) => ({ name, value, url: base + '/' })));
    await page.goto(base + '/cgi-bin/kivo.cgi?page=' + road.page);
    const text = await page.locator(road.where).innerText();
    for (const name of road.texts) check(text.includes(name), road.page + ' shows ' + JSON.stringify(name) + ' as text');
    for (const link of road.links || []) {
      const shown = await page.locator('body').innerText();
      check(shown.includes(link), road.page + ' holds the link ' + link);
    }
    check(await page.locator('body script').count() === 0, road.page + ' holds no script element');
    check(await page.locator('img[src="x"]').count() === 0, road.page + ' holds no picture of a name');
  }
  await page.waitForTimeout(300);
  check(dialogs.length === 0, 'no script of a name ran (' + dialogs.join(', ') + ')');
  check(errors.length === 0, 'no script error (' + errors.join(', ') + ')');
});
