// Click-through scenarios of a report that trindle wrote (real_report.sh):
// two partitions, a history of two inspections, a dropped file, and the
// stand-ins of the analyzer's race-condition pages.  Each scenario opens
// index.html afresh and works the report through real clicks; names of
// files and lines are read from the pages, not assumed.
'use strict';

const assert = require('assert');
const rb = require('../report_browser');

const {until, frame, popup, loaded, has_class, shows_mark, click, without_hash} = rb;
const {pick_message_line_link} = rb;

// The window id: what follows "title_bar_" in the frame's name.
async function window_id(page) {
  const name = await page.$eval('frame[name^="title_bar_"]', (f) => f.getAttribute('name'));
  return name.substring('title_bar_'.length);
}

// The frame of the report window called prefix & id, loaded with a page
// ending in suffix (when given).
async function report_frame(browser, page, prefix, suffix) {
  const f = await frame(browser, prefix + await window_id(page));
  if (suffix !== undefined) {
    await loaded(f, suffix);
  }
  return f;
}

// The page path (from the html folder) of the element's link.
function relative_href(frame_or_page, selector) {
  return frame_or_page.$eval(selector, (a) => a.getAttribute('href'));
}

// Opens the summary and then the source of the first file of the source
// list that has messages; returns its page path without suffix and the
// frames.
async function open_source_of_file_with_messages(browser, page) {
  const main = await report_frame(browser, page, 'main_frame_', '/overview.html');
  // The hot-spot table lists the files with messages, most first.
  const summary = await relative_href(main, 'a[href$="-sum.html"]');
  await click(main, `a[href="${summary}"]`);
  await loaded(main, '/' + summary);
  const rel = summary.substring(0, summary.length - '-sum.html'.length);
  // A message category's link to the source line of its first message.
  const line = await pick_message_line_link(main);
  assert.notStrictEqual(line, null, 'a link to a message line in ' + summary);
  await click(main, 'a[data-picked="yes"]');
  const id = await window_id(page);
  const source = await frame(browser, 'source_text_' + id);
  await loaded(source, '/' + rel + '.html');
  const messages = await frame(browser, 'messages_' + id);
  await loaded(messages, '/' + rel + '-msgs.html');
  return {rel, line, source, messages, id};
}

