#!/usr/bin/env bash
# Checks a Windows binary the way a host machine without MinGW sees it.
#   tests/windows/check-pe.sh [--exports NAME,NAME...] FILE
# Fails when FILE is not a 64-bit PE, imports any DLL that is not part of Windows itself
# (a MinGW runtime DLL, GLEW, ...), or, with --exports, exports anything but exactly NAMEs.
set -euo pipefail

# DLLs every Windows 10+ installation carries. Compare lower-case; a trailing * is a prefix.
system_dlls=(kernel32.dll user32.dll gdi32.dll opengl32.dll advapi32.dll shell32.dll ole32.dll
             msvcrt.dll ucrtbase.dll 'api-ms-win-crt-*')

expected=""
check_exports=0
if [[ "${1:-}" == "--exports" ]]; then
    expected=$2
    check_exports=1
    shift 2
fi
file=${1:?usage: check-pe.sh [--exports NAME,NAME...] FILE}
name=$(basename "$file")

dump=$(x86_64-w64-mingw32-objdump -p "$file") || { echo "$name: objdump cannot read it"; exit 1; }

failed=0
fail() { echo "$name: $*"; failed=1; }

grep -q 'file format pei-x86-64' <<<"$dump" || fail "not a 64-bit PE image"

while read -r dll; do
    [[ -n "$dll" ]] || continue
    lower=${dll,,}
    ok=0
    for allowed in "${system_dlls[@]}"; do
        # shellcheck disable=SC2053  # the allowlist entries are patterns
        [[ "$lower" == $allowed ]] && ok=1 && break
    done
    ((ok)) || fail "imports $dll, which is not a Windows system DLL"
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort -u)

if ((check_exports)); then
    # Entries of the name table look like "[   0] plugMain" (older binutils) or
    # "[   0] +base[   1] 0000 plugMain"; the name is the last field either way.
    actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                  on && /^[[:space:]]*$/ { on = 0 }
                  on { print $NF }' <<<"$dump" | sort)
    want=$(tr ',' '\n' <<<"$expected" | sed '/^$/d' | sort)
    if [[ "$actual" != "$want" ]]; then
        fail "exports [$(paste -sd, <<<"$actual")], expected exactly [$(paste -sd, <<<"$want")]"
    fi
fi

((failed == 0)) && echo "$name: imports only Windows system DLLs$( ((check_exports)) && echo ", exports exactly $expected")"
exit "$failed"
