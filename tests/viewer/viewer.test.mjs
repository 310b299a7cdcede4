// SPDX-License-Identifier: Apache-2.0
// The viewer qvl-render --tiles writes, in a real browser: Debian's Chromium,
// headless, driven by puppeteer-core (which downloads nothing), loading
// index.html from a static server on 127.0.0.1 and from file://. Zoomed in,
// its screenshot shows the stitched tiles of that view; a search for a label
// flies to its node; a click on a node shows its id and attributes.
//
// QVL_RENDER names the qvl-render to run; CHROMIUM the browser
// (/usr/bin/chromium by default).
import {strict as assert} from 'node:assert';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

import {serveFolder} from './server.mjs';

const QVL_RENDER = process.env.QVL_RENDER;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TILE = 256;
const BACKGROUND = [32, 40, 48];

// A row of large labelled squares, joined by edges that cross tile corners,
// and a small node beside each, so that the pyramid has a few levels.
function graph() {
  const nodes = [];
  const links = [];
  for (let i = 0; i < 6; ++i) {
    nodes.push({
      id: `big-${i}`,
      group: i % 2 === 0 ? 'even' : '<b>odd</b> & "more"',  // shown as text, not markup
      viewLayout: [i * 10, (i % 3) * 7, 0],
      viewSize: [6, 6, 1],
      viewCoords: [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
      viewLabel: `Square ${i}`,
      viewFontSize: 14,
    });
    nodes.push({id: `small-${i}`, group: 'small', viewLayout: [i * 10 + 4, 20, 0], viewSize: [1, 1, 1]});
    links.push({source: `big-${i}`, target: `small-${i}`});
    if (i > 0)
      links.push({source: `big-${i - 1}`, target: `big-${i}`});
  }
  return {nodes, links};
}

function decode(buffer) {
  return PNG.sync.read(buffer);
}

// The pixels of level z's square [x0, x0 + size) x [y0, y0 + size), from its
// tiles, a missing tile the background.
function stitched(folder, z, x0, y0, size) {
  const out = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) {
      const i = (y * size + x) * 4;
      out.set([...BACKGROUND, 255], i);
    }
  for (let ty = Math.floor(y0 / TILE); ty * TILE < y0 + size; ++ty)
    for (let tx = Math.floor(x0 / TILE); tx * TILE < x0 + size; ++tx) {
      const file = join(folder, `${z}`, `${tx}`, `${ty}.png`);
      if (!existsSync(file))
        continue;
      const tile = decode(readFileSync(file));
      for (let y = 0; y < TILE; ++y)
        for (let x = 0; x < TILE; ++x) {
          const px = tx * TILE + x - x0;
          const py = ty * TILE + y - y0;
          if (px < 0 || py < 0 || px >= size || py >= size)
            continue;
          const from = (y * tile.width + x) * 4;
          out.set(tile.data.subarray(from, from + 4), (py * size + px) * 4);
        }
    }
  return out;
}

function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  return puppeteer.launch({executablePath: CHROMIUM, headless: false, args});
}

// Opens url in a 512 x 512 view, with the map's controls hidden when asked.
async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 512, height: 512, deviceScaleFactor: 1});
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => window.qvlViewer !== undefined);
  return page;
}

// Moves the map to level-0 point (x, y) at zoom, and waits until every tile
// in view has loaded (a missing one as the empty image).
async function view(page, x, y, zoom) {
  await page.evaluate(
      (x, y, zoom) => window.qvlViewer.map.setView([-y, x], zoom, {animate: false}), x, y, zoom);
  await page.waitForFunction(() => {
    if (window.qvlViewer.tiles.isLoading())
      return false;
    return [...document.querySelectorAll('.leaflet-tile')].every((tile) => tile.complete);
  }, {polling: 50});
}

// The search entry of a node: [key, id, label, centre x, centre y, side],
// in level-0 pixels; the map stays where it is.
async function nodeInSearch(page, key) {
  return page.evaluate((key) => window.qvlViewer.find(key), key);
}

let folder;
let server;
let browser;

