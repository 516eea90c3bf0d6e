// The web page in Debian's Chromium, driven as a user would: keys, clicks,
// a download and a file. What it shows is read back from canvas#tank; what
// it logs is compared with the native headless runner's lines.
//
//   node --test page_test.mjs   (WEB_DIR and HEADLESS from the Makefile)

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve } from './browser.mjs';

const webdir = process.env.WEB_DIR;
const headless = process.env.HEADLESS;
assert.ok(webdir && headless, 'WEB_DIR and HEADLESS must name the page folder and the native runner');

let server, base, browser, scratch;

before(async () => {
  ({ server, base } = await serve(webdir));
  browser = await launch();
  scratch = mkdtempSync(join(tmpdir(), 'neurotank-web-'));
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A page on `query`, with everything it says kept in order.
async function open(query) {
  const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1000, height: 1100 } });
  const said = [];
  const problems = [];
  page.on('console', (m) => {
    said.push({ type: m.type(), text: m.text() });
    if (m.type() === 'error') problems.push(m.text());
  });
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('requestfailed', (r) => problems.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => r.status() >= 400 && problems.push(`${r.url()}: ${r.status()}`));
  await page.goto(base + query);
  const lines = () => said.filter((m) => m.type === 'log').map((m) => m.text);
  const notes = () => said.filter((m) => m.type === 'info').map((m) => m.text);
  return { page, said, problems, lines, notes };
}

// What canvas#tank shows: counts of the tank's colours, and the fish bodies
// (connected areas of the body colour) with their centres.
function look(page) {
  return page.evaluate(() => {
    const c = document.getElementById('tank');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const is = (i, r, g, b) => d[i] === r && d[i + 1] === g && d[i + 2] === b;
    const count = (test, x0 = 0, y0 = 0, x1 = c.width - 1, y1 = c.height - 1) => {
      let n = 0;
      for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) n += test(4 * (y * c.width + x)) ? 1 : 0;
      return n;
    };
    const seen = new Uint8Array(c.width * c.height);
    const bodies = [];
    for (let p = 0; p < seen.length; ++p) {
      if (seen[p] || !is(4 * p, 0, 50, 255)) continue;
      let sx = 0, sy = 0, area = 0;
      const stack = [p];
      seen[p] = 1;
      while (stack.length) {
        const q = stack.pop();
        const x = q % c.width, y = (q - x) / c.width;
        sx += x; sy += y; ++area;
        for (const [nx, ny] of [[x + 1, y], [x - 1, y], [x, y + 1], [x, y - 1]]) {
          const n = ny * c.width + nx;
          if (nx >= 0 && ny >= 0 && nx < c.width && ny < c.height && !seen[n] && is(4 * n, 0, 50, 255)) {
            seen[n] = 1;
            stack.push(n);
          }
        }
      }
      bodies.push({ x: Math.round(sx / area), y: Math.round(sy / area), area });
    }
    return {
      pellets: count((i) => is(i, 0, 255, 0)),
      veil: count((i) => d[i] === d[i + 1] && d[i + 1] === d[i + 2] && d[i] >= 96 && d[i] <= 108),
      axes: count((i) => is(i, 90, 90, 90)),
      brainview: count((i) => is(i, 32, 32, 40)),
      speedtext: count((i) => is(i, 255, 255, 255), 1, 39, 200, 46),
      bodies: bodies.sort((a, b) => b.area - a.area),
    };
  });
}

