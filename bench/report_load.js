// How fast a written report's index.html loads in headless Chromium, and
// what choosing a file in its source list costs:
//   node bench/report_load.js --report HTML_DIR [--installation DATA_DIR]
//                             [--repeat N] [--clicks N]
// Serves HTML_DIR on 127.0.0.1 as the browser test does (tests/browser) and
// loads index.html in a fresh window N times (default 3).  With
// --installation, the report is first copied to a scratch folder and given
// the script, style sheet and images of DATA_DIR, so that one report can be
// measured with two versions of them.  Prints, for the fastest load:
//   - the time to index.html's load event;
//   - for each frame, the times (from the start of index.html's navigation)
//     of its first contentful paint, its DOMContentLoaded and its load event,
//     and the number of elements of its page;
//   - the renderer's time by kind (Performance.getMetrics of the DevTools
//     protocol): script, layout, style, and the rest of its tasks (mostly
//     reading the pages);
// then each page of a frame loaded alone in a window of its own (best of
// N), which tells what each page costs by itself.  With --clicks N, then
// clicks N files of the source list in turn, in index.html loaded afresh,
// each once its summary and its block of the tab strip show and a frame
// was drawn; for each click, the renderer's main-thread time it took, by
// kind as above, and the median of the N.  Pin it to one CPU with
// taskset to measure on one core (bench/report_load.sh does).  Nothing is
// asserted.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const rb = require(path.join(__dirname, '..', 'tests', 'browser', 'report_browser'));

const METRICS = [
  ['ScriptDuration', 'script'],
  ['LayoutDuration', 'layout'],
  ['RecalcStyleDuration', 'style'],
  ['TaskOtherDuration', 'other'],
  ['TaskDuration', 'all tasks'],
];

function parse_arguments(argv) {
  const options = {report: null, installation: null, repeat: '3', clicks: '0'};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || argv[i + 1] === undefined) {
      throw new Error('usage: node report_load.js --report HTML_DIR [--installation DATA_DIR] [--repeat N]'
        + ' [--clicks N]');
    }
    options[key] = argv[i + 1];
  }
  if (options.report === null) {
    throw new Error('--report HTML_DIR is required');
  }
  options.repeat = Math.max(1, Number(options.repeat) || 1);
  options.clicks = Math.max(0, Number(options.clicks) || 0);
  return options;
}

// Loads url in a fresh window; returns the milliseconds to its load event,
// the renderer's metrics (seconds by kind) and the window.
async function load(browser, url) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable', {timeDomain: 'threadTicks'});
  const start = Date.now();
  await page.goto(url, {waitUntil: 'load', timeout: 300000});
  const ms = Date.now() - start;
  const {metrics} = await cdp.send('Performance.getMetrics');
  const by_name = new Map(metrics.map((m) => [m.name, m.value]));
  return {ms, metrics: by_name, page};
}

// The renderer's metrics of the window now (seconds by name).
async function metrics_now(cdp) {
  const {metrics} = await cdp.send('Performance.getMetrics');
  return new Map(metrics.map((m) => [m.name, m.value]));
}

// Loads index.html afresh and clicks `count` files of its source list, taken
// evenly over the list, one after the other.  A click is done once the main
// frame shows the file's summary, loaded, the tab strip its block, and the
// window has drawn a frame after that.  Returns one row a click: the page
// and the main-thread seconds by kind (METRICS).
async function measure_clicks(browser, origin, count) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable', {timeDomain: 'threadTicks'});
  await page.goto(origin + '/index.html', {waitUntil: 'load', timeout: 300000});
  await rb.settle(browser);
  const named = (prefix) => page.frames().find((f) => f.name().startsWith(prefix));
  const list = named('source_list_');
  const tabs = named('index_tabs_');
  const links = await list.$$eval('a[href$="-sum.html"]', (all) => all.map((a) => a.getAttribute('href')));
  const rows = [];
  for (let i = 0; i < count && links.length > 0; i += 1) {
    const href = links[Math.floor(i * links.length / count)];
    const before = await metrics_now(cdp);
    await list.click(`a[href="${href}"]`);
    await rb.until('the summary of ' + href, async () => {
      const main = named('main_frame_');
      return rb.without_hash(main.url()).endsWith('/' + href)
        && (await main.evaluate(() => document.readyState)) === 'complete';
    }, 60000);
    await rb.until('the tab strip at ' + href, () => rb.shows_tab_block(tabs, href), 60000);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const after = await metrics_now(cdp);
    const row = {page: href};
    for (const [key, title] of METRICS) {
      row[title] = (after.get(key) || 0) - (before.get(key) || 0);
    }
    rows.push(row);
  }
  await page.close();
  return rows;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The timings of every frame of the window, in milliseconds from the start
