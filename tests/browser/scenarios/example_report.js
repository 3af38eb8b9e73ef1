// Click-through scenarios of the bundled example's report
// (example_report.sh): its records give the window id "w7q", and the
// annotation pages that trindle's child writes must name the frames of
// trindle's report window with it.  The analyzer wrote none of its own
// pages (race conditions, class list) for these inspections.  Three files
// have messages on lines past the end of their text, and the precondition
// checks call a file that no message file reports.
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, shows_mark, click, without_hash} = rb;

const ID = 'w7q';

// Opens the annotation page of file (a page path) from the title bar.
async function open_annotations(browser, file) {
  const title = await frame(browser, 'title_bar_' + ID);
  await click(title, 'input[value="Annotations"]');
  const overview = await popup(browser, 'annotations_' + ID);
  await loaded(overview, '/annotations-overview.html');
  await click(overview, `a[href="${file}"]`);
  const annotations = await popup(browser, 'annotations_' + ID);
  await loaded(annotations, '/' + file);
  return annotations;
}

// The listing frame, once it shows a page ending in suffix, loaded, that
// since_tag has not tagged: a page loaded after the tag.
async function fresh_listing(browser, suffix) {
  return until('a listing ending in ' + suffix + ' loaded anew', async () => {
    const source = await rb.frame_named(browser, 'source_text_' + ID);
    if (source === null || source.isDetached() || !rb.without_hash(source.url()).endsWith(suffix)) {
      return false;
    }
    const fresh = await source.evaluate(() => document.readyState === 'complete'
      && document.documentElement.dataset.seenBefore === undefined);
    return fresh ? source : false;
  });
}

// Tags the page of the listing frame and scrolls it to the top.
function since_tag(source) {
  return source.evaluate(() => {
    document.documentElement.dataset.seenBefore = 'yes';
    window.scrollTo(0, 0);
  });
}

// Whether the element stands wholly inside the frame's visible area.
function in_view(frame_or_page, selector) {
  return frame_or_page.$eval(selector, (el) => {
    const box = el.getBoundingClientRect();
    return box.top > -1 && box.bottom < window.innerHeight + 1;
  });
}

// Opens the frameset of file (a page path without suffix) as a reader does:
// its summary from the source list, then its name there.  Gives the
// listing and messages frames.
async function open_frameset(browser, rel) {
  const list = await frame(browser, 'source_list_' + ID);
  await loaded(list, '/sourcelist.html');
  await click(list, `a[href="${rel}-sum.html"]`);
  const main = await frame(browser, 'main_frame_' + ID);
  await loaded(main, '/' + rel + '-sum.html');
  const name = rel.substring(rel.lastIndexOf('/') + 1);
  await click(main, `a[href="${name}-frameset.html"]`);
  await loaded(main, '/' + rel + '-frameset.html');
  const source = await frame(browser, 'source_text_' + ID);
  await loaded(source, '/' + rel + '.html');
  const messages = await frame(browser, 'messages_' + ID);
  await loaded(messages, '/' + rel + '-msgs.html');
  return {main, source, messages};
}

// The listing row of line (its link, "#ID_E" and the line) is marked and in
// view, reads the line's number, and opens the messages of that line.
async function shows_row_of_line(source, messages, line) {
  const row = '#ID_E' + line;
  await until('the row of line ' + line + ' marked', () => shows_mark(source, row, 'highlighted'));
  await until('the row of line ' + line + ' in view', () => in_view(source, row));
  const seen = await source.$eval(row, (a) => ({
    number: a.previousSibling.textContent.trim(),
    anchor: a.getAttribute('href').split('#')[1],
  }));
  assert.strictEqual(seen.number, String(line), 'the marked row reads its line');
  const opens = await messages.$eval(`a[name="${seen.anchor}"]`,
    (a) => a.nextElementSibling && a.nextElementSibling.getAttribute('name'));
  assert.strictEqual(opens, 'Src' + line, 'the marked row opens the messages of its line');
}

