// What the browser tests share: the sample host started as a child process (its page address
// read from its output), Debian's chromium through playwright-core, a page that collects page
// errors, the artifacts folder, and the exit status of a test's main function.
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

// The folder for screenshots ($QOV_TEST_ARTIFACTS, else ./test-artifacts), made when missing.
export function artifactsFolder() {
  const artifacts = process.env.QOV_TEST_ARTIFACTS || path.resolve('test-artifacts');
  mkdirSync(artifacts, { recursive: true });
  return artifacts;
}

// Starts the host with these arguments; `address` resolves to the page address it prints
// ("DEVTOOL_PAGE <url>") and rejects when it prints none within 15 s or exits first.
export function startHost(binary, args) {
  const host = spawn(binary, args, { stdio: ['ignore', 'pipe', 'inherit'] });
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
  return { host, address };
}

// Headless chromium ($QOV_CHROMIUM, else chromium on PATH) with a 1280x900 page; `problems`
// collects the page's uncaught errors.
export async function openBrowser() {
  const executablePath = process.env.QOV_CHROMIUM || findOnPath('chromium');
  assert.ok(executablePath, 'chromium not found on PATH');
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-gpu'],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  return { browser, page, problems };
}

// Runs a test's main function: a failure prints the error and exits 1.
export function run(main) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