const scenarios = [
  {
    name: 'index.html shows every frame of a partitioned report',
    async run({browser, page}) {
      const expected = [
        ['title_bar_', '/titlebar.html'],
        ['part_list_', '/partitions_for_files.html'],
        ['dir_list_', '/dirlist.html'],
        ['source_list_', '/sourcelist.html'],
        ['index_tabs_', '/overview_tabs.html'],
        ['main_frame_', '/overview.html'],
      ];
      for (const [prefix, suffix] of expected) {
        await report_frame(browser, page, prefix, suffix);
      }
      const main = await report_frame(browser, page, 'main_frame_');
      assert.ok(await main.$('a[href$="-sum.html"]'), 'the overview lists hot spots');
    },
  },
  {
    name: 'a partition in the partition list shows its own directory and source lists',
    async run({browser, page}) {
      const parts = await report_frame(browser, page, 'part_list_', '/partitions_for_files.html');
      await until('all partitions marked', () => shows_mark(parts, '#ID_E0', 'highlighted'));
      await click(parts, '#ID_E2');
      await report_frame(browser, page, 'dir_list_', '/Part2_dirlist.html');
      const sources = await report_frame(browser, page, 'source_list_', '/Part2_sourcelist.html');
      await until('partition 2 marked', () => shows_mark(parts, '#ID_E2', 'highlighted'));
      assert.strictEqual(await has_class(parts, '#ID_E0', 'highlighted'), false);
      const names = await sources.$$eval('a', (links) => links.map((a) => a.textContent.trim()));
      assert.ok(names.length > 0 && names.every((n) => n.endsWith('.adb')), 'partition 2 holds the Ada files: ' + names);
      await click(parts, '#ID_E0');
      await report_frame(browser, page, 'source_list_', '/sourcelist.html');
    },
  },
  {
    name: 'a directory shows its source list, a source its summary, and the tabs switch the main frame',
    async run({browser, page}) {
      const dirs = await report_frame(browser, page, 'dir_list_', '/dirlist.html');
      const dir_page = await relative_href(dirs, 'a[href^="sourcelist_"]');
      await click(dirs, `a[href="${dir_page}"]`);
      const sources = await report_frame(browser, page, 'source_list_', '/' + dir_page);
      const summary = await relative_href(sources, 'a[href$="-sum.html"]');
      await click(sources, `a[href="${summary}"]`);
      const main = await report_frame(browser, page, 'main_frame_', '/' + summary);
      const tabs = await report_frame(browser, page, 'index_tabs_');
      const tab_at = (anchor) => rb.shows_tab_block(tabs, anchor);
      await until('the tab strip at the file summary block', () => tab_at(summary));
      // Only the block shown is laid out, which keeps a large report's strip cheap.
      assert.strictEqual(await tabs.$$eval('body > table', (blocks) =>
        blocks.filter((b) => b.getClientRects().length > 0).length), 1, 'tables of the tab strip laid out');

      const rel = summary.substring(0, summary.length - '-sum.html'.length);
      const frameset = rel + '-frameset.html';
      await click(tabs, `a[name="${summary}"] ~ table a[href="${frameset}"]`);
      await loaded(await report_frame(browser, page, 'main_frame_'), '/' + frameset);
      const id = await window_id(page);
      await loaded(await frame(browser, 'source_text_' + id), '/' + rel + '.html');
      await loaded(await frame(browser, 'messages_' + id), '/' + rel + '-msgs.html');
      await until('the tab strip at the file source block', () => tab_at(frameset));

      await click(tabs, `a[name="${frameset}"] ~ table a[href="overview.html"]`);
      await loaded(await report_frame(browser, page, 'main_frame_'), '/overview.html');
      await until('the tab strip at the file\'s overview block', () => tab_at(rel + '-overview'));
      // From there the summary tab leads back to the file.
      await click(tabs, `a[name="${rel}-overview"] ~ table a[href="${summary}"]`);
      await loaded(await report_frame(browser, page, 'main_frame_'), '/' + summary);
      await until('the tab strip at the file summary block again', () => tab_at(summary));
      assert.ok(main);
    },
  },
  {
    name: 'a message of the summary opens the source at its line, and the messages page moves the mark',
    async run({browser, page}) {
      const {line, source, messages} = await open_source_of_file_with_messages(browser, page);
      await until('line ' + line + ' marked', () => shows_mark(source, '#ID_E' + line, 'highlighted'));
      // A "Next Msg" link of the messages page to a message on another line.
      const next = await messages.$$eval('a[onclick^="scroll_src_and_set_msg_anchor("]', (links, from) => {
        for (const a of links) {
          const m = /\((\d+),'(err\d+)','E'\)/.exec(a.getAttribute('onclick'));
          if (m && Number(m[1]) !== from && a.textContent.includes('Next')) {
            a.setAttribute('data-picked', 'yes');
            return Number(m[1]);
          }
        }
        return null;
      }, line);
      assert.notStrictEqual(next, null, 'a next message on another line');
      await click(messages, 'a[data-picked="yes"]');
      await until('line ' + next + ' marked', () => shows_mark(source, '#ID_E' + next, 'highlighted'));
      assert.strictEqual(await has_class(source, '#ID_E' + line, 'highlighted'), false);
    },
  },
  {
    name: 'a status chosen in the status pop-up shows on the messages page and in the status overview',
    async run({browser, page}) {
      const {rel, messages, id} = await open_source_of_file_with_messages(browser, page);
      const message = await messages.$eval('img[onclick*="msg_status_popup_or_give_focus("]', (img) => {
        img.setAttribute('data-picked', 'yes');
        return /'#id_(\d+)'/.exec(img.getAttribute('onclick'))[1];
      });
      await click(messages, 'img[data-picked="yes"]');
      const status = await popup(browser, 'message_status_' + id);
      await loaded(status, '/' + rel + '-status.html');
      await until('the requested row marked', () =>
        status.$eval(`a[name="id_${message}"]`, (a) => a.closest('#mytable > tbody > tr').classList.contains('highlighted')));
      await status.select(`form[name="form_${message}"] select[name="status"]`, 'is a bug');
      await until('the message marked as a bug', () => shows_mark(messages, '#msg_id_' + message, 'status_is_a_bug'));
      await until('its row of the status page marked as a bug', () =>
        shows_mark(status, `#mytable > tbody > tr:has(> td > a[name="id_${message}"])`, 'status_is_a_bug'));

      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="Messages"]');
      const overview = await popup(browser, 'status_overview_' + id);
      await loaded(overview, '/status_overview.html');
      const frameset = rel + '-frameset.html';
      await until('the bug counted for its file', () => overview.evaluate((f) =>
        [...document.querySelectorAll('[id$="_iab"]')].some((cell) => cell.id.startsWith(f + '_')
          && cell.textContent.trim() === '1'), frameset));
    },
  },
  {
    name: 'filters hide rows and headers sort them, on a status page and the status overview',
    async run({browser, page}) {
      const {rel, messages, id} = await open_source_of_file_with_messages(browser, page);
      await click(messages, 'img[onclick*="msg_status_popup_or_give_focus("]');
      const status = await popup(browser, 'message_status_' + id);
      await loaded(status, '/' + rel + '-status.html');
      const rows = () => status.$$eval('#mytable > tbody > tr', (trs) => trs.map((tr) => ({
        hidden: tr.classList.contains('filtered_out'),
        text: tr.textContent,
      })));
      const before = await rows();
      assert.ok(before.length > 1, 'the status page has rows');
      // A probability that some row has, whose box is offered.
      const box = await until('a probability box offered', () => status.evaluate(() => {
        const shown = new Set([...document.querySelectorAll('#mytable > tbody > tr')]
          .filter((tr) => tr.cells.length >= 8).map((tr) => tr.cells[6].textContent.trim()));
        const boxes = [...document.querySelectorAll('input[name="original_probability"]:not([disabled])')];
        const offered = boxes.find((b) => shown.has(b.value));
        return offered ? offered.value : null;
      }));
      await click(status, `input[name="original_probability"][value="${box}"]`);
      const after = await rows();
      assert.ok(after.some((r) => r.hidden), 'a probability filter hides rows');
      assert.ok(after.some((r) => !r.hidden) || after.every((r) => r.hidden));
      await click(status, `input[name="original_probability"][value="${box}"]`);
      assert.ok((await rows()).every((r) => !r.hidden), 'the filter undone shows every row');
      const ids = () => status.$$eval('#mytable > tbody > tr > td:nth-child(3)', (cells) => cells.map((c) => Number(c.textContent.trim())));
      await click(status, 'a[title="Sort by Id"]');
      const up = await ids();
      assert.deepStrictEqual(up, [...up].sort((a, b) => a - b));
      await click(status, 'a[title="Sort by Id"]');
      const down = await ids();
      assert.deepStrictEqual(down, [...up].reverse());

      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="Messages"]');
      const overview = await popup(browser, 'status_overview_' + id);
      await loaded(overview, '/status_overview.html');
      const categories = () => overview.$$eval('#status_overview_table > tbody > tr',
        (trs) => trs.filter((r) => r.cells.length >= 7 && !r.classList.contains('filtered_out'))
          .map((r) => r.cells[1].textContent.trim()));
      await click(overview, 'a#sort_by_Category');
      await until('categories sorted', async () => {
        const c = await categories();
        return c.length > 1 && c.every((x, i) => i === 0 || c[i - 1].localeCompare(x) <= 0);
      });
      const shown = await categories();
      const first = shown[0];
      await click(overview, `input[name="OV_message_category"][value="${first}"]`);
      await until('the category filtered out', async () => !(await categories()).includes(first));
    },
  },
  {
    name: 'the history button shows both inspections and the chart',
    async run({browser, page}) {
      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="History"]');
      const history = await popup(browser, 'error_history_' + await window_id(page));
      await loaded(history, '/error_history.html');
      const ids = await history.$$eval('tr > td:first-child b', (cells) => cells.map((c) => c.textContent.trim()));
      assert.strictEqual(ids.length, 2, 'two inspections: ' + ids);
      await until('the chart drawn', () => history.$eval('img[src="Total_Errors.gif"]', (img) => img.complete && img.naturalWidth > 0));
      await click(history, 'a[href="#graph"]');
      assert.strictEqual(new URL(history.url()).hash, '#graph');
    },
  },
  {
    name: 'the race-condition window: the partition list and the summary move each other',
    async run({browser, page}) {
      const id = await window_id(page);
      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="Race Conditions"]');
      await loaded(await popup(browser, 'race_conditions_' + id), '/race_cond_index.html');
      // The report window has a partition-list frame of the same name; the
      // race window's own is the one showing partitions.html.
      const race_parts = async () => (await rb.all_frames(browser)).find((f) => f.name() === 'part_list_' + id
        && without_hash(f.url()).endsWith('/partitions.html'));
      const list = await until('the race partition list', race_parts);
      await until('the summary link marked', () => shows_mark(list, '#ID_E9999', 'highlighted'));
      const summary_frame = await frame(browser, 'race_summary_frame_' + id);
      const objects = await frame(browser, 'race_obj_frame_' + id);
      await loaded(summary_frame, '/race_part_summary.html');

      await click(list, '#ID_E2');
      await loaded(summary_frame, '/race_cond_frameset_2.html');
      await loaded(objects, '/race_objs_2.html');
      await until('partition 2 marked', () => shows_mark(list, '#ID_E2', 'highlighted'));

      await click(list, '#ID_E9999');
      await loaded(summary_frame, '/race_part_summary.html');
      await until('the summary link marked again', () => shows_mark(list, '#ID_E9999', 'highlighted'));
      await click(summary_frame, 'a[href="race_cond_frameset_1.html"]');
      await loaded(summary_frame, '/race_cond_frameset_1.html');
      await loaded(objects, '/race_objs_1.html');
      await until('partition 1 marked', () => shows_mark(list, '#ID_E1', 'highlighted'));
      assert.strictEqual(new URL(list.url()).hash, '#1');
    },
  },
  {
    name: 'the annotations button opens the annotation report, a file\'s annotations filter by kind and lead to the source',
    async run({browser, page}) {
      const id = await window_id(page);
      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="Annotations"]');
      const overview = await popup(browser, 'annotations_' + id);
      await loaded(overview, '/annotations-overview.html');
      // The first Java file, whose first method has a precondition.
      const file = 'com.acme/Widget0.java-annots.html';
      await click(overview, `a[href="${file}"]`);
      const annotations = await popup(browser, 'annotations_' + id);
      await loaded(annotations, '/' + file);
      const shown = () => annotations.$$eval('table[id^="method_table"] tr', (rows) => rows
        .filter((r) => r.cells.length > 2 && r.cells[0].tagName === 'TD' && !r.classList.contains('filtered_out'))
        .length);
      // Every kind and history shown, then the preconditions hidden.
      for (const value of ['U', '+', '-']) {
        const box = `input[name="annotation_lineage"][value="${value}"]`;
        if (!await annotations.$eval(box, (b) => b.checked)) {
          await click(annotations, box);
        }
      }
      const all = await shown();
      assert.ok(all > 0, 'the file has annotations');
      await click(annotations, 'input[name="annotation_kind"][value="pre"]');
      await until('the preconditions hidden', async () => (await shown()) < all);
      await click(annotations, 'input[name="annotation_kind"][value="pre"]');
      await until('the preconditions shown again', async () => (await shown()) === all);

      const rel = file.substring(0, file.length - '-annots.html'.length);
      const line = await annotations.$eval('a[onclick*="go_to_source("]', (a) => {
        a.setAttribute('data-picked', 'yes');
        return Number(/go_to_source\((\d+),/.exec(a.getAttribute('onclick'))[1]);
      });
      await click(annotations, 'a[data-picked="yes"]');
      await loaded(await report_frame(browser, page, 'main_frame_'), '/' + rel + '-frameset.html');
      const source = await frame(browser, 'source_text_' + id);
      await loaded(source, '/' + rel + '.html');
      await until('line ' + line + ' marked', () => shows_mark(source, '#ID_P' + line + ', #ID_E' + line, 'highlighted'));
    },
  },
  {
    name: 'the help link of a status page opens the user guide at the save and restore section',
    async run({browser, page, origin}) {
      const {rel, messages, id} = await open_source_of_file_with_messages(browser, page);
      await click(messages, 'img[onclick*="msg_status_popup_or_give_focus("]');
      const status = await popup(browser, 'message_status_' + id);
      await loaded(status, '/' + rel + '-status.html');
      await click(status, 'form[name="form_vemro"] a');
      const help = await popup(browser, 'help_' + id);
      await until('the user guide at the section', async () =>
        help.url() === origin + '/UserGuide.html#SaveAndRestoreMessageStatus'
        && (await help.evaluate(() => document.readyState)) === 'complete');
    },
  },
  {
    name: 'the help button opens the user guide',
    async run({browser, page}) {
      const title = await report_frame(browser, page, 'title_bar_');
      await click(title, 'input[value="Help"]');
      const help = await popup(browser, 'help_' + await window_id(page));
      await loaded(help, '/UserGuide.html');
      assert.ok(await help.$('#SaveAndRestoreMessageStatus, a[name="SaveAndRestoreMessageStatus"]'));
    },
  },
];

module.exports = {scenarios};
