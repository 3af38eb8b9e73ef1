#!/usr/bin/env bash
# Writes a report of a source file whose name and package hold the
# characters that mean something in a URL ("#", "%", "?", ":", a backslash
# and a blank; the name begins as a device would, "c:"), and checks in
# headless Chromium that its pages open from the report's lists:
#   url_names_report.sh --trindle TRINDLE --installation DATA_DIR
# trindle reports the file over a history database and writes the
# annotation report.  check_report.js then serves the html folder on
# 127.0.0.1 (every page reachable from index.html must be there) and runs
# the scenarios of scenarios/url_names_report.js.  Exits 77 (skipped) or,
# in CI, fails when check_report.js cannot run here (run.sh says why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/browser/one_file_report.sh
. "$here/one_file_report.sh"
one_file_start url_names_report.sh "$@"

# The names as written.  scenarios/url_names_report.js expects exactly
# these.
package='pkg #2\ 100%?'
nick='c:odd #1 50%3F?.adb'
procedure='Proc_1'
module='Units'

one_file_source_folder
{
  printf 'package body Units is\n'
  printf '   procedure Proc_1 (Arg : Integer) is\n'
  printf '   begin\n'
  printf '      null;\n'
  printf '   end Proc_1;\n'
  printf 'end Units;\n'
} >"$source_file"

messages() {
  local proc="Procedure_Name=\"$procedure\""
  m MODULE_ANNOTATION 1 '' 'Message_Key=""'
  m PROCEDURE_ANNOTATION 2 '' "$proc" 'Message_Key=""'
  m PRECONDITION_ANNOTATION 2 'arg_1 >= 0' "$proc" 'Precondition_Index="1" Soft="F"' \
    'Message_Key="arg_1 &gt;= 0"'
  m DIVIDE_BY_ZERO_CHECK 4 '' "$proc" 'Basic_Block_Id="bb3" Likelihood="CHECK_WILL_FAIL"' \
    'Assertion_Image="count@4 &lt;= limit" Vn_Image="vn@4 - 1" Expected="{0..9}" Bad="{-1..-1}"' \
    'Precomputed_Attributes="FFFFFFFFTFTFTFFFTF" Message_Key="count &lt;= limit"'
  m END_PROCEDURE_ANNOTATION 5 '' "$proc" 'Message_Key=""'
  m END_MODULE_ANNOTATION 6 '' 'Cc16="1" Message_Key=""'
}
one_file_messages 6 messages
one_file_check url_names_report
