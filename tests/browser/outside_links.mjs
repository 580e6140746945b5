// A logged member opens links to the site's programs as the browser opens an address typed,
// pasted or clicked in a mail or a chat (Sec-Fetch-Site: none):
//   node tests/browser/outside_links.mjs <base url> <member> <password> <link paths...>
// Each link changes nothing and answers the page that leads to the site's own form; the login
// link of another account logs nobody in. The site's own forms still work in the same browser;
// the test checks that the database did not change meanwhile.
import { runRoad, check, clickAndLoad, memberLogin, payoutThenLogout } from './lib/chromium.mjs';

runRoad(async (page, base, [member, password, ...links]) => {
  const memberArea = await memberLogin(page, base, member, password);

  for (const link of links) {
    const response = await page.goto(base + link);
    check(response.status() === 403, link + ' is refused: ' + response.status());
    check((await page.content()).includes('made from the site\'s own form'), link + ' says where the change is made');
    const form = new URL(await page.locator('#site_form').getAttribute('href'));
    check(form.origin === new URL(base).origin && form.searchParams.get('page') !== null,
      link + ' leads to the form\'s page: ' + form);
  }

  await page.goto(memberArea);
  const area = await page.content();
  check(area.includes(member), 'after the links the member is still logged in as himself');

  // From a refusal to the form, and the form works.
  await page.goto(base + '/cgi-bin/kivopayout.cgi?payout=10&type=Check');
  await clickAndLoad(page, '#site_form');
  check(new URL(page.url()).searchParams.get('page') === 'Member_Payouts', 'the refusal leads to the payout form');
  await payoutThenLogout(page);
  const cookies = await page.context().cookies();
  check(cookies.filter((c) => /^KIVO_USER_(NAME|EMAIL|PASSWORD)$/.test(c.name) && c.value !== '').length === 0,
    'the site\'s own logout clears the login cookies');
  check(cookies.some((c) => c.name === 'KIVO_USER_DEVICE' && c.httpOnly && c.sameSite === 'Lax' &&
    c.expires > Date.now() / 1000 + 300 * 86400), 'the device cookie stays, kept a year');
});
