// The script of the report window: index.html loads it, and the pages of
// the report reach its functions through `top`, `opener` or
// `top.opener.top`.  It keeps the frames in step (tab strip, listing,
// messages and summary), opens the pop-up windows or gives them the focus,
// filters and sorts the tables of the message status pages, the status
// overview and the annotation pages, and keeps the message statuses the
// reader records, which are saved to a file the reader keeps and restored
// from it.
//
// Pages opened from file:// are separate origins: a browser refuses access
// to another frame's or window's document there.  Every access to another
// window goes through `guarded`, so such a refusal leaves the page as it is
// instead of ending the call with an error; the links themselves still work.
'use strict';

// The messages of one source file's message map page: entries
// [message id, line, kind, probability], closed by ["end", 0, "end", "end"].
var Msg_Map_Array = [];

const STATUS_VALUES = [
  'not examined', 'not a bug', 'is a bug',
  'possible bug high', 'possible bug med', 'possible bug low',
];
const NOT_EXAMINED = 'not examined';
const IS_A_BUG = 'is a bug';
const SAVE_FORMAT = 'trindle message status';
const SAVE_FILE_NAME = 'message_status.json';

const report = {
  root: new URL('.', document.baseURI),
  windowId: null,
  popups: new Map(),          // window name -> window opened by this script
  tabsWindow: null,
  tabAnchor: null,
  listing: null,              // {frameset, win}
  messages: null,             // {frameset, win}
  pendingView: null,          // {frameset, line, pfx, msgAnchor, listingDoc, messagesDoc, listingDone, messagesDone}
  statusWindow: null,
  statusFrameset: null,
  statusFocus: null,          // {anchor, lineage, prob} of the last pop-up request
  overviewWindow: null,
  annotationWindow: null,
  annotationPage: null,       // page path of the annotation page shown
  annotationDeltas: false,
  statusPages: false,
  saveRestoreEnabled: false,
  statuses: new Map(),        // frameset -> Map(message id -> {status, comment, prob, category})
  messageMaps: new Map(),     // frameset -> Map(message id -> {line, kind, prob})
  statusFilters: new Map(),   // filter name -> Set of hidden values
  overviewFilters: new Set(), // hidden categories
  overviewSort: {column: null, descending: false, pending: null},
  highlights: new WeakMap(),  // document -> highlighted element
  markedDocuments: new WeakSet(), // documents given the mark rules (show_marks_in)
  tabStrips: new WeakSet(),   // tab strip documents given TAB_STRIP_RULES
  shownTabs: new WeakMap(),   // tab strip document -> table of the block shown
  // The main frame's entries, the one shown, the address a step of `<<` or
  // `>>` loads, and the view a link pushed for the page it loads.
  mainHistory: {entries: [], index: -1, moving: null, nextView: null},
};

// ---------------------------------------------------------------- helpers

// Runs action; a refused cross-origin access (or any other failure of it)
// gives fallback.
function guarded(action, fallback) {
  try {
    return action();
  } catch (e) {
    return fallback;
  }
}

function is_live(win) {
  return win != null && !guarded(() => win.closed, true);
}

function document_of(win) {
  return guarded(() => win.document, null);
}

// The window id that ends every frame and window name of the report; read
// from the names of the frameset's frames when no page has told it yet.
function window_id() {
  if (report.windowId === null) {
    for (const frame of document.querySelectorAll('frame, iframe')) {
      const name = frame.getAttribute('name') || '';
      if (name.startsWith('main_frame_')) {
        report.windowId = name.substring('main_frame_'.length);
        break;
      }
    }
  }
  return report.windowId;
}

function remember_window_id(id) {
  if (typeof id === 'string' && id !== '') {
    report.windowId = id;
  }
}

// The frame of the frameset index.html whose name is prefix & window id.
function report_frame(prefix) {
  const id = window_id();
  for (const frame of document.querySelectorAll('frame, iframe')) {
    const name = frame.getAttribute('name') || '';
    if (id !== null ? name === prefix + id : name.startsWith(prefix)) {
      return frame.contentWindow;
    }
  }
  return null;
}

function report_url(path) {
  return new URL(path, report.root).href;
}

// The element named by an anchor: an element with that id, else the first
// one with that name.
function find_anchor(doc, name) {
  if (doc === null || name === '') {
    return null;
  }
  return doc.getElementById(name) || doc.getElementsByName(name)[0] || null;
}

function strip_hash(anchor) {
  return typeof anchor === 'string' && anchor.startsWith('#') ? anchor.substring(1) : String(anchor);
}

// Scrolls win to the anchor; true when the anchor was found.
function scroll_to_anchor(win, anchor) {
  return guarded(() => {
    const name = strip_hash(anchor);
    if (name === '') {
      win.scrollTo(0, 0);
      return true;
    }
    const target = find_anchor(win.document, name);
    if (target === null) {
      return false;
    }
    target.scrollIntoView({block: 'start'});
    return true;
  }, false);
}

// Two names of one source file's frameset: the path from the html folder
// on one side may be the simple name on the other.
function same_frameset(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string' || a === '' || b === '') {
    return false;
  }
  return a === b || a.endsWith('/' + b) || b.endsWith('/' + a);
}

function status_class(status) {
  return 'status_' + String(status).replace(/ /g, '_');
}

function text_of(cell) {
  return cell ? cell.textContent.replace(/\s+/g, ' ').trim() : '';
}

function count_in(cell) {
  const n = parseInt(text_of(cell), 10);
  return Number.isNaN(n) ? 0 : n;
}

function category_id(category) {
  return String(category).replace(/ /g, '_');
}

// The check boxes of a form.  A form written inside a table keeps its
// controls as form elements though they are not inside it in the document.
function check_boxes(form, name) {
  if (!form) {
    return [];
  }
  return Array.from(form.elements).filter((e) => e.type === 'checkbox' && (name === undefined || e.name === name));
}

function windows_with_status_tables() {
  return [report.statusWindow, report.overviewWindow].filter(is_live);
}

