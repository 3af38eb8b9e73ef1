// Click-through scenarios of the bundled example's report
// (example_report.sh): its records give the window id "w7q", and the
// annotation pages that trindle's child writes must name the frames of
// trindle's report window with it.
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, shows_mark, click} = rb;

const ID = 'w7q';

const scenarios = [
  {
    name: 'a procedure of an annotation page opens its source in the main frame of the report window',
    async run({browser, page}) {
      const title = await frame(browser, 'title_bar_' + ID);
      await click(title, 'input[value="Annotations"]');
      const overview = await popup(browser, 'annotations_' + ID);
      await loaded(overview, '/annotations-overview.html');
      const file = 'com.acme/Widget0.java-annots.html';
      await click(overview, `a[href="${file}"]`);
      const annotations = await popup(browser, 'annotations_' + ID);
      await loaded(annotations, '/' + file);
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
      await until('the tab strip at the file source block', () => tabs.evaluate((anchor) => {
        const target = document.getElementsByName(anchor)[0];
        return target !== undefined && Math.abs(target.getBoundingClientRect().top) < 2;
      }, rel + '-frameset.html'));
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
];

module.exports = {scenarios};
