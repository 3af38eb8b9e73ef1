// Click-through scenarios of the report of url_names_report.sh: one source
// file whose package and file name hold "#", "%", "?", ":", a backslash and
// a blank (and a "%3F" that must not be read as "?", and a "c:" that must
// not be read as a device).  Each of its pages opens from the
// report's lists and links: summary, listing, messages, status page and
// annotation page, and the tab strip follows.
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, has_class, click} = rb;
const {pick_link_with_text, pick_message_line_link} = rb;

const PACKAGE = 'pkg #2\\ 100%?';
const NICK = 'c:odd #1 50%3F?.adb';
// The page path of the file from the html folder, and the same as the
// report names it in links: the characters that mean something in a URL
// as "%XX".
const REL = PACKAGE + '/' + NICK;
const as_url = (text) => text.replace(/%/g, '%25').replace(/#/g, '%23').replace(/\?/g, '%3F')
  .replace(/ /g, '%20').replace(/:/g, '%3A').replace(/\\/g, '%5C');
const REL_URL = as_url(REL);

async function window_id(page) {
  const name = await page.$eval('frame[name^="title_bar_"]', (f) => f.getAttribute('name'));
  return name.substring('title_bar_'.length);
}

function text_of(frame_or_page) {
  return frame_or_page.evaluate(() => document.body.textContent.replace(/\s+/g, ' '));
}

// Waits until the frame shows the file's page with the suffix: the very
// file written (the path of its address decoded once is the page path, so
// no "#" or "?" of the name was taken for an anchor or a query), loaded.
async function shows_page(frame_or_page, suffix) {
  await until('the page ' + REL + suffix, async () =>
    decodeURIComponent(new URL(frame_or_page.url()).pathname).endsWith('/' + REL + suffix)
      && (await frame_or_page.evaluate(() => document.readyState)) === 'complete');
}

// From the source list: the file's summary.
async function open_summary(browser, page) {
  const id = await window_id(page);
  const list = await frame(browser, 'source_list_' + id);
  await loaded(list, '/sourcelist.html');
  await pick_link_with_text(list, NICK);
  await click(list, 'a[data-picked="yes"]');
  const main = await frame(browser, 'main_frame_' + id);
  await shows_page(main, '-sum.html');
  return {id, main};
}

// From the summary: the source at the first message's line.
async function open_source(browser, id, main) {
  const line = await pick_message_line_link(main);
  assert.notStrictEqual(line, null, 'the summary links a message line');
  await click(main, 'a[data-picked="yes"]');
  await shows_page(main, '-frameset.html');
  const source = await frame(browser, 'source_text_' + id);
  await shows_page(source, '.html');
  const messages = await frame(browser, 'messages_' + id);
  await shows_page(messages, '-msgs.html');
  return {line, source, messages};
}

// The tab strip stands at the block the report names by the page.
async function tab_strip_at(browser, id, page_path) {
  const tabs = await frame(browser, 'index_tabs_' + id);
  await until('the tab strip at ' + page_path, () => tabs.evaluate((anchor) => {
    const target = document.getElementsByName(anchor)[0];
    return target !== undefined && Math.abs(target.getBoundingClientRect().top) < 2;
  }, page_path));
}

const scenarios = [
  {
    name: 'the summary, the listing and the messages open from the source list',
    async run({browser, page}) {
      const {id, main} = await open_summary(browser, page);
      assert.ok((await text_of(main)).includes(NICK), 'the summary names the file');
      await tab_strip_at(browser, id, REL_URL + '-sum.html');
      const {line, source, messages} = await open_source(browser, id, main);
      assert.ok((await text_of(source)).includes('procedure Proc_1'), 'the listing shows the source');
      assert.ok((await text_of(messages)).includes('divide by zero'), 'the messages frame shows the message');
      await until('line ' + line + ' marked', () => has_class(source, '#ID_E' + line, 'highlighted'));
      await tab_strip_at(browser, id, REL_URL + '-frameset.html');
    },
  },
  {
    name: 'the file opens from the overview\'s list of files',
    async run({browser, page}) {
      const id = await window_id(page);
      const main = await frame(browser, 'main_frame_' + id);
      await loaded(main, '/overview.html');
      await main.$$eval('a', (links, rel) => {
        links.find((a) => a.textContent.replace(/\s+/g, '') === rel.replace(/\s+/g, ''))
          .setAttribute('data-picked', 'yes');
      }, REL);
      await click(main, 'a[data-picked="yes"]');
      await shows_page(main, '-sum.html');
      await tab_strip_at(browser, id, REL_URL + '-sum.html');
    },
  },
  {
    name: 'the status page opens from the messages frame',
    async run({browser, page}) {
      const {id, main} = await open_summary(browser, page);
      const {messages} = await open_source(browser, id, main);
      await click(messages, 'img[onclick*="msg_status_popup_or_give_focus("]');
      const status = await popup(browser, 'message_status_' + id);
      await shows_page(status, '-status.html');
      assert.ok((await text_of(status)).includes(NICK), 'the status page names the file');
    },
  },
  {
    name: 'the annotation page opens from the annotation report and leads to the source',
    async run({browser, page}) {
      const id = await window_id(page);
      const title = await frame(browser, 'title_bar_' + id);
      await click(title, 'input[value="Annotations"]');
      const overview = await popup(browser, 'annotations_' + id);
      await loaded(overview, '/annotations-overview.html');
      await pick_link_with_text(overview, NICK);
      await click(overview, 'a[data-picked="yes"]');
      const annotations = await popup(browser, 'annotations_' + id);
      await shows_page(annotations, '-annots.html');
      await click(annotations, 'a[onclick*="go_to_source("]');
      const main = await frame(browser, 'main_frame_' + id);
      assert.strictEqual(main.page(), page, 'the main frame is the report window\'s');
      await shows_page(main, '-frameset.html');
      const source = await frame(browser, 'source_text_' + id);
      await shows_page(source, '.html');
      await until('the procedure line marked', () => has_class(source, '#ID_P2, #ID_E2', 'highlighted'));
      await tab_strip_at(browser, id, REL_URL + '-frameset.html');
    },
  },
];

module.exports = {scenarios};
