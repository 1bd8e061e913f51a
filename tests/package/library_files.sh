# Sourced by the package checks: the files of the ossupport library as every
# package installs them, one a line, under the library folder given.
#
#   library_files LIBDIR
library_files() {
    local libdir=$1
    local header
    for header in OSCore.h OSExport.h OSFiles.h OSMisc.h QueltConversion.h TextFileHelpers.h; do
        echo "include/ossupport/$header"
    done
    echo "$libdir/cmake/ossupport/ossupportConfig.cmake
$libdir/cmake/ossupport/ossupportConfigVersion.cmake
$libdir/cmake/ossupport/ossupportTargets-release.cmake
$libdir/cmake/ossupport/ossupportTargets.cmake
$libdir/libossupport.a
$libdir/libossupport_converter.a
$libdir/pkgconfig/ossupport-converter.pc
$libdir/pkgconfig/ossupport.pc"
}