// The look of the marks this script sets, as style.css gives it: the line
// or row a link points at, and a message's recorded status.
const MARK_RULES = `
.highlighted { background-color: #FFFF99; outline: 2px solid #FFCC00; }
.status_not_a_bug { background-color: #E3F1E3; }
.status_is_a_bug { background-color: #F8D0D0; }
.status_possible_bug_high { background-color: #FBE0C8; }
.status_possible_bug_med { background-color: #FCEFC9; }
.status_possible_bug_low { background-color: #EEF6D5; }
`;

// The listing, messages and partition pages link no style sheet, so a mark
// set there would not show; such a page is given the mark rules once,
// before its first mark.
function show_marks_in(doc) {
  if (report.markedDocuments.has(doc)) {
    return;
  }
  report.markedDocuments.add(doc);
  if (doc.querySelector('link[rel~="stylesheet" i][href$="style.css"]') !== null) {
    return;
  }
  const style = doc.createElement('style');
  style.textContent = MARK_RULES;
  (doc.head || doc.documentElement).appendChild(style);
}

// ------------------------------------------------ frameset and tab strip

function index_onload() {
  report.statusPages = true;
  window_id();
}

function titlebar_onload(win) {
  window_id();
  show_history_buttons();
}

// ------------------------------------------------ the main frame's history

// `<<` and `>>` step through the pages shown in the main frame, and the
// places in them (an anchor of a summary, the line shown in a file's
// listing), never through the other frames, nor out of the report: the
// browser's own history is the whole window's, where back may move the
// messages frame or the source list, or leave index.html, and with it the
// statuses recorded.  An entry is {url, view}: the page's address and, for
// a file's frameset, the line its listing showed last (as a pushed view).

// A page of the main frame has loaded, or moved to another anchor.
function main_frame_shows(url) {
  const history = report.mainHistory;
  const view = history.nextView;
  history.nextView = null;
  if (history.moving !== null) {
    const moved = history.moving === url;
    history.moving = null;
    if (moved) {
      return;
    }
  }
  const current = history.entries[history.index];
  if (current !== undefined && current.url === url) {
    // The same page loaded again, as a link to the frameset shown does.
    if (view !== null && shows_frameset(url, view.frameset)) {
      current.view = view;
    }
    return;
  }
  history.entries.splice(history.index + 1);
  history.entries.push({url, view: view !== null && shows_frameset(url, view.frameset) ? view : null});
  history.index = history.entries.length - 1;
  show_history_buttons();
}

// Whether url, an address of the main frame, shows the frameset named by a
// page (a page path from the html folder).  The address spells every
// character outside ASCII with "%XX", the page may write it as it is.
function shows_frameset(url, frameset) {
  const page = String(url).split('#')[0];
  const path = page.startsWith(report.root.href) ? page.substring(report.root.href.length) : page;
  const decoded = (text) => guarded(() => decodeURIComponent(text), text);
  return same_frameset(decoded(path), decoded(String(frameset)));
}

// The line now shown in the listing of a file's frameset, kept with the
// main frame's entry of that frameset.
function remember_listing_line(frameset, src_line, src_id_pfx, msg_anchor) {
  const history = report.mainHistory;
  const current = history.entries[history.index];
  if (current !== undefined && shows_frameset(current.url, frameset)) {
    current.view = new_view(frameset, src_line, src_id_pfx, msg_anchor);
  }
}

// Watches the main frame: every page it loads and every anchor it moves to
// is an entry.
function watch_main_frame(event) {
  const frame = event.target;
  if (!frame || (frame.tagName !== 'FRAME' && frame.tagName !== 'IFRAME')
      || !(frame.getAttribute('name') || '').startsWith('main_frame_')) {
    return;
  }
  const win = frame.contentWindow;
  const url = guarded(() => win.location.href, null);
  if (url === null || url === 'about:blank') {
    return;
  }
  main_frame_shows(url);
  // A move to an anchor reported after the frame has loaded another page
  // is not the page shown.
  const doc = document_of(win);
  guarded(() => win.addEventListener('hashchange', (moved) => {
    if (document_of(win) === doc) {
      main_frame_shows(moved.newURL);
    }
  }));
}

// Steps the main frame to the entry before (-1) or after (+1) the one
// shown; at either end, nothing happens.
function step_main_frame(step) {
  const history = report.mainHistory;
  const entry = history.entries[history.index + step];
  const main = report_frame('main_frame_');
  if (entry === undefined || main === null) {
    return;
  }
  history.index += step;
  history.moving = entry.url;
  if (entry.view !== null) {
    report.pendingView = new_view(entry.view.frameset, entry.view.line, entry.view.pfx, entry.view.msgAnchor);
  }
  show_history_buttons();
  guarded(() => main.location.replace(entry.url));
}

function go_back() {
  step_main_frame(-1);
}

function go_forward() {
  step_main_frame(1);
}

// `<<` is disabled at the first entry, `>>` at the last.
function show_history_buttons() {
  const history = report.mainHistory;
  const doc = document_of(report_frame('title_bar_'));
  if (doc === null) {
    return;
  }
  for (const [name, off] of [['back_button', history.index <= 0],
    ['forward_button', history.index >= history.entries.length - 1]]) {
    const button = doc.querySelector('input.nav_btn[name="' + name + '"]');
    if (button) {
      button.disabled = off;
    }
  }
}

// The tab strip holds three blocks for every file of the report (an
// anchor, the block's table, two line breaks), and its frame, one block
// high, shows one of them.  Laid out whole, the strip of a report of a
// thousand files takes seconds; with these rules nothing of it is laid out
// but the block shown, the overview's until another is chosen, at the top
// of the frame.  The anchors are hidden too: thousands of empty inline
// elements around the block would be laid out again at every switch.
const TAB_STRIP_RULES = `
body { margin-top: 0; }
body > a, body > table, body > br { display: none; }
body > a[name="overview.html"] + table { display: table; }
`;

// Gives a tab strip document the rules once; false while it has no element
// to hold them yet.
function prepare_tab_strip(doc) {
  if (report.tabStrips.has(doc)) {
    return true;
  }
  const holder = doc.head || doc.documentElement;
  if (!holder) {
    return false;
  }
  const style = doc.createElement('style');
  style.textContent = TAB_STRIP_RULES;
  holder.appendChild(style);
  report.tabStrips.add(doc);
  return true;
}

