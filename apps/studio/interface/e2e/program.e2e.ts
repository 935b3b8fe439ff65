// The real program, driven through WebKitWebDriver under Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Program, repoRoot } from './webdriver';

test('the program opens its window on the embedded interface and answers host commands', async () => {
  const program = await Program.start();
  try {
    assert.equal(await program.url(), 'quillfern://app/index.html');
    assert.equal(await program.title(), 'Quillfern');
    // With no station yet, the window is the sign-in screen.
    const heading = await program.waitFor<string>("return document.querySelector('#app [data-panel=\"setup.sign-in\"] h1')?.textContent");
    assert.equal(heading, 'Sign in');
    // A command the page may call; one not built yet says so plainly.
    const answer = await program.run<string>(`
      const r = await fetch('/__ipc/station_last', {method: 'POST', body: '{}',
        headers: {'x-quillfern-bridge': window.__quillfern_bridge}});
      return r.status + ' ' + await r.text();`);
    assert.match(answer, /^(200 |400 not built yet: station_last$)/);
    const shots = join(repoRoot, 'build/screenshots');
    mkdirSync(shots, { recursive: true });
    program.screenshot(join(shots, 'program.png'));
  } finally {
    await program.stop();
  }
});
