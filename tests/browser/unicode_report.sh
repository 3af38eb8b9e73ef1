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

trindle='' installation=''
while [ $# -gt 0 ]; do
  case "$1" in
    --trindle) trindle=$2 ;;
    --installation) installation=$2 ;;
    *) echo "unicode_report.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$trindle" ] || [ -z "$installation" ]; then
  echo "usage: unicode_report.sh --trindle PROGRAM --installation DATA_DIR" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/unicode-report-XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# The names as written, and as XML attribute values.  scenarios/
# unicode_report.js expects exactly these.
package='Pkg_é漢_"dq"_'"'"'sq'"'"'_&_<script>'
nick='naïve_漢_"dq"_'"'"'sq'"'"'_&_<script>.adb'
procedure='Proc_é漢_"dq"_'"'"'sq'"'"'_&_<script>'
message='flag_é 漢 "dq" '"'"'sq'"'"' & <script>alert(2)</script> is always true'
precondition='arg_é 漢 "dq" '"'"'sq'"'"' & <script>alert(3)</script> >= 0'
# "&" in a replacement stands for itself, not for what it replaces.
shopt -u patsub_replacement 2>/dev/null || true
xml() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  s=${s//\"/&quot;}
  s=${s//\'/&apos;}
  printf '%s' "$s"
}

mkdir -p "$work/msgs" "$work/db" "$work/src/$package"
source_file="$work/src/$package/$nick"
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

key=0
m() {  # subkind line text [attributes...]
  local subkind=$1 line=$2 text=$3
  shift 3
  key=$((key + 1))
  printf '    <One_Message Subkind="%s" Line="%s" Column="4" Primary_Key="%s" Secondary_Key="1" Text="%s" Module_Name="%s" %s/>\n' \
    "$subkind" "$line" "$key" "$(xml "$text")" "$(xml "$package")" "$*"
}
proc="Procedure_Name=\"$(xml "$procedure")\""
{
  printf '<?xml version="1.0"?>\n<All_Messages>\n'
  printf '  <Inspection_Record Library_File_Name="%s" Original_Library_File="%s"' "$work/project.lib" "$work/project.lib"
  printf ' Baseline="FALSE" Annotations="TRUE" Minimize_Screen_Output="TRUE" Logging_Output="FALSE"'
  printf ' Class_List="FALSE" Message_Status="TRUE" Race_Conditions="FALSE" Partial="FALSE" Degraded="FALSE"'
  printf ' Diffable="FALSE" Partition_Number="0" Partition_Count="0" Messages="NORMAL" Check_Count="10"'
  printf ' Start_Time="2026-12-12 07:00:00" Elapsed_Time="9" Version="4.2.1" Command_Line="analyze"'
  printf ' Auditra_Env_Var_Spelling="%s" Database_Path="%s" Num_Source_Files="1"' "$installation" "$work/db"
  printf ' Num_Source_Lines_Total="9" Approx_Num_Source_Lines_Total="9" Num_Class_Files_Included="1"/>\n'
  printf '  <BE_Messages File_Name="%s" Nick_Name="%s" Other_Nick_Name="Units" Package_Name="%s" Language_Name="ADA_LANGUAGE">\n' \
    "$(xml "$source_file")" "$(xml "$nick")" "$(xml "$package")"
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
  printf '  </BE_Messages>\n</All_Messages>\n'
} >"$work/msgs/msgs.xml"

status=0
"$trindle" "$work/msgs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "trindle ended with status $status" >&2
  exit 1
fi
status=0
bash "$here/run.sh" --report "$work/msgs/html" --scenarios unicode_report || status=$?
exit "$status"