// The tab strip is read side by side with the other frames, and this
// window's script gets its turn now and then meanwhile: the strip is given
// its rules as soon as its document can be reached, before most of it is
// read, rather than when it has loaded.
function prepare_tab_strip_while_read() {
  const tabs = report_frame('index_tabs_');
  const doc = tabs === null ? null : document_of(tabs);
  if (doc !== null && doc.URL !== 'about:blank' && guarded(() => prepare_tab_strip(doc), false)) {
    return;
  }
  if (document.readyState !== 'complete') {
    setTimeout(prepare_tab_strip_while_read, 10);
  }
}

// The table of the block whose anchor is given, in a tab strip; null when
// the strip has no such anchor (or none yet, while it is read).
function tab_block(doc, anchor) {
  const target = find_anchor(doc, strip_hash(anchor));
  const block = target === null ? null : target.nextElementSibling;
  return block !== null && block.tagName === 'TABLE' ? block : null;
}

// Shows the block whose anchor is given; false when the strip has no such
// block.  Only two elements change: the block shown before is hidden and
// this one shown, so that a switch costs the same in a strip of any size.
function show_tab_block(tabs, anchor) {
  return guarded(() => {
    const doc = tabs.document;
    const block = tab_block(doc, anchor);
    if (block === null) {
      return false;
    }
    prepare_tab_strip(doc);
    const previous = report.shownTabs.has(doc) ? report.shownTabs.get(doc) : tab_block(doc, 'overview.html');
    if (previous !== block) {
      if (previous !== null) {
        previous.style.display = 'none';
      }
      block.style.display = 'table';
      report.shownTabs.set(doc, block);
    }
    // (0, 0) is never clamped, so this scroll needs no layout now.
    tabs.scrollTo(0, 0);
    return true;
  }, false);
}

// Shows the block of the tab strip whose anchor names the page of the main
// frame.  A strip still being read shows it once it has loaded
// (index_tabs_onload).
function show_tab(anchor) {
  report.tabAnchor = anchor;
  const tabs = is_live(report.tabsWindow) ? report.tabsWindow : report_frame('index_tabs_');
  if (tabs === null) {
    return;
  }
  if (!show_tab_block(tabs, anchor) && document_of(tabs) === null) {
    // A tab strip this script may not touch is moved by navigating it to
    // the anchor, which browsers allow across origins.
    guarded(() => {
      tabs.location.href = report_url('overview_tabs.html') + '#' + strip_hash(anchor);
    });
  }
}

function set_index_tabs_anchor(anchor) {
  show_tab(anchor);
}

function index_tabs_onload(win) {
  report.tabsWindow = win;
  const doc = document_of(win);
  if (doc !== null) {
    prepare_tab_strip(doc);
  }
  if (report.tabAnchor !== null) {
    show_tab_block(win, report.tabAnchor);
  }
}

function click_on_index_tab(win, anchor) {
  report.tabsWindow = win;
  show_tab(anchor);
}

// The overview reached from a file's tab keeps that file's block (its
// overview tab chosen, the way back to the file offered); reached any other
// way it shows the block of no file.
function overview_onload(win, id) {
  remember_window_id(id);
  const from_file_tab = report.tabAnchor !== null && String(report.tabAnchor).endsWith('-overview');
  show_tab(from_file_tab ? report.tabAnchor : 'overview.html');
}

// Marks the element with the id "ID_" & elem_id in win, and takes the mark
// from the element marked there before.
function highlight_window_element(win, elem_id) {
  guarded(() => {
    const doc = win.document;
    const previous = report.highlights.get(doc);
    if (previous) {
      previous.classList.remove('highlighted');
    }
    const element = doc.getElementById('ID_' + elem_id);
    if (element) {
      show_marks_in(doc);
      element.classList.add('highlighted');
      report.highlights.set(doc, element);
    }
  });
}

// ------------------------------------------ a source file's frames

// A view of a file's frameset: the line to show and mark in its listing,
// and the anchor of its messages page.
function new_view(frameset, src_line, src_id_pfx, msg_anchor) {
  return {
    frameset, line: String(src_line), pfx: src_id_pfx || 'E',
    msgAnchor: strip_hash(msg_anchor || ''), listingDoc: null, messagesDoc: null,
    listingDone: false, messagesDone: false,
  };
}

function push_complete_view(src_line, src_id_pfx, sum_anchor, msg_anchor, file) {
  report.pendingView = new_view(file, src_line, src_id_pfx, msg_anchor);
  report.mainHistory.nextView = new_view(file, src_line, src_id_pfx, msg_anchor);
  show_tab(file);
  // The frameset may already stand in the main frame: the view shows there
  // at once.  The link that called goes on to load the frameset into the
  // main frame, also when it stands there already, so the view stays
  // pending until the frameset's pages have loaded anew.
  apply_pending_view(null);
}

// Called by an annotation page, which names the file's frameset as its
// link does: beside the annotation page, without the folder both lie in.
function push_src_and_msg_view(src_line, msg_anchor, src_id_pfx, file) {
  push_complete_view(src_line, src_id_pfx, '', msg_anchor, beside_annotation_page(file));
}

// The page path (from the html folder) of a page that the annotation page
// shown last names by its simple name.
function beside_annotation_page(name) {
  const page = report.annotationPage;
  if (typeof name !== 'string' || name.includes('/') || typeof page !== 'string') {
    return name;
  }
  return page.substring(0, page.lastIndexOf('/') + 1) + name;
}

// Scrolls the listing to the line and marks it.
function show_source_line(win, src_line, src_id_pfx) {
  const line = String(src_line);
  if (line === '' || win === null) {
    return;
  }
  const pfx = src_id_pfx || 'E';
  if (!scroll_to_anchor(win, pfx + line)) {
    scroll_to_anchor(win, 'E' + line);
  }
  const doc = document_of(win);
  if (doc !== null && doc.getElementById('ID_' + pfx + line) === null) {
    highlight_window_element(win, 'E' + line);
  } else {
    highlight_window_element(win, pfx + line);
  }
}

