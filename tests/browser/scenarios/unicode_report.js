// Click-through scenarios of the report of unicode_report.sh: one source
// file whose package, file name, procedure and message texts hold "é",
// "漢", quotes, "&" and "<script>".  Every page shows them as written; the
// pages of the file open; no script of the texts runs (check_report.js
// fails on any dialog).
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, has_class, click} = rb;
const {pick_link_with_text, pick_message_line_link} = rb;

const PACKAGE = 'Pkg_é漢_"dq"_\'sq\'_&_<script>';
const NICK = 'naïve_漢_"dq"_\'sq\'_&_<script>.adb';
const PROCEDURE = 'Proc_é漢_"dq"_\'sq\'_&_<script>';
const MESSAGE = 'flag_é 漢 "dq" \'sq\' & <script>alert(2)</script> is always true';
const PRECONDITION = 'arg_é 漢 "dq" \'sq\' & <script>alert(3)</script> >= 0';
// The page path of the file from the html folder, as a URL path ends.
const REL = PACKAGE + '/' + NICK;

async function window_id(page) {
  const name = await page.$eval('frame[name^="title_bar_"]', (f) => f.getAttribute('name'));
  return name.substring('title_bar_'.length);
}

// The frame's text, blanks run together.
function text_of(frame_or_page) {
  return frame_or_page.evaluate(() => document.body.textContent.replace(/\s+/g, ' '));
}

async function shows(frame_or_page, what, texts) {
  const text = await text_of(frame_or_page);
  for (const t of texts) {
    assert.ok(text.includes(t.replace(/\s+/g, ' ')), what + ' shows ' + JSON.stringify(t) + ' as written: ' + text);
  }
  assert.strictEqual(await rb.character_set(frame_or_page.mainFrame ? frame_or_page.mainFrame() : frame_or_page),
    'UTF-8', what + ' read as UTF-8');
}

// Waits until the frame shows the file's page with the suffix: its address
// decoded is the page path of the file written.
async function shows_page(frame_or_page, suffix) {
  await until('the page ' + REL + suffix, async () =>
    decodeURIComponent(rb.without_hash(frame_or_page.url())).endsWith('/' + REL + suffix)
      && (await frame_or_page.evaluate(() => document.readyState)) === 'complete');
}

// From the source list: the file's summary, then its source at the first
// message.
async function open_file(browser, page) {
  const id = await window_id(page);
  const dirs = await frame(browser, 'dir_list_' + id);
  await loaded(dirs, '/dirlist.html');
  await shows(dirs, 'the directory list', [PACKAGE]);
  const list = await frame(browser, 'source_list_' + id);
  await loaded(list, '/sourcelist.html');
  await shows(list, 'the source list', [NICK]);
  await pick_link_with_text(list, NICK);
  await click(list, 'a[data-picked="yes"]');
  const main = await frame(browser, 'main_frame_' + id);
  await shows_page(main, '-sum.html');
  // A message category's link to the source line of its first message.
  const line = await pick_message_line_link(main);
  assert.notStrictEqual(line, null, 'the summary links a message line');
  return {id, main, line};
}

const scenarios = [
  {
    name: 'the summary, the listing and the messages frame show the names and texts as written',
    async run({browser, page}) {
      const {id, main, line} = await open_file(browser, page);
      await shows(main, 'the summary', [NICK, PROCEDURE]);
      await click(main, 'a[data-picked="yes"]');
      const source = await frame(browser, 'source_text_' + id);
      await shows_page(source, '.html');
      const messages = await frame(browser, 'messages_' + id);
      await shows_page(messages, '-msgs.html');
      await shows(source, 'the listing', [NICK, PROCEDURE, 'Dim_Symbol : constant String := "Θ";']);
      // A line that is not valid UTF-8 shows replacement characters, and
      // the lines after it are there.
      await shows(source, 'the listing', ['"caf\uFFFD \uFFFD\uFFFD end";', 'end P;', 'end Units;']);
      await shows(messages, 'the messages frame', [MESSAGE]);
      await until('line ' + line + ' marked', () => has_class(source, '#ID_E' + line, 'highlighted'));
    },
  },
  {
    name: 'the status page shows the message text as written',
    async run({browser, page}) {
      const {id, main} = await open_file(browser, page);
      await click(main, 'a[data-picked="yes"]');
      const messages = await frame(browser, 'messages_' + id);
      await shows_page(messages, '-msgs.html');
      await click(messages, 'img[onclick*="msg_status_popup_or_give_focus("]');
      const status = await popup(browser, 'message_status_' + id);
      await shows_page(status, '-status.html');
      await shows(status, 'the status page', [NICK, MESSAGE]);
    },
  },
  {
    name: 'the annotation page shows the procedure and its precondition as written and leads to the source',
    async run({browser, page}) {
      const id = await window_id(page);
      const title = await frame(browser, 'title_bar_' + id);
      await click(title, 'input[value="Annotations"]');
      const overview = await popup(browser, 'annotations_' + id);
      await loaded(overview, '/annotations-overview.html');
      await shows(overview, 'the annotation overview', [NICK]);
      await pick_link_with_text(overview, NICK);
      await click(overview, 'a[data-picked="yes"]');
      const annotations = await popup(browser, 'annotations_' + id);
      await shows_page(annotations, '-annots.html');
      await shows(annotations, 'the annotation page', [NICK, PROCEDURE, PRECONDITION]);
      const windows = (await browser.pages()).length;
      const tab_moves = rb.record_navigations(page, 'index_tabs_' + id);
      await click(annotations, 'a[onclick*="go_to_source("]');
      const main = await frame(browser, 'main_frame_' + id);
      assert.strictEqual(main.page(), page, 'the main frame is the report window\'s');
      await shows_page(main, '-frameset.html');
      const source = await frame(browser, 'source_text_' + id);
      await shows_page(source, '.html');
      await until('the procedure line marked', () => has_class(source, '#ID_P3, #ID_E3', 'highlighted'));
      const tabs = await frame(browser, 'index_tabs_' + id);
      await until('the tab strip at the file source block', () => rb.shows_tab_block(tabs, REL + '-frameset.html'));
      // The tab strip was never sent to an anchor it lacks.
      const anchors = new Set(await rb.anchors_of(tabs));
      for (const url of tab_moves.stop()) {
        const hash = decodeURIComponent(new URL(url).hash.substring(1));
        assert.ok(hash === '' || anchors.has(hash), 'the tab strip sent to the anchor ' + hash);
      }
      assert.strictEqual((await browser.pages()).length, windows, 'no window opened');
    },
  },
];

module.exports = {scenarios};
