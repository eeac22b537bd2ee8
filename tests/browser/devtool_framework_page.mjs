// The developer tool started the way the game starts it, through the publisher framework's
// host, in Debian's chromium: the framework pages show live state and the console's "refl" and
// "apimsg" requests reach the framework's processors.
//   node devtool_framework_page.mjs <path to devtool_sample>
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync } from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try { accessSync(candidate, constants.X_OK); return candidate; } catch { /* keep looking */ }
  }
  return null;
}

async function main() {
  const binary = process.argv[2];
  assert.ok(binary, 'usage: node devtool_framework_page.mjs <devtool_sample>');
  const executablePath = process.env.QOV_CHROMIUM || findOnPath('chromium');
  assert.ok(executablePath, 'chromium not found on PATH');
  const artifacts = process.env.QOV_TEST_ARTIFACTS || path.resolve('test-artifacts');
  mkdirSync(artifacts, { recursive: true });

  const host = spawn(binary, ['--framework', '--port', '0', '--seconds', '90'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no page address from the host; it printed:\n${out}`)), 15000);
    host.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/DEVTOOL_PAGE (\S+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    host.on('exit', (code) => reject(new Error(`host exited early with ${code}`)));
  });
  let browser;
  try {
    const url = await address;
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
    browser = await chromium.launch({
      executablePath,
      headless: true,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-gpu'],
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const problems = [];
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    await page.goto(url);
    await page.locator('#devt-status[data-state="open"]').waitFor({ timeout: 10000 });
    const sidebar = page.locator('[data-xid="sidebarbegin.lumo.devt"]');
    await sidebar.waitFor();
    assert.deepEqual(await sidebar.locator('[data-sidebar-key]').allTextContents(),
      ['Controls', 'Actions', 'Framework', 'Timers and hooks', 'Event listeners', 'Downloads', 'Channels',
       'Sounds', 'Script memory']);

    // Live pages of the framework.
    await sidebar.locator('[data-sidebar-key="timers"]').click();
    await page.locator('[data-xid="text.timer-count"]', { hasText: 'live timers:' }).waitFor();
    await page.locator('[data-xid="text.hook-OnUpdate"]', { hasText: 'OnUpdate:' }).waitFor();
    await sidebar.locator('[data-sidebar-key="channels"]').click();
    await page.locator('[data-xid="text.main-state"]', { hasText: 'not connected, never opened' }).waitFor();
    await sidebar.locator('[data-sidebar-key="script"]').click();
    await page.locator('[data-xid="text.script-state"]', { hasText: 'assembly not loaded' }).waitFor();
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

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