async function until(what, check, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function native(...args) {
  return execFileSync(headless, args, { encoding: 'utf8', maxBuffer: 1 << 28 }).split('\n').slice(0, -1);
}

test('the first frames show fish and pellets, with no console errors', async () => {
  const { page, problems, notes } = await open('?seed=5');
  const seen = await until('fish and pellets', async () => {
    const v = await look(page);
    return v.bodies.length >= 15 && v.pellets > 21 * 50 && v;
  });
  assert.ok(seen.bodies[0].area > 1000, `a fish body is a disc of radius 20 (${seen.bodies[0].area} pixels)`);
  assert.ok(notes().includes('neurotank: seed 5'));
  assert.match(await page.title(), /^neurotank: generation 0/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('without a seed the clock chooses one, and the page says which', async () => {
  const { page, problems } = await open('');
  await until('the seed', async () => /neurotank: seed \d+/.test(await page.textContent('#notes')));
  assert.deepEqual(problems, []);
  await page.close();
});

test('a click on a fish shows its brain panel, the Brain view button its brain view, and a click in open water hides it', async () => {
  const { page } = await open('?seed=5');
  const box = await page.locator('#tank').boundingBox();
  let fish;
  await until('a panel', async () => {
    const v = await look(page);
    fish = v.bodies.find((b) => b.area > 900 && b.x > 60 && b.x < 560 && b.y > 80 && b.y < 380);
    if (!fish) return false;
    await page.mouse.click(box.x + fish.x, box.y + fish.y);
    await page.waitForTimeout(200);
    return (await look(page)).veil > (150 * 150) / 3;
  });
  // The brain view: an opaque panel of 330 x 300 at the top right, the
  // button pressing key b, and again to hide it.
  await page.click('#brain');
  await until('the brain view', async () => (await look(page)).brainview > (330 * 300) / 2);
  await page.click('#brain');
  await until('the brain view to go', async () => (await look(page)).brainview < 100);
  await until('the panel to go', async () => {
    await page.mouse.click(box.x + 790, box.y + 590);  // a corner: fish wrap out of sight there
    await page.waitForTimeout(200);
    return (await look(page)).veil < 1000;
  });
  await page.close();
});

// Opens the page at the seed, switches drawing off and holds what it logs,
// up to the generation, to the headless runner's lines.
async function likeheadless(seed, generations) {
  const want = native('--seed', seed, '--generations', generations);
  const opened = await open(`?seed=${seed}`);
  await until('the first frame', async () => (await look(opened.page)).bodies.length > 0);
  await opened.page.keyboard.press(' ');
  await until(`${want.length} lines`, async () => opened.lines().length >= want.length, 120000);
  assert.deepEqual(opened.lines().slice(0, want.length), want);
  return { ...opened, want };
}

test('with drawing off the console lines are the headless runner\'s, line for line', async () => {
  const { page, lines, problems, want } = await likeheadless('5', '3');
  // And the log area has them too (the latest 500: flat out, more may have
  // come by now, so the tank is slowed to drawing speed first), and the
  // download button gives them all.
  await page.keyboard.press(' ');
  await page.waitForTimeout(300);
  const shown = await page.locator('#log > div').allTextContents();
  const all = lines();
  assert.ok(shown.length > 0 && shown.length <= 500);
  assert.deepEqual(shown, all.slice(-shown.length));
  if (all.length <= 500) assert.equal(shown[0], want[0]);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-log')]);
  const log = readFileSync(await download.path(), 'utf8').split('\n').slice(0, -1);
  assert.deepEqual(log.slice(0, want.length), want);
  assert.deepEqual(problems, []);
  await page.close();
});

// Settings from the address: the page's lines and its data file are the
// runner's with the same settings.
test('settings in the address give the runner\'s lines and data file', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'neurotank-data-'));
  const csv = join(dir, 'd.csv');
  const want = native('--seed', '6', '--generations', '3', '--set', 'pellets=40', '--set', 'width=900', '--data', csv);
  const { page, lines } = await open('?seed=6&pellets=40&width=900');
  await until('the title', async () => (await page.title()).includes('[pellets=40 width=900]'));
  await page.keyboard.press(' ');
  await until(`${want.length} lines`, async () => lines().length >= want.length, 120000);
  assert.deepEqual(lines().slice(0, want.length), want);
  await page.keyboard.press(' ');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-data')]);
  const got = readFileSync(await download.path(), 'utf8').split('\n');
  const expected = readFileSync(csv, 'utf8').split('\n').slice(0, -1);
  assert.deepEqual(got.slice(0, expected.length), expected);
  rmSync(dir, { recursive: true });
  await page.close();
});

// The phylogeny button: every fish the page's run has seen, as the
// runner's --phylogeny writes them; and key v records the canvas to a
// .webm that ffprobe reads.
test('the phylogeny is the runner\'s, and v records a film of the canvas', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'neurotank-film-'));
  const tree = join(dir, 'p.csv');
  native('--seed', '6', '--generations', '2', '--phylogeny', tree);
  const { page } = await likeheadless('6', '2');
  await page.keyboard.press(' ');
  const [phylogeny] = await Promise.all([page.waitForEvent('download'), page.click('#download-phylogeny')]);
  const got = readFileSync(await phylogeny.path(), 'utf8');
  // The header and the rows of the fish removed at the first two turnovers
  // (10 each) are the runner's, in its order.
  const want = readFileSync(tree, 'utf8').split('\n');
  assert.deepEqual(got.split('\n').slice(0, 21), want.slice(0, 21));
  await page.keyboard.press('v');
  await new Promise((done) => setTimeout(done, 2500));
  const [film] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('v')]);
  const path = await film.path();
  const probed = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type', '-of', 'csv=p=0', path],
                           { encoding: 'utf8' });
  assert.equal(probed.status, 0, probed.stderr);
  assert.match(probed.stdout, /video/);
  rmSync(dir, { recursive: true });
  await page.close();
});

