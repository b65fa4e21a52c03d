#!/usr/bin/env bash
# tests/scripts/check_includes_test.sh CHECK: runs the include check CHECK
# (scripts/check-includes.sh) on tiny source trees in a temporary folder: a
# clean tree passes with no output; each planted wrong include (one or more
# per rule) fails with the planted file and line in the output; a tree with two
# wrong includes names both.
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Writes the clean tree into $1: every include here is allowed.
clean_tree() {
    local t=$1
    mkdir -p "$t"/{kube_svc/store,config,types,util,update,components,main}
    mkdir -p "$t"/views/{log/save,pods}
    printf '#pragma once\n#include "platform/base/result.h"\n' >"$t/types/query.h"
    printf '#include "types/query.h"\n' >"$t/util/time.h"
    printf '#include "util/time.h"\n#include "types/query.h"\n' >"$t/kube_svc/store/log_store.h"
    printf '#include "kube_svc/store/log_store.h"\n#include <vector>\n' >"$t/config/config.cpp"
    printf '#include "config/config.h"\n' >"$t/update/update_check.cpp"
    printf '#include "kube_svc/store/log_store.h"\n#include "update/update_check.h"\n' \
        >"$t/components/table.cpp"
    printf '#include "views/list_filter.h"\n' >"$t/views/list_filter.cpp"
    printf '#include "views/log/save/save.h"\n#include "components/table.h"\n' \
        >"$t/views/log/log_view.cpp"
    printf '#include "views/log/save/save.h"\n' >"$t/views/log/save/save.cpp"
    printf '#include "views/list_filter.h"\n#include "types/query.h"\n' >"$t/views/pods/pods.cpp"
    printf '#include "views/log/log_view.h"\n#include "views/pods/pods.h"\n' >"$t/main/frame.cpp"
}

# Expects CHECK to fail on tree $1 and to name each of the other arguments
# (file:line under the tree) in its output.
expect_failure() {
    local t=$1
    shift
    local out rc=0
    out=$("$check" "$t" 2>&1) || rc=$?
    if [[ $rc -ne 1 ]]; then
        echo "FAIL: exit $rc, not 1, for $*"
        failures=$((failures + 1))
        return
    fi
    for place in "$@"; do
        if [[ $out != *"$t/$place: includes"* ]]; then
            echo "FAIL: $place not named in: $out"
            failures=$((failures + 1))
        fi
    done
}

# Plants `#include "$3"` as a new last line of file $2 in a fresh clean tree
# named $1 and expects the check to name that line.
plant() {
    local t=$work/$1 file=$2 target=$3
    clean_tree "$t"
    touch "$t/$file"
    printf '#include "%s"\n' "$target" >>"$t/$file"
    expect_failure "$t" "$file:$(wc -l <"$t/$file")"
}

clean_tree "$work/clean"
if ! out=$("$check" "$work/clean" 2>&1) || [[ -n $out ]]; then
    echo "FAIL: the clean tree does not pass: $out"
    failures=$((failures + 1))
fi

plant kube_svc_views kube_svc/store/log_store.h views/log/log_view.h
plant config_main config/config.cpp main/frame.h
plant types_components types/query.h components/table.h
plant util_update util/time.h update/update_check.h
plant components_views components/table.cpp views/pods/pods.h
plant view_other_view views/pods/pods.cpp views/log/log_view.h
plant shared_view_file views/list_filter.cpp views/pods/pods.h
plant save_log_view views/log/save/save.cpp views/pods/pods.h

# Spacing inside the directive does not hide an include.
clean_tree "$work/spaced"
printf '  #  include   "main/frame.h"\n' >>"$work/spaced/util/time.h"
expect_failure "$work/spaced" util/time.h:2

# Two wrong includes in one tree: both are named.
clean_tree "$work/two"
printf '#include "views/log/log_view.h"\n' >>"$work/two/types/query.h"
printf '#include "views/log/log_view.h"\n' >>"$work/two/components/table.cpp"
expect_failure "$work/two" types/query.h:3 components/table.cpp:3

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "include check: clean tree passes, every planted include fails"