// Shows the pending view in the listing and messages pages of its frameset
// that stand now, in each page once.  loaded names the frame whose page has
// just loaded ('listing' or 'messages', else null): the view is done once
// it was shown in pages loaded after it was pushed.
function apply_pending_view(loaded) {
  const view = report.pendingView;
  if (view === null) {
    return;
  }
  if (!view.listingDone && report.listing && same_frameset(report.listing.frameset, view.frameset)
      && is_live(report.listing.win)) {
    const doc = document_of(report.listing.win);
    if (doc === null || doc !== view.listingDoc) {
      show_source_line(report.listing.win, view.line, view.pfx);
      view.listingDoc = doc;
    }
    view.listingDone = loaded === 'listing';
  }
  if (!view.messagesDone && report.messages && same_frameset(report.messages.frameset, view.frameset)
      && is_live(report.messages.win)) {
    const doc = document_of(report.messages.win);
    if ((doc === null || doc !== view.messagesDoc) && view.msgAnchor !== '') {
      scroll_to_anchor(report.messages.win, view.msgAnchor);
    }
    view.messagesDoc = doc;
    view.messagesDone = loaded === 'messages';
  }
  if (view.listingDone && view.messagesDone) {
    report.pendingView = null;
  }
}

function listing_onload_common(win, frameset, id, nick) {
  remember_window_id(id);
  report.listing = {frameset, win};
  show_tab(frameset);
  apply_pending_view('listing');
}

function msg_onload_common(win, frameset, id) {
  remember_window_id(id);
  report.messages = {frameset, win};
  apply_pending_view('messages');
}

function summary_onload_common(win, summary, id, source_file_name) {
  remember_window_id(id);
  show_tab(summary);
}

function push_new_sum_anchor(anchor) {
  const main = report_frame('main_frame_');
  if (main !== null) {
    scroll_to_anchor(main, anchor);
  }
}

function set_src_and_msg_anchors_common(src_line, msg_anchor, src_id_pfx, file) {
  if (report.listing && is_live(report.listing.win)) {
    highlight_window_element(report.listing.win, (src_id_pfx || 'E') + String(src_line));
  }
  remember_listing_line(file, src_line, src_id_pfx, msg_anchor);
}

function scroll_src_and_set_msg_anchor_common(src_line, msg_anchor, src_id_pfx, file) {
  if (report.listing && same_frameset(report.listing.frameset, file) && is_live(report.listing.win)) {
    show_source_line(report.listing.win, src_line, src_id_pfx);
  }
  remember_listing_line(file, src_line, src_id_pfx, msg_anchor);
}

// The messages page of a file shows the recorded status of each message
// beside its probability.
function Msg_Window_Update(frameset) {
  if (!report.messages || !same_frameset(report.messages.frameset, frameset)) {
    return;
  }
  const doc = document_of(report.messages.win);
  if (doc === null) {
    return;
  }
  const recorded = statuses_of(frameset);
  show_marks_in(doc);
  for (const cell of doc.querySelectorAll('[id^="msg_id_"]')) {
    const entry = recorded.get(cell.id.substring('msg_id_'.length));
    for (const value of STATUS_VALUES) {
      cell.classList.remove(status_class(value));
    }
    if (entry && entry.status !== NOT_EXAMINED) {
      cell.classList.add(status_class(entry.status));
      cell.title = 'Status: ' + entry.status + (entry.comment ? ' -- ' + entry.comment : '');
    } else {
      cell.removeAttribute('title');
    }
  }
}

function Update_Message_Status(frameset) {
  Msg_Window_Update(frameset);
  if (is_live(report.statusWindow) && same_frameset(report.statusFrameset, frameset)) {
    refresh_status_page(report.statusWindow);
  }
}

// ------------------------------------------------------ pop-up windows

function popup_features(width, height) {
  return 'width=' + Number(width) + ',height=' + Number(height) + ',resizable=yes,scrollbars=yes';
}

// Opens url in the window called name, or gives that window the focus when
// this script opened it before.  A relative url is taken from the calling
// page, as the browser does for window.open.
function open_or_focus(url, name, width, height, navigate) {
  let win = report.popups.get(name);
  if (!is_live(win)) {
    win = open_afresh(url, name, popup_features(width, height));
  } else if (navigate) {
    win = window.open(url, name) || win;
  }
  if (win) {
    report.popups.set(name, win);
    guarded(() => win.focus());
  }
  return win;
}

// Opens url in the window called name, which this script did not open.  A
// window of that name may stand all the same: opened before this window was
// reloaded, or by another window of the report.  Its page reported to the
// script of then when it loaded, and shows what that script recorded;
// window.open sends the window to url, but where url differs from its page
// only in the anchor, the page merely scrolls and keeps what it showed.  So
// the page is loaded anew, and reports to this script; a window that
// another window opened calls that one's script (its opener), and is
// closed and opened again from this one.
function open_afresh(url, name, features) {
  let win = window.open(url, name, features);
  if (!win || url === '') {
    return win;
  }
  if (guarded(() => win.opener !== window, false)) {
    guarded(() => win.close());
    win = window.open(url, name, features);
  } else if (guarded(() => win.location.href === new URL(url, document.baseURI).href, false)) {
    guarded(() => win.location.reload());
  }
  return win;
}

function popup_or_give_focus(page, name, width, height) {
  const about = ANALYZER_PAGES.get(page);
  if (about !== undefined) {
    return open_analyzer_page(page, about, name, width, height);
  }
  return open_or_focus(report_url(page), name, width, height, false);
}

// The analyzer's own pages that buttons of the title bar open.  The
// inspection records decide whether a button stands, but the analyzer
// writes its pages only when it was asked to, so a button may stand while
// its page is missing.
const ANALYZER_PAGES = new Map([
  ['race_cond_index.html', {
    title: 'Race Conditions',
    purpose: 'This button shows the race conditions the analyzer found in the program: '
      + 'its pages race_cond_index.html and those it links, which the analyzer writes '
      + 'into the html folder of the report when it looks for race conditions.',
  }],
  ['classlist-frameset.html', {
    title: 'Class List',
    purpose: 'This button shows the list of the program\'s classes or modules: '
      + 'the pages classlist-frameset.html and those it links, which the analyzer writes '
      + 'into the html folder of the report when it is asked for the list.',
  }],
]);

