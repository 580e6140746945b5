// Paid-to-click ads whose banner picture, pop-up picture or iframe address is another scheme than
// http or https, disguised as a browser would still read it:
//   node tests/browser/ad_addresses.mjs <base url> <admin> <admin password> <member> <member password>
//        <good picture address> <good frame address> <markers page> <addresses...>
// The administrator stores the campaign Console with web addresses through the console, then tries
// each of the addresses in all three fields of its edit form, and once in the add form of the
// campaign Console_New: each time the console answers with its red line and keeps the web
// addresses. The member then opens every page that shows ads (his paid-ads page, his member area
// and the markers page, which holds every ad marker and members'-site ads of kivoshowad.cgi, among
// them those of the campaigns Bad1, Bad2 ... that hold the addresses): no ad of a Bad campaign is
// written, nothing of theirs runs, and the web addresses of Console and Fine are shown.
import { runRoad, check, clickAndLoad, memberLogin } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

const fields = [
  ['PTC_BANNER_IMAGE_URL', 'Banner image URL:'],
  ['PTC_POPUP_IMAGE_URL', 'PopUp image URL:'],
  ['PTC_IFRAME_URL', 'iFrame URL:'],
];

runRoad(async (page, base, [admin, adminPassword, member, memberPassword, picture, frame, markers, ...addresses]) => {
  const context = page.context();
  // Whatever an ad's address runs tells the page it was opened in, or opens a dialog.
  await context.addInitScript(() => {
    window.addEventListener('message', (event) => {
      try {
        (top.ranAds = top.ranAds || []).push(String(event.data));
      } catch (error) {}
    });
  });
  const dialogs = [];
  const popups = [];
  context.on('page', (opened) => {
    popups.push(opened);
    opened.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });
  });
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });

  // ---- The console ----
  const main = await consoleLogin(page, base, admin, adminPassword);
  await clickAndLoad(main, 'a[href^="kivo04.cgi?"]');
  const redLine = async () => (await main.locator('p.redtext').count()) ? main.locator('p.redtext').innerText() : '';
  const fillAddresses = async (address) => {
    for (const [name] of fields) await main.fill(`input[name=${name}]`, address ?? (name === 'PTC_IFRAME_URL' ? frame : picture));
  };
  const add = async (name, address) => {
    await clickAndLoad(main, 'a[href*="Op=ADD_A_PTC_CAMPAIGN"]');
    await main.fill('input[name=PTC_NAME]', name);
    await main.fill('input[name=PTC_URL]', base + '/pages/blank.html');
    await main.fill('input[name=PTC_COMISSION]', '0.01');
    for (const size of ['BANNER_IMAGE_WIDTH', 'BANNER_IMAGE_HEIGHT', 'POPUP_WIDTH', 'POPUP_HEIGHT', 'IFRAME_WIDTH', 'IFRAME_HEIGHT'])
      await main.fill(`input[name=PTC_${size}]`, '40');
    await fillAddresses(address);
    await clickAndLoad(main, 'input[name=ADD_PTC]');
    check((await main.locator(`td.data:text-is("${name}")`).count()) === 1, name + ' is listed');
  };
  await add('Console');
  check(await redLine() === '', 'web addresses are stored without a word: ' + await redLine());

  const edit = async () => clickAndLoad(main, 'a[href*="Op=EDIT_PTC_DETAILS&PTC=Console"]');
  for (const address of addresses) {
    await edit();
    await fillAddresses(address);
    await clickAndLoad(main, 'input[name=STORE_PTC_DETAILS]');
    const line = await redLine();
    for (const [, label] of fields)
      check(line.includes(label + ' "') && line.includes('is not a web address'),
        'the console refuses ' + JSON.stringify(address) + ' as the ' + label.slice(0, -1) + ' with its red line');
  }
  await edit();
  for (const [name, label] of fields)
    check(await main.inputValue(`input[name=${name}]`) === (name === 'PTC_IFRAME_URL' ? frame : picture),
      'the ' + label.slice(0, -1) + ' of Console is still its web address');
  await clickAndLoad(main, 'input[name=BACK]');
  await add('Console_New', addresses[0]);
  check((await redLine()).includes('iFrame URL:'), 'the add form refuses the address too, with its red line');

  // ---- The member's pages ----
  await memberLogin(page, base, member, memberPassword);
  const ads = async (what) => page.evaluate(() => {
    const ran = window.ranAds || [];
    const written = [...document.querySelectorAll('[id]')].map((element) => element.id).filter((id) => /Bad/.test(id));
    const addresses = [...document.querySelectorAll('a[id] img, iframe[id]')].map((element) => element.getAttribute('src'));
    return { ran, written, addresses };
  });
  const visit = async (path, expected) => {
    await page.goto(base + path);
    await page.waitForLoadState('load');
    await page.waitForTimeout(1500);  // for the frames' and windows' scripts
    const seen = await ads();
    check(seen.written.length === 0, path + ' writes no ad of a Bad campaign: ' + seen.written.join(' '));
    check(seen.ran.length === 0, 'nothing of an ad runs on ' + path + ': ' + seen.ran.join(' '));
    check(seen.addresses.every((address) => address === picture || address === frame),
      'every ad on ' + path + ' shows a web address: ' + seen.addresses.join(' '));
    for (const selector of expected) {
      const shown = page.locator(selector);
      check(await shown.count() >= 1, path + ' shows ' + selector);
      const address = await shown.first().getAttribute('src');
      check(address === picture || address === frame, selector + ' shows its web address: ' + address);
    }
  };
  await visit('/cgi-bin/kivo.cgi?page=Member_Ads', ['#PTC_Console_BANNER img', '#PTC_Fine_BANNER img',
    '#PTC_Console_IFRAME', '#PTC_Fine_IFRAME']);
  await visit('/cgi-bin/kivo.cgi?page=Member_Area', ['div.ad a[id^=PTC_] img']);
  await visit('/cgi-bin/kivo.cgi?page=' + markers, ['#PTC_Fine img', '#PTC_Fine_IFRAME', '#Fine_banner_ad img']);

  // The pop-ups and pop-unders that the pages opened: Console's and Fine's only, with their pictures.
  const names = new Set();
  for (const popup of popups) {
    const shown = await popup.evaluate(() => ({ name: window.name, picture: document.querySelector('#PTC_Image')?.getAttribute('src'),
      ran: window.ranAds || [] })).catch(() => null);
    if (!shown) continue;
    names.add(shown.name);
    check(shown.picture === picture, 'the pop-up ' + shown.name + ' shows its web address: ' + shown.picture);
    check(shown.ran.length === 0, 'nothing runs in the pop-up ' + shown.name);
  }
  check(names.has('PTC_Fine_PopUp'), 'Fine\'s pop-up is opened: ' + [...names].join(' '));
  check([...names].every((name) => name === 'PTC_Fine_PopUp' || name === 'PTC_Console_PopUp'),
    'no pop-up of a Bad campaign is opened: ' + [...names].join(' '));
  check(dialogs.length === 0, 'no ad opened a dialog: ' + dialogs.join(' '));
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Area');
  check((await page.content()).includes(member), 'after the ads the member is still logged in as himself');
}, { timeoutSeconds: 240 });
