// The administrator's road through the shop, the finances and the statistics in a browser:
//   node tests/browser/shop_road.mjs <base url> <admin name> <admin password> <screenshot file>
// the ad-selling page with the sale-info window and the payment link, the finances page with the
// cash report opened by "Go" and a mass paying file's download, and the statistics page.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);

runRoad(async (page, base, [user, password, screenshot]) => {
  const main = await consoleLogin(page, base, user, password);

  // Ad selling: the advertiser's text in its own window, as text.
  await clickAndLoad(main, 'a[href^="kivo13.cgi?"]');
  check((await text(main)).includes('Ad Selling'), 'the menu opens the ad-selling page');
  check(await picturesLoaded(main), 'the ad-selling page shows its pictures');
  const [info] = await Promise.all([page.context().waitForEvent('page'), main.click('a[href^="kivoadinfo.cgi?"]')]);
  await info.waitForLoadState();
  const box = await info.locator('textarea').inputValue();
  check(box.includes('</textarea><script>window.hacked=1</script>'), 'the sale info shows the text as it was typed');
  check((await info.evaluate(() => window.hacked)) === undefined, 'no script of the advertiser runs');
  await info.close();
  await clickAndLoad(main, 'a:text("(confirm)")');
  check((await main.locator('font:text("Confirmed")').count()) === 1, 'the payment link confirms the payment');
  check((await main.locator('td.data:text-is("2")').count()) >= 1, 'the product counts the sold quantity');
  await clickAndLoad(main, 'input[name=BACK]');

  // Finances: the cash report of the typed days in its own window.
  await clickAndLoad(main, 'a[href^="kivo14.cgi?"]');
  check((await text(main)).includes('Cash inflow'), 'the menu opens the finances page');
  await main.fill('input[name=REPORT_FROM]', '2027-01-01');
  await main.fill('input[name=REPORT_TO]', '2027-01-31');
  const [report] = await Promise.all([page.context().waitForEvent('page'), main.click('input[name=VIEW_CASH_REPORT]')]);
  await report.waitForLoadState();
  check(report.url().includes('REPORT_FROM=2027-01-01&REPORT_TO=2027-01-31'), 'the report opens with the typed days');
  check((await text(report)).includes('from 2027-01-01 to 2027-01-31'), 'the report covers the typed days');
  await report.close();

  // The download of a mass paying file, under a name a file system takes.
  await clickAndLoad(main, 'a[href*="Op=MANAGE_PAYOUTS"]');
  await main.fill('input[name=MASS_PAYING_FILE]', 'May run');
  const [download] = await Promise.all([page.waitForEvent('download'), main.click('input[name=DOWNLOAD_FILE]')]);
  check(download.suggestedFilename() === 'May_run.txt', 'the download is named after the file');
  await clickAndLoad(main, 'input[name=BACK]');
  await clickAndLoad(main, 'input[name=BACK]');

  // Statistics, every picture loaded.
  await clickAndLoad(main, 'a[href^="kivo01.cgi?"]');
  check((await text(main)).includes('Last 10 days'), 'the menu opens the statistics page');
  check(await picturesLoaded(main), 'every bar and gear of the statistics page loads');
  await page.screenshot({ path: screenshot, fullPage: true });
});