// Opens the window at once, while the reader's click still allows a new
// window, then asks the server for the page: the window shows the page, or,
// when the server has no such page, a short page that says so instead of
// the server's error.  A server that cannot be asked gets the page asked
// for, as any other.
function open_analyzer_page(page, about, name, width, height) {
  const shown = report.popups.get(name);
  if (is_live(shown)) {
    guarded(() => shown.focus());
    return shown;
  }
  const win = open_or_focus('', name, width, height, false);
  if (!win) {
    return win;
  }
  const url = report_url(page);
  const show_page = () => guarded(() => win.location.replace(url));
  fetch(url, {method: 'HEAD', cache: 'no-store'}).then((response) => {
    if (response.status === 404 || response.status === 410) {
      write_missing_page(win, button_label(page) || about.title, about.purpose);
    } else {
      show_page();
    }
  }, show_page);
  return win;
}

// The text of the title bar's button that opens page.
function button_label(page) {
  const bar = report_frame('title_bar_');
  return guarded(() => {
    for (const button of bar.document.querySelectorAll('input[type="button"]')) {
      if ((button.getAttribute('onclick') || '').includes("'" + page + "'")) {
        return button.value;
      }
    }
    return null;
  }, null);
}

function write_missing_page(win, title, purpose) {
  guarded(() => {
    const doc = win.document;
    if (doc.head === null || doc.body === null) {
      doc.open();
      doc.write('<html><head></head><body></body></html>');
      doc.close();
    }
    doc.title = title;
    const paragraph = (text) => {
      const p = doc.createElement('p');
      p.textContent = text;
      return p;
    };
    const heading = doc.createElement('h2');
    heading.textContent = title;
    doc.body.replaceChildren(heading, paragraph(purpose),
      paragraph('The analyzer of this inspection wrote no such pages.'));
  });
}

// The page path of a page of the html folder that a page below it gives
// with its way back in front ("../" once per folder, "./", a doubled "/"):
// the way back is dropped, as this window shows the html folder.  An
// address with a scheme stays as it is.
function path_from_report_root(url) {
  const text = String(url);
  if (/^[a-z][a-z0-9+.-]*:/i.test(text)) {
    return text;
  }
  const parts = text.split('/');
  while (parts.length > 1 && (parts[0] === '..' || parts[0] === '.' || parts[0] === '')) {
    parts.shift();
  }
  return parts.join('/');
}

function popup_or_give_focus_with_anchor(url, name, width, height, anchor) {
  const target = report_url(path_from_report_root(url)) + (anchor ? '#' + strip_hash(anchor) : '');
  return open_or_focus(target, name, width, height, true);
}

// Shows dir/file (a page path from the html folder) with the anchor in the
// window called name: a window already showing that page is only scrolled.
function show_page_in_popup(dir, file, anchor, name, width, height) {
  const path = (dir === '' || dir === '.') ? file : dir + '/' + file;
  const url = report_url(path);
  const name_of_anchor = strip_hash(anchor || '');
  let win = report.popups.get(name);
  const showing = is_live(win) && guarded(() => win.location.href.split('#')[0] === url, false);
  if (showing) {
    if (name_of_anchor !== '') {
      scroll_to_anchor(win, name_of_anchor);
    }
    guarded(() => win.focus());
    return win;
  }
  return open_or_focus(url + (name_of_anchor !== '' ? '#' + name_of_anchor : ''), name, width, height, true);
}

function msg_status_popup_or_give_focus(dir_from_html, file_name_no_dir, use_dir, anchor, name,
                                        msg_lineage, orig_prob) {
  report.statusFocus = {anchor: strip_hash(anchor || ''), lineage: msg_lineage, prob: orig_prob};
  const win = show_page_in_popup(dir_from_html, file_name_no_dir, anchor, name, 900, 600);
  if (is_live(win) && win === report.statusWindow && guarded(() => win.document.readyState === 'complete', false)) {
    show_status_focus(win);
  }
  return win;
}

function annotation_popup_or_give_focus(dir_from_html, file_name_no_dir, use_dir, anchor, name) {
  return show_page_in_popup(dir_from_html, file_name_no_dir, anchor, name, 700, 650);
}

// --------------------------------------------------- recorded statuses

function statuses_of(frameset) {
  let recorded = report.statuses.get(frameset);
  if (!recorded) {
    recorded = new Map();
    report.statuses.set(frameset, recorded);
  }
  return recorded;
}

// A status list passes its new status and an empty comment; a comment box
// passes an empty status and its new comment.
function Change_Message_Status(frameset, message_id, status, comment, orig_prob) {
  const id = String(message_id);
  const recorded = statuses_of(frameset);
  const entry = recorded.get(id) || {status: NOT_EXAMINED, comment: '', prob: '', category: ''};
  if (status !== '' && status != null) {
    if (!STATUS_VALUES.includes(status)) {
      return;
    }
    entry.status = status;
  } else {
    entry.comment = comment == null ? '' : String(comment);
  }
  if (orig_prob) {
    entry.prob = orig_prob;
  }
  const known = known_message(frameset, id);
  if (known && known.category) {
    entry.category = known.category;
  }
  recorded.set(id, entry);
  Msg_Window_Update(frameset);
  // The row of the status page shows the status as it is picked.
  if (is_live(report.statusWindow) && same_frameset(report.statusFrameset, frameset)) {
    refresh_status_page(report.statusWindow);
  }
  if (is_live(report.overviewWindow)) {
    update_overview_counts(report.overviewWindow);
  }
}

// What the pages told about a message: its category and probability.
function known_message(frameset, id) {
  const map = report.messageMaps.get(frameset);
  return map ? map.get(String(id)) || null : null;
}

function Msg_Map_Restore_File(frameset) {
  const map = new Map();
  const entries = Array.isArray(Msg_Map_Array) ? Msg_Map_Array : [];
  for (const entry of entries) {
    if (!Array.isArray(entry) || entry[0] === 'end') {
      continue;
    }
    map.set(String(entry[0]), {line: entry[1], category: String(entry[2]), prob: String(entry[3])});
  }
  report.messageMaps.set(frameset, map);
  Msg_Map_Array = [];
  for (const [id, entry] of statuses_of(frameset)) {
    const known = map.get(id);
    if (known && !entry.category) {
      entry.category = known.category;
    }
  }
  if (is_live(report.overviewWindow)) {
    update_overview_counts(report.overviewWindow);
  }
}

