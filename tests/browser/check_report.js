// Checks an HTML report in headless Chromium:
//   node check_report.js --report DIR [--installation DATA_DIR]
//                        [--scenarios NAME]
// Serves DIR on 127.0.0.1, visits every page reachable from index.html,
// runs the click-through scenarios of scenarios/NAME.js, then opens the
// report from file://.  Fails (exit 1) on any script error, console error,
// dialog or failed request over HTTP (the "not found" of the script's HEAD
// request for an analyzer page aside), on a request for a file the report
// lacks, on a page read in another character set than UTF-8, on a failed
// scenario, and, from file:// (the title bar's buttons pressed), on a frame
// or linked page that does not load or is not read as UTF-8, or an
// uncaught script error other than the browser's refusal of a page's call
// into another frame.  With --installation, the report is first copied to a scratch
// folder and given the installation files of DATA_DIR, as the report
// writer does.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const rb = require('./report_browser');

// An error thrown by the report's own script, which guards every call into
// another window.
const THROWN_BY_REPORT_SCRIPT = /\(at [^)]*\/index\.js:\d+:\d+\)$/;
// The browser's refusal of a call from one file:// page into another.
const REFUSED_CROSS_FRAME_CALL = /^script error in file:.*SecurityError: .*Blocked a frame with origin "null" from accessing a cross-origin frame/;

// The report's script asks the server by a HEAD request whether one of the
// analyzer's pages is there before it opens it; the browser logs the answer
// "not found" as an error of the page asked for.
function is_answered_probe(problem, server) {
  const logged = /^console error in (\S+): Failed to load resource: the server responded with a status of 404\b/.exec(problem);
  if (logged === null || !logged[1].startsWith(server.origin + '/')) {
    return false;
  }
  return server.probed.includes(decodeURIComponent(new URL(logged[1]).pathname));
}

function parse_arguments(argv) {
  const options = {report: null, installation: null, scenarios: null};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || argv[i + 1] === undefined) {
      throw new Error('usage: node check_report.js --report DIR [--installation DATA_DIR] [--scenarios NAME]');
    }
    options[key] = argv[i + 1];
  }
  if (options.report === null) {
    throw new Error('--report DIR is required');
  }
  return options;
}

async function close_all_pages(browser) {
  for (const page of await browser.pages()) {
    await page.close().catch(() => {});
  }
}

async function main() {
  const options = parse_arguments(process.argv.slice(2));
  let folder = path.resolve(options.report);
  let scratch = null;
  if (options.installation !== null) {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'report-'));
    rb.copy_tree(folder, scratch);
    rb.add_installation_files(path.resolve(options.installation), scratch);
    folder = scratch;
  }
  const scenarios = options.scenarios === null ? [] : require('./scenarios/' + options.scenarios).scenarios;

  const server = await rb.serve_folder(folder);
  const browser = await rb.launch_browser();
  const problems = [];
  try {
    const recorder = await rb.watch_browser(browser);
    const index = server.origin + '/index.html';

    const {pages, charsets} = await rb.visit_all_pages(browser, index);
    console.log('visited ' + pages.length + ' pages over HTTP');
    for (const [url, set] of charsets) {
      if (set !== 'UTF-8') {
        problems.push(url + ' read as ' + set + ', not UTF-8');
      }
    }

    for (const scenario of scenarios) {
      await close_all_pages(browser);
      const page = await browser.newPage();
      await page.goto(index, {waitUntil: 'load'});
      await rb.settle(browser);
      try {
        await scenario.run({browser, page, origin: server.origin, missing: server.missing});
        await rb.settle(browser);
        console.log('scenario passed: ' + scenario.name);
      } catch (error) {
        problems.push('scenario failed: ' + scenario.name + ': ' + (error && error.stack ? error.stack : error));
      }
    }
    problems.push(...recorder.take().filter((problem) => !is_answered_probe(problem, server)));
    for (const file of server.missing) {
      problems.push('the report lacks ' + file);
    }

    // From file:// every frame must load, and no script may fail except
    // where the browser refuses a page's call into another frame: pages
    // opened from file:// are separate origins.
    await close_all_pages(browser);
    problems.push(...recorder.take());
    const file_page = await rb.open_from_file(browser, folder);
    for (const frame of file_page.frames()) {
      if (!frame.url().startsWith('file://')) {
        problems.push('from file://: the frame ' + frame.name() + ' shows ' + frame.url());
      }
    }
    const from_file = recorder.take();
    // Each linked page opened on its own, outside the report window: its
    // calls into the report's script fail there, and are not counted.
    const linked = await rb.open_linked_pages_from_file(browser, file_page);
    problems.push(...linked.problems);
    console.log('from file://: ' + linked.opened + ' pages opened by their links');
    await close_all_pages(browser);
    recorder.take();
    let refused = 0;
    const refused_calls = new Map();
    for (const problem of from_file) {
      if (REFUSED_CROSS_FRAME_CALL.test(problem) && !THROWN_BY_REPORT_SCRIPT.test(problem)) {
        refused += 1;
        // The refused call names the function the page asked the other
        // window for.
        const called = /named property '([^']+)'/.exec(problem);
        const name = called ? called[1] : 'another property';
        refused_calls.set(name, (refused_calls.get(name) || 0) + 1);
      } else if (problem.startsWith('script error')) {
        problems.push('from file://: ' + problem);
      }
    }
    console.log('from file://: every frame loaded; ' + refused + ' calls into other frames refused by the browser');
    for (const [name, count] of [...refused_calls].sort()) {
      console.log('  refused: ' + name + (count > 1 ? ' (' + count + ' times)' : ''));
    }
  } finally {
    await browser.close().catch(() => {});
    await server.close();
    if (scratch !== null) {
      fs.rmSync(scratch, {recursive: true, force: true});
    }
  }
  for (const problem of problems) {
    console.log(problem);
  }
  console.log(problems.length === 0 ? 'report checked: no problems' : problems.length + ' problems');
  return problems.length === 0 ? 0 : 1;
}

main().then((status) => {
  process.exitCode = status;
}, (error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exitCode = 2;
});
