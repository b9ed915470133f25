#!/usr/bin/env bash
# Plug-ins and hosts built against the 1.0.0 headers keep loading: every
# function and object the engine library exported then is exported still.
# The list is the library's defined dynamic symbols at 1.0.0 (nm -D
# --defined-only). Usage: abi_test.sh LIBRARY SYMBOL_LIST
set -euo pipefail
library=$1 list=$2
missing=$(comm -23 <(sort -u "$list") <(nm -D --defined-only "$library" | awk '{print $3}' | sort -u))
if [ -n "$missing" ]; then
  echo "FAIL: $library no longer exports what 1.0.0 did:" >&2
  echo "$missing" | c++filt >&2
  exit 1
fi
echo "all $(wc -l < "$list") symbols of 1.0.0 exported"
