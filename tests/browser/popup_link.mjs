// The pop-up ad's picture clicked in the pop-up window: it opens the click program of the campaign
// in a new window and closes the pop-up, and no stored value (the campaign's name, the click
// program's setting) runs as script:
//   node tests/browser/popup_link.mjs <base url> <page> <campaign> [<page> <campaign>]...
// Each page of the front controller shows the pop-up ad of its campaign; a script that ran would
// open a dialog or set the marker of the page that opened the pop-up.
import { runRoad, check } from './lib/chromium.mjs';

runRoad(async (page, base, pairs) => {
  const context = page.context();
  const dialogs = [];
  const opened = [];
  const watch = (shown) => shown.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });
  watch(page);
  context.on('page', (shown) => { opened.push(shown); watch(shown); });
  // The addresses the browser asked of the click program (which then sends a visitor without a
  // login on to a page of the site).
  const clicks = [];
  await context.route('**/cgi-bin/kivoclick.cgi*', (route) => { clicks.push(route.request().url()); route.continue(); });

  for (let pair = 0; pair + 1 < pairs.length; pair += 2) {
    const campaign = pairs[pair + 1];
    opened.length = 0;
    await page.goto(base + '/cgi-bin/kivo.cgi?page=' + pairs[pair]);
    await page.waitForLoadState('load');
    await page.evaluate(() => { window.ranMarker = 'untouched'; });
    const popup = await (async () => {
      for (let tries = 0; tries < 300 && opened.length === 0; ++tries) await page.waitForTimeout(100);
      return opened[0];
    })();
    check(popup !== undefined, 'the page opens the pop-up of ' + JSON.stringify(campaign));
    await popup.waitForSelector('#PTC_Image');
    const before = opened.length;
    clicks.length = 0;
    await popup.click('#PTC_Image');
    // The new window is reported once its first page has arrived, after the click program
    // answered: on a busy machine that may be seconds after the request.
    for (let tries = 0; tries < 300 && (clicks.length === 0 || !popup.isClosed() || opened.length === before); ++tries) {
      await page.waitForTimeout(100);
    }
    await page.waitForTimeout(500);  // for a script that the click would run
    check(dialogs.length === 0, 'no dialog opened: ' + dialogs.join(' '));
    check(await page.evaluate(() => window.ranMarker) === 'untouched', 'nothing ran in the page of ' + JSON.stringify(campaign));
    check(opened.length === before + 1, 'the click opens one new window for ' + JSON.stringify(campaign) + ': '
      + opened.slice(before).map((shown) => shown.url()).join(' '));
    const click = opened[before];
    check(clicks.length === 1, 'it asks the click program once: ' + clicks.join(' '));
    const address = new URL(clicks[0]);
    check(address.origin === new URL(base).origin && address.pathname === '/cgi-bin/kivoclick.cgi',
      'it asks the click program: ' + clicks[0]);
    check(address.searchParams.get('id') === campaign && address.searchParams.get('type') === 'ptc',
      'with the campaign\'s name and the type: ' + clicks[0]);
    check(popup.isClosed(), 'the pop-up closes');
    await click.close();
  }
}, { timeoutSeconds: 120 });
