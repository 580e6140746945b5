// The image code of the member sign-up form in a browser:
//   node tests/browser/image_code.mjs <base url>
// each digit picture is asked for after the one before it has loaded, all load and are shown
// two seconds later at their size, and no script error happens on the way. Prints the session id
// and the byte size of each digit's picture, for the test to hold against the stored code.
import { runRoad, check } from './lib/chromium.mjs';

runRoad(async (page, base) => {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const failed = [];
  const pictures = [];
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) failed.push(response.url());
    if (response.url().includes('/cgi-bin/kivoturnbr.cgi?'))
      pictures.push(response.body().then((body) => ({
        url: response.url(), type: response.headers()['content-type'], size: body.length })));
  });

  await page.goto(base + '/cgi-bin/kivo.cgi?page=User_Signup_Form');
  const session = await page.inputValue('input[name=TURING_NUMBER_SESSION_ID]');
  check(/^\d+$/.test(session), 'the form carries the session id');
  await page.waitForFunction(() => {
    const images = [...document.querySelectorAll('img[id^=turing_number_digit_]')];
    return images.length === 5 && images.every((image) =>
      image.complete && image.naturalWidth > 0 && image.style.display === 'block');
  });
  check(true, 'the five digits load and are shown');
  const sizes = await page.$$eval('img[id^=turing_number_digit_]', (images) =>
    images.map((image) => image.width + 'x' + image.height));
  check(sizes.every((size) => size === '24x30'), 'each digit is shown at 0.6 of its share: ' + sizes);

  const loaded = await Promise.all(pictures);
  const expected = [1, 2, 3, 4, 5].map((digit) =>
    base + '/cgi-bin/kivoturnbr.cgi?SESSION_ID=' + session + '&DIGIT=' + digit);
  check(JSON.stringify(loaded.map((picture) => picture.url)) === JSON.stringify(expected),
    'the digits are asked for one after the other, each once');
  check(loaded.every((picture) => picture.type === 'image/png' && picture.size > 0), 'each answer is a picture');
  check(failed.length === 0, 'every address of the page answers: ' + failed.join(' '));
  check(errors.length === 0, 'no script error: ' + errors.join(' | '));
  console.log('session ' + session + ' sizes ' + loaded.map((picture) => picture.size).join(','));
});