// of the top page's navigation.
async function frame_timings(page) {
  const origin = await page.evaluate(() => performance.timeOrigin);
  const rows = [];
  for (const frame of page.frames()) {
    const t = await frame.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      return {
        origin: performance.timeOrigin,
        paint: paint ? paint.startTime : null,
        dcl: nav ? nav.domContentLoadedEventEnd : null,
        load: nav ? nav.loadEventEnd : null,
        elements: document.getElementsByTagName('*').length,
      };
    });
    const at = (v) => (v === null ? '-' : String(Math.round(t.origin - origin + v)));
    rows.push({
      name: frame.parentFrame() === null ? '(window)' : frame.name(),
      page: decodeURIComponent(new URL(frame.url()).pathname).replace(/^\//, ''),
      paint: at(t.paint), dcl: at(t.dcl), load: at(t.load), elements: t.elements,
    });
  }
  return rows;
}

function seconds(value, digits = 2) {
  return value === undefined ? '-' : value.toFixed(digits) + ' s';
}

// Prints rows under the column titles; the first `texts` columns are
// aligned left, the others (figures) right.
function table(rows, columns, texts) {
  const widths = columns.map(([key, title]) => Math.max(title.length, ...rows.map((r) => String(r[key]).length)));
  const line = (cells) => cells.map((c, i) => (i < texts ? String(c).padEnd(widths[i]) : String(c).padStart(widths[i])))
    .join('  ');
  console.log('  ' + line(columns.map(([, title]) => title)));
  for (const r of rows) {
    console.log('  ' + line(columns.map(([key]) => r[key])));
  }
}

async function main() {
  const options = parse_arguments(process.argv.slice(2));
  let folder = path.resolve(options.report);
  let scratch = null;
  if (options.installation !== null) {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'report-load-'));
    rb.copy_tree(folder, scratch);
    rb.add_installation_files(path.resolve(options.installation), scratch);
    folder = scratch;
  }
  const server = await rb.serve_folder(folder);
  const browser = await rb.launch_browser();
  try {
    let best = null;
    const times = [];
    for (let i = 0; i < options.repeat; i += 1) {
      const run = await load(browser, server.origin + '/index.html');
      times.push(run.ms);
      if (best === null || run.ms < best.ms) {
        if (best !== null) {
          await best.page.close();
        }
        best = run;
      } else {
        await run.page.close();
      }
    }
    console.log('index.html: load event after ' + best.ms + ' ms (best of ' + options.repeat + ': '
      + times.join(', ') + ' ms)');
    table(await frame_timings(best.page), [
      ['name', 'frame'], ['page', 'page'], ['paint', 'first paint ms'], ['dcl', 'DOMContentLoaded ms'],
      ['load', 'load ms'], ['elements', 'elements'],
    ], 2);
    console.log('  renderer: ' + METRICS.map(([key, title]) => title + ' ' + seconds(best.metrics.get(key))).join(', '));
    const pages = [...new Set(best.page.frames().filter((f) => f.parentFrame() !== null)
      .map((f) => decodeURIComponent(new URL(f.url()).pathname).replace(/^\//, '')))];
    await best.page.close();

    console.log('each page alone (best of ' + options.repeat + '):');
    const alone = [];
    for (const page of pages) {
      let fastest = null;
      for (let i = 0; i < options.repeat; i += 1) {
        const run = await load(browser, server.origin + '/' + page);
        await run.page.close();
        if (fastest === null || run.ms < fastest.ms) {
          fastest = run;
        }
      }
      const row = {page, load: fastest.ms};
      for (const [key, title] of METRICS) {
        row[title] = seconds(fastest.metrics.get(key));
      }
      alone.push(row);
    }
    table(alone, [['page', 'page'], ['load', 'load ms'], ...METRICS.map(([, title]) => [title, title])], 1);

    if (options.clicks > 0) {
      const clicks = await measure_clicks(browser, server.origin, options.clicks);
      console.log('a file chosen in the source list (' + clicks.length + ' clicks, main-thread time):');
      const shown = clicks.map((c) => Object.fromEntries(Object.entries(c)
        .map(([k, v]) => [k, typeof v === 'number' ? seconds(v, 3) : v])));
      shown.push({page: 'median', ...Object.fromEntries(METRICS.map(([, title]) =>
        [title, seconds(median(clicks.map((c) => c[title])), 3)]))});
      table(shown, [['page', 'page'], ...METRICS.map(([, title]) => [title, title])], 1);
    }
  } finally {
    await browser.close().catch(() => {});
    await server.close();
    if (scratch !== null) {
      fs.rmSync(scratch, {recursive: true, force: true});
    }
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exitCode = 2;
});
