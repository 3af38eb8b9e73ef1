# What the whole-run benchmarks share: sourced by bench/*_run.sh and
# bench/report_load.sh once they have set `build` (the build directory) and
# `work` (the work directory).

# bench_setup PROGRAM...: makes the work directory and sets `work` to its
# full path, `bin` to the build's programs and `pin` to the taskset prefix
# that pins a program to CPU=N (by default the last CPU; empty when taskset
# is missing).  Ends the benchmark with status 2 unless every PROGRAM and
# the installation data are built.
bench_setup() {
  mkdir -p "$work"
  work=$(realpath "$work")
  bin=$build/bin
  local program ready=true names
  for program in "$@"; do [ -x "$bin/$program" ] || ready=false; done
  [ -d "$bin/data" ] || ready=false
  if ! $ready; then
    printf -v names '%s, ' "$@"
    echo "build ${names%, } and their data first (cmake --build $build)" >&2
    exit 2
  fi
  pin=()
  if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "${CPU:-$(($(nproc) - 1))}")
  fi
}

# Arithmetic on decimal figures.
calc() { awk "BEGIN { print $1 }"; }
# The smaller of two figures, the first when the second is empty.
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# generate DIR FILES MESSAGES SHIFT DAY DB SOURCES [ARGUMENT...]: a fresh
# message directory DIR of FILES source files of 200 lines with MESSAGES
# messages each, every line shifted by SHIFT, started on day DAY of January
# 2026, over the history database DB, the annotation report asked for when
# `annotations` is TRUE.  SOURCES=yes writes the sources into WORK_DIR/src;
# further arguments go to the generator.
generate() {
  local dir=$1 file_count=$2 message_count=$3 offset=$4 day=$5 db=$6 sources=$7
  shift 7
  local source_args=(--no-sources)
  [ "$sources" = yes ] && source_args=(--sources "$work/src")
  rm -rf "$dir"
  "$bin/generate_messages" --out "$dir" "${source_args[@]}" --source-prefix "$work/src" \
    --files "$file_count" --lines 200 --messages "$message_count" --shift "$offset" "$@" \
    --record Database_Path="$db" --record Output_Directory= --record Cutoff_Id= \
    --record Logging_Output=FALSE --record Minimize_Screen_Output=TRUE \
    --record Annotations="${annotations:-FALSE}" \
    --record Auditra_Env_Var_Spelling="$bin/data" \
    --record Library_File_Name="$work/project.lib" --record Original_Library_File="$work/project.lib" \
    --record "Start_Time=2026-01-$(printf %02d "$day") 07:00:00" >/dev/null
}

# An untimed run of trindle on DIR, as one of a history; a failure ends the
# benchmark.
untimed_run() {
  "$bin/trindle" "$1" >"$work/run.out" 2>&1 || {
    echo "trindle $1 failed:" >&2
    tail -3 "$work/run.out" >&2
    exit 1
  }
}

# write_rules_file N FILE: a patterns file of N rules that match no message
# of the generated inspections, each a SUPPRESSED rule whose text pattern is
# a plain text ("zz123q17") or a literal prefix ("zz123q18*"), before four
# rules that match some of them: a literal prefix, a pattern that begins
# with a wildcard, a check kind and a procedure name.
write_rules_file() {
  awk -v n="$1" 'function rule(level, attribute, pattern) {
      printf "<Message_Rule Matching_Probability=\"%s\"><Message_Pattern><String_Specifier Name_Of_String_Attribute=\"%s\" String_To_Match=\"%s\"/></Message_Pattern></Message_Rule>\n", level, attribute, pattern
    }
    BEGIN {
      print "<?xml version=\"1.0\"?>"
      print "<Message_Patterns>"
      for (i = 0; i < n; ++i) rule("SUPPRESSED", "Text", "zz123q" i (i % 2 == 0 ? "*" : ""))
      rule("HIGH", "Text", "index_*")
      rule("SUPPRESSED", "Text", "*&gt;= 0")
      rule("MEDIUM", "Check_Kind", "divide_by_zero_check")
      rule("NOT_AN_ERROR", "Method", "method1*")
      print "</Message_Patterns>"
    }' >"$2"
}
