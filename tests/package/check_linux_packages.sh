#!/usr/bin/env bash
# Checks the Linux packages of a build: the tar.gz holds exactly the files we
# ship and a project builds against the library unpacked from it; the .deb
# holds the same files under /usr and names the libraries the tool needs; the
# tool of each holds the text "morlek2queltdataloader VERSION".
#
#   check_linux_packages.sh BUILD_DIR
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
name=morlek2queltdataloader-$version-Linux
tarball=$build/$name.tar.gz
deb=$build/morlek2queltdataloader_${version}_amd64.deb
[ -f "$tarball" ] || fail "no $tarball"
[ -f "$deb" ] || fail "no $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_files="bin/morlek2queltdataloader
include/ossupport/OSCore.h
include/ossupport/OSFiles.h
include/ossupport/OSMisc.h
include/ossupport/TextFileHelpers.h
lib/cmake/ossupport/ossupportConfig.cmake
lib/cmake/ossupport/ossupportConfigVersion.cmake
lib/cmake/ossupport/ossupportTargets-release.cmake
lib/cmake/ossupport/ossupportTargets.cmake
lib/libossupport.a
share/doc/morlek2queltdataloader/README.md
share/doc/morlek2queltdataloader/examples/navigation_log.csv
share/man/man1/morlek2queltdataloader.1"

tar -xzf "$tarball" -C "$work"
[ -d "$work/$name" ] || fail "the tar.gz does not unpack into $name/"
files=$(cd "$work/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the tar.gz holds:
$files
expected:
$expected_files"
grep -q "^\.TH MORLEK2QUELTDATALOADER 1 .*\"morlek2queltdataloader $version\"" \
    "$work/$name/share/man/man1/morlek2queltdataloader.1" ||
    fail "the manual page does not name version $version"

# The unpacked tarball stands where it was never installed: the package must
# find its files relative to itself.
cmake -DINSTALLED_PREFIX="$work/$name" -DCONSUMER_SOURCE_DIR="$source_dir/tests/package/consumer" \
    -DPROJECT_VERSION="$version" -DCONFIG=Release -P "$source_dir/tests/package/install_and_consume.cmake" ||
    fail "a project does not build against the unpacked tar.gz"

deb_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$deb_files" = "$expected_files" ] || fail "the .deb holds:
$deb_files
expected under /usr:
$expected_files"
dpkg-deb -x "$deb" "$work/deb"
for tool in "$work/$name/bin/morlek2queltdataloader" "$work/deb/usr/bin/morlek2queltdataloader"; do
    # grep reads to the end: quitting at the first match would fail the pipe.
    strings -a "$tool" | grep -xF "morlek2queltdataloader $version" >/dev/null ||
        fail "${tool#"$work/"} does not hold the text 'morlek2queltdataloader $version'"
done

depends=$(dpkg-deb --field "$deb" Depends)
case "$depends" in
*libc6*) ;;
*) fail "the .deb does not depend on libc6 (Depends: '$depends'); is dpkg-shlibdeps installed?" ;;
esac

echo "Linux packages of $version: tar.gz and .deb hold the expected files; a project builds against the tar.gz"
