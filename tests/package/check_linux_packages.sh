#!/usr/bin/env bash
# Checks the Linux packages of a build. The tar.gz holds exactly the files we
# ship, and a project builds against the library unpacked from it. The two
# .debs, the tool and its -dev package, hold their files under /usr as Debian
# lays them out, with the control fields, copyright, changelog and gzipped
# manual page that Debian asks for; a project builds against the library
# unpacked from them; lintian, when installed, has nothing to warn about.
# The tool of each holds the text "morlek2queltdataloader VERSION". In both,
# the tool needs no C++ runtime of the machine and no newer C library
# than the README states, and outside the project's namespaces (m2q,
# ossupport) the installed archives define only the functions and data that
# the installed headers declare.
#
#   check_linux_packages.sh BUILD_DIR
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The newest glibc the tool may need: the README's figure.
max_glibc=2.35

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
name=morlek2queltdataloader-$version-Linux
tarball=$build/$name.tar.gz
[ -f "$tarball" ] || fail "no $tarball"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect_same WHAT ACTUAL EXPECTED
expect_same() {
    [ "$2" = "$3" ] || fail "$1:
$2
expected:
$3"
}

# The C++ runtime is linked in; of the C library only symbol versions up to
# max_glibc are asked for.
check_tool_runtime() {
    local tool=$1
    local libraries versions newest
    libraries=$(ldd "$tool")
    if printf '%s\n' "$libraries" | grep -E 'libstdc\+\+|libgcc_s'; then
        fail "$tool needs the machine's C++ runtime"
    fi
    versions=$(objdump -T "$tool" | grep -o '(\(GLIBC\|GLIBCXX\|CXXABI\|GCC\)_[0-9.]*)' | tr -d '()' | sort -u)
    if printf '%s\n' "$versions" | grep -v '^GLIBC_'; then
        fail "$tool asks for symbol versions of the C++ runtime"
    fi
    newest=$(printf '%s\n' "$versions" | sed 's/^GLIBC_//' | sort -V | tail -1)
    [ "$(printf '%s\n' "$newest" "$max_glibc" | sort -V | tail -1)" = "$max_glibc" ] ||
        fail "$tool needs glibc $newest, newer than the $max_glibc the README states"
    echo "$newest"
}

# Files of the manual page as installed, gzipped, naming the version.
check_manual_page() {
    gzip -t "$1" || fail "$1 is not gzipped"
    zcat "$1" | grep -q "^\.TH MORLEK2QUELTDATALOADER 1 .*\"morlek2queltdataloader $version\"" ||
        fail "the manual page does not name version $version"
}