// The saved form: one entry per message whose status or comment was set.
function saved_statuses_text() {
  const entries = [];
  const framesets = [...report.statuses.keys()].sort();
  for (const frameset of framesets) {
    const recorded = report.statuses.get(frameset);
    const ids = [...recorded.keys()].sort((a, b) => Number(a) - Number(b) || (a < b ? -1 : a > b ? 1 : 0));
    for (const id of ids) {
      const entry = recorded.get(id);
      if (entry.status === NOT_EXAMINED && entry.comment === '') {
        continue;
      }
      entries.push({
        frameset, id, status: entry.status, comment: entry.comment,
        probability: entry.prob, category: entry.category,
      });
    }
  }
  return JSON.stringify({format: SAVE_FORMAT, version: 1, statuses: entries}, null, 1) + '\n';
}

// Takes the statuses of a saved file; returns the number taken, or -1 when
// the text is not a saved status file.
function restore_statuses_text(text) {
  let saved;
  try {
    saved = JSON.parse(text);
  } catch (e) {
    return -1;
  }
  if (saved === null || typeof saved !== 'object' || saved.format !== SAVE_FORMAT
      || !Array.isArray(saved.statuses)) {
    return -1;
  }
  let taken = 0;
  for (const item of saved.statuses) {
    if (item === null || typeof item !== 'object' || typeof item.frameset !== 'string'
        || !STATUS_VALUES.includes(item.status)) {
      continue;
    }
    statuses_of(item.frameset).set(String(item.id), {
      status: item.status,
      comment: typeof item.comment === 'string' ? item.comment : '',
      prob: typeof item.probability === 'string' ? item.probability : '',
      category: typeof item.category === 'string' ? item.category : '',
    });
    taken += 1;
  }
  refresh_all_status_views();
  return taken;
}

function refresh_all_status_views() {
  if (is_live(report.statusWindow)) {
    refresh_status_page(report.statusWindow);
  }
  if (is_live(report.overviewWindow)) {
    update_overview_counts(report.overviewWindow);
  }
  if (report.messages) {
    Msg_Window_Update(report.messages.frameset);
  }
}

// The window the reader works in: the focused status page or overview.
function status_dialog_window(given) {
  if (is_live(given) && document_of(given) !== null) {
    return given;
  }
  const candidates = windows_with_status_tables().filter((w) => document_of(w) !== null);
  const focused = candidates.find((w) => guarded(() => w.document.hasFocus(), false));
  return focused || candidates[0] || window;
}

