// Paid-to-click ads whose addresses (the advertised page, the banner's picture, the framed ad)
// name the site's own programs, seen and clicked by a logged member who is an advertiser too:
//   node tests/browser/ad_attacks.mjs <base url> <member> <password> <advertiser> <advertiser password>
//        <mode> <verification link path> <paid mail link path> <ad names...>
// Mode "view": he opens his paid-ads page, where every banner's picture and every framed ad load
// from those addresses, then logs out through the site's form. Mode "click": he also clicks every
// banner, and the click frameset loads the ad's address in its frame; then the links that stay
// links work (the e-mail verification link, a paid mail's link, whose visit is credited), and so
// do the site's own payout form and logout. Every address of an ad answers the page that leads to
// the site's own form; the test checks the database.
import { runRoad, check, clickAndLoad, frameShows, memberLogin, payoutThenLogout } from './lib/chromium.mjs';

const refusal = 'made from the site\'s own form';

runRoad(async (page, base, [member, password, advertiser, advertiserPassword, mode, verification, mail, ...ads]) => {
  const memberArea = await memberLogin(page, base, member, password);
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Advertiser_Login');
  await page.fill('#id', advertiser);
  await page.fill('#pass', advertiserPassword);
  await clickAndLoad(page, 'form[action="/cgi-bin/kivologin.cgi"] input[type=submit]');
  check(new URL(page.url()).searchParams.get('page') === 'Advertiser_Area', 'the advertiser is logged in too: ' + page.url());

  // What the site answered to each address of the programs that the page loaded.
  const answers = new Map();
  page.context().on('response', (response) => {
    if (response.url().includes('/cgi-bin/kivo') && !response.url().includes('/cgi-bin/kivo.cgi'))
      answers.set(response.url(), response.status());
  });

  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Ads');
  await page.waitForFunction(() => [...document.images].every((image) => image.complete), null, { timeout: 30000 });
  for (const ad of ads) {
    const picture = page.locator('#PTC_' + ad + '_BANNER img');
    check(await picture.count() === 1, 'the paid-ads page shows the banner of ' + ad);
    const pictureAddress = await picture.evaluate((image) => image.src);
    check(answers.get(pictureAddress) === 403, ad + '\'s banner picture is refused: ' + answers.get(pictureAddress));
    const framed = await (await page.locator('#PTC_' + ad + '_IFRAME').elementHandle()).contentFrame();
    await framed.waitForFunction((text) => document.body && document.body.innerText.includes(text), refusal,
      { timeout: 30000 });
    check(true, ad + '\'s framed ad shows the way to the site\'s form');
  }

  if (mode === 'click') {
    for (const ad of ads) {
      const [visit] = await Promise.all([page.context().waitForEvent('page'), page.click('#PTC_' + ad + '_BANNER')]);
      await visit.waitForLoadState();
      check(visit.url().includes('/cgi-bin/kivoclick.cgi?id=' + ad + '&type=ptc'), 'the banner of ' + ad + ' leads to the click program');
      check(await frameShows(visit, 'ad_page', refusal, 30), ad + '\'s page in the click frameset shows the way to the site\'s form');
      await visit.close();
    }

    // The links from a mail, opened as the browser opens them.
    await page.goto(base + verification);
    check(new URL(page.url()).searchParams.get('page') === 'User_Signup_Form', 'the verification link leads to the sign-up form: ' +
      page.url());
    await page.goto(base + mail);
    check(await frameShows(page, 'timer', 'Visit credited', 45), 'the paid mail\'s link is credited after its timer');
  }

  await page.goto(memberArea);
  check((await page.content()).includes(member), 'after the ads the member is still logged in as himself');
  if (mode === 'click') {
    await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Payouts');
    await payoutThenLogout(page);
  } else {
    await clickAndLoad(page, 'form.logout input[type=submit]');
    check(new URL(page.url()).searchParams.get('page') === 'Home', 'the site\'s own logout goes home: ' + page.url());
  }
}, { timeoutSeconds: 240 });