// At 64 steps a shown frame, drawing on, the frames between two shown ones
// write the phylogeny's rows too: the page's are the runner's. (Before, they
// went to the window's loop and were lost.)
test('at speed, drawing on, the phylogeny is the runner\'s', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'neurotank-speed-'));
  const tree = join(dir, 'p.csv');
  native('--seed', '6', '--generations', '2', '--phylogeny', tree);
  const { page, lines } = await open('?seed=6');
  await until('the first frame', async () => (await look(page)).bodies.length > 0);
  for (let i = 0; i < 6; ++i) await page.keyboard.press('+');
  await until('two generations at speed', async () => lines().filter((l) => / {2}length: /.test(l)).length >= 2, 120000);
  const [phylogeny] = await Promise.all([page.waitForEvent('download'), page.click('#download-phylogeny')]);
  const got = readFileSync(await phylogeny.path(), 'utf8');
  const want = readFileSync(tree, 'utf8').split('\n');
  assert.deepEqual(got.split('\n').slice(0, 21), want.slice(0, 21));
  rmSync(dir, { recursive: true });
  await page.close();
});

// Seed 45's dead fish's brains are held back and made up together, four to
// a lane, at each generation's start.
test('brains held back give the headless runner\'s lines too', async () => {
  const { page, problems } = await likeheadless('45', '4');
  assert.deepEqual(problems, []);
  await page.close();
});

test('+ doubles the steps per frame and g shows the evolution chart', async () => {
  const { page } = await open('?seed=5');
  await until('the first frame', async () => (await look(page)).bodies.length > 0);
  const before = await look(page);
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  await until('the speed shown', async () => (await look(page)).speedtext > before.speedtext + 40);
  await until('the speed in the title', async () => /steps\/s/.test(await page.title()), 10000);
  await page.keyboard.press('g');
  await until('the chart', async () => (await look(page)).axes > 600);
  await page.keyboard.press('g');
  await until('the chart to go', async () => (await look(page)).axes < 100);
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  await until('the speed text to go', async () => (await look(page)).speedtext < before.speedtext + 20);
  await page.close();
});

