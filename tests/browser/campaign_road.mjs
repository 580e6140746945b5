// The administrator's road through the campaign pages in a browser:
//   node tests/browser/campaign_road.mjs <base url> <admin name> <admin password> <member password cookie>
//     <screenshot folder>
// menu, Paid to Click, add two campaigns, list, edit, statistics with a search, delete with its
// question (cancelled, then confirmed), back to the menu; then a rotator stored with two ticks, whose
// ad the public page Road_Rotator (SHOW_ROTATING_CONTENT(Side,html)) shows to the member Mia.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);
const pad = (n) => String(n).padStart(2, '0');
const stamp = (date) =>
  `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:` +
  `${pad(date.getMinutes())}:${pad(date.getSeconds())}`;

runRoad(async (page, base, [user, password, memberPassword, screens]) => {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const main = await consoleLogin(page, base, user, password);

  await clickAndLoad(main, 'a[href^="kivo04.cgi?"]');
  check((await text(main)).includes('"Paid to Click" admin'), 'the menu opens the paid-to-click page');
  check((await text(main)).includes('There is no PTC campaign yet.'), 'the new site has no campaign');
  check(await picturesLoaded(main), 'the title bar shows both gears');

  const now = Date.now();
  const add = async (name, ad) => {
    await clickAndLoad(main, 'a[href*="Op=ADD_A_PTC_CAMPAIGN"]');
    check((await text(main)).includes('Add a "Paid to Click" Campaign:'), 'the add form opens');
    await main.fill('input[name=PTC_NAME]', name);
    await main.fill('input[name=PTC_URL]', 'http://ads.example/' + name);
    await main.fill('input[name=PTC_COMISSION]', '0.05');
    await main.fill('input[name=PTC_VALIDITY_START]', stamp(new Date(now - 86400000)));
    await main.fill('input[name=PTC_VALIDITY_END]', stamp(new Date(now + 86400000)));
    await main.fill('textarea[name=PTC_HTML_AD]', ad);
    await clickAndLoad(main, 'input[name=ADD_PTC]');
    check((await main.locator(`td.data:text-is("${name}")`).count()) === 1, name + ' is listed');
  };
  await add('Spring', '\n<b id="ad">Spring sale</b>');
  await add('Autumn', '<b id="ad">Autumn sale</b>');
  await add('Gone', 'nothing');
  check((await text(main)).includes('active'), 'the campaigns show as active');
  await page.screenshot({ path: screens + '/campaign-list.png', fullPage: true });
  check(await picturesLoaded(main), 'the edit, statistics and delete pictures load');

  // Edit: the form shows what was stored, and a change is stored.
  await clickAndLoad(main, 'a[href*="Op=EDIT_PTC_DETAILS&PTC=Spring"]');
  check(Number(await main.inputValue('input[name=PTC_COMISSION]')) === 0.05, 'the edit form shows the commission');
  await page.screenshot({ path: screens + '/campaign-form.png', fullPage: true });
  check((await main.inputValue('textarea[name=PTC_HTML_AD]')) === '\n<b id="ad">Spring sale</b>',
    'the HTML ad comes back unchanged in its text area');
  check((await text(main)).includes('kivoclick.cgi?id=Spring&type=ptc'), 'the edit form shows the click address');
  await main.fill('input[name=PTC_COMISSION]', '0.07');
  await clickAndLoad(main, 'input[name=STORE_PTC_DETAILS]');
  await clickAndLoad(main, 'a[href*="Op=EDIT_PTC_DETAILS&PTC=Spring"]');
  check(Number(await main.inputValue('input[name=PTC_COMISSION]')) === 0.07, 'the change is stored');
  await clickAndLoad(main, 'input[name=BACK]');

  // Statistics and a visit search.
  await clickAndLoad(main, 'a[href*="Op=VIEW_PTC_STATS&PTC=Spring"]');
  check((await text(main)).includes('Spring status: active'), 'the statistics show the status');
  check((await text(main)).includes('There is no click yet.'), 'no click yet');
  await main.check('input[name=SEARCH_BY_USER]');
  await main.fill('input[name=USER_TO_SEARCH]', "o'neil");
  await clickAndLoad(main, 'input[name=SEARCH]');
  check((await text(main)).includes('There is no result for your search.'), 'a search without clicks finds none');
  await clickAndLoad(main, 'input[name=BACK]');

  // Delete with its question: cancel first, then yes.
  await clickAndLoad(main, 'a[href*="Op=DEL_PTC&PTC=Gone"]');
  check((await text(main)).includes('Are you sure you want to delete the Gone campaign?'), 'the delete asks first');
  await clickAndLoad(main, 'input[name=BACK]');
  check((await main.locator('td.data:text-is("Gone")').count()) === 1, 'cancel keeps the campaign');
  await clickAndLoad(main, 'a[href*="Op=DEL_PTC&PTC=Gone"]');
  await clickAndLoad(main, 'input[name=DEL]');
  check((await main.locator('td.data:text-is("Gone")').count()) === 0, 'yes deletes the campaign');
  await clickAndLoad(main, 'input[name=BACK]');
  check((await main.locator('a[href^="kivo12.cgi?"]').count()) === 1, '"<< Back <<" returns to the menu');

  // A rotator with two ticks.
  await clickAndLoad(main, 'a[href^="kivo12.cgi?"]');
  check((await text(main)).includes('There is no content rotator yet.'), 'the rotator page lists none');
  await clickAndLoad(main, 'a[href*="Op=ADD_A_RC"]');
  await main.fill('input[name=RC_NAME]', 'Side');
  await main.check('input[name=USE_PTC_Spring]');
  await main.check('input[name=USE_PTC_Autumn]');
  await clickAndLoad(main, 'input[name=ADD_RC]');
  check((await main.locator('td.data:text-is("Side")').count()) === 1, 'the rotator is listed');
  await clickAndLoad(main, 'a[href*="Op=EDIT_RC_DETAILS&RC=Side"]');
  check(await main.isChecked('input[name=USE_PTC_Spring]') && await main.isChecked('input[name=USE_PTC_Autumn]'),
    'the rotator form shows both ticks');
  check(errors.length === 0, 'no script error on the admin pages: ' + errors.join('; '));

  // The public page shows one of the rotator's two ads to a logged member.
  await page.context().addCookies([
    { name: 'KIVO_USERNAME', value: 'Mia', url: base + '/' },
    { name: 'KIVO_USER_PASSWORD', value: memberPassword, url: base + '/' },
  ]);
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Road_Rotator');
  const ad = await page.locator('#ad').innerText();
  check(ad === 'Spring sale' || ad === 'Autumn sale', 'the public page shows the rotator\'s ad: ' + ad);
});