# The names the installed headers in DIR declare at their top level, one a
# line: a function's (the word before its first '(') or an array's (before
# '['). Lines that go on a declaration, comments and members are indented.
declared_names() {
    sed -n 's/^[A-Za-z_][A-Za-z0-9_ *&:<>,]*[ *&]\([A-Za-z_][A-Za-z0-9_]*\) *[([].*/\1/p' "$1"/*.h |
        LC_ALL=C sort -u
}

# check_archive_symbols ARCHIVE HEADER_DIR: every external symbol the archive
# defines, demangled, is in m2q:: or ossupport::, or is a name the headers
# declare; template instantiations and weak symbols count as well. Prints how
# many the archive defines, and how many of them are public.
check_archive_symbols() {
    local archive=$1 headers=$2
    local symbols names outside undeclared
    symbols=$(nm -C --defined-only --extern-only "$archive" |
        awk 'NF >= 3 && $2 ~ /^[A-Zuiv]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | LC_ALL=C sort -u)
    [ -n "$symbols" ] || fail "nm lists no symbol in $archive"
    names=$(declared_names "$headers")
    # What stands before a function's parameters: the return type of a
    # template's instantiation, then the qualified name.
    outside=$(printf '%s\n' "$symbols" | awk '{ head = $0; i = index(head, "("); if (i) head = substr(head, 1, i - 1);
        if (head !~ /(^|[ *&])(m2q|ossupport)::/) print head }')
    undeclared=$(printf '%s\n' "$outside" | grep -vxF -f <(printf '%s\n' "$names") || true)
    [ -z "$undeclared" ] || fail "${archive#"$work/"} defines names outside the project's namespaces that no installed header declares:
$undeclared"
    echo "$(printf '%s\n' "$symbols" | wc -l) symbols, $(printf '%s\n' "$outside" | grep -c .) public"
}

# ----- tar.gz
expected_files="bin/morlek2queltdataloader
include/ossupport/OSCore.h
include/ossupport/OSExport.h
include/ossupport/OSFiles.h
include/ossupport/OSMisc.h
include/ossupport/QueltConversion.h
include/ossupport/TextFileHelpers.h
lib/cmake/ossupport/ossupportConfig.cmake
lib/cmake/ossupport/ossupportConfigVersion.cmake
lib/cmake/ossupport/ossupportTargets-release.cmake
lib/cmake/ossupport/ossupportTargets.cmake
lib/libossupport.a
lib/libossupport_converter.a
share/doc/morlek2queltdataloader/README.md
share/doc/morlek2queltdataloader/examples/navigation_log.csv
share/man/man1/morlek2queltdataloader.1.gz"

tar -xzf "$tarball" -C "$work"
[ -d "$work/$name" ] || fail "the tar.gz does not unpack into $name/"
files=$(cd "$work/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expect_same "the tar.gz holds" "$files" "$expected_files"
check_manual_page "$work/$name/share/man/man1/morlek2queltdataloader.1.gz"
glibc=$(check_tool_runtime "$work/$name/bin/morlek2queltdataloader")
symbols_support=$(check_archive_symbols "$work/$name/lib/libossupport.a" "$work/$name/include/ossupport")
symbols_converter=$(check_archive_symbols "$work/$name/lib/libossupport_converter.a" "$work/$name/include/ossupport")

# The unpacked tarball stands where it was never installed: the package must
# find its files relative to itself.
cmake -DINSTALLED_PREFIX="$work/$name" -DCONSUMER_SOURCE_DIR="$source_dir/tests/package/consumer" \
    -DPROJECT_VERSION="$version" -DCONFIG=Release -P "$source_dir/tests/package/install_and_consume.cmake" ||
    fail "a project does not build against the unpacked tar.gz"

# ----- .debs
# The one .deb of PACKAGE for this version, whatever its Debian revision.
find_deb() {
    local found
    found=$(find "$build" -maxdepth 1 -name "$1_${version}-*_amd64.deb")
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] || fail "not one .deb of $1 $version in $build: $found"
    echo "$found"
}

# control_field DEB FIELD: the field's value, continuation lines included.
control_field() {
    dpkg-deb -I "$1" control | awk -v field="$2" '
        /^[^ ]/ { on = (index($0, field ": ") == 1); if (on) print substr($0, length(field) + 3); next }
        on { print }'
}

# check_deb DEB PACKAGE EXPECTED_FILES: control fields, owners and modes,
# and the files every package carries for Debian.
check_deb() {
    local deb=$1 package=$2 expected=$3
    local deb_version listing files mode_errors changelog
    [ "$(control_field "$deb" Package)" = "$package" ] || fail "$deb is not package $package"
    deb_version=$(control_field "$deb" Version)
    case "$deb_version" in
    "$version"-[0-9]*) ;;
    *) fail "$package has version '$deb_version', not $version with a Debian revision" ;;
    esac
    [ "$(control_field "$deb" Architecture)" = amd64 ] || fail "$package is not for amd64"
    control_field "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' ||
        fail "$package's Maintainer has no contact address: '$(control_field "$deb" Maintainer)'"
    [ -n "$(control_field "$deb" Section)" ] || fail "$package has no Section"
    # The first line is the synopsis; an extended description follows it.
    [ "$(control_field "$deb" Description | wc -l)" -ge 3 ] ||
        fail "$package has no extended Description"

    listing=$(dpkg-deb -c "$deb")
    files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
    expect_same "$package holds under /usr" "$files" "$expected"
    # Owned by root; programs 755, everything else 644, folders 755.
    mode_errors=$(printf '%s\n' "$listing" | awk '
        $2 != "root/root" { print; next }
        $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
        $6 ~ /\/bin\// { if ($1 != "-rwxr-xr-x") print; next }
        $1 != "-rw-r--r--" { print }')
    [ -z "$mode_errors" ] || fail "$package has files of the wrong owner or mode:
$mode_errors"

    dpkg-deb -x "$deb" "$work/deb"
    head -1 "$work/deb/usr/share/doc/$package/copyright" |
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "$package's copyright is not in Debian's machine-readable format"
    changelog=$work/deb/usr/share/doc/$package/changelog.Debian.gz
    gzip -t "$changelog" || fail "$package's changelog.Debian.gz is not gzipped"
    # Each package's changelog starts with the source package and the version.
    zcat "$changelog" | head -1 | grep -q "^morlek2queltdataloader ($deb_version) " ||
        fail "$package's changelog does not start with version $deb_version: $(zcat "$changelog" | head -1)"
}

deb=$(find_deb morlek2queltdataloader)
check_deb "$deb" morlek2queltdataloader "bin/morlek2queltdataloader
share/doc/morlek2queltdataloader/README.md
share/doc/morlek2queltdataloader/changelog.Debian.gz
share/doc/morlek2queltdataloader/copyright
share/doc/morlek2queltdataloader/examples/navigation_log.csv
share/lintian/overrides/morlek2queltdataloader
share/man/man1/morlek2queltdataloader.1.gz"
check_manual_page "$work/deb/usr/share/man/man1/morlek2queltdataloader.1.gz"
deb_glibc=$(check_tool_runtime "$work/deb/usr/bin/morlek2queltdataloader")
for tool in "$work/$name/bin/morlek2queltdataloader" "$work/deb/usr/bin/morlek2queltdataloader"; do
    # grep reads to the end: quitting at the first match would fail the pipe.
    strings -a "$tool" | grep -xF "morlek2queltdataloader $version" >/dev/null ||
        fail "${tool#"$work/"} does not hold the text 'morlek2queltdataloader $version'"
done
depends=$(control_field "$deb" Depends)
case "$depends" in
*"libc6 (>= $deb_glibc)"*) ;;
*) fail "the .deb does not depend on libc6 (>= $deb_glibc) (Depends: '$depends'); is dpkg-shlibdeps installed?" ;;
esac

dev_deb=$(find_deb morlek2queltdataloader-dev)
check_deb "$dev_deb" morlek2queltdataloader-dev "include/ossupport/OSCore.h
include/ossupport/OSExport.h
include/ossupport/OSFiles.h
include/ossupport/OSMisc.h
include/ossupport/QueltConversion.h
include/ossupport/TextFileHelpers.h
lib/$multiarch/cmake/ossupport/ossupportConfig.cmake
lib/$multiarch/cmake/ossupport/ossupportConfigVersion.cmake
lib/$multiarch/cmake/ossupport/ossupportTargets-release.cmake
lib/$multiarch/cmake/ossupport/ossupportTargets.cmake
lib/$multiarch/libossupport.a
lib/$multiarch/libossupport_converter.a
share/doc/morlek2queltdataloader-dev/changelog.Debian.gz
share/doc/morlek2queltdataloader-dev/copyright
share/lintian/overrides/morlek2queltdataloader-dev"

for archive in libossupport.a libossupport_converter.a; do
    check_archive_symbols "$work/deb/usr/lib/$multiarch/$archive" "$work/deb/usr/include/ossupport" >/dev/null
done

# Both packages unpacked together are /usr as apt would leave it.
cmake -DINSTALLED_PREFIX="$work/deb/usr" -DLIBDIR="lib/$multiarch" \
    -DCONSUMER_SOURCE_DIR="$source_dir/tests/package/consumer" \
    -DPROJECT_VERSION="$version" -DCONFIG=Release -P "$source_dir/tests/package/install_and_consume.cmake" ||
    fail "a project does not build against the unpacked .debs"

if command -v lintian >/dev/null; then
    # Tags we keep are overridden in the packages, each with its reason.
    lintian --fail-on error,warning --display-info "$deb" "$dev_deb" ||
        fail "lintian reports errors or warnings"
    lint="lintian passes"
else
    lint="lintian not installed, not run"
fi

echo "Linux packages of $version: tar.gz and both .debs hold the expected files, the tool needs glibc $glibc" \
    "and no C++ runtime, a project builds against the tar.gz and the .debs; libossupport.a defines" \
    "$symbols_support, libossupport_converter.a $symbols_converter, each public one declared; $lint"