test('key s downloads the tank, which the native runner continues exactly; the page loads it back', async () => {
  const { page, said, notes } = await open('?seed=5');
  await until('the first frame', async () => (await look(page)).bodies.length > 0);
  await page.keyboard.press(' ');
  await until('a generation', async () => said.filter((m) => m.type === 'log').length > 30, 120000);
  await page.keyboard.press(' ');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
  const name = download.suggestedFilename();
  const [, generation, step] = name.match(/^neurotank-generation-(\d+)-step-(\d+)\.tank$/).map(Number);
  const file = join(scratch, name);
  await download.saveAs(file);
  await until('the save noted', async () => notes().some((n) => n.endsWith(`to ${name}`)));
  // The lines before the save, then the native continuation, are the
  // uninterrupted run's.
  const upto = said.findIndex((m) => m.type === 'info' && m.text.endsWith(`to ${name}`));
  const before = said.slice(0, upto).filter((m) => m.type === 'log').map((m) => m.text);
  const end = String(generation + 2);
  const whole = native('--seed', '5', '--generations', end);
  const continued = native('--load', file, '--generations', end);
  assert.ok(step > 0 && continued.length > 0);
  assert.deepEqual([...before, ...continued], whole);

  // Dropped on the page, it replaces the running tank.
  await page.evaluate(async ([text, filename]) => {
    const data = new DataTransfer();
    data.items.add(new File([text], filename));
    dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, [readFileSync(file, 'utf8'), name]);
  await until('the tank loaded', async () =>
    notes().includes(`neurotank: continuing ${name} at generation ${generation}, step ${step}`));
  await page.close();
});

test('a damaged tank file is refused with the line and the reason, and the tank runs on', async () => {
  const { page } = await open('?seed=5');
  await until('the first frame', async () => (await look(page)).bodies.length > 0);
  await page.setInputFiles('#load', { name: 'bad.tank', mimeType: 'text/plain', buffer: Buffer.from('neurotank-tank 9\n') });
  await until('the message', async () => /^bad\.tank:1: /.test(await page.textContent('#errors')));
  const picture = async () => JSON.stringify((await look(page)).bodies);
  const then = await picture();
  await until('the fish to move on', async () => (await picture()) !== then, 10000);
  await page.close();
});

test('?bench runs flat out to the generation and reports in the runner\'s format', async () => {
  const { page, notes } = await open('?seed=1&generations=2&bench');
  const line = await until('the bench line', async () => notes().find((n) => n.startsWith('steps=')));
  assert.match(line, /^steps=\d+ seconds=[\d.]+ steps_per_second=\d+ generations=2 neurons=\d+ threads=1$/);
  const run = spawnSync(headless, ['--seed', '1', '--generations', '2', '--bench'], { encoding: 'utf8' });
  assert.equal(line.match(/^steps=(\d+)/)[1], run.stderr.match(/^steps=(\d+)/)[1]);
  await until('the status', async () => (await page.textContent('#status')) === 'neurotank: generation 2, bench done');
  await page.close();
});

// A file past the desktop's limit is refused before it is read, and the
// running tank goes on.
test('a file too large for a tank is refused before it is read', async () => {
  const { page, lines } = await open('?seed=5');
  await until('the first frame', async () => (await page.textContent('#status')).startsWith('neurotank'));
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File([new ArrayBuffer(256 * 1024 * 1024 + 1)], 'huge.tank'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true }));
  });
  await until('the message', async () =>
    (await page.textContent('#errors')).includes('cannot load huge.tank: larger than 268435456 bytes'));
  await page.keyboard.press(' ');
  const before = lines().length;
  await until('more lines', async () => lines().length > before, 60000);
  await page.close();
});

// The page reads its address as the command line is read, with the same
// messages.
test('options that are wrong are refused on the page with the command line\'s message', async () => {
  for (const [query, says] of [
    ['?seed=banana', "--seed takes a whole number from 0 to 4294967295, not 'banana'"],
    ['?seed=%00', '--seed takes a whole number from 0 to 4294967295, not'],
    ['?seed=1&seed=2', '--seed is given twice'],
    ['?seed=1&generations=-3&bench', "--generations takes a whole number of 0 or more, not '-3'"],
    ['?seed=%4', 'broken escape'],
    ['?seed=1&pellets=99999', "setting pellets: '99999' is not a number from 0 to 10000"],
    ['?seed=1&fish=5', 'setting survivors: 11 is more than the 5 fish'],
  ]) {
    const { page } = await open(query);
    await until(`the message for ${query}`, async () => (await page.textContent('#errors')).includes(says));
    await page.close();
  }
});
