// Products whose names hold quotes, ampersands and markup, ordered by an advertiser on the site's
// own purchases page:
//   node tests/browser/product_names.mjs <base url> <advertiser> <advertiser password cookie> <name>...
// Each name must stand whole in the list of products and as its option, and the order form sends
// it as it is.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';

runRoad(async (page, base, [advertiser, password, ...names]) => {
  await page.context().addCookies([
    { name: 'KIVO_BUSINESS_NAME', value: advertiser, url: base + '/' },
    { name: 'KIVO_ADVERTISER_PASSWORD', value: password, url: base + '/' },
  ]);
  const open = () => page.goto(base + '/cgi-bin/kivo.cgi?page=Advertiser_Purchases');
  await open();
  const listed = await page.locator('table.list').first().locator('tr td:first-child').allInnerTexts();
  const options = await page.locator('#product option').evaluateAll(
    (all) => all.map((option) => ({ value: option.value, text: option.text })));
  for (const name of names) {
    check(listed.includes(name), 'the list of products shows ' + JSON.stringify(name));
    check(options.some((option) => option.value === name && option.text === name),
      'the order form offers ' + JSON.stringify(name));
  }
  check(options.length === listed.length, 'one option for each product');

  for (const name of names) {
    await open();
    await page.selectOption('#product', { label: name });
    await page.fill('#quantity', '1');
    await page.fill('#info', 'An order of ' + name);
    await clickAndLoad(page, 'input[value="Order"]');
    check(new URL(page.url()).searchParams.get('page') === 'Advertiser_Purchases',
      'the order of ' + JSON.stringify(name) + ' is taken (' + page.url() + ')');
  }
});
