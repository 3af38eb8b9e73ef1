#!/usr/bin/env bash
# Writes a report of a source file whose name and package hold the
# characters that mean something in a URL ("#", "%", "?" and a blank), and
# checks in headless Chromium that its pages open from the report's lists:
#   url_names_report.sh --trindle TRINDLE --installation DATA_DIR
# trindle reports the file over a history database and writes the
# annotation report.  check_report.js then serves the html folder on
# 127.0.0.1 (every page reachable from index.html must be there) and runs
# the scenarios of scenarios/url_names_report.js.  Exits 77 (skipped) or,
# in CI, fails when check_report.js cannot run here (run.sh says why).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

trindle='' installation=''
while [ $# -gt 0 ]; do
  case "$1" in
    --trindle) trindle=$2 ;;
    --installation) installation=$2 ;;
    *) echo "url_names_report.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$trindle" ] || [ -z "$installation" ]; then
  echo "usage: url_names_report.sh --trindle PROGRAM --installation DATA_DIR" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/url-names-report-XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# The names as written.  scenarios/url_names_report.js expects exactly
# these.
package='pkg #2 100%?'
nick='odd #1 50%3F?.adb'
procedure='Proc_1'

mkdir -p "$work/msgs" "$work/db" "$work/src/$package"
source_file="$work/src/$package/$nick"
{
  printf 'package body Units is\n'
  printf '   procedure Proc_1 (Arg : Integer) is\n'
  printf '   begin\n'
  printf '      null;\n'
  printf '   end Proc_1;\n'
  printf 'end Units;\n'
} >"$source_file"

key=0
m() {  # subkind line text [attributes...]
  local subkind=$1 line=$2 text=$3
  shift 3
  key=$((key + 1))
  printf '    <One_Message Subkind="%s" Line="%s" Column="4" Primary_Key="%s" Secondary_Key="1" Text="%s" Module_Name="Units" %s/>\n' \
    "$subkind" "$line" "$key" "$text" "$*"
}
proc="Procedure_Name=\"$procedure\""
{
  printf '<?xml version="1.0"?>\n<All_Messages>\n'
  printf '  <Inspection_Record Library_File_Name="%s" Original_Library_File="%s"' "$work/project.lib" "$work/project.lib"
  printf ' Baseline="FALSE" Annotations="TRUE" Minimize_Screen_Output="TRUE" Logging_Output="FALSE"'
  printf ' Class_List="FALSE" Message_Status="TRUE" Race_Conditions="FALSE" Partial="FALSE" Degraded="FALSE"'
  printf ' Diffable="FALSE" Partition_Number="0" Partition_Count="0" Messages="NORMAL" Check_Count="10"'
  printf ' Start_Time="2026-12-12 07:00:00" Elapsed_Time="9" Version="4.2.1" Command_Line="analyze"'
  printf ' Auditra_Env_Var_Spelling="%s" Database_Path="%s" Num_Source_Files="1"' "$installation" "$work/db"
  printf ' Num_Source_Lines_Total="6" Approx_Num_Source_Lines_Total="6" Num_Class_Files_Included="1"/>\n'
  printf '  <BE_Messages File_Name="%s" Nick_Name="%s" Other_Nick_Name="Units" Package_Name="%s" Language_Name="ADA_LANGUAGE">\n' \
    "$source_file" "$nick" "$package"
  m MODULE_ANNOTATION 1 '' 'Message_Key=""'
  m PROCEDURE_ANNOTATION 2 '' "$proc" 'Message_Key=""'
  m PRECONDITION_ANNOTATION 2 'arg_1 &gt;= 0' "$proc" 'Precondition_Index="1" Soft="F"' \
    'Message_Key="arg_1 &gt;= 0"'
  m DIVIDE_BY_ZERO_CHECK 4 '' "$proc" 'Basic_Block_Id="bb3" Likelihood="CHECK_WILL_FAIL"' \
    'Assertion_Image="count@4 &lt;= limit" Vn_Image="vn@4 - 1" Expected="{0..9}" Bad="{-1..-1}"' \
    'Precomputed_Attributes="FFFFFFFFTFTFTFFFTF" Message_Key="count &lt;= limit"'
  m END_PROCEDURE_ANNOTATION 5 '' "$proc" 'Message_Key=""'
  m END_MODULE_ANNOTATION 6 '' 'Cc16="1" Message_Key=""'
  printf '  </BE_Messages>\n</All_Messages>\n'
} >"$work/msgs/msgs.xml"

status=0
"$trindle" "$work/msgs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "trindle ended with status $status" >&2
  exit 1
fi
status=0
bash "$here/run.sh" --report "$work/msgs/html" --scenarios url_names_report || status=$?
exit "$status"
