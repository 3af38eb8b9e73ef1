// Checks the installation's script and style sheet against the list of
// names the report pages take from them (data/page_names.txt):
//   node check_page_names.js DATA_DIR
// A function called on top or opener is defined at the top level of
// index.js (a variable declared there); a class has a rule in style.css;
// an element id, form, check box or frame is named by index.js, in a
// string literal or as a property.  In a name, {...} stands for any text:
// the longest fixed part must be named.
// Prints one line per missing or malformed name and exits 1 when there is
// any; exits 0 when every name is there.
'use strict';

const fs = require('fs');
const path = require('path');

function escape_regexp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Methods every window has, which the pages call on opener.
const WINDOW_METHODS = new Set(['focus']);

// The longest fixed part of a name whose {...} parts stand for any text.
function fixed_part(name) {
  return name.split(/\{[^}]*\}/).reduce((a, b) => (b.length > a.length ? b : a), '');
}

// The test for one KIND NAME line; null for an unknown kind.
function finder(kind, name, script, style) {
  const bare = escape_regexp(fixed_part(name));
  const whole = !name.includes('{');
  const end = whole ? '(?![\\w$])' : '';
  switch (kind) {
    case 'top':
    case 'opener':
      return () => WINDOW_METHODS.has(name)
        || new RegExp('^(?:function ' + bare + '\\s*\\(|var ' + bare + '(?![\\w$]))', 'm').test(script);
    case 'class':
      return () => new RegExp('\\.' + bare + (whole ? '(?![\\w-])' : '')).test(style);
    case 'frame':
    case 'id':
    case 'form':
    case 'checkbox':
      return () =>
        new RegExp('[\'"`][^\'"`\\n]*' + bare + end).test(script) ||
        new RegExp('\\.' + bare + end).test(script);
    default:
      return null;
  }
}

function main() {
  const data = process.argv[2];
  if (!data) {
    console.error('usage: node check_page_names.js DATA_DIR');
    return 2;
  }
  const read = (file) => fs.readFileSync(path.join(data, file), 'utf8');
  const script = read('javascript/index.js');
  const style = read('javascript/style.css');
  const lines = read('page_names.txt').split('\n');
  const failures = [];
  let checked = 0;
  lines.forEach((raw, index) => {
    const line = raw.replace(/#.*/, '').trim();
    if (line === '') {
      return;
    }
    const where = 'page_names.txt:' + (index + 1);
    const space = line.indexOf(' ');
    const parts = space < 0 ? [line] : [line.substring(0, space), line.substring(space + 1)];
    const test = parts.length === 2 ? finder(parts[0], parts[1], script, style) : null;
    if (test === null) {
      failures.push(where + ': not KIND NAME with a known kind: ' + line);
    } else if (!test()) {
      const file = parts[0] === 'class' ? 'style.css' : 'index.js';
      failures.push(where + ': ' + file + ' lacks the ' + parts[0] + ' ' + parts[1]);
    }
    checked += 1;
  });
  for (const failure of failures) {
    console.log(failure);
  }
  console.log(checked + ' names checked, ' + failures.length + ' missing or malformed');
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = main();
