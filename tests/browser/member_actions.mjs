// The account actions on the site's default pages, tried as a new member and advertiser would:
//   node tests/browser/member_actions.mjs <base url> <member> <member password cookie>
//                                         <advertiser> <advertiser password cookie>
// Each form is filled and sent; the browser must land back on its page with the change shown.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';

async function shows(page, text, what) {
  await page.getByText(text).first().waitFor({ state: 'visible', timeout: 5000 }).catch(() => {});
  check(await page.getByText(text).first().isVisible(), what + ' shows "' + text + '"');
}

function landedOn(page, name) {
  check(new URL(page.url()).searchParams.get('page') === name, 'back on ' + name + ' (' + page.url() + ')');
}

runRoad(async (page, base, [member, memberPassword, advertiser, advertiserPassword]) => {
  const url = base + '/';
  await page.context().addCookies([
    { name: 'KIVO_USERNAME', value: member, url },
    { name: 'KIVO_USER_PASSWORD', value: memberPassword, url },
    { name: 'KIVO_BUSINESS_NAME', value: advertiser, url },
    { name: 'KIVO_ADVERTISER_PASSWORD', value: advertiserPassword, url },
  ]);
  const open = (name) => page.goto(base + '/cgi-bin/kivo.cgi?page=' + name);

  // A payout of 10 out of 100.
  await open('Member_Payouts');
  await page.fill('#payout', '10');
  await page.selectOption('#type', 'Check');
  await clickAndLoad(page, 'input[value="Ask for payout"]');
  landedOn(page, 'Member_Payouts');
  await shows(page, '$ 90.00', 'the payouts page');
  check(await page.locator('table.list', { hasText: 'Check' }).count() === 1, 'the request is listed');

  // 10 points at a tenth of a cent each.
  await open('Member_Earnings');
  await page.fill('#points', '10');
  await clickAndLoad(page, 'input[value="Convert"]');
  landedOn(page, 'Member_Earnings');
  await shows(page, '$ 90.01', 'the earnings page');
  await shows(page, '490.00', 'the points balance');

  // Gold for 30 dollars.
  await open('Affiliate_Account_Info');
  await page.selectOption('select[name="type"]', 'Gold');
  await clickAndLoad(page, 'input[value="Upgrade"]');
  landedOn(page, 'Affiliate_Account_Info');
  check((await page.locator('tr', { hasText: 'Membership' }).first().textContent()).includes('Gold'),
    'the account page shows the Gold membership');

  // A vacation of five days, then back at once.
  await page.fill('#time', '5');
  await clickAndLoad(page, 'input[value="Start vacation"]');
  landedOn(page, 'Affiliate_Account_Info');
  await shows(page, 'on vacation until', 'the account page');
  await clickAndLoad(page, 'input[value="End vacation now"]');
  landedOn(page, 'Affiliate_Account_Info');
  check((await page.locator('tr', { hasText: 'Status' }).first().textContent()).includes('active'),
    'the account page shows the member active again');

  // An inbox mail: new, opened in its own window, then read.
  await open('Member_Inbox');
  check(await page.locator('#inbox_view tr.unread').count() === 1, 'one new mail in the inbox');
  const [mail] = await Promise.all([page.context().waitForEvent('page'), page.click('#inbox_view a')]);
  await mail.waitForLoadState();
  check((await mail.textContent('body')).includes('Dear ' + member), 'the mail greets the member by name');
  await mail.close();
  await open('Member_Inbox');
  check(await page.locator('#inbox_view tr.unread').count() === 0, 'the mail is marked read');

  // Two banner packs for the advertiser.
  await open('Advertiser_Purchases');
  await page.selectOption('#product', 'Banner pack');
  await page.fill('#quantity', '2');
  await page.fill('#info', 'http://shop.example/ with my banner');
  await clickAndLoad(page, 'input[value="Order"]');
  landedOn(page, 'Advertiser_Purchases');
  check((await page.locator('.main').textContent()).includes('Banner pack'), 'the order is listed');

  // The contact form, by anyone.
  await open('Contact');
  await page.fill('#sender', 'Ann');
  await page.fill('#email', 'ann@example.com');
  await page.fill('#subject', 'Hello');
  await page.fill('#message', 'A question');
  await clickAndLoad(page, 'input[value="Send"]');
  landedOn(page, 'Contact_Sent');
});
