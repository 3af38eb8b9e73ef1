// Click-through scenarios of the hand-written fixture report
// (tests/data/browser_fixture): each opens index.html afresh and works the
// report as a reader does, through real clicks.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const rb = require('../report_browser');

const {until, frame, popup, loaded, has_class, shows_mark, looks_disabled, click} = rb;

const FRAMESET = 'pkg/Main.java-frameset.html';

// The frame called name: of the report window win when given (a test with
// two report windows), else of whichever window has it.
function frame_in(browser, win, name) {
  return win ? rb.frame_of(win, name) : frame(browser, name);
}

async function open_file_source(browser, win) {
  const list = await frame_in(browser, win, 'source_list_000');
  await click(list, 'a[href="pkg/Main.java-sum.html"]');
  const main = await frame_in(browser, win, 'main_frame_000');
  await loaded(main, 'pkg/Main.java-sum.html');
  await click(main, 'a[onclick*="set_all_anchors(4,"]');
  await loaded(await frame_in(browser, win, 'source_text_000'), 'pkg/Main.java.html');
  await loaded(await frame_in(browser, win, 'messages_000'), 'pkg/Main.java-msgs.html');
}

async function open_status_page(browser, win) {
  const messages = await frame_in(browser, win, 'messages_000');
  await click(messages, 'img[onclick*="#id_12"]');
  const status = await popup(browser, 'message_status_000');
  await loaded(status, 'pkg/Main.java-status.html');
  return status;
}

// The row of the status page that holds the message id.
function status_row(id) {
  return `#mytable > tbody > tr:has(> td > a[name="id_${id}"])`;
}

async function choose_status(status, id, value) {
  await status.select(`form[name="form_${id}"] select[name="status"]`, value);
}

