// The "browser" of the account sign-in's real-browser test: headless Chromium, driven through
// playwright-core, on the provider's sign-in page.
//   node sign_in_page.mjs MODE URL [ARGS]
// MODE add NAME EMAIL: adds an account and allows; choose EMAIL: chooses a listed account and
// allows; cancel: refuses; close: closes the page without answering. It exits 0 once the page
// did what was asked (the game's loopback page shown, or the page closed), else 1 with one line.
import { chromium } from 'playwright-core';

const [mode, url, ...rest] = process.argv.slice(2);
const executablePath = process.env.LAPDASH_CHROMIUM || '/usr/bin/chromium';
const timeout = 20000;

async function main() {
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    // The tests run as root in CI, where Chromium's sandbox cannot start.
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
    timeout,
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(timeout);
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('text=Sign in to lapdash');
    if (mode === 'add') {
      const [name, email] = rest;
      await page.check('input[name=account][value=new]');
      await page.fill('input[name=name]', name);
      await page.fill('input[name=email]', email);
      await page.click('button[value=allow]');
    } else if (mode === 'choose') {
      const [email] = rest;
      await page.click(`li label:has-text("${email}")`);
      await page.click('button[value=allow]');
    } else if (mode === 'cancel') {
      await page.click('button[value=cancel]');
    } else if (mode === 'close') {
      // pagehide runs, and with it the page's report to the game; the beacon is sent by the
      // browser after the page is gone, so the browser stays a moment longer.
      await page.close({ runBeforeUnload: false });
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return;
    } else {
      throw new Error(`unknown mode ${mode}`);
    }
    await page.waitForSelector('text=You can close this window');
  } finally {
    await browser.close();
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`sign_in_page: ${mode}: ${String(error.message || error).split('\n')[0]}`);
    process.exit(1);
  },
);
