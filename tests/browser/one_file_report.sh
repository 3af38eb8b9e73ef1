# What the browser tests of a report of one generated Ada source file share,
# sourced by unicode_report.sh and url_names_report.sh.  In turn they call
# one_file_start, set the names (package, nick, procedure, module), write
# the source file ($source_file, after one_file_source_folder), write the
# message file with one_file_messages and end with one_file_check.

# "&" in a replacement stands for itself, not for what it replaces.
shopt -u patsub_replacement 2>/dev/null || true

# A text as an XML attribute value.
xml() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  s=${s//\"/&quot;}
  s=${s//\'/&apos;}
  printf '%s' "$s"
}

# one_file_start NAME "$@": reads --trindle and --installation into
# `trindle` and `installation` (NAME is the script's, for its messages) and
# makes the work folder `work`, removed at the end unless KEEP_WORK is set.
one_file_start() {
  local name=$1
  shift
  trindle='' installation=''
  while [ $# -gt 0 ]; do
    case "$1" in
      --trindle) trindle=$2 ;;
      --installation) installation=$2 ;;
      *) echo "$name: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift 2
  done
  if [ -z "$trindle" ] || [ -z "$installation" ]; then
    echo "usage: $name --trindle PROGRAM --installation DATA_DIR" >&2
    exit 2
  fi
  local prefix=${name%.sh}
  work=$(mktemp -d "${TMPDIR:-/tmp}/${prefix//_/-}-XXXXXX")
  trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
}

# Makes the message, database and package folders; sets `source_file`.
one_file_source_folder() {
  mkdir -p "$work/msgs" "$work/db" "$work/src/$package"
  source_file="$work/src/$package/$nick"
  key=0
}

# m SUBKIND LINE TEXT [ATTRIBUTES...]: one message of the module, its text
# made an attribute value; the attributes as they are.
m() {
  local subkind=$1 line=$2 text=$3
  shift 3
  key=$((key + 1))
  printf '    <One_Message Subkind="%s" Line="%s" Column="4" Primary_Key="%s" Secondary_Key="1" Text="%s" Module_Name="%s" %s/>\n' \
    "$subkind" "$line" "$key" "$(xml "$text")" "$(xml "$module")" "$*"
}

# one_file_messages LINES WRITER: msgs/msgs.xml, the inspection of the one
# source file of LINES lines, over the history database db/ and asking for
# the annotation report and status pages; the function WRITER writes its
# messages with m.
one_file_messages() {
  local lines=$1 writer=$2
  {
    printf '<?xml version="1.0"?>\n<All_Messages>\n'
    printf '  <Inspection_Record Library_File_Name="%s" Original_Library_File="%s"' "$work/project.lib" "$work/project.lib"
    printf ' Baseline="FALSE" Annotations="TRUE" Minimize_Screen_Output="TRUE" Logging_Output="FALSE"'
    printf ' Class_List="FALSE" Message_Status="TRUE" Race_Conditions="FALSE" Partial="FALSE" Degraded="FALSE"'
    printf ' Diffable="FALSE" Partition_Number="0" Partition_Count="0" Messages="NORMAL" Check_Count="10"'
    printf ' Start_Time="2026-12-12 07:00:00" Elapsed_Time="9" Version="4.2.1" Command_Line="analyze"'
    printf ' Auditra_Env_Var_Spelling="%s" Database_Path="%s" Num_Source_Files="1"' "$installation" "$work/db"
    printf ' Num_Source_Lines_Total="%s" Approx_Num_Source_Lines_Total="%s" Num_Class_Files_Included="1"/>\n' "$lines" "$lines"
    printf '  <BE_Messages File_Name="%s" Nick_Name="%s" Other_Nick_Name="Units" Package_Name="%s" Language_Name="ADA_LANGUAGE">\n' \
      "$(xml "$source_file")" "$(xml "$nick")" "$(xml "$package")"
    "$writer"
    printf '  </BE_Messages>\n</All_Messages>\n'
  } >"$work/msgs/msgs.xml"
}

# Runs trindle on the message folder, then check_report.js with the
# scenarios named (run.sh; exits 77 or, in CI, fails when it cannot run).
one_file_check() {
  local status=0
  "$trindle" "$work/msgs" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "trindle ended with status $status" >&2
    exit 1
  fi
  status=0
  bash "$here/run.sh" --report "$work/msgs/html" --scenarios "$1" || status=$?
  exit "$status"
}
