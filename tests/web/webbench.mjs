// The web page's speed flat out against the native headless runner's, on
// one seed and number of generations: three runs of each, taken in turns,
// the fastest of each shown, then the ratio.
//
//   node webbench.mjs WEB_DIR HEADLESS SEED GENERATIONS

import { spawnSync } from 'node:child_process';
import { launch, serve } from './browser.mjs';

const [webdir, headless, seed, generations] = process.argv.slice(2);
if (!generations) {
  console.error('usage: node webbench.mjs WEB_DIR HEADLESS SEED GENERATIONS');
  process.exit(2);
}

const rate = (l) => Number(l.match(/steps_per_second=(\d+)/)[1]);
const fastest = (a, b) => (!a || rate(b) > rate(a) ? b : a);

const { server, base } = await serve(webdir);
const browser = await launch();
let web, native;
try {
  for (let round = 0; round < 3; ++round) {
    const run = spawnSync(headless, ['--seed', seed, '--generations', generations, '--bench'], { encoding: 'utf8' });
    native = fastest(native, run.stderr.trim());
    const page = await browser.newPage();
    const line = new Promise((resolve) => page.on('console', (m) => m.text().startsWith('steps=') && resolve(m.text())));
    await page.goto(`${base}?seed=${seed}&generations=${generations}&bench`);
    web = fastest(web, await line);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`browser: ${web}`);
console.log(`native:  ${native}`);
console.log(`browser/native: ${(rate(web) / rate(native)).toFixed(2)}`);
