// Click-through scenarios of the bundled example's report
// (example_report.sh): its records give the window id "w7q", and the
// annotation pages that trindle's child writes must name the frames of
// trindle's report window with it.  The analyzer wrote none of its own
// pages (race conditions, class list) for these inspections.
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, shows_mark, click} = rb;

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

const scenarios = [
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
