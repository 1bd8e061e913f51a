#!/usr/bin/env bash
# Checks the Windows zip: it holds the tool, the README, the licence and the
# sample log, the tool needs no MinGW runtime DLL, carries the project's
# version in its version resource and as text, takes UTF-8 file names, and
# under Wine it converts the sample log to the same bytes as the Linux tool,
# with CR LF where Linux writes LF. The developers' zip beside it (-dev.zip)
# holds the static libraries, headers, CMake package, pkg-config files, the
# UTF-8 manifest object and the licence; a project built with MinGW against
# it runs under Wine and converts a log with a non-ASCII name to the tool's
# bytes. The project's version is read from the CMakeCache.txt beside the zip.
#
#   check_windows_zip.sh WINDOWS_ZIP LINUX_TOOL
#
# WINEPREFIX is used as set; without it a throwaway prefix is made.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: $0 WINDOWS_ZIP LINUX_TOOL"
zip=$(realpath "$1")
linux_tool=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
# shellcheck source=library_files.sh
. "$source_dir/tests/package/library_files.sh"
wine=${WINE:-/usr/lib/wine/wine64}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
windres=${WINDRES:-x86_64-w64-mingw32-windres}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$zip")/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || fail "no project version in $(dirname "$zip")/CMakeCache.txt"
[ "$(basename "$zip")" = "morlek2queltdataloader-$version-win64.zip" ] ||
    fail "the zip's name does not carry version $version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$work/wineprefix}

(cd "$work" && cmake -E tar xf "$zip")
top="$work/$(basename "$zip" .zip)"
[ -d "$top" ] || fail "the zip does not unpack into $(basename "$top")/"

expected_files="LICENSE
README.md
bin/morlek2queltdataloader.exe
examples/navigation_log.csv"
files=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the zip holds:
$files
expected:
$expected_files"
cmp "$top/examples/navigation_log.csv" "$source_dir/examples/navigation_log.csv" ||
    fail "the zip's sample log differs from examples/navigation_log.csv"
cmp "$top/LICENSE" "$source_dir/LICENSE" || fail "the zip's LICENSE differs from ours"

exe="$top/bin/morlek2queltdataloader.exe"
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
# The MinGW runtime DLLs are all named lib*.dll; Windows ships none of them.
runtime_dlls=$(printf '%s\n' "$dlls" | grep -i '^lib' || true)
# shellcheck disable=SC2086 # one word per DLL
[ -z "$runtime_dlls" ] || fail "the tool needs DLLs that Windows does not ship:" $runtime_dlls

# The version resource, as Explorer shows it, read back from the executable.
resources=$("$windres" -i "$exe" -O rc) || fail "$windres cannot read the tool's resources"
IFS=. read -r major minor patch tweak <<<"$version"
numbers="${major:-0}, ${minor:-0}, ${patch:-0}, ${tweak:-0}"
for field in FILEVERSION PRODUCTVERSION; do
    grep -q "^ *$field $numbers\$" <<<"$resources" ||
        fail "the version resource's $field is not $numbers"
done
for field in "ProductName:morlek2queltdataloader" "FileVersion:$version" "ProductVersion:$version"; do
    grep -qF "VALUE \"${field%%:*}\", \"${field#*:}\"" <<<"$resources" ||
        fail "the version resource's ${field%%:*} is not ${field#*:}"
done
grep -q 'VALUE "FileDescription", "[^"]' <<<"$resources" ||
    fail "the version resource has no FileDescription"
grep -q '>UTF-8</activeCodePage>' <<<"$resources" ||
    fail "the tool's manifest does not make UTF-8 its code page"
# grep reads to the end: quitting at the first match would fail the pipe.
strings -a "$exe" | grep -xF "morlek2queltdataloader $version" >/dev/null ||
    fail "the tool does not hold the text 'morlek2queltdataloader $version'"

# Runs a tool on a copy of the zip's sample log in a folder of its own, under
# the name given, and expects the output under the name derived from it.
convert() {
    local name=$1
    local log=$2
    local dir="$work/$name"
    shift 2
    mkdir "$dir"
    cp "$top/examples/navigation_log.csv" "$dir/$log"
    local rc=0
    (cd "$dir" && "$@" "$log" </dev/null >stdout.txt 2>stderr.txt) || rc=$?
    [ "$rc" -eq 0 ] || fail "the $name run exited with $rc: $(cat "$dir/stdout.txt" "$dir/stderr.txt")"
    [ -f "$dir/${log%.csv}_queltdataloader.csv" ] || fail "the $name run wrote no output file"
}
convert linux navigation_log.csv "$linux_tool"
convert windows navigation_log.csv "$wine" "$exe"
# A name outside the ANSI code page of Western European systems (1252).
convert windows-unicode 日本.csv "$wine" "$exe"
cmp "$work/windows/navigation_log_queltdataloader.csv" "$work/windows-unicode/日本_queltdataloader.csv" ||
    fail "the Windows tool converts 日本.csv differently"

out=navigation_log_queltdataloader.csv
lines=$(wc -l <"$work/linux/$out")
[ "$lines" -gt 0 ] || fail "the Linux tool wrote no line"
grep -q "^Found $lines positions\.$" "$work/linux/stdout.txt" ||
    fail "the Linux tool did not report $lines positions"