const scenarios = [
  {
    name: 'a source in the source list opens its summary and the tab strip follows',
    async run({browser}) {
      const list = await frame(browser, 'source_list_000');
      await click(list, 'a[href="pkg/Main.java-sum.html"]');
      await loaded(await frame(browser, 'main_frame_000'), 'pkg/Main.java-sum.html');
      const tabs = await frame(browser, 'index_tabs_000');
      await until('the tab strip at the file summary block', () => rb.shows_tab_block(tabs, 'pkg/Main.java-sum.html'));
    },
  },
  {
    name: 'a category of the summary opens the source at its line, next message moves the listing',
    async run({browser}) {
      await open_file_source(browser);
      const source = await frame(browser, 'source_text_000');
      await until('line 4 marked', () => shows_mark(source, '#ID_E4', 'highlighted'));
      const messages = await frame(browser, 'messages_000');
      await click(messages, 'a[href="#err2"]');
      await until('line 7 marked', () => shows_mark(source, '#ID_E7', 'highlighted'));
      assert.strictEqual(await has_class(source, '#ID_E4', 'highlighted'), false);
    },
  },
  {
    name: 'a status chosen in the status pop-up shows on the messages page and in the overview counts',
    async run({browser}) {
      await open_file_source(browser);
      const status = await open_status_page(browser);
      await until('the requested row marked', () =>
        status.$eval('a[name="id_12"]', (a) => a.closest('#mytable > tbody > tr').classList.contains('highlighted')));
      await choose_status(status, 12, 'is a bug');
      const messages = await frame(browser, 'messages_000');
      await until('the message marked as a bug', () => shows_mark(messages, '#msg_id_12', 'status_is_a_bug'));
      const title = await frame(browser, 'title_bar_000');
      await click(title, 'input[value="Messages"]');
      const overview = await popup(browser, 'status_overview_000');
      await loaded(overview, 'status_overview.html');
      const cell = (id) => overview.evaluate((i) => document.getElementById(i).textContent, id);
      await until('the overview counts', async () =>
        (await cell(FRAMESET + '_null_dereference_iab')) === '1'
        && (await cell(FRAMESET + '_null_dereference_nye')) === '0'
        && (await cell('null_dereference_iab')) === '1'
        && (await cell('null_dereference_nye')) === '0'
        && (await cell(FRAMESET + '_array_index_check_nye')) === '1');
    },
  },
  {
    name: 'filters hide rows and headers sort them, on the status page and the overview',
    async run({browser}) {
      await open_file_source(browser);
      const status = await open_status_page(browser);
      const hidden = (id) => status.$eval(`a[name="id_${id}"]`,
        (a) => a.closest('#mytable > tbody > tr').classList.contains('filtered_out'));
      await click(status, 'input[name="lineage"][value="+"]');
      assert.deepStrictEqual([await hidden(12), await hidden(11)], [true, false]);
      await click(status, 'input[name="original_probability"][value="High"]');
      assert.strictEqual(await hidden(11), true);
      await click(status, 'input[name="lineage"][value="+"]');
      await click(status, 'input[name="original_probability"][value="High"]');
      assert.deepStrictEqual([await hidden(12), await hidden(11)], [false, false]);
      const order = () => status.$$eval('#mytable > tbody > tr > td:nth-child(3)', (cells) => cells.map((c) => c.textContent.trim()));
      await click(status, 'a[title="Sort by Id"]');
      assert.deepStrictEqual(await order(), ['9', '11', '12']);
      await click(status, 'a[title="Sort by Id"]');
      assert.deepStrictEqual(await order(), ['12', '11', '9']);

      const title = await frame(browser, 'title_bar_000');
      await click(title, 'input[value="Messages"]');
      const overview = await popup(browser, 'status_overview_000');
      await loaded(overview, 'status_overview.html');
      const categories = () => overview.$$eval('#status_overview_table > tbody > tr',
        (rows) => rows.filter((r) => r.cells.length >= 7 && !r.classList.contains('filtered_out'))
          .map((r) => r.cells[1].textContent.trim()));
      await click(overview, 'a#sort_by_Category');
      await until('categories sorted', async () =>
        JSON.stringify(await categories()) === JSON.stringify(['array index check', 'null dereference']));
      await click(overview, 'a#sort_by_Category');
      await until('categories reversed', async () =>
        JSON.stringify(await categories()) === JSON.stringify(['null dereference', 'array index check']));
      await click(overview, 'input[name="OV_message_category"][value="null dereference"]');
      assert.deepStrictEqual(await categories(), ['array index check']);
    },
  },
  {
    name: 'statuses saved to a file come back from it',
    async run({browser}) {
      const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'report-downloads-'));
      try {
        const cdp = await browser.target().createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
        await open_file_source(browser);
        const status = await open_status_page(browser);
        assert.strictEqual(await status.$eval('input[name="save"]', (b) => b.disabled), true);
        await click(status, 'input[name="enable_save_restore"]');
        assert.strictEqual(await status.$eval('input[name="save"]', (b) => b.disabled), false);
        await choose_status(status, 12, 'is a bug');
        await status.type('textarea[name="text_12"]', 'checked by hand');
        await click(status, 'h2');
        await click(status, 'input[name="save"]');
        const saved = path.join(downloads, 'message_status.json');
        await until('the saved file', async () => fs.existsSync(saved) && fs.statSync(saved).size > 0);
        const content = JSON.parse(fs.readFileSync(saved, 'utf8'));
        assert.deepStrictEqual(content.statuses.map((s) => [s.frameset, s.id, s.status, s.comment]),
          [[FRAMESET, '12', 'is a bug', 'checked by hand']]);

        await choose_status(status, 12, 'not a bug');
        const [chooser] = await Promise.all([
          status.waitForFileChooser(),
          click(status, 'input[name="restore"]'),
        ]);
        await chooser.accept([saved]);
        await until('the restored status', async () =>
          (await status.$eval('form[name="form_12"] select', (s) => s.value)) === 'is a bug'
          && (await status.$eval('textarea[name="text_12"]', (t) => t.value)) === 'checked by hand');
      } finally {
        fs.rmSync(downloads, {recursive: true, force: true});
      }
    },
  },
  {
    name: 'the overview reached from a file\'s tab keeps the file\'s block, whose tabs lead back to it',
    async run({browser}) {
      await open_file_source(browser);
      const tabs = await frame(browser, 'index_tabs_000');
      const tab_at = (anchor) => rb.shows_tab_block(tabs, anchor);
      await until('the file source block', () => tab_at(FRAMESET));
      await click(tabs, `a[name="${FRAMESET}"] ~ table a[href="overview.html"]`);
      await loaded(await frame(browser, 'main_frame_000'), '/overview.html');
      await until('the file\'s overview block', () => tab_at('pkg/Main.java-overview'));
      await click(tabs, 'a[name="pkg/Main.java-overview"] ~ table a[href="pkg/Main.java-frameset.html"]');
      await loaded(await frame(browser, 'main_frame_000'), FRAMESET);
      await until('the file source block', () => tab_at(FRAMESET));
      const title = await frame(browser, 'title_bar_000');
      await click(title, 'input[name="back_button"]');
      await loaded(await frame(browser, 'main_frame_000'), '/overview.html');
      await until('the block of no file', () => tab_at('overview.html'));
    },
  },
  {
    name: 'the back and forward buttons move the main frame through the pages seen',
    async run({browser}) {
      const list = await frame(browser, 'source_list_000');
      await click(list, 'a[href="pkg/Main.java-sum.html"]');
      const main = await frame(browser, 'main_frame_000');
      await loaded(main, 'pkg/Main.java-sum.html');
      const title = await frame(browser, 'title_bar_000');
      await click(title, 'input[name="back_button"]');
      await loaded(await frame(browser, 'main_frame_000'), '/overview.html');
      await click(title, 'input[name="forward_button"]');
      await loaded(await frame(browser, 'main_frame_000'), 'pkg/Main.java-sum.html');
    },
  },
  {
    name: 'a status picked on a status page tints its row at once, as on the messages page',
    async run({browser}) {
      await open_file_source(browser);
      const status = await open_status_page(browser);
      const messages = await frame(browser, 'messages_000');
      for (const [picked, mark] of [
        ['is a bug', 'status_is_a_bug'],
        ['possible bug low', 'status_possible_bug_low'],
        ['not examined', null],
      ]) {
        await choose_status(status, 11, picked);
        if (mark !== null) {
          await until('the row marked ' + picked, () => shows_mark(status, status_row(11), mark));
          await until('the message marked ' + picked, () => shows_mark(messages, '#msg_id_11', mark));
        } else {
          await until('the row without a status', () => status.$eval(status_row(11), (row) =>
            ![...row.classList].some((c) => c.startsWith('status_'))
            && getComputedStyle(row).backgroundColor === 'rgba(0, 0, 0, 0)'));
        }
      }
    },
  },
  {
    name: 'after the report is reloaded or opened again, a pencil shows a status page that agrees with it',
    async run({browser, page}) {
      await open_file_source(browser, page);
      let status = await open_status_page(browser, page);
      await choose_status(status, 12, 'is a bug');
      await until('the message marked as a bug', async () =>
        shows_mark(await rb.frame_of(page, 'messages_000'), '#msg_id_12', 'status_is_a_bug'));
      // The status window stays open, showing the status recorded by the
      // report window of then.
      const ways = [
        ['reloaded', async () => {
          await page.bringToFront();
          await page.reload({waitUntil: 'load'});
          return page;
        }],
        ['opened again in a second window', async () => {
          await page.evaluate(() => { window.open('index.html', 'second_report'); });
          const second = await popup(browser, 'second_report');
          await loaded(second, '/index.html');
          return second;
        }],
      ];
      for (const [way, open_again] of ways) {
        const win = await open_again();
        await open_file_source(browser, win);
        const messages = await rb.frame_of(win, 'messages_000');
        assert.strictEqual(await has_class(messages, '#msg_id_12', 'status_is_a_bug'), false, way);
        await click(messages, 'img[onclick*="#id_12"]');
        status = await until(way + ': a status page that has no status for the message', async () => {
          const shown = await rb.window_named(browser, 'message_status_000');
          return shown !== null && (await shown.evaluate(() => document.readyState === 'complete'
            && document.forms.form_12.status.value === 'not examined')) ? shown : false;
        });
        await click(status, 'input[name="enable_save_restore"]');
        assert.strictEqual(await status.$eval('input[name="save"]', (b) => b.disabled), false, way + ': Save enabled');
        await choose_status(status, 12, 'not a bug');
        await until(way + ': the status recorded by this report window', () =>
          shows_mark(messages, '#msg_id_12', 'status_not_a_bug'));
      }
    },
  },
  {
    name: '<< and >> step through the pages and places of the main frame, never out of the report',
    async run({browser, page}) {
      const title = await frame(browser, 'title_bar_000');
      const main = await frame(browser, 'main_frame_000');
      const back = 'input[name="back_button"]';
      const forward = 'input[name="forward_button"]';
      const buttons_off = async () => [await looks_disabled(title, back), await looks_disabled(title, forward)];
      // The main frame's address, anchor included, ends in suffix.
      const shows = (suffix) => until('the main frame at ' + suffix, async () => main.url().endsWith(suffix)
        && (await main.evaluate(() => document.readyState)) === 'complete');
      assert.deepStrictEqual(await buttons_off(), [true, true], 'nothing to step to yet');
      // The overview, the summary, its method table, the listing at line 4,
      // then at line 7.
      await click(await frame(browser, 'source_list_000'), 'a[href="pkg/Main.java-sum.html"]');
      await loaded(main, '/pkg/Main.java-sum.html');
      await click(main, 'a[href="#Method_Sum_Table_1"]');
      await shows('/pkg/Main.java-sum.html#Method_Sum_Table_1');
      await rb.settle(browser);
      await click(main, 'a[onclick*="set_all_anchors(4,"]');
      await loaded(await frame(browser, 'messages_000'), '/pkg/Main.java-msgs.html');
      await click(await frame(browser, 'messages_000'), 'a[href="#err2"]');
      await until('line 7 marked', async () => shows_mark(await frame(browser, 'source_text_000'), '#ID_E7', 'highlighted'));
      await page.evaluate((f) => Change_Message_Status(f, 12, 'is a bug', '', 'Medium'), FRAMESET);
      // A directory's source list is not a page of the main frame.
      await click(await frame(browser, 'dir_list_000'), 'a[href="sourcelist_1.html"]');
      const list = await frame(browser, 'source_list_000');
      await loaded(list, '/sourcelist_1.html');
      await click(title, back);
      await shows('/pkg/Main.java-sum.html#Method_Sum_Table_1');
      assert.ok(list.url().endsWith('/sourcelist_1.html'), 'the source list stays: ' + list.url());
      await click(title, back);
      await shows('/pkg/Main.java-sum.html');
      await click(title, back);
      await shows('/overview.html');
      assert.deepStrictEqual(await buttons_off(), [true, false], 'at the first page');
      await click(title, back);
      await rb.settle(browser);
      assert.ok(page.url().endsWith('/index.html') && main.url().endsWith('/overview.html'), 'still in the report');
      for (const suffix of ['/pkg/Main.java-sum.html', '/pkg/Main.java-sum.html#Method_Sum_Table_1', FRAMESET]) {
        await click(title, forward);
        await shows(suffix);
      }
      const source = await frame(browser, 'source_text_000');
      await loaded(source, '/pkg/Main.java.html');
      await until('line 7 marked again', () => shows_mark(source, '#ID_E7', 'highlighted'));
      const messages = await frame(browser, 'messages_000');
      await loaded(messages, '/pkg/Main.java-msgs.html');
      await until('the status still recorded', () => shows_mark(messages, '#msg_id_12', 'status_is_a_bug'));
      assert.deepStrictEqual(await buttons_off(), [false, true], 'at the last page');
    },
  },
  {
    name: 'a message map tells the categories of messages whose status page was never opened',
    async run({browser, page}) {
      await page.evaluate(() => { window.open('pkg/Main.java-msgmap.html', 'msg_map_000'); });
      await loaded(await popup(browser, 'msg_map_000'), 'pkg/Main.java-msgmap.html');
      await page.evaluate((f) => Change_Message_Status(f, 12, 'is a bug', '', 'Medium'), FRAMESET);
      const title = await frame(browser, 'title_bar_000');
      await click(title, 'input[value="Messages"]');
      const overview = await popup(browser, 'status_overview_000');
      await loaded(overview, 'status_overview.html');
      await until('the bug counted under its category', () =>
        overview.evaluate((id) => document.getElementById(id).textContent === '1',
          FRAMESET + '_null_dereference_iab'));
    },
  },
  {
    name: 'the help link of a status page opens the user guide at the save and restore section',
    async run({browser, origin}) {
      await open_file_source(browser);
      const status = await open_status_page(browser);
      // The page gives the guide's path with its way back to the html
      // folder ("..//UserGuide.html"), which the report window drops.
      await click(status, 'form[name="form_vemro"] a');
      const help = await popup(browser, 'help_000');
      await until('the user guide', async () => help.url() === origin + '/UserGuide.html#SaveAndRestoreMessageStatus');
    },
  },
  {
    name: 'the annotation report opens a file\'s annotations, filters them by history and kind, and moves the report to a procedure',
    async run({browser, page}) {
      await page.evaluate(() => { window.open('annotations-overview.html', 'annotations_000'); });
      const overview = await popup(browser, 'annotations_000');
      await loaded(overview, '/annotations-overview.html');
      await click(overview, 'a[href="pkg/Main.java-annots.html"]');
      const annotations = await popup(browser, 'annotations_000');
      await loaded(annotations, 'pkg/Main.java-annots.html');
      // The history mark and text of every annotation row not filtered out.
      const shown = () => annotations.$$eval('table[id^="method_table"] tr', (rows) => rows
        .filter((r) => r.cells.length > 2 && r.cells[0].tagName === 'TD' && !r.classList.contains('filtered_out'))
        .map((r) => r.cells[0].textContent.trim() + ' ' + r.cells[2].textContent.trim()));
      const showing = (what, expected) => until(what, async () => JSON.stringify(await shown()) === JSON.stringify(expected));
      await showing('the unchanged annotations hidden', ['- G', '+ N < 10', '- result = 232-1']);
      await click(annotations, 'input[name="annotation_lineage"][value="U"]');
      await showing('every annotation', ['U B < "&x\'"', '- G', '+ N < 10', 'U N > 0', 'U Ready', '- result = 232-1']);
      await click(annotations, 'input[name="annotation_kind"][value="pre"]');
      await showing('no preconditions', ['U Ready', '- result = 232-1']);

      await click(annotations, 'a[onclick*="go_to_source(4,"]');
      await loaded(await frame(browser, 'main_frame_000'), 'pkg/Main.java-frameset.html');
      const source = await frame(browser, 'source_text_000');
      await loaded(source, 'pkg/Main.java.html');
      await until('line 4 marked', () => shows_mark(source, '#ID_E4', 'highlighted'));
    },
  },
];

module.exports = {scenarios};