function popup_save_menu(win) {
  const target = status_dialog_window(win);
  const doc = document_of(target) || document;
  const blob = new Blob([saved_statuses_text()], {type: 'application/json'});
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = SAVE_FILE_NAME;
  link.style.display = 'none';
  doc.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function popup_restore_status() {
  const target = status_dialog_window(null);
  const doc = document_of(target) || document;
  const input = doc.createElement('input');
  input.type = 'file';
  input.accept = '.json,application/json,text/plain';
  input.style.display = 'none';
  input.addEventListener('change', () => {
    const file = input.files && input.files[0];
    input.remove();
    if (!file) {
      return;
    }
    file.text().then((text) => {
      if (restore_statuses_text(text) < 0) {
        guarded(() => target.alert('The file ' + file.name + ' holds no saved message statuses.'));
      }
    });
  });
  doc.body.appendChild(input);
  input.click();
}

function set_save_restore_enabled(checked) {
  report.saveRestoreEnabled = Boolean(checked);
  for (const win of windows_with_status_tables()) {
    sync_save_restore(win);
  }
}

function sync_save_restore(win) {
  guarded(() => {
    const doc = win.document;
    for (const [form, button] of [['form_save', 'save'], ['form_restore', 'restore']]) {
      const control = doc.forms[form] && doc.forms[form].elements[button];
      if (control) {
        control.disabled = !report.saveRestoreEnabled;
      }
    }
    for (const box of check_boxes(doc.forms.form_vemro, 'enable_save_restore')) {
      box.checked = report.saveRestoreEnabled;
    }
  });
}

function Update_For_Save_Restore(checked) {
  set_save_restore_enabled(checked);
}

function OV_Update_For_Save_Restore(checked) {
  set_save_restore_enabled(checked);
}

// ------------------------------------------------ message status page

// The rows of the status table, each with its message id, history mark
// ('+', '-' or 'U'), probability and category.
function status_rows(doc) {
  const table = doc.getElementById('mytable');
  if (table === null) {
    return [];
  }
  const rows = [];
  for (const row of table.rows) {
    if (row.cells.length < 8 || row.cells[0].tagName !== 'TD') {
      continue;
    }
    const anchor = row.cells[0].querySelector('a[name^="id_"]');
    const mark = text_of(row.cells[1]);
    rows.push({
      row,
      id: anchor ? anchor.getAttribute('name').substring('id_'.length) : '',
      lineage: mark === '' ? 'U' : mark,
      category: text_of(row.cells[5]),
      prob: text_of(row.cells[6]),
    });
  }
  return rows;
}

function msg_status_onload(win, frameset) {
  report.statusWindow = win;
  report.statusFrameset = frameset;
  const doc = document_of(win);
  if (doc === null) {
    return;
  }
  let map = report.messageMaps.get(frameset);
  if (!map) {
    map = new Map();
    report.messageMaps.set(frameset, map);
  }
  for (const r of status_rows(doc)) {
    if (r.id !== '' && r.lineage !== '-') {
      map.set(r.id, {line: null, category: r.category, prob: r.prob});
    }
  }
  for (const box of check_boxes(doc.forms.filter)) {
    box.disabled = false;
    box.checked = !is_hidden(report.statusFilters, box.name, box.value);
  }
  sync_save_restore(win);
  refresh_status_page(win);
  show_status_focus(win);
}

// Sets the lists and comment boxes of the page from the recorded statuses,
// and shows the filters' choice.
function refresh_status_page(win) {
  guarded(() => {
    const doc = win.document;
    const recorded = statuses_of(report.statusFrameset);
    for (const r of status_rows(doc)) {
      const entry = recorded.get(r.id);
      const form = doc.forms['form_' + r.id];
      const select = form && form.elements.status;
      const comments = doc.forms['comments_' + r.id];
      const text = comments && comments.elements['text_' + r.id];
      if (select && !select.disabled) {
        select.value = entry ? entry.status : NOT_EXAMINED;
      }
      if (text && !text.disabled) {
        text.value = entry ? entry.comment : '';
      }
      for (const value of STATUS_VALUES) {
        r.row.classList.remove(status_class(value));
      }
      if (entry && entry.status !== NOT_EXAMINED) {
        r.row.classList.add(status_class(entry.status));
      }
    }
    apply_status_filters(doc);
  });
}

// Marks the row that the last pop-up request named, and makes sure the
// filters do not hide it.
function show_status_focus(win) {
  const focus = report.statusFocus;
  if (focus === null) {
    return;
  }
  guarded(() => {
    const doc = win.document;
    const name = focus.anchor;
    if (name === '' || !name.startsWith('id_')) {
      return;
    }
    const id = name.substring('id_'.length);
    const r = status_rows(doc).find((x) => x.id === id);
    if (!r) {
      return;
    }
    for (const box of check_boxes(doc.forms.filter)) {
      if (!box.checked && (box.value === r.lineage || box.value === r.prob)) {
        box.checked = true;
        set_hidden(report.statusFilters, box.name, box.value, false);
      }
    }
    apply_status_filters(doc);
    const previous = report.highlights.get(doc);
    if (previous) {
      previous.classList.remove('highlighted');
    }
    r.row.classList.add('highlighted');
    report.highlights.set(doc, r.row);
    r.row.scrollIntoView({block: 'center'});
  });
}

function set_hidden(filters, name, value, hidden) {
  let values = filters.get(name);
  if (!values) {
    values = new Set();
    filters.set(name, values);
  }
  if (hidden) {
    values.add(value);
  } else {
    values.delete(value);
  }
}

function is_hidden(filters, name, value) {
  const values = filters.get(name);
  return values !== undefined && values.has(value);
}

function apply_status_filters(doc) {
  for (const r of status_rows(doc)) {
    const hidden = is_hidden(report.statusFilters, 'lineage', r.lineage)
      || is_hidden(report.statusFilters, 'original_probability', r.prob);
    r.row.classList.toggle('filtered_out', hidden);
  }
}

function Filter(name, checked, value) {
  set_hidden(report.statusFilters, name, value, !checked);
  const doc = document_of(report.statusWindow);
  if (doc !== null) {
    apply_status_filters(doc);
  }
}

// The sort key of a cell: the chosen status of a list, else the number or
// the text the cell shows.
function cell_key(cell) {
  if (!cell) {
    return '';
  }
  const select = cell.querySelector('select');
  if (select) {
    return STATUS_VALUES.indexOf(select.value);
  }
  const text = text_of(cell);
  const number = Number(text);
  return text !== '' && !Number.isNaN(number) ? number : text.toLowerCase();
}

function compare_keys(a, b) {
  if (typeof a === 'number' && typeof b === 'number') {
    return a - b;
  }
  if (typeof a === 'number') {
    return -1;
  }
  if (typeof b === 'number') {
    return 1;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

// Sorts the rows below the header of the table that holds the link by the
// link's column; a second click on the same column reverses the order.
// Ties keep their order.
function sortTable(link) {
  guarded(() => {
    const header = link.closest('th, td');
    const table = header.closest('table');
    const column = header.cellIndex;
    const rows = [...table.rows].filter((row) => row.cells.length > column && row.cells[0].tagName === 'TD');
    if (rows.length === 0) {
      return;
    }
    const descending = table.dataset.sortColumn === String(column) && table.dataset.sortOrder === 'ascending';
    table.dataset.sortColumn = String(column);
    table.dataset.sortOrder = descending ? 'descending' : 'ascending';
    const keyed = rows.map((row, index) => ({row, index, key: cell_key(row.cells[column])}));
    keyed.sort((x, y) => (descending ? -1 : 1) * compare_keys(x.key, y.key) || x.index - y.index);
    const parent = rows[0].parentNode;
    for (const k of keyed) {
      parent.appendChild(k.row);
    }
  });
  return false;
}

// --------------------------------------------- message status overview

function status_overview_onload(win) {
  report.overviewWindow = win;
  const doc = document_of(win);
  if (doc === null) {
    return;
  }
  for (const box of check_boxes(doc.forms.OV_filter, 'OV_message_category')) {
    box.checked = !report.overviewFilters.has(box.value);
  }
  sync_save_restore(win);
  update_overview_counts(win);
  apply_overview_filters(doc);
}

// The data rows of the file table: each with its frameset key and
// category id, taken from the id of its "is a bug" cell.
function overview_file_rows(doc) {
  const table = doc.getElementById('status_overview_table');
  if (table === null) {
    return [];
  }
  const rows = [];
  for (const row of table.rows) {
    if (row.cells.length < 7 || row.cells[0].tagName !== 'TD') {
      continue;
    }
    const iab = row.cells[2];
    const key = iab.id.endsWith('_iab') ? iab.id.slice(0, -'_iab'.length) : '';
    rows.push({row, key, category: text_of(row.cells[1])});
  }
  return rows;
}

// Counts, per frameset key & "_" & category id, the messages marked as bugs
// and the messages given any status.
function status_tallies() {
  const bugs = new Map();
  const examined = new Map();
  const bump = (map, key) => map.set(key, (map.get(key) || 0) + 1);
  for (const [frameset, recorded] of report.statuses) {
    for (const [id, entry] of recorded) {
      const known = known_message(frameset, id);
      const category = entry.category || (known ? known.category : '');
      if (category === '' || entry.status === NOT_EXAMINED) {
        continue;
      }
      const key = frameset + '_' + category_id(category);
      bump(examined, key);
      if (entry.status === IS_A_BUG) {
        bump(bugs, key);
      }
    }
  }
  return {bugs, examined};
}

function update_overview_counts(win) {
  guarded(() => {
    const doc = win.document;
    const {bugs, examined} = status_tallies();
    const category_bugs = new Map();
    const category_examined = new Map();
    for (const r of overview_file_rows(doc)) {
      const total = count_in(r.row.cells[3]) + count_in(r.row.cells[4]) + count_in(r.row.cells[5]);
      const b = bugs.get(r.key) || 0;
      const e = Math.min(examined.get(r.key) || 0, total);
      r.row.cells[2].textContent = String(b);
      r.row.cells[6].textContent = String(total - e);
      const cat = category_id(r.category);
      category_bugs.set(cat, (category_bugs.get(cat) || 0) + b);
      category_examined.set(cat, (category_examined.get(cat) || 0) + e);
    }
    const system = doc.getElementById('system_category_table');
    if (system === null) {
      return;
    }
    for (const cell of system.querySelectorAll('td[id$="_iab"]')) {
      const cat = cell.id.slice(0, -'_iab'.length);
      const count = (suffix) => count_in(doc.getElementById(cat + suffix));
      const total = count('_H') + count('_M') + count('_L');
      cell.textContent = String(category_bugs.get(cat) || 0);
      const nye = doc.getElementById(cat + '_nye');
      if (nye) {
        nye.textContent = String(total - Math.min(category_examined.get(cat) || 0, total));
      }
    }
  });
}

function apply_overview_filters(doc) {
  for (const r of overview_file_rows(doc)) {
    r.row.classList.toggle('filtered_out', report.overviewFilters.has(r.category));
  }
}

function OV_Filter(name, checked, value) {
  if (checked) {
    report.overviewFilters.delete(value);
  } else {
    report.overviewFilters.add(value);
  }
  const doc = document_of(report.overviewWindow);
  if (doc !== null) {
    apply_overview_filters(doc);
  }
}

// Sort keys of the file table by the header's id: file and category
// ascending, probability and "not yet examined" counts highest first.
const OVERVIEW_SORTS = {
  'sort_by_File': (cells) => [text_of(cells[0]).toLowerCase()],
  'sort_by_Category': (cells) => [text_of(cells[1])],
  'sort_by_Probability': (cells) => [-count_in(cells[3]), -count_in(cells[4]), -count_in(cells[5])],
  'sort_by_Not Yet Examined': (cells) => [-count_in(cells[6])],
};

function OV_sortTable(link) {
  const doc = link.ownerDocument;
  const keys_of = OVERVIEW_SORTS[link.id];
  if (!keys_of) {
    return false;
  }
  const state = report.overviewSort;
  const reverse = state.column === link.id && !state.descending;
  state.column = link.id;
  state.descending = reverse;
  const button = doc.getElementById('OV_stop_sort_button');
  if (button) {
    button.style.visibility = 'visible';
  }
  // The sort runs after the page has shown the stop button.
  clearTimeout(state.pending);
  state.pending = setTimeout(() => {
    state.pending = null;
    guarded(() => {
      const rows = overview_file_rows(doc);
      const keyed = rows.map((r, index) => ({r, index, keys: keys_of(r.row.cells)}));
      keyed.sort((x, y) => {
        for (let i = 0; i < x.keys.length; i += 1) {
          const c = compare_keys(x.keys[i], y.keys[i]);
          if (c !== 0) {
            return reverse ? -c : c;
          }
        }
        return x.index - y.index;
      });
      if (rows.length > 0) {
        const parent = rows[0].row.parentNode;
        for (const k of keyed) {
          parent.appendChild(k.r.row);
        }
      }
    });
    OV_stop_sort('done');
  }, 0);
  return false;
}

function OV_stop_sort(reason) {
  const state = report.overviewSort;
  if (state.pending !== null && reason === 'user') {
    clearTimeout(state.pending);
    state.pending = null;
  }
  const doc = document_of(report.overviewWindow);
  const button = doc && doc.getElementById('OV_stop_sort_button');
  if (button) {
    button.style.visibility = 'hidden';
  }
}

// ------------------------------------------------------ annotation pages

function annotation_report_onload(win) {
  report.annotationWindow = win;
  report.annotationPage = null;
}

function annotation_file_onload(win, file, number_of_procs, deltas) {
  report.annotationWindow = win;
  report.annotationPage = String(file);
  report.annotationDeltas = String(deltas).toUpperCase() === 'TRUE';
  apply_annotation_filters(win, number_of_procs);
}

// What each check box of an annotation page filters by.
const ANNOTATION_FILTERS = {
  'annotation_lineage': 'lineage',
  'annotation_kind': 'kind',
  'annotation_kind_no_delta': 'kind',
};

// Hides the annotation rows whose history mark or kind has its box
// cleared; kinds without a box are always shown.
function apply_annotation_filters(win, number_of_procs) {
  guarded(() => {
    const doc = win.document;
    const hidden = new Map();
    for (const box of doc.querySelectorAll('input[type="checkbox"]')) {
      const filter = ANNOTATION_FILTERS[box.name];
      if (filter) {
        set_hidden(hidden, filter, box.value, !box.checked);
      }
    }
    const count = Number(number_of_procs) || doc.querySelectorAll('table[id^="method_table"]').length;
    for (let i = 1; i <= count; i += 1) {
      const table = doc.getElementById('method_table' + i);
      if (table === null) {
        continue;
      }
      for (const row of table.rows) {
        if (row.cells.length === 0 || row.cells[0].tagName !== 'TD') {
          continue;
        }
        const kind = text_of(row.cells[report.annotationDeltas ? 1 : 0]);
        const mark = report.annotationDeltas ? text_of(row.cells[0]) : '';
        const off = is_hidden(hidden, 'kind', kind) || (report.annotationDeltas && is_hidden(hidden, 'lineage', mark));
        row.classList.toggle('filtered_out', off);
      }
    }
  });
}

function Annot_Filter(name, checked, value, number_of_procs) {
  if (is_live(report.annotationWindow)) {
    apply_annotation_filters(report.annotationWindow, number_of_procs);
  }
}

prepare_tab_strip_while_read();
// A frame's load event reaches its document's listeners only as it is
// captured on its way to the frame.
document.addEventListener('load', watch_main_frame, true);