# Same bytes once every LF of the Linux files is written as CR LF.
for file in "$out" stdout.txt; do
    perl -pe 's/\n/\r\n/' "$work/linux/$file" >"$work/expected-$file"
    if ! cmp "$work/expected-$file" "$work/windows/$file"; then
        diff <(tr -d '\r' <"$work/windows/$file") "$work/linux/$file" | head -20 >&2 || true
        fail "the Windows $file differs from the Linux one"
    fi
done

# ----- the developers' zip, unpacked apart from the user's
dev_zip=${zip%.zip}-dev.zip
[ -f "$dev_zip" ] || fail "no $dev_zip beside $zip"
mkdir "$work/dev"
(cd "$work/dev" && cmake -E tar xf "$dev_zip")
# It unpacks into the same folder as the user's zip, so that both together
# make one tree.
dev_top="$work/dev/$(basename "$top")"
[ -d "$dev_top" ] || fail "the developers' zip does not unpack into $(basename "$top")/"
expected_dev_files=$({
    echo "LICENSE
lib/ossupport/objects-Release/m2q_utf8_code_page/platform/win32/Utf8CodePage.rc.res"
    library_files lib
} | LC_ALL=C sort)
files=$(cd "$dev_top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_dev_files" ] || fail "the developers' zip holds:
$files
expected:
$expected_dev_files"
cmp "$dev_top/LICENSE" "$source_dir/LICENSE" || fail "the developers' zip's LICENSE differs from ours"

# The consumer project, cross-built with MinGW against the unpacked zip alone.
# The toolchain looks for packages in the MinGW tree only; the package's
# folder is named outright.
cp -r "$source_dir/tests/package/consumer" "$work/consumer-src"
cmake -S "$work/consumer-src" -B "$work/consumer-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -Dossupport_DIR="$dev_top/lib/cmake/ossupport" -DOSSUPPORT_REQUESTED_VERSION="$version" \
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/consumer-configure.txt" 2>&1 ||
    fail "the consumer does not configure against the developers' zip: $(cat "$work/consumer-configure.txt")"
cmake --build "$work/consumer-build" >"$work/consumer-build.txt" 2>&1 ||
    fail "the consumer does not build against the developers' zip: $(cat "$work/consumer-build.txt")"
"$windres" -i "$work/consumer-build/quelt_consumer.exe" -O rc | grep -q '>UTF-8</activeCodePage>' ||
    fail "the consumer built on the developers' zip has no UTF-8 manifest"
consumer_out=$("$wine" "$work/consumer-build/ossupport_consumer.exe" </dev/null | tr -d '\r') ||
    fail "the consumer built on the developers' zip failed: $consumer_out"
grep -qx 'array: 0 non-zero at start, sum 180' <<<"$consumer_out" ||
    fail "the consumer built on the developers' zip said: $consumer_out"

# A log under a name outside the ANSI code page, opened and written by a
# program built on the library, converts to the tool's bytes.
probe="$work/probe"
mkdir "$probe"
cp "$top/examples/navigation_log.csv" "$probe/日本_probe.csv"
rc=0
(cd "$probe" && "$wine" "$work/consumer-build/quelt_consumer.exe" 日本_probe.csv 日本_stream.csv 日本_lines.csv \
    </dev/null >stdout.txt 2>stderr.txt) || rc=$?
[ "$rc" -eq 0 ] || fail "quelt_consumer on 日本_probe.csv exited with $rc: $(cat "$probe/stdout.txt" "$probe/stderr.txt")"
for converted in stream lines; do
    [ -f "$probe/日本_$converted.csv" ] || fail "quelt_consumer wrote no 日本_$converted.csv: $(ls "$probe")"
    cmp "$probe/日本_$converted.csv" "$work/windows/$out" ||
        fail "quelt_consumer's $converted output of 日本_probe.csv differs from the Windows tool's"
done

# The C consumer, built by MinGW's C compiler against the same zip, does too.
cp -r "$source_dir/tests/package/c_consumer" "$work/c-consumer-src"
cmake -S "$work/c-consumer-src" -B "$work/c-consumer-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -Dossupport_DIR="$dev_top/lib/cmake/ossupport" \
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/c-consumer-configure.txt" 2>&1 ||
    fail "the C consumer does not configure against the developers' zip: $(cat "$work/c-consumer-configure.txt")"
cmake --build "$work/c-consumer-build" >"$work/c-consumer-build.txt" 2>&1 ||
    fail "the C consumer does not build against the developers' zip: $(cat "$work/c-consumer-build.txt")"
rc=0
(cd "$probe" && "$wine" "$work/c-consumer-build/quelt_consumer_c.exe" 日本_probe.csv 日本_c_stream.csv \
    日本_c_lines.csv </dev/null >c_stdout.txt 2>c_stderr.txt) || rc=$?
[ "$rc" -eq 0 ] || fail "quelt_consumer_c on 日本_probe.csv exited with $rc: $(cat "$probe/c_stdout.txt" "$probe/c_stderr.txt")"
for converted in c_stream c_lines; do
    cmp "$probe/日本_$converted.csv" "$work/windows/$out" ||
        fail "quelt_consumer_c's $converted output of 日本_probe.csv differs from the Windows tool's"
done

echo "Windows zip of $version: $lines positions converted, identical to Linux but for line ends;" \
    "a UTF-8 file name converts; version resource and text name $version;" \
    "a C++ and a C program built with MinGW on the developers' zip convert 日本_probe.csv as the tool does"
