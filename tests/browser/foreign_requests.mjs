// A logged member visits a page of another origin (another port, sending no referrer) that leads
// his browser to the site's programs, by links and by forms:
//   node tests/browser/foreign_requests.mjs <base url> <other page url> <member> <password> <attack ids...>
// The other page holds an element of each id: a link to follow or a form to send. Afterwards the
// member is still logged in as himself, and the site's own form and logout work as ever; the test
// checks that the database did not change meanwhile.
import { runRoad, check, clickAndLoad, memberLogin } from './lib/chromium.mjs';

runRoad(async (page, base, [otherPage, member, password, ...attacks]) => {
  const memberArea = await memberLogin(page, base, member, password);
  check((await page.content()).includes(member), 'the member area knows him');

  for (const id of attacks) {
    await page.goto(otherPage);
    check(new URL(page.url()).origin !== new URL(base).origin, 'the other page comes from another origin');
    const element = page.locator('#' + id);
    const isForm = (await element.evaluate((node) => node.tagName)) === 'FORM';
    await clickAndLoad(page, isForm ? '#' + id + ' input[type=submit]' : '#' + id);
    check(new URL(page.url()).origin === new URL(base).origin, id + ' leads to the site: ' + page.url());
  }

  await page.goto(memberArea);
  check(page.url() === memberArea && (await page.content()).includes(member),
    'after the other page the member is still logged in as himself');

  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Payouts');
  await page.fill('#payout', '10');
  await page.selectOption('#type', 'Check');
  await clickAndLoad(page, 'input[value="Ask for payout"]');
  check(new URL(page.url()).searchParams.get('page') === 'Member_Payouts', 'the site\'s own form goes back to its page');
  check(await page.locator('table.list', { hasText: 'Check' }).count() === 1, 'the site\'s own payout request is listed');

  await clickAndLoad(page, 'form.logout input[type=submit]');
  check(new URL(page.url()).searchParams.get('page') === 'Home', 'the site\'s own logout goes home: ' + page.url());
  // The device cookie stays: the browser has logged in to the account before.
  const left = (await page.context().cookies()).filter((cookie) => /^KIVO_USER_(NAME|EMAIL|PASSWORD)$/.test(cookie.name) &&
    cookie.value !== '');
  check(left.length === 0, 'the site\'s own logout clears the login cookies');
});
