#!/usr/bin/env bash
# Writes a report whose names and texts hold non-ASCII characters and HTML
# and script meta characters, and checks it in headless Chromium:
#   unicode_report.sh --trindle TRINDLE --installation DATA_DIR
# One Ada source file whose package, file name, procedure and message texts
# hold "é", "漢", a double and a single quote, "&" and "<script>"; its text
# holds a line of UTF-8 and a line that is not valid UTF-8.  trindle reports
# it over a history database and writes the annotation report (the records
# give no window id: both programs use the one trindle drew and stored).
# check_report.js then serves the html folder on 127.0.0.1 and runs the
# scenarios of scenarios/unicode_report.js.  Exits 77 (skipped) or, in CI,
# fails when check_report.js cannot run here (run.sh says why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/browser/one_file_report.sh
. "$here/one_file_report.sh"
one_file_start unicode_report.sh "$@"

# The names as written, and as XML attribute values.  scenarios/
# unicode_report.js expects exactly these.
package='Pkg_é漢_"dq"_'"'"'sq'"'"'_&_<script>'
nick='naïve_漢_"dq"_'"'"'sq'"'"'_&_<script>.adb'
procedure='Proc_é漢_"dq"_'"'"'sq'"'"'_&_<script>'
message='flag_é 漢 "dq" '"'"'sq'"'"' & <script>alert(2)</script> is always true'
precondition='arg_é 漢 "dq" '"'"'sq'"'"' & <script>alert(3)</script> >= 0'
module=$package

one_file_source_folder
{
  printf 'package body Units is\n'
  printf '   -- %s\n' "$procedure"
  printf '   procedure P (Arg : Integer) is\n'
  printf '      Dim_Symbol : constant String := "Θ";\n'
  printf '      Note : constant String := "caf\xe9 \xff\xfe end";\n'
  printf '   begin\n'
  printf '      null;\n'
  printf '   end P;\n'
  printf 'end Units;\n'
} >"$source_file"

messages() {
  local proc="Procedure_Name=\"$(xml "$procedure")\""
  m MODULE_ANNOTATION 1 '' 'Message_Key=""'
  m PROCEDURE_ANNOTATION 3 '' "$proc" 'Message_Key=""'
  m PRECONDITION_ANNOTATION 3 "$precondition" "$proc" 'Precondition_Index="1" Soft="F"' \
    "Message_Key=\"$(xml "$precondition")\""
  m DEAD_EDGE_WARNING 5 "$message" "$proc" 'From_Bb="bb1" Only_Live_Edge="bb2" Tested_Vn="flag"' \
    'Tested_Vn_Values="{1}" Message_Key=" bb:bb1 =&gt; bb2"'
  m DIVIDE_BY_ZERO_CHECK 7 '' "$proc" 'Basic_Block_Id="bb3" Likelihood="CHECK_WILL_FAIL"' \
    'Assertion_Image="count@7 &lt;= limit" Vn_Image="vn@7 - 1" Expected="{0..9}" Bad="{-1..-1}"' \
    'Precomputed_Attributes="FFFFFFFFTFTFTFFFTF" Message_Key="count &lt;= limit"'
  m END_PROCEDURE_ANNOTATION 8 '' "$proc" 'Message_Key=""'
  m END_MODULE_ANNOTATION 9 '' 'Cc16="1" Message_Key=""'
}
one_file_messages 9 messages
one_file_check unicode_report
