#!/usr/bin/env bash
# Rule: kube_svc/, config/, types/ and util/ include nothing from views/, main/, components/ or update/; components/ includes nothing from views/; a file under views/ includes from a views/ subfolder only if it lies in that subfolder (views/*.h are shared).
#
# scripts/check-includes.sh [SOURCE_ROOT]: checks the quoted includes of the
# .h and .cpp files under SOURCE_ROOT (log_viewer/src when none is given)
# against the rule above. Prints file:line, the include and the rule broken for
# every wrong include and exits with 1 when there is one.
set -euo pipefail

if [[ $# -gt 0 ]]; then
    root=${1%/}
else
    cd "$(dirname "$0")/.."
    root=log_viewer/src
fi
if [[ ! -d $root ]]; then
    echo "check-includes: no folder $root" >&2
    exit 2
fi

LOWER_RULE="kube_svc/, config/, types/ and util/ include nothing from views/, main/, components/ or update/"
COMPONENTS_RULE="components/ includes nothing from views/"
VIEWS_RULE="a file under views/ includes from a views/ subfolder only if it lies in that subfolder"

broken=0
# Prints one broken rule: file:line, what it includes, the rule.
report() {
    echo "$root/$1:$2: includes \"$3\": $4"
    broken=1
}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r hit; do
    # grep prints ROOT/FILE:LINE:TEXT.
    rest=${hit#"$root"/}
    file=${rest%%:*}
    rest=${rest#*:}
    line=${rest%%:*}
    text=${rest#*:}
    [[ $text =~ $include_re ]] || continue
    target=${BASH_REMATCH[1]}
    case ${file%%/*} in
    kube_svc | config | types | util)
        case ${target%%/*} in
        views | main | components | update) report "$file" "$line" "$target" "$LOWER_RULE" ;;
        esac
        ;;
    components)
        [[ $target == views/* ]] && report "$file" "$line" "$target" "$COMPONENTS_RULE"
        ;;
    views)
        if [[ $target == views/*/* ]]; then
            folder=${target#views/}
            folder=views/${folder%%/*}
            [[ $file == "$folder"/* ]] || report "$file" "$line" "$target" "$VIEWS_RULE"
        fi
        ;;
    esac
done < <(grep -rnE --include='*.h' --include='*.cpp' "$include_re" "$root" | LC_ALL=C sort -t: -k1,1 -k2,2n)

if [[ $broken -ne 0 ]]; then
    echo "check-includes: wrong includes under $root (rule at the top of $0)" >&2
fi
exit "$broken"
