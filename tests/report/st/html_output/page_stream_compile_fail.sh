#!/bin/bash
# Compiles page_stream_compile_fail.cc once per case: case 0 must compile,
# every other case must fail, and fail for its own reason (the compiler's
# message names it, in g++'s or clang's words: an extended regular
# expression), so a broken include path cannot pass for a rejection.
# Usage: page_stream_compile_fail.sh <c++ compiler> <src dir>
set -u
compiler=$1
src=$2
here=$(dirname "$0")
compile() {
    "$compiler" -std=c++20 -fsyntax-only -I"$src/foundation" -I"$src/report" -DCASE="$1" \
        "$here/page_stream_compile_fail.cc" 2>&1
}
status=0
if ! out=$(compile 0); then
    echo "case 0 (the sound writer) does not compile:"; echo "$out"; exit 1
fi
expect() {  # case, text the compiler's message must hold
    if out=$(compile "$1"); then
        echo "case $1 compiles but must not"; status=1
    elif ! grep -qE -- "$2" <<<"$out"; then
        echo "case $1 fails, but not with \"$2\":"; echo "$out" | head -20; status=1
    else
        echo "case $1 rejected: $2"
    fi
}
expect 1 "no matching (member )?function"
expect 2 "no matching (member )?function"
expect 3 "no matching (member )?function"
expect 4 "no matching (member )?function"
expect 5 "a hole of the template names no value"
expect 6 "a value fills no hole of the template"
expect 7 "not (usable in )?a constant expression"
expect 8 "no matching (member )?function"
expect 9 "no matching (member )?function"
expect 10 "no member named"
exit $status
