// The browser of the browser tests: Debian's headless Chromium, driven by playwright-core, with a
// fresh profile each run. A road is one async function over the page; its checks print one line
// each, and the process exits with 0 only when the whole road passed.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const chromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export function check(condition, what) {
  if (!condition) throw new Error('failed: ' + what);
  console.log('ok - ' + what);
}

// Runs the road with the site's base address (the first argument) and the further arguments.
export async function runRoad(road, { timeoutSeconds = 90 } = {}) {
  const [base, ...rest] = process.argv.slice(2);
  if (!base) {
    console.log('usage: node <script> <base url> ...');
    process.exit(2);
  }
  const profile = mkdtempSync(join(tmpdir(), 'kivo-chromium-'));
  const timer = setTimeout(() => {
    console.log('FAIL: the road took longer than ' + timeoutSeconds + ' seconds');
    rmSync(profile, { recursive: true, force: true });
    process.exit(3);
  }, timeoutSeconds * 1000);
  let context;
  let passed = false;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: chromiumArgs,
    });
    context.setDefaultTimeout(15000);
    const page = context.pages()[0] ?? (await context.newPage());
    await road(page, base.replace(/\/$/, ''), rest);
    passed = true;
    console.log('PASS');
  } catch (error) {
    console.log('FAIL: ' + (error && error.stack ? error.stack : error));
  } finally {
    clearTimeout(timer);
    if (context) await context.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  }
  process.exit(passed ? 0 : 1);
}

// Whether every picture of a frame or page has loaded and decoded.
export async function picturesLoaded(frame) {
  return frame.evaluate(() =>
    [...document.images].every((image) => image.complete && image.naturalWidth > 0));
}

// Waits until the named frame of the page shows the text (frames may be replaced meanwhile).
export async function frameShows(page, name, text, seconds = 45) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const frame = page.frame({ name });
    if (frame) {
      const body = await frame.evaluate(() => document.body ? document.body.innerText : '').catch(() => '');
      if (body.includes(text)) return true;
    }
    await page.waitForTimeout(100);
  }
  return false;
}

// Clicks and waits until the frame has loaded the page the click leads to.
export async function clickAndLoad(frame, selector) {
  await Promise.all([frame.waitForNavigation(), frame.click(selector)]);
}

// Logs the member in through the site's own login form; the page is then his member area.
export async function memberLogin(page, base, member, password) {
  const memberArea = base + '/cgi-bin/kivo.cgi?page=Member_Area';
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Login');
  await page.fill('#id', member);
  await page.fill('#pass', password);
  await clickAndLoad(page, 'form[action="/cgi-bin/kivologin.cgi"] input[type=submit]');
  check(page.url() === memberArea, 'the site\'s login form logs the member in: ' + page.url());
  return memberArea;
}

// Asks for a payout of 10 by check through the site's own form on the open payout page, checks it is
// listed, then logs out through the site's own form, which leads home.
export async function payoutThenLogout(page) {
  await page.fill('#payout', '10');
  await page.selectOption('#type', 'Check');
  await clickAndLoad(page, 'input[value="Ask for payout"]');
  check(await page.locator('table.list', { hasText: 'Check' }).count() === 1, 'the site\'s own payout request is listed');
  await clickAndLoad(page, 'form.logout input[type=submit]');
  check(new URL(page.url()).searchParams.get('page') === 'Home', 'the site\'s own logout goes home: ' + page.url());
}
