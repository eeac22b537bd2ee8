// End-to-end check of the developer tool's page in Debian's chromium: starts the sample host on
// a free loopback port, opens the page address it prints, and drives the page like a developer.
//   node devtool_page.mjs <path to devtool_sample>
import path from 'node:path';
import assert from 'node:assert/strict';
import { artifactsFolder, openBrowser, run, startHost } from './support.mjs';

function startSampleHost(binary, port = '0', token = null) {
  const args = ['--port', port, '--address', '127.0.0.1', '--seconds', '90'];
  if (token) args.push('--token', token);
  return startHost(binary, args);
}

async function main() {
  const binary = process.argv[2];
  assert.ok(binary, 'usage: node devtool_page.mjs <devtool_sample>');
  const artifacts = artifactsFolder();

  let { host, address } = startSampleHost(binary);
  let browser;
  try {
    const url = await address;
    const opened = await openBrowser();
    browser = opened.browser;
    const { page, problems } = opened;

    // Without the token the page is refused.
    const refused = await page.goto(url.replace(/\?token=.*/, ''));
    assert.equal(refused.status(), 403);

    await page.goto(url);
    await page.locator('#devt-status[data-state="open"]').waitFor({ timeout: 10000 });
    const sidebar = page.locator('[data-xid="sidebarbegin.lumo.devt"]');
    await sidebar.waitFor();
    assert.deepEqual(await sidebar.locator('[data-sidebar-key]').allTextContents(), ['Controls', 'Actions', 'Framework']);

    // Pick a page, click a button, and see the callback's effect in the next frame.
    await sidebar.locator('[data-sidebar-key="controls"]').click();
    await page.locator('[data-xid="button.click-me"]').click();
    await page.locator('[data-xid="text.clicks"]', { hasText: 'Clicked: 1' }).waitFor();
    await page.locator('[data-xid="button.click-me"]').click();
    await page.locator('[data-xid="text.clicks"]', { hasText: 'Clicked: 2' }).waitFor();

    // Type into an input; Enter finishes it, the game echoes it, and focus stays in the input.
    const name = page.locator('[data-xid="input.name"]');
    await name.click();
    await name.pressSequentially('Ada');
    await name.press('Enter');
    await page.locator('[data-xid="text.name-echo"]', { hasText: 'Name: Ada' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.dataset.xid), 'input.name');
    // Half-typed text survives the frames that arrive while typing.
    await name.pressSequentially(' Lovelace');
    await page.locator('[data-xid="button.click-me"]').dispatchEvent('click');
    await page.locator('[data-xid="text.clicks"]', { hasText: 'Clicked: 3' }).waitFor();
    assert.equal(await page.locator('[data-xid="input.name"]').inputValue(), 'Ada Lovelace');
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.dataset.xid), 'input.name');

    await page.screenshot({ path: path.join(artifacts, 'devtool_controls.png'), fullPage: true });

    // A query from the game, answered in a dialog.
    await sidebar.locator('[data-sidebar-key="actions"]').click();
    await page.locator('[data-xid="button.query"]').click();
    await page.locator('button[data-answer="true"]').click();
    await page.locator('[data-xid="text.answer"]', { hasText: 'Answer: yes' }).waitFor();

    // The game asks the page to evaluate script and shows the answer.
    await page.locator('[data-xid="button.evaluate"]').click();
    await page.locator('[data-xid="text.eval-result"]', { hasText: 'Mozilla' }).waitFor();

    // The console sends an evaluation request and shows the host's answer.
    await page.fill('#devt-console-code', '{"type":"Sample","method":"Echo","param":{"n":7}}');
    await page.click('#devt-console-form button[type="submit"]');
    await page.locator('#devt-console-log', { hasText: '"n":7' }).waitFor();

    await page.screenshot({ path: path.join(artifacts, 'devtool_page.png'), fullPage: true });

    // The game restarts on the same port with the same token: the open page reconnects by itself.
    const { port, searchParams } = new URL(url);
    const exited = new Promise((resolve) => host.on('exit', resolve));
    host.kill('SIGTERM');
    await exited;
    await page.locator('#devt-status[data-state="closed"]').waitFor({ timeout: 10000 });
    ({ host, address } = startSampleHost(binary, port, searchParams.get('token')));
    assert.equal(await address, url);
    await page.locator('#devt-status[data-state="open"]').waitFor({ timeout: 15000 });
    await sidebar.locator('[data-sidebar-key="controls"]').click();
    await page.locator('[data-xid="text.clicks"]', { hasText: 'Clicked: 0' }).waitFor();
    assert.deepEqual(problems, []);
    console.log('devtool page: all checks passed');
  } finally {
    if (browser) await browser.close();
    host.kill('SIGTERM');
  }
}

run(main);
