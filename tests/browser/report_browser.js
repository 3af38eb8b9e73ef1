// Drives headless Chromium through an HTML report: serves the report
// folder on 127.0.0.1, records every script error and every request for a
// file the folder lacks, visits every page reachable from index.html, and
// opens the report from file:// as well.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

// As a plain static server sends them (python3 -m http.server, which the
// README names): no character set, so that a page is read in the one its
// own head declares, as the reader's browser reads it.
const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.gif': 'image/gif',
  '.png': 'image/png',
  '.json': 'application/json',
  '.txt': 'text/plain',
};

// Serves the folder root on 127.0.0.1 at a free port.  Requests for files
// the folder lacks are collected in `missing` (the browser's own favicon
// request aside), but a HEAD request, by which the report's script asks
// whether a page is there without loading it, goes to `probed`.
function serve_folder(root) {
  const base = path.resolve(root);
  const missing = [];
  const probed = [];
  const server = http.createServer((request, response) => {
    // The request's path as it stands: a path that starts with "//" is a
    // path here, not an address of another host.
    const url = new URL('http://127.0.0.1' + request.url);
    let relative;
    try {
      relative = decodeURIComponent(url.pathname);
    } catch (e) {
      relative = url.pathname;
    }
    const file = path.resolve(base, '.' + relative);
    const inside = file === base || file.startsWith(base + path.sep);
    let body = null;
    if (inside) {
      try {
        const target = fs.statSync(file).isDirectory() ? path.join(file, 'index.html') : file;
        body = fs.readFileSync(target);
        response.writeHead(200, {
          'Content-Type': CONTENT_TYPES[path.extname(target).toLowerCase()] || 'application/octet-stream',
          'Cache-Control': 'no-store',
        });
      } catch (e) {
        body = null;
      }
    }
    if (body === null) {
      if (request.method === 'HEAD') {
        probed.push(relative);
      } else if (relative !== '/favicon.ico') {
        missing.push(relative);
      }
      response.writeHead(404, {'Content-Type': 'text/plain'});
      response.end('not found\n');
      return;
    }
    response.end(body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({
        origin: 'http://127.0.0.1:' + port,
        missing,
        probed,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

async function launch_browser() {
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (typeof process.getuid === 'function' && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({executablePath: CHROMIUM, headless: true, args, protocolTimeout: 30000});
}

// Records, for every page the browser opens (pop-ups included), uncaught
// script errors, console errors, failed requests and dialogs (dismissed).
// Resolves to a recorder whose take() hands over what was recorded since
// the last take().
async function watch_browser(browser) {
  let problems = [];
  const watched = new WeakSet();
  const watch = (page) => {
    if (page === null || watched.has(page)) {
      return;
    }
    watched.add(page);
    page.on('pageerror', (error) => {
      // Where the error was thrown: the first place of its stack in a file
      // of the report (a page or the report's script).
      const place = error && error.stack ? /\(((?:file|https?):[^)]*)\)/.exec(error.stack) : null;
      problems.push('script error in ' + page.url() + ': ' + (error && error.message ? error.message : error)
        + (place ? ' (at ' + place[1] + ')' : ''));
    });
    page.on('console', (message) => {
      const where = message.location() && message.location().url ? message.location().url : page.url();
      // The browser asks every site for an icon the report does not have.
      if (message.type() === 'error' && !where.endsWith('/favicon.ico')) {
        problems.push('console error in ' + where + ': ' + message.text());
      }
    });
    page.on('requestfailed', (request) => {
      const failure = request.failure();
      const reason = failure ? failure.errorText : 'failed';
      // A navigation that a newer one replaces is aborted, not failed.
      if (reason !== 'net::ERR_ABORTED') {
        problems.push('request failed: ' + request.url() + ' (' + reason + ')');
      }
    });
    page.on('dialog', (dialog) => {
      problems.push('dialog in ' + page.url() + ': ' + dialog.message());
      dialog.dismiss().catch(() => {});
    });
  };
  browser.on('targetcreated', async (target) => {
    if (target.type() === 'page') {
      watch(await target.page());
    }
  });
  (await browser.pages()).forEach(watch);
  return {
    take() {
      const taken = problems;
      problems = [];
      return taken;
    },
  };
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until the browser has no page loading and no request open.
async function settle(browser) {
  await sleep(100);
  for (const page of await browser.pages()) {
    await page.waitForNetworkIdle({idleTime: 150, timeout: 10000}).catch(() => {});
  }
}

function without_hash(url) {
  return url.split('#')[0];
}

// Every frame of every page of the browser.
async function all_frames(browser) {
  const frames = [];
  for (const page of await browser.pages()) {
    frames.push(...page.frames());
  }
  return frames;
}

// The frame called name, in whichever window of the browser it is.
async function frame_named(browser, name) {
  return (await all_frames(browser)).find((frame) => frame.name() === name) || null;
}

// The top-level window called name.
async function window_named(browser, name) {
  for (const page of await browser.pages()) {
    const own = await page.evaluate(() => window.name).catch(() => null);
    if (own === name) {
      return page;
    }
  }
  return null;
}

// What a frame's document offers to follow: its links (with their
// targets) and the elements whose click handlers open other pages.
function links_of(frame) {
  return frame.evaluate(() => {
    const links = [];
    for (const a of document.querySelectorAll('a[href]')) {
      const href = a.getAttribute('href');
      if (href.startsWith('javascript:') || href.startsWith('#')) {
        continue;
      }
      links.push({url: a.href, target: a.getAttribute('target') || ''});
    }
    const clicks = [];
    const clickable = document.querySelectorAll(
      'input[type="button"][onclick]:not(.save_restore_btn):not(.nav_btn), img[onclick], a[href^="javascript:"][onclick]');
    clickable.forEach((element, index) => {
      const handler = element.getAttribute('onclick') || '';
      if (/popup|give_focus/.test(handler) && element.style.visibility !== 'hidden') {
        clicks.push({index, handler});
      }
    });
    return {links, clicks};
  }).catch(() => ({links: [], clicks: []}));
}

// Follows a link as the browser would: in the frame or window its target
// names, or in its own frame.  A window that does not exist yet is opened
// from the report window, so that its opener is the report window.
async function follow(browser, report_page, from_frame, link) {
  const target = link.target;
  if (target === '' || target === '_self') {
    await from_frame.goto(link.url).catch(() => {});
    return;
  }
  if (target === '_top' || target === '_parent' || target === '_blank') {
    await from_frame.evaluate((url, t) => window.open(url, t), link.url, target).catch(() => {});
    return;
  }
  const frame = await frame_named(browser, target);
  if (frame !== null && frame.parentFrame() !== null) {
    await frame.goto(link.url).catch(() => {});
    return;
  }
  const win = await window_named(browser, target);
  if (win !== null) {
    await win.goto(link.url).catch(() => {});
    return;
  }
  await report_page.evaluate((url, t) => { window.open(url, t); }, link.url, target).catch(() => {});
}

// The character set the browser read the frame's document in.
function character_set(frame) {
  return frame.evaluate(() => document.characterSet).catch(() => null);
}

// Visits every page reachable from index.html by links, frames and the
// buttons and icons that open pop-up windows.  Returns the visited page
// addresses, without anchors, and the character set each page was read in
// (charsets: address -> set).
async function visit_all_pages(browser, index_url, limit = 2000) {
  const report_page = (await browser.pages())[0] || await browser.newPage();
  await report_page.goto(index_url, {waitUntil: 'load'});
  await settle(browser);
  const visited = new Set();
  const clicked = new Set();
  const charsets = new Map();
  for (let round = 0; round < limit; round += 1) {
    let acted = false;
    for (const frame of await all_frames(browser)) {
      const here = without_hash(frame.url());
      if (here.startsWith('http')) {
        visited.add(here);
        if (!charsets.has(here)) {
          const set = await character_set(frame);
          if (set !== null) {
            charsets.set(here, set);
          }
        }
      }
    }
    for (const frame of await all_frames(browser)) {
      if (frame.isDetached()) {
        continue;
      }
      const {links, clicks} = await links_of(frame);
      const next = links.find((link) => link.url.startsWith('http') && !visited.has(without_hash(link.url)));
      if (next) {
        visited.add(without_hash(next.url));
        await follow(browser, report_page, frame, next);
        acted = true;
        break;
      }
      const click = clicks.find((c) => !clicked.has(without_hash(frame.url()) + ' ' + c.handler));
      if (click) {
        clicked.add(without_hash(frame.url()) + ' ' + click.handler);
        await frame.evaluate((index) => {
          const clickable = document.querySelectorAll(
            'input[type="button"][onclick]:not(.save_restore_btn):not(.nav_btn), img[onclick], a[href^="javascript:"][onclick]');
          clickable[index].click();
        }, click.index).catch(() => {});
        acted = true;
        break;
      }
    }
    if (!acted) {
      break;
    }
    await settle(browser);
  }
  for (const frame of await all_frames(browser)) {
    const here = without_hash(frame.url());
    if (here.startsWith('http') && !charsets.has(here)) {
      const set = await character_set(frame);
      if (set !== null) {
        charsets.set(here, set);
      }
    }
  }
  return {pages: [...visited].sort(), charsets};
}

// Opens the report from file:// in a new page and waits for its frames;
// then presses every button of the title bar, as a reader would.
async function open_from_file(browser, folder) {
  const page = await browser.newPage();
  const url = 'file://' + path.resolve(folder, 'index.html');
  await page.goto(url, {waitUntil: 'load'});
  await settle(browser);
  const title = page.frames().find((f) => f.name().startsWith('title_bar_'));
  if (title !== undefined) {
    const count = await title.$$eval('input[type="button"]', (buttons) => buttons.length).catch(() => 0);
    for (let i = 0; i < count; i += 1) {
      await title.evaluate((n) => document.querySelectorAll('input[type="button"]')[n].click(), i).catch(() => {});
      await settle(browser);
    }
  }
  return page;
}

// From file://: opens every page that the frames of the report window link
// to, and every page those link to in turn (up to limit pages), each in a
// page of its own.  Returns the problems: a page that does not load (a link
// to a file of another name) or that the browser reads in another
// character set than UTF-8.
async function open_linked_pages_from_file(browser, file_page, limit = 400) {
  const problems = [];
  const seen = new Set();
  let next = [];
  const collect = async (frames) => {
    for (const frame of frames) {
      for (const link of (await links_of(frame)).links) {
        const url = without_hash(link.url);
        if (url.startsWith('file:') && !seen.has(url) && seen.size < limit) {
          seen.add(url);
          next.push(url);
        }
      }
    }
  };
  for (const frame of file_page.frames()) {
    seen.add(without_hash(frame.url()));
    const set = await character_set(frame);
    if (set !== 'UTF-8') {
      problems.push('from file://: ' + frame.url() + ' read as ' + set);
    }
  }
  await collect(file_page.frames());
  const page = await browser.newPage();
  try {
    for (let depth = 0; depth < 2 && next.length > 0; depth += 1) {
      const urls = next;
      next = [];
      for (const url of urls) {
        const loaded = await page.goto(url, {waitUntil: 'load'}).then(() => true, (error) => {
          problems.push('from file://: ' + url + ' does not load: ' + error.message);
          return false;
        });
        if (!loaded) {
          continue;
        }
        for (const frame of page.frames()) {
          const set = await character_set(frame);
          if (!frame.url().startsWith('file:')) {
            problems.push('from file://: ' + url + ' shows ' + frame.url());
          } else if (set !== 'UTF-8') {
            problems.push('from file://: ' + frame.url() + ' read as ' + set);
          }
        }
        if (depth === 0) {
          await collect(page.frames());
        }
      }
    }
  } finally {
    await page.close().catch(() => {});
  }
  return {opened: seen.size, problems};
}

// Helpers of the scenarios.

// Polls check until it gives a true value; fails with what after timeout.
async function until(what, check, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check().catch(() => false);
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error('timed out waiting for ' + what);
    }
    await sleep(50);
  }
}

// The frame called name, once it exists.
async function frame(browser, name) {
  return until('the frame ' + name, () => frame_named(browser, name));
}

// The window called name, once it exists.
async function popup(browser, name) {
  return until('the window ' + name, () => window_named(browser, name));
}

// The frame called name of the window page (where two report windows have
// frames of the same names), once it exists.
async function frame_of(page, name) {
  return until('the frame ' + name, async () => page.frames().find((f) => f.name() === name) || null);
}

// Waits until the frame or window shows a page ending in suffix, loaded.
async function loaded(frame_or_page, suffix) {
  await until('a page ending in ' + suffix, async () =>
    without_hash(frame_or_page.url()).endsWith(suffix)
      && (await frame_or_page.evaluate(() => document.readyState)) === 'complete');
}

function has_class(frame_or_page, selector, name) {
  return frame_or_page.$eval(selector, (el, n) => el.classList.contains(n), name);
}

// Whether the element carries the mark class name and the reader sees it:
// its computed background, outline or colour differ from what it shows
// without that class.
function shows_mark(frame_or_page, selector, name) {
  return frame_or_page.$eval(selector, (el, n) => {
    if (!el.classList.contains(n)) {
      return false;
    }
    const look = () => {
      const s = getComputedStyle(el);
      return [s.backgroundColor, s.outlineStyle, s.outlineColor, s.outlineWidth, s.color].join(' ');
    };
    const marked = look();
    el.classList.remove(n);
    const plain = look();
    el.classList.add(n);
    return marked !== plain;
  }, name);
}

// Whether the control is disabled and the reader sees it: its computed
// colour differs from the one it shows enabled.
function looks_disabled(frame_or_page, selector) {
  return frame_or_page.$eval(selector, (el) => {
    if (!el.disabled) {
      return false;
    }
    const disabled = getComputedStyle(el).color;
    el.disabled = false;
    const enabled = getComputedStyle(el).color;
    el.disabled = true;
    return disabled !== enabled;
  });
}

// Whether the tab strip shows the block of the anchor: what the reader
// sees near the top of its frame belongs to the table that follows the
// anchor.
function shows_tab_block(tabs, anchor) {
  return tabs.evaluate((name) => {
    const target = document.getElementsByName(name)[0];
    const block = target === undefined ? null : target.nextElementSibling;
    const seen = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 4);
    return block !== null && block.tagName === 'TABLE' && seen !== null && block.contains(seen);
  }, anchor);
}

// Clicks the element in the frame or page as the reader does, with its
// window in front: the browser leaves a click in a window behind others
// pending.
async function click(frame_or_page, selector) {
  const page = typeof frame_or_page.page === 'function' ? frame_or_page.page() : frame_or_page;
  await page.bringToFront();
  await frame_or_page.click(selector);
}

// Records the addresses that the frame called name of the page is sent to
// from now on; stop() ends the recording and gives them.
function record_navigations(page, name) {
  const urls = [];
  const listener = (f) => {
    if (f.name() === name) {
      urls.push(f.url());
    }
  };
  page.on('framenavigated', listener);
  return {
    stop() {
      page.off('framenavigated', listener);
      return urls;
    },
  };
}

// Marks (data-picked="yes") the first link of the frame or page whose text
// is `text`.
function pick_link_with_text(frame_or_page, text) {
  return frame_or_page.$$eval('a', (links, wanted) => {
    links.find((a) => a.textContent.trim() === wanted).setAttribute('data-picked', 'yes');
  }, text);
}

// Marks (data-picked="yes") the summary's first link that moves the source
// to a message's line, and gives that line; null when the summary has none.
function pick_message_line_link(summary) {
  return summary.$$eval('a[onclick^="set_all_anchors("]', (links) => {
    for (const a of links) {
      const m = /^set_all_anchors\((\d+),'[^']*','[^']*','E'\)$/.exec(a.getAttribute('onclick'));
      if (m) {
        a.setAttribute('data-picked', 'yes');
        return Number(m[1]);
      }
    }
    return null;
  });
}

// The anchors (names and ids) of the frame's document.
function anchors_of(frame) {
  return frame.evaluate(() => [...document.querySelectorAll('[name], [id]')]
    .map((e) => e.getAttribute('name') || e.id));
}

// Copies a folder tree.
function copy_tree(from, to) {
  fs.mkdirSync(to, {recursive: true});
  for (const entry of fs.readdirSync(from, {withFileTypes: true})) {
    const source = path.join(from, entry.name);
    const destination = path.join(to, entry.name);
    if (entry.isDirectory()) {
      copy_tree(source, destination);
    } else {
      fs.copyFileSync(source, destination);
    }
  }
}

// Copies the installation files into a report folder, where the report
// writer puts them: the script and style sheet, the images and the user
// guide.
function add_installation_files(data_dir, report_dir) {
  const copies = [
    ['javascript/index.js', 'index.js'],
    ['javascript/style.css', 'style.css'],
    ['doc/seal.gif', 'seal.gif'],
    ['doc/editicon.gif', 'editicon.gif'],
    ['doc/UserGuide.html', 'UserGuide.html'],
  ];
  for (const [from, to] of copies) {
    fs.copyFileSync(path.join(data_dir, from), path.join(report_dir, to));
  }
}

module.exports = {
  serve_folder,
  launch_browser,
  watch_browser,
  settle,
  sleep,
  all_frames,
  frame_named,
  window_named,
  visit_all_pages,
  open_from_file,
  open_linked_pages_from_file,
  character_set,
  copy_tree,
  add_installation_files,
  without_hash,
  until,
  frame,
  popup,
  frame_of,
  loaded,
  has_class,
  shows_mark,
  looks_disabled,
  shows_tab_block,
  click,
  record_navigations,
  anchors_of,
  pick_link_with_text,
  pick_message_line_link,
};
