// The developer tool started the way the game starts it, through the publisher framework's
// host, in Debian's chromium: the framework pages show live state and the console's "refl" and
// "apimsg" requests reach the framework's processors.
//   node devtool_framework_page.mjs <path to devtool_sample>
import path from 'node:path';
import assert from 'node:assert/strict';
import { artifactsFolder, openBrowser, run, startHost } from './support.mjs';

async function main() {
  const binary = process.argv[2];
  assert.ok(binary, 'usage: node devtool_framework_page.mjs <devtool_sample>');
  const artifacts = artifactsFolder();

  const { host, address } = startHost(binary, ['--framework', '--port', '0', '--seconds', '90']);
  let browser;
  try {
    const url = await address;
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
    const opened = await openBrowser();
    browser = opened.browser;
    const { page, problems } = opened;
    await page.goto(url);
    await page.locator('#devt-status[data-state="open"]').waitFor({ timeout: 10000 });
    const sidebar = page.locator('[data-xid="sidebarbegin.lumo.devt"]');
    await sidebar.waitFor();
    assert.deepEqual(await sidebar.locator('[data-sidebar-key]').allTextContents(),
      ['Controls', 'Actions', 'Framework', 'Timers and hooks', 'Event listeners', 'Downloads', 'Channels',
       'Sounds', 'Script memory', 'Scripts', 'Renderer']);

    // Live pages of the framework.
    await sidebar.locator('[data-sidebar-key="timers"]').click();
    await page.locator('[data-xid="text.timer-count"]', { hasText: 'live timers:' }).waitFor();
    await page.locator('[data-xid="text.hook-OnUpdate"]', { hasText: 'OnUpdate:' }).waitFor();
    await sidebar.locator('[data-sidebar-key="channels"]').click();
    await page.locator('[data-xid="text.main-state"]', { hasText: 'not connected, never opened' }).waitFor();
    await sidebar.locator('[data-sidebar-key="script"]').click();
    await page.locator('[data-xid="text.script-state"]', { hasText: 'assembly not loaded' }).waitFor();
    await sidebar.locator('[data-sidebar-key="scripts"]').click();
    await page.locator('[data-xid="text.scripts-none"]', { hasText: 'no hot-fix assembly loaded' }).waitFor();
    await sidebar.locator('[data-sidebar-key="renderer"]').click();
    await page.locator('[data-xid="text.renderer-surface"]', { hasText: 'surface:' }).waitFor();
    await page.screenshot({ path: path.join(artifacts, 'devtool_framework_page.png'), fullPage: true });

    // The console's requests are answered by the framework's processors.
    await page.selectOption('#devt-console-type', 'refl');
    await page.fill('#devt-console-code', '{"type":"Hotfix.Global","method":"Startup","param":{}}');
    await page.click('#devt-console-form button[type="submit"]');
    await page.locator('#devt-console-log', { hasText: 'the script assembly is not loaded' }).waitFor();
    await page.selectOption('#devt-console-type', 'apimsg');
    await page.fill('#devt-console-code', '{"method":"login","param":{},"iscall":true}');
    await page.click('#devt-console-form button[type="submit"]');
    await page.locator('#devt-console-log', { hasText: 'the main channel is not connected' }).waitFor();
    assert.deepEqual(problems, []);
    console.log('devtool framework page: all checks passed');
  } finally {
    if (browser) await browser.close();
    host.kill('SIGTERM');
  }
}

run(main);
