// Screenshots of the home page and of the member area in a browser:
//   node tests/browser/member_screens.mjs <base url> <folder for the pictures> <user name> <password cookie>
// Each page is shown, photographed into the folder, and checked: the texts it must show are
// visible, its stylesheet applied, and its picture is no blank sheet.
import { runRoad, check } from './lib/chromium.mjs';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The number of different colours in a PNG picture, counted by the browser itself.
async function colours(page, png) {
  return page.evaluate(async (data) => {
    const picture = new Image();
    picture.src = 'data:image/png;base64,' + data;
    await picture.decode();
    const canvas = document.createElement('canvas');
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < pixels.length && seen.size < 1000; i += 4)
      seen.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    return seen.size;
  }, png.toString('base64'));
}

async function photograph(page, folder, name, texts) {
  await page.setViewportSize({ width: 1024, height: 768 });
  for (const text of texts) check(await page.getByText(text).first().isVisible(), name + ' shows "' + text + '"');
  const styled = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
  check(await page.evaluate(() => [...document.styleSheets].some((sheet) => sheet.cssRules.length > 0)),
    name + ' has its stylesheet (' + styled + ')');
  const png = await page.screenshot({ fullPage: true });
  writeFileSync(join(folder, name + '.png'), png);
  const blank = await page.context().newPage();
  const count = await colours(blank, png);
  await blank.close();
  check(count > 8, name + ' is no blank picture (' + count + ' colours)');
}

runRoad(async (page, base, [folder, user, password]) => {
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Home');
  await photograph(page, folder, 'home', ['Welcome to Kivoforge', 'Members logged in', 'Visitors online']);

  const url = base + '/';
  await page.context().addCookies([
    { name: 'KIVO_USERNAME', value: user, url },
    { name: 'KIVO_USER_PASSWORD', value: password, url },
  ]);
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Area');
  await photograph(page, folder, 'member-area', ['Welcome back, ' + user, 'Member area', '$ 12.50']);
  await page.goto(base + '/cgi-bin/kivo.cgi?page=Member_Earnings');
  await photograph(page, folder, 'member-earnings', ['Points1', '$ 4.5']);
});