before(async () => {
  assert.ok(QVL_RENDER, 'QVL_RENDER names the qvl-render to run');
  folder = mkdtempSync(join(tmpdir(), 'qvl-viewer-'));
  writeFileSync(join(folder, 'graph.json'), JSON.stringify(graph()));
  execFileSync(QVL_RENDER, ['graph.json', '--tiles', 'pyramid', '--max-zoom', '3',
                            '--color-property', 'group', '--background', '#202830'],
               {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  folder = join(folder, 'pyramid');
  server = await serveFolder(folder);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder)
    rmSync(join(folder, '..'), {recursive: true, force: true});
});

describe('the viewer from a static server', () => {
  test('zoomed in, the screenshot is the stitched tiles of the view', async () => {
    const page = await open(browser, server.url + 'index.html');
    await page.addStyleTag({content: '.leaflet-control-container { display: none }'});
    // Level 2 centred on level-0 pixel (128, 128): the view is level 2's
    // pixels [256, 768) in both directions.
    await view(page, 128, 128, 2);
    const shot = decode(await page.screenshot({clip: {x: 0, y: 0, width: 512, height: 512}}));
    const expected = stitched(folder, 2, 256, 256, 512);
    let largest = 0;
    let inked = 0;
    for (let i = 0; i < expected.length; i += 4) {
      for (let c = 0; c < 3; ++c)
        largest = Math.max(largest, Math.abs(shot.data[i + c] - expected[i + c]));
      if (expected[i] !== BACKGROUND[0] || expected[i + 1] !== BACKGROUND[1])
        ++inked;
    }
    assert.ok(inked > 512 * 512 / 50, `the view shows the graph (${inked} inked pixels)`);
    assert.ok(largest <= 1, `the screenshot agrees with the tiles (largest difference ${largest})`);
    await page.close();
  });

  test('a search for a label flies to its node and shows it', async () => {
    const page = await open(browser, server.url + 'index.html');
    await view(page, 128, 128, 0);
    const moved = page.evaluate(() => new Promise((resolve) => window.qvlViewer.map.once('moveend', resolve)));
    await page.type('#qvl-search', 'square 4');
    await page.keyboard.press('Enter');
    await moved;
    const found = await nodeInSearch(page, 'square 4');
    assert.equal(found[1], 'big-4');
    const [cx, cy] = [found[3], found[4]];
    const centre = await page.evaluate(() => {
      const c = window.qvlViewer.map.getCenter();
      return [c.lng, -c.lat, window.qvlViewer.map.getZoom()];
    });
    assert.ok(Math.abs(centre[0] - cx) < 0.5 && Math.abs(centre[1] - cy) < 0.5,
              `centred on the node (${centre} against ${cx}, ${cy})`);
    assert.ok(centre[2] >= 2, `zoomed in to the node (zoom ${centre[2]})`);
    await page.waitForSelector('.qvl-node h3');
    assert.equal(await page.$eval('.qvl-node h3', (h) => h.textContent), 'big-4');
    const missing = await page.evaluate(() => window.qvlViewer.search('no such node'));
    assert.equal(missing, null);
    assert.match(await page.$eval('#qvl-search-status', (s) => s.textContent), /no node/);
    await page.close();
  });

  test('a click on a node shows its id, label and attributes', async () => {
    const page = await open(browser, server.url + 'index.html');
    const found = await nodeInSearch(page, 'big-1');
    await view(page, found[3], found[4], 3);
    await page.evaluate(() => window.qvlViewer.map.closePopup());
    const point = await page.evaluate(
        (x, y) => window.qvlViewer.map.latLngToContainerPoint([-y, x]), found[3], found[4]);
    await page.mouse.click(point.x, point.y);
    await page.waitForSelector('.qvl-node h3', {timeout: 10000});
    const text = await page.$eval('.qvl-node', (n) => n.textContent);
    assert.match(text, /^big-1/);
    assert.match(text, /Square 1/);
    assert.ok(text.includes('<b>odd</b> & "more"'), text);
    assert.equal(await page.$eval('.qvl-node', (n) => n.querySelector('b')), null,
                 'an attribute\'s markup is shown as its text');
    // A click on the background (the margin at the level-0 picture's
    // bottom right corner) shows nothing.
    await view(page, 254, 254, 3);
    assert.equal(await page.evaluate(() => window.qvlViewer.nodeAt(254, 254)), null);
    await page.mouse.click(256, 256);
    await page.waitForFunction(() => document.querySelector('.qvl-node') === null,
                               {timeout: 10000});
    await page.close();
  });
});

describe('the viewer from file://', () => {
  test('shows the tiles and, on a click, the node', async () => {
    const page = await open(browser, 'file://' + join(folder, 'index.html'));
    const found = await nodeInSearch(page, 'big-2');
    assert.equal(found[1], 'big-2');
    await view(page, found[3], found[4], 3);
    const loaded = await page.$$eval('.leaflet-tile-loaded', (tiles) =>
        tiles.filter((t) => t.src.endsWith('.png')).length);
    assert.ok(loaded > 0, 'tiles load from files');
    await page.evaluate(() => window.qvlViewer.map.closePopup());
    const point = await page.evaluate(
        (x, y) => window.qvlViewer.map.latLngToContainerPoint([-y, x]), found[3], found[4]);
    await page.mouse.click(point.x, point.y);
    await page.waitForSelector('.qvl-node h3');
    assert.equal(await page.$eval('.qvl-node h3', (h) => h.textContent), 'big-2');
    await page.close();
  });
});
