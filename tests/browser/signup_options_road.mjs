// The sign-up options page in a browser:
//   node tests/browser/signup_options_road.mjs <base url> <admin name> <admin password>
// login, the menu's "Signup Options", then a settings form, an add form, a refused add and a
// delete form, each coming back at its own section with the stored state and its message there.
import { runRoad, check, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

runRoad(async (page, base, [user, password]) => {
  const main = await consoleLogin(page, base, user, password);

  await clickAndLoad(main, 'a[href^="kivo07.cgi?"]');
  const title = await main.evaluate(() => document.querySelector('h3').innerText);
  check(title === 'Signup Config', 'the menu\'s "Signup Options" opens the page');
  const hash = () => new URL(main.url()).hash;
  const messages = () => main.evaluate(() => [...document.querySelectorAll('span.redtext')].map((span) =>
    ({ text: span.innerText, legend: span.closest('fieldset').querySelector('legend').innerText.trim() })));
  // The anchor of the section stands at the top of the frame, unless the page ends before.
  const atAnchor = (name) => main.evaluate((name) => {
    const top = document.querySelector(`a[name="${name}"]`).getBoundingClientRect().top;
    const end = document.documentElement.scrollHeight - window.innerHeight;
    return Math.abs(top) < 2 || Math.abs(window.scrollY - end) < 2;
  }, name);

  // A settings form.
  const activation = 'form[action="kivo07.cgi#signup_activation"]';
  await main.check(`${activation} input[name=LIMIT_MEMBERS_NUMBER]`);
  await main.fill(`${activation} input[name=MAX_MEMBERS_NUMBER]`, '500');
  await clickAndLoad(main, `${activation} input[name=STORE_SETTINGS]`);
  check(hash() === '#signup_activation', 'the settings form comes back at its section');
  check(await main.isChecked(`${activation} input[name=LIMIT_MEMBERS_NUMBER]`) &&
    await main.inputValue(`${activation} input[name=MAX_MEMBERS_NUMBER]`) === '500', 'the stored limit is shown');
  check((await messages()).length === 0, 'a stored form shows no message');

  // An add form.
  await main.fill('input[name=MEMBERSHIP_TYPE_TO_ADD]', 'Gold');
  await clickAndLoad(main, 'input[name=ADD_MEMBERSHIP_TYPE]');
  check(hash() === '#membership_types' && await atAnchor('membership_types'),
    'the add form comes back at its section, scrolled to it');
  check(await main.locator('input[name=Gold_PRICE]').count() === 1, 'the new type is listed with its fields');

  // A refused add: its message in its own section only, above that section's store button.
  await main.fill('input[name=LEVELS_TO_ADD]', 'x');
  await clickAndLoad(main, 'input[name=ADD_LEVELS]');
  const shown = await messages();
  check(hash() === '#members_downline', 'the refused add comes back at its section');
  check(shown.length === 1 && shown[0].legend === 'Users downline' &&
    shown[0].text === 'You have entered a invalid value.', 'its message shows in that section only');

  // A delete form.
  await main.fill('input[name=MEMBERSHIP_TYPE_TO_DELETE]', 'Gold');
  await clickAndLoad(main, 'input[name=DEL_MEMBERSHIP_TYPE]');
  check(hash() === '#membership_types', 'the delete form comes back at its section');
  check(await main.locator('input[name=Gold_PRICE]').count() === 0 &&
    (await main.innerText('body')).includes('There is no membership type added.'), 'the type is gone');
  check((await messages()).length === 0, 'the message of an earlier request is gone');

  // A blocking list's form returns to its list, and the public site obeys it: the home page
  // (whose address rule is on) refuses this browser's address until the entry is removed.
  const home = async () => {
    const visitor = await page.context().newPage();
    await visitor.goto(base + '/cgi-bin/kivo.cgi?page=Home');
    const shown = await visitor.innerText('body');
    await visitor.close();
    return shown;
  };
  check((await home()).includes('Welcome'), 'the home page is served before the address is blocked');
  await main.fill('input[name=BLOCKED_IP_TO_ADD]', '^127\\.0\\.0\\.1$');
  await clickAndLoad(main, 'input[name=ADD_BLOCKED_IP]');
  check(hash() === '#blocked_ips', 'a blocking list\'s form comes back at its list');
  check((await main.innerText('body')).includes('^127\\.0\\.0\\.1$'), 'the entry is listed as typed');
  check((await home()).includes('Access from your IP address has been blocked.'), 'the home page refuses the address');
  await main.fill('input[name=BLOCKED_IP_TO_REMOVE]', '^127\\.0\\.0\\.1$');
  await clickAndLoad(main, 'input[name=REMOVE_BLOCKED_IP]');
  check((await main.innerText('body')).includes('There is no I.P. added yet.'), 'the entry is removed');
  check((await home()).includes('Welcome'), 'the home page is served again');

  await clickAndLoad(main, 'input[name=BACK]');
  check(await main.locator('a[href^="kivo07.cgi?"]').count() === 1, '"<< Back <<" returns to the menu');
});