const scenarios = [
  {
    name: 'Next Msg, Last Msg and a status page mark and show the row of a line past the end of the text',
    async run({browser}) {
      // Widget0.java has 60 lines and messages on lines 61, 62, 64 and 66.
      const rel = 'com.acme/Widget0.java';
      const {source, messages} = await open_frameset(browser, rel);
      for (const [link, line] of [
        ['a[onclick^="scroll_src_and_set_msg_anchor(66,"]', 66],
        ['a[onclick^="scroll_src_and_set_msg_anchor(64,"]', 64],
        ['a[href="#lasterr"]', 66],
      ]) {
        await click(messages, link);
        await shows_row_of_line(source, messages, line);
      }

      // A message id on the file's status page leads to its row as well.
      await since_tag(source);
      await click(messages, 'img[onclick*="msg_status_popup_or_give_focus("]');
      const status = await popup(browser, 'message_status_' + ID);
      await loaded(status, '/' + rel + '-status.html');
      await click(status, 'a[onclick^="set_msg_status_anchors(66,"]');
      const fresh = await fresh_listing(browser, '/' + rel + '.html');
      await shows_row_of_line(fresh, await frame(browser, 'messages_' + ID), 66);
    },
  },
  {
    name: 'a precondition failure whose callee has no pages is shown without a link',
    async run({browser, missing}) {
      // The checks of Widget0.java call Helper.java, which no message file
      // reports: it has no pages, so the check names no page to open.
      const rel = 'com.acme/Widget0.java';
      const {messages} = await open_frameset(browser, rel);
      const cells = await messages.$$eval('td', (tds) => tds
        .filter((td) => td.textContent.trim() === 'precondition failure')
        .map((td) => td.querySelector('a') === null));
      assert.ok(cells.length > 0, 'the messages page shows its precondition failures');
      assert.ok(cells.every((plain) => plain), 'a precondition failure without a page to open is no link');
      await rb.settle(browser);
      assert.deepStrictEqual(missing, [], 'pages asked for that the report lacks');
    },
  },
  {
    name: 'a procedure of an annotation page opens its source in the main frame of the report window',
    async run({browser, page}) {
      const file = 'com.acme/Widget0.java-annots.html';
      const annotations = await open_annotations(browser, file);
      const windows = (await browser.pages()).length;

      const link = await annotations.$eval('a[onclick*="go_to_source("]', (a) => {
        a.setAttribute('data-picked', 'yes');
        return {
          target: a.getAttribute('target'),
          line: Number(/go_to_source\((\d+),/.exec(a.getAttribute('onclick'))[1]),
        };
      });
      assert.strictEqual(link.target, 'main_frame_' + ID);
      const tab_moves = rb.record_navigations(page, 'index_tabs_' + ID);
      await click(annotations, 'a[data-picked="yes"]');
      const rel = file.substring(0, file.length - '-annots.html'.length);
      const main = await frame(browser, 'main_frame_' + ID);
      assert.strictEqual(main.page(), page, 'the main frame is the report window\'s');
      await loaded(main, '/' + rel + '-frameset.html');
      const source = await frame(browser, 'source_text_' + ID);
      await loaded(source, '/' + rel + '.html');
      await until('line ' + link.line + ' marked', () =>
        shows_mark(source, '#ID_P' + link.line + ', #ID_E' + link.line, 'highlighted'));
      // The tab strip shows the file's source block.
      const tabs = await frame(browser, 'index_tabs_' + ID);
      await until('the tab strip at the file source block', () => rb.shows_tab_block(tabs, rel + '-frameset.html'));
      await rb.settle(browser);
      // The tab strip was never sent to an anchor it lacks.
      const anchors = new Set(await rb.anchors_of(tabs));
      for (const url of tab_moves.stop()) {
        const hash = decodeURIComponent(new URL(url).hash.substring(1));
        assert.ok(hash === '' || anchors.has(hash), 'the tab strip sent to the anchor ' + hash);
      }
      assert.strictEqual((await browser.pages()).length, windows, 'no window opened');
    },
  },
  {
    name: 'a procedure of an annotation page marks and shows its line also when its file is shown already',
    async run({browser}) {
      const file = 'com.acme/Widget0.java-annots.html';
      const rel = file.substring(0, file.length - '-annots.html'.length);
      const annotations = await open_annotations(browser, file);
      // The last procedure of the page, far down its listing.
      const line = await annotations.$$eval('a[onclick*="go_to_source("]', (links) => {
        const a = links[links.length - 1];
        a.setAttribute('data-picked', 'yes');
        return Number(/go_to_source\((\d+),/.exec(a.getAttribute('onclick'))[1]);
      });
      const marked_line = '#ID_P' + line + ', #ID_E' + line;
      await click(annotations, 'a[data-picked="yes"]');
      let source = await fresh_listing(browser, '/' + rel + '.html');
      await until('line ' + line + ' marked', () => shows_mark(source, marked_line, 'highlighted'));

      // Again, with the file's frameset in the main frame and its listing
      // scrolled back to the top: the link loads the frameset anew.
      await since_tag(source);
      assert.strictEqual(await in_view(source, marked_line), false, 'line ' + line + ' lies below the top');
      await click(annotations, 'a[data-picked="yes"]');
      source = await fresh_listing(browser, '/' + rel + '.html');
      await until('line ' + line + ' marked in the frameset loaded anew', () =>
        shows_mark(source, marked_line, 'highlighted'));
      await until('line ' + line + ' scrolled into view', () => in_view(source, marked_line));
    },
  },
  {
    name: 'every button of the title bar opens a page the report has, or says the analyzer wrote none',
    async run({browser, missing}) {
      const title = await frame(browser, 'title_bar_' + ID);
      const buttons = await title.$$eval('input[type="button"]:not(.nav_btn)', (inputs) => inputs.map((b) => ({
        label: b.value,
        window: /'[^']*',\s*'([^']+)'/.exec(b.getAttribute('onclick'))[1],
      })));
      assert.deepStrictEqual(buttons.map((b) => b.label),
        ['Race Conditions', 'History', 'Class List', 'Messages', 'Annotations', 'Help']);
      const analyzer_pages = new Set(['Race Conditions', 'Class List']);
      for (const button of buttons) {
        await click(title, `input[value="${button.label}"]`);
        const win = await popup(browser, button.window);
        if (analyzer_pages.has(button.label)) {
          const text = await until('the page of ' + button.label, async () => {
            const shown = await win.evaluate(() => document.readyState === 'complete' && document.body.innerText);
            return shown && shown.includes('wrote no such pages') ? shown : false;
          });
          assert.strictEqual(win.url(), 'about:blank');
          assert.ok(text.startsWith(button.label), 'the page names its button: ' + text);
        } else {
          await until('the page of ' + button.label, async () => win.url().startsWith('http')
            && (await win.evaluate(() => document.readyState)) === 'complete');
        }
      }
      await rb.settle(browser);
      assert.deepStrictEqual(missing, [], 'pages asked for that the report lacks');
    },
  },
];

module.exports = {scenarios};
