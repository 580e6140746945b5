// The paid visits in a browser:
//   node tests/browser/visits_road.mjs <base url> <advertised site's base url> <user name> <password cookie>
// A paid click from the member's paid-ads page (the frameset, the timer frame's countdown and its
// confirmation), an automatic surf over two sites, and a manual surf whose bar grants the first
// site and withholds the next. The test then checks the database.
import { runRoad, check, frameShows } from './lib/chromium.mjs';

async function frameUrlHas(page, name, part, seconds = 45, orWindow = false) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const frame = page.frame({ name });
    if (frame && frame.url().includes(part)) return true;
    if (orWindow && page.url().includes(part)) return true;
    await page.waitForTimeout(100);
  }
  return false;
}

// The first number the timer frame's clock shows, while the frame counts down ('' when none shows).
async function timerClock(page, seconds = 45) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const frame = page.frame({ name: 'timer' });
    if (frame) {
      const clock = await frame.evaluate(() => {
        const element = document.getElementById('clock_display');
        return element ? element.innerText.trim() : '';
      }).catch(() => '');
      if (/^[0-9]+$/.test(clock)) return clock;
      if (await frame.evaluate(() => document.body && document.body.innerText.includes('Visit credited')).catch(() => false))
        return '';
    }
    await page.waitForTimeout(50);
  }
  return '';
}

// What a surf bar says: its note, clock and unit as one line ("Stay on this site for 2 seconds").
const barLine = (frame) => frame.evaluate(() => ['surf_note', 'clock_display', 'clock_unit']
  .map((id) => document.getElementById(id).innerText.trim()).filter((text) => text !== '').join(' '));

// The lines the named bar shows, read every 50 ms, until done(line, frame) holds. done judges the
// line just collected, not a later read: the bar may change between two reads (on a slow machine
// often), and the line that ended the watch must be among those returned.
async function barLines(page, name, done, seconds = 45) {
  const lines = new Set();
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const frame = page.frame({ name });
    if (frame) {
      const line = await barLine(frame).catch(() => '');
      lines.add(line);
      if (await done(line, frame).catch(() => false)) return [...lines];
    }
    await page.waitForTimeout(50);
  }
  return [...lines];
}

// Each second of the countdown (the sites' timer is 2) is shown with its unit, and no other line
// of the bar holds a number.
function checkCountdown(lines, bar) {
  check(lines.includes('Stay on this site for 2 seconds') && lines.includes('Stay on this site for 1 second'),
    'the ' + bar + ' counts the seconds down with their unit: ' + JSON.stringify(lines));
  const wrong = lines.filter((line) => /[0-9]/.test(line) && !/^Stay on this site for (1 second|[02-9] seconds)$/.test(line));
  check(wrong.length === 0, 'the ' + bar + ' shows a number only with its unit: ' + JSON.stringify(wrong));
}

runRoad(async (page, base, [adBase, user, password]) => {
  const url = base + '/';
  await page.context().addCookies([
    { name: 'KIVO_USERNAME', value: user, url },
    { name: 'KIVO_USER_PASSWORD', value: password, url },
  ]);

  // A paid click: the banner opens the timer frameset in a new window.
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Ads');
  const banner = 'a[href*="kivoclick.cgi?id=Shop&type=ptc"]';
  check(await page.locator(banner).count() === 1, 'the paid-ads page offers the banner');
  const [visit] = await Promise.all([page.context().waitForEvent('page'), page.click(banner)]);
  // The countdown is watched from the window's start, before its load: the window's load waits
  // for the advertised page, which on a busy machine may come after the few seconds of the
  // countdown.
  const watch = Promise.all([frameShows(visit, 'ad_page', 'Shop advertises here'), timerClock(visit)]);
  await visit.waitForLoadState();
  check(visit.url().includes('/cgi-bin/kivoclick.cgi?id=Shop&type=ptc'), 'the banner leads to the click program');
  const [shown, clock] = await watch;
  if (!shown) console.log('frames: ' + visit.frames().map((f) => f.name() + '=' + f.url()).join(' '));
  check(shown, 'the advertised page shows in its frame');
  check(/^[0-9]$/.test(clock), 'the timer frame counts down (' + clock + ')');
  check(await frameShows(visit, 'timer', 'Visit credited', 45), 'the timer frame shows the confirmation');
  // The confirmation fits the timer frame at the default frame size: its sentence and its link
  // are all in sight, nothing to scroll to.
  const fits = await visit.frame({ name: 'timer' }).evaluate(() => {
    const link = [...document.links].find((a) => a.innerText.includes('More paid ads'));
    const box = link ? link.getBoundingClientRect() : null;
    const root = document.documentElement;
    return { frame: window.innerHeight, link: !!box && box.bottom <= window.innerHeight && box.right <= window.innerWidth,
      page: root.scrollHeight <= window.innerHeight && root.scrollWidth <= window.innerWidth };
  });
  check(fits.link && fits.page, `the confirmation fits the ${fits.frame} pixels of the timer frame`);
  await visit.close();

  // The automatic surf: two sites, each credited after its countdown, then none left.
  await page.goto(base + '/cgi-bin/kivoautosurf.cgi');
  // The bar is watched from the window's start, while the first site loads: its countdown starts
  // with the site, and on a slow machine the look at the site may end after the first second.
  const [firstShown, autoLines] = await Promise.all([frameShows(page, 'navigation_window', 'advertises here'),
    barLines(page, 'autosurf_bar', async (line) => line.includes('Credited!'))]);
  check(firstShown, 'the first site shows');
  check(autoLines.includes('Credited! The next site is coming...'),
    'the bar tells the first site is credited: ' + JSON.stringify(autoLines));
  checkCountdown(autoLines, 'automatic bar');
  check(await frameUrlHas(page, 'nvcrdt', 'kivonvcrdt.cgi?sid='), 'the hidden frame goes on with the pair');
  // The refusal page leaves the frameset for the whole window, at once: seen in the frame or in the window.
  check(await frameUrlHas(page, 'nvcrdt', 'AutoSurf_No_Campaign', 60, true), 'the surf ends when no site is left');
  await page.waitForURL(/AutoSurf_No_Campaign/, { timeout: 15000 });
  await page.waitForLoadState();

  // The manual surf: the bar asks once the time has run; grant the first, withhold the second.
  await page.goto(base + '/pages/manualsurf.html');
  const bar = () => page.frame({ name: 'manualsurf_bar' });
  const manualLines = await barLines(page, 'manualsurf_bar', (line, frame) => frame.isVisible('#credit_button'));
  checkCountdown(manualLines, 'manual bar');
  check(await barLine(bar()) === 'Time is up: credit this site?', 'once the time is up the bar asks, without a number: ' +
    await barLine(bar()));
  const first = await page.frame({ name: 'navigation_window' }).evaluate(() => document.body.innerText);
  await bar().click('#credit_button');
  check(await frameUrlHas(page, 'nvcrdtm', 'dty='), 'the granted pair goes back with its marker');
  await page.waitForTimeout(1000);
  await bar().waitForSelector('#credit_button', { state: 'visible', timeout: 45000 });
  const second = await page.frame({ name: 'navigation_window' }).evaluate(() => document.body.innerText);
  check(first !== second, 'another site follows the credited one (' + first + ' / ' + second + ')');
  await bar().click('#skip_button');
  await page.waitForTimeout(1000);
  await bar().waitForSelector('#pause_button:enabled', { timeout: 45000 });
  console.log('MANUAL ' + first.trim() + ' | ' + second.trim());
}, { timeoutSeconds: 240 });
