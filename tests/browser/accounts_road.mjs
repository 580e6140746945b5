// The administrator's road through the members and advertisers pages in a browser:
//   node tests/browser/accounts_road.mjs <base url> <admin name> <admin password>
// menu, Users: add, edit, credit, report, delete with its confirmation, back; the same on
// Advertisers; back to the menu.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);

runRoad(async (page, base, [user, password]) => {
  const main = await consoleLogin(page, base, user, password);

  // Users.
  await clickAndLoad(main, 'a[href^="kivo08.cgi?"]');
  check((await text(main)).includes('Users admin'), 'the menu opens the members page');
  check((await text(main)).includes('There is no user yet.'), 'a new site has no member');
  await clickAndLoad(main, 'text=Add an user');
  await main.fill('input[name=USERNAME]', "O'Neil <road>");
  await main.fill('input[name=EMAIL]', 'road@example.com');
  await main.fill('input[name=PASSWORD]', 'secret');
  await main.selectOption('select[name=STATUS]', '1');
  await main.fill('textarea[name=NOTES]', 'added on the road');
  await clickAndLoad(main, 'input[name=ADD_USER]');
  check((await text(main)).includes("O'Neil <road>"), 'the added member is listed by his name as typed');
  check(await picturesLoaded(main), 'the gears and the row pictures load');

  await clickAndLoad(main, 'a[href*="Op=EDIT_USER_DETAILS"]');
  check(await main.inputValue('input[name=USERNAME]') === "O'Neil <road>", 'the form shows the member');
  check(await main.inputValue('textarea[name=NOTES]') === 'added on the road', 'the form shows his notes');
  await main.fill('input[name=EMAIL]', 'edited@example.com');
  await clickAndLoad(main, 'input[name=STORE_USER_DETAILS]');
  check((await text(main)).includes('edited@example.com'), 'the edit is stored');

  await clickAndLoad(main, 'a[href*="Op=CREDIT_USER"]');
  await main.fill('input[name=VALUE]', '2.5');
  await clickAndLoad(main, 'input[name=DO]');
  check((await text(main)).includes('INSERT INTO KIVO_Creditings'), 'the credit shows its crediting');

  await clickAndLoad(main, 'a[href*="Op=VIEW_USER_STATS"]');
  check((await text(main)).includes('Current cash: $ 2.50'), 'the report shows the credited cash');
  check((await text(main)).includes('There is no upline.'), 'the report ends with the upline');
  await clickAndLoad(main, 'input[name=BACK]');
  check((await text(main)).includes('Users admin'), '"<< Back <<" returns to the members page');

  await clickAndLoad(main, 'a[href*="Op=DEL_USER"]');
  check((await text(main)).includes("Are you sure you want to delete the user O'Neil <road>?"), 'the delete asks first');
  await clickAndLoad(main, 'input[name=DELETE]');
  check((await text(main)).includes('There is no user yet.'), 'the member is deleted');
  await clickAndLoad(main, 'form[action="kivo00.cgi"] input[name=BACK]');
  check(await main.locator('a[href^="kivo09.cgi?"]').count() === 1, '"<< Back <<" returns to the menu');

  // Advertisers.
  await clickAndLoad(main, 'a[href^="kivo09.cgi?"]');
  check((await text(main)).includes('Advertisers admin'), 'the menu opens the advertisers page');
  await clickAndLoad(main, 'text=Add an advertiser');
  await main.fill('input[name=BUSINESS_NAME]', 'Road & Sons');
  await main.fill('input[name=EMAIL]', 'shop@example.com');
  await main.selectOption('select[name=STATUS]', '1');
  await clickAndLoad(main, 'input[name=ADD_ADVERTISER]');
  check((await text(main)).includes('Road & Sons'), 'the added advertiser is listed');

  await clickAndLoad(main, 'a[href*="Op=EDIT_ADVERTISER_DETAILS"]');
  check(await main.inputValue('input[name=BUSINESS_NAME]') === 'Road & Sons', 'the form shows the advertiser');
  await main.fill('input[name=BUSINESS_NAME]', 'Road & Daughters');
  await clickAndLoad(main, 'input[name=STORE_ADVERTISER_DETAILS]');
  check((await text(main)).includes('Road & Daughters'), 'the rename is stored');

  await clickAndLoad(main, 'a[href*="Op=CREDIT_ADVERTISER"]');
  await main.fill('input[name=VALUE]', '7');
  await clickAndLoad(main, 'input[name=DO]');
  await clickAndLoad(main, 'a[href*="Op=VIEW_ADVERTISER_STATS"]');
  check((await text(main)).includes('Cash: $ 7.00'), 'the statistics show the credited cash');
  check((await text(main)).includes('There is no purchase yet.'), 'the statistics list the purchases');
  await clickAndLoad(main, 'input[name=BACK]');

  await clickAndLoad(main, 'a[href*="Op=DEL_ADVERTISER"]');
  check((await text(main)).includes('Are you sure you want to delete the advertiser Road & Daughters?'),
    'the delete asks first');
  await clickAndLoad(main, 'input[name=CANCEL]');
  check((await text(main)).includes('Road & Daughters'), 'cancel keeps the advertiser');
  await clickAndLoad(main, 'a[href*="Op=DEL_ADVERTISER"]');
  await clickAndLoad(main, 'input[name=DELETE]');
  check((await text(main)).includes('There is no advertiser yet.'), 'the advertiser is deleted');
  await clickAndLoad(main, 'form[action="kivo00.cgi"] input[name=BACK]');
  check(await main.locator('a[href^="kivo08.cgi?"]').count() === 1, '"<< Back <<" returns to the menu');
});
