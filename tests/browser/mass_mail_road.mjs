// The administrator's road through the mass-mail page in a browser:
//   node tests/browser/mass_mail_road.mjs <base url> <admin name> <admin password>
// the frameset from the menu, a contact message holding a script, a message written and started
// from its list and followed on the page as it goes, without a refresh, to its end, the fixed-number
// and send-now forms with their alerts, a run paused and started again, and leaving the page while
// a run goes on, which ends the run, and starting it again for the rest.
import { runRoad, check, picturesLoaded, clickAndLoad } from './lib/chromium.mjs';
import { consoleLogin } from './lib/console.mjs';

const text = (frame) => frame.evaluate(() => document.body.innerText);

// The frame inside `parent` named `name`, once it shows the address that `url` matches, loaded.
async function childFrame(parent, name, url) {
  const element = await parent.waitForSelector(`frame[name=${name}]`, { state: 'attached' });
  const frame = await element.contentFrame();
  await frame.waitForURL(url, { waitUntil: 'load' });
  return frame;
}

runRoad(async (page, base, [user, password]) => {
  const alerts = [];
  page.on('dialog', async (dialog) => {
    alerts.push(dialog.message());
    await dialog.accept();
  });
  // A mailer request in the hidden frame is over when its answer arrives there.
  const mailerAnswer = () =>
    page.waitForEvent('framenavigated', { predicate: (frame) => frame.name() === 'MAILER_FRAME', timeout: 60000 });

  const main = await consoleLogin(page, base, user, password);

  // The menu opens the frameset: a hidden mailer frame above the page.
  const openMassMail = async () => {
    await clickAndLoad(main, 'a[href*="kivo10.cgi?"]');
    const mailer = await childFrame(main, 'MAILER_FRAME', /\/blank\.html$/);
    const view = await childFrame(main, 'KIVO10_FRAME', /\/kivo10\.cgi\?/);
    return { mailer, view };
  };
  let { mailer, view } = await openMassMail();
  check(mailer.url() === base + '/pages/blank.html', 'the mailer frame starts on the blank page');
  check(await main.evaluate(() => document.querySelector('frame[name=MAILER_FRAME]').getBoundingClientRect().height) === 0,
    'the mailer frame takes no room');
  check(/\/cgi-bin\/kivo10\.cgi\?CP=[^&]+&VC=[^&]+$/.test(view.url()) && (await text(view)).includes('Mass Mailer'),
    'the page frame shows the main view');
  check(await picturesLoaded(view), 'every picture of the main view loads');

  const row = (name) => view.locator(`tr:has(> td:text-is("${name}"))`);
  const refresh = () => clickAndLoad(view, 'a:text-is("Refresh")');
  // Refreshes the page until the message's row satisfies `done`, a moment apart as an administrator
  // would, so that the page's requests do not crowd out the mailer on a busy machine.
  const refreshUntil = async (name, done, what) => {
    const deadline = Date.now() + 60000;
    let shown;
    for (;;) {
      await refresh();
      shown = (await row(name).innerText()).replace(/\s+/g, ' ');
      if (done(shown) || Date.now() > deadline) break;
      await view.waitForTimeout(250);
    }
    check(done(shown), `${what} (the row reads "${shown}")`);
    return shown;
  };
  // Watches the message's row, the page left as it is, until it satisfies `done`.
  const watchUntil = async (name, done, what) => {
    const deadline = Date.now() + 60000;
    let shown;
    for (;;) {
      shown = (await row(name).innerText()).replace(/\s+/g, ' ');
      if (done(shown) || Date.now() > deadline) break;
      await view.waitForTimeout(100);
    }
    check(done(shown), `${what} (the row reads "${shown}")`);
    return shown;
  };
  const runLine = async () => (await view.locator('#MAILER_LINE').innerText()).replace(/\s+/g, ' ');
  // The e-mails sent of a message to many, as its row shows them.
  const sentOf = (shown) => Number((shown.match(/ (\d+)\/\d+/) || [])[1]);

  // A contact message holding a script: text in the list and on its own page, no script runs.
  const contact = 'tr:has(> td:text-is("Eve"))';
  check((await view.locator(contact).innerText()).includes('<script>window.hacked=1</script>Hello'),
    'the list shows the contact subject as text');
  await clickAndLoad(view, `${contact} a[href*="Op=VIEW_CONTACT"]`);
  check((await text(view)).includes('<img src=x onerror="window.hacked=2">Call <b>me</b>'),
    'the contact message shows its markup as text');
  check((await view.evaluate(() => window.hacked)) === undefined, 'no script of the contact message runs');
  await clickAndLoad(view, 'input[name=BACK]');
  check((await view.locator(contact).innerText()).includes('read'), 'the contact message is marked read');

  // A message written with the page's form: its name, subject, recipients and body, and any
  // further choices of its lists.
  const addMessage = async (name, subject, recipients, body, choices = {}) => {
    await clickAndLoad(view, 'a:text-is("Create a message")');
    await view.fill('input[name=NAME]', name);
    await view.fill('input[name=SUBJECT]', subject);
    await view.selectOption('select[name=RECIPIENT_TYPE]', recipients);
    for (const [list, value] of Object.entries(choices)) await view.selectOption(`select[name=${list}]`, value);
    await view.fill('textarea[name=BODY]', body);
    await clickAndLoad(view, 'input[name=ADD_MAIL]');
  };

  // A message written on the page.
  await addMessage('welcome', 'Welcome aboard', '2', 'Hello <!--^Username^-->, welcome.', { PRIORITY: '2', DESTINATION: '2' });
  const added = (await row('welcome').innerText()).replace(/\s+/g, ' ');
  check(added.includes('all users e-mail/inbox 0/3 (e-mail) 0/3 (inbox) idle'),
    'the new message waits for its three members');
  check((await row('welcome').locator('img[src$="/high.jpg"]').count()) === 1, 'the list shows its high priority');

  check((await text(view)).includes('Leaving or closing the page ends the run after its current mail'),
    'the page says that leaving it ends a run');
  // Started from its list, followed on the page as it is until all three have it.
  let answered = mailerAnswer();
  await row('welcome').locator('a[target=MAILER_FRAME]').click();
  await watchUntil('welcome', (s) => s.includes('3/3 (e-mail) 3/3 (inbox) idle'),
    'without a refresh, the list shows the message at every member and the mailer idle');
  await answered;
  check((await runLine()) === 'Mailer run of welcome: The run ended: 3 e-mails sent.',
    `the page shows the run's end line ("${await runLine()}")`);

  // The fixed-number form: two mails of a second message, then it waits half done.
  await addMessage('digest', 'Weekly digest', '2', 'Digest for <!--^Username^-->');
  await view.fill('input[name=NUMBER_OF_MAILS]', '2');
  await view.fill('input[name=MAIL]', 'digest');
  answered = mailerAnswer();
  await view.click('input[name=SEND]');
  await answered;
  check(alerts.at(-1) === 'Mailer started.', 'the fixed-number form says the mailer started');
  check((await view.inputValue('input[name=NUMBER_OF_MAILS]')) === '' && (await view.inputValue('input[name=MAIL]')) === '',
    'the fixed-number form is emptied');
  await refreshUntil('digest', (s) => s.includes('2/3 paused'), 'the list shows two of three mails sent and the rest waiting');

  // The send-now form.
  await view.fill('input[name=FROM]', 'office@kivo.test');
  await view.fill('input[name=REPLY_TO]', 'answers@kivo.test');
  await view.fill('input[name=TO]', 'to@kivo.test');
  await view.fill('input[name=CC]', 'cc@kivo.test');
  await view.fill('input[name=BCC]', 'bcc@kivo.test');
  await view.fill('input[name=SUBJECT]', 'Right now');
  await view.selectOption('select[name=TEXT_TYPE]', 'HTML');
  await view.selectOption('select[name=PRIORITY]', 'HIGH');
  await view.fill('textarea[name=BODY]', '<p>Sent at once</p>');
  answered = mailerAnswer();
  await view.click('input[name=SEND_NOW]');
  await answered;
  check(alerts.at(-1) === 'e-Mail is being sent.', 'the send-now form says the mail is on its way');
  check((await view.inputValue('input[name=TO]')) === '' && (await view.inputValue('select[name=PRIORITY]')) === 'NORMAL',
    'the send-now form is emptied');

  // A long run, left while it goes on: no message stays marked running.
  await addMessage('bulk', 'Big news', '3', 'For <!--^Business_Name^-->');
  await row('bulk').locator('a[target=MAILER_FRAME]').click();
  // The count goes up on the page as it is, the run's line beside it.
  const first = await watchUntil('bulk', (s) => s.includes('running') && sentOf(s) > 0,
    'without a refresh, the list shows the long run running with its first mails');
  await watchUntil('bulk', (s) => sentOf(s) > sentOf(first), 'without a refresh, the count of the long run goes up');
  check(/^Mailer run of bulk: \d+ e-mails sent\.$/.test(await runLine()), `the page shows the run's count ("${await runLine()}")`);
  await refreshUntil('bulk', (s) => s.includes('running'), 'the long run shows running');
  check((await row('bulk').locator('img[src$="/pause.jpg"]').count()) === 1, 'a running message offers the pause link');

  // Paused from its list: the page it comes back to shows the message paused, with its start link,
  // while the run ends the mail it was sending.
  await clickAndLoad(view, 'tr:has(> td:text-is("bulk")) a:has(img[src$="/pause.jpg"])');
  const paused = (await row('bulk').innerText()).replace(/\s+/g, ' ');
  check(paused.includes('paused') && !paused.includes('running'), `the paused message shows paused at once ("${paused}")`);
  check((await row('bulk').locator('img[src$="/pause.jpg"]').count()) === 0 &&
    (await row('bulk').locator('a[target=MAILER_FRAME]').count()) === 1, 'the paused message offers its start link');
  // Started again once its run has let it go: a start while the run still holds it sends nothing.
  const deadline = Date.now() + 30000;
  let again = '', restarted = 0;
  while (!again.includes('running') && Date.now() < deadline) {
    restarted = Date.now();
    await row('bulk').locator('a[target=MAILER_FRAME]').click();
    await view.waitForTimeout(500);
    await refresh();
    again = (await row('bulk').innerText()).replace(/\s+/g, ' ');
  }
  check(again.includes('running'), `the paused message runs again from its start link ("${again}")`);
  // The back form replaces the whole frameset, and the hidden frame's request with it.
  const leaving = Date.now();
  await Promise.all([main.waitForNavigation(), view.click('input[name=BACK]')]);
  check((await main.locator('a[href*="kivo10.cgi?"]').count()) === 1, '"<< Back <<" leaves the page for the menu');

  ({ mailer, view } = await openMassMail());
  const left = await refreshUntil('bulk', (s) => !s.includes('running'), 'after leaving, the message is no longer running');
  // Each mail takes the sink 0.2 s: left before the rest could have gone, the run must have been
  // stopped short; left later, it may have ended on its own.
  if (leaving - restarted < (60 - sentOf(again)) * 200)
    check(left.includes('paused') && sentOf(left) < 60, `leaving stopped the run short, its message paused ("${left}")`);
  else
    check(sentOf(left) === 60 || left.includes('paused'), `the left run stopped, its message paused ("${left}")`);
  // Started again, the run sends the rest.
  await row('bulk').locator('a[target=MAILER_FRAME]').click();
  await watchUntil('bulk', (s) => s.includes('60/60 idle'), 'started again, the left message goes on to every advertiser');
}, { timeoutSeconds: 180 });
