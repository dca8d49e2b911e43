#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Installation and the Debian package. Installs the linux preset's build into
# a temporary prefix, moves it, and runs the installed qel-render, qel-farm
# and Python module from / with the repository out of reach (hidden under an
# empty mount where that is allowed); then packs the .deb (cpack -G DEB),
# checks its name, fields and files and has lintian check it (any error or
# warning fails); as root it installs the package with apt, runs what it
# installed, purges it and checks that nothing of it is left. Run by
# scripts/test-all.sh after the Linux suites; works on its own too.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
jobs=$(nproc)

# The OpenFX sources: the copy beside the repository where there is one
# (machines without network access, CI among them), else CMake fetches the
# same commit.
openfx_args=()
if [ -d ../shared/third_party/openfx ]; then
    openfx_args=("-DFETCHCONTENT_SOURCE_DIR_OPENFX=$(cd ../shared/third_party/openfx && pwd)")
fi

fail() {
    echo "install: $*" >&2
    exit 1
}

# The version is the effect's: kEffectVersion in host/effect_info.h, packed
# as major << 19 | minor << 15 | bugfix << 11 | stage << 9 | build.
packed=$(sed -n 's/.*kEffectVersion = \(0x[0-9A-Fa-f]*\);.*/\1/p' host/effect_info.h)
[ -n "$packed" ] || fail "no kEffectVersion in host/effect_info.h"
version="$((packed >> 19)).$(((packed >> 15) & 15)).$(((packed >> 11) & 15))"

if [ ! -f build/linux/CMakeCache.txt ]; then
    cmake --preset linux "${openfx_args[@]}"
fi
cmake --build --preset linux -j "$jobs"

prefix=$(mktemp -d)
out=$(mktemp -d)
package_installed=0
cleanup() {
    if [ "$package_installed" = 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qel-radialblur >/dev/null 2>&1 ||
            dpkg --purge qel-radialblur >/dev/null 2>&1 || true
    fi
    rm -rf "$prefix" "$out"
}
trap cleanup EXIT
for dir in "$prefix" "$out"; do
    case "$dir/" in "$repo"/*) fail "the temporary folder $dir is inside the repository: set TMPDIR" ;; esac
done

# GEGL's module folder is Debian's multiarch library folder's gegl-0.4.
multiarch=$(gcc -print-multiarch)
gegl_module=lib/$multiarch/gegl-0.4/qel-radial-blur.so

# Exactly the files users run and read: no test, benchmark or tool program.
# The Python module's file name carries the Python version it is built for.
ext_suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
pydir=lib/python3/dist-packages/qel_radialblur
expected="bin/qel-farm
bin/qel-render
lib/frei0r-1/qel_radial_blur.so
$gegl_module
lib/qel-radialblur/libQelRadialBlur.so
lib/qel-radialblur/libqel_oiio_io.so
$pydir/__init__.py
$pydir/__init__.pyi
$pydir/_qel_radialblur$ext_suffix
$pydir/py.typed
share/doc/qel-radialblur/README.md
share/doc/qel-radialblur/THIRD-PARTY-NOTICES.md
share/doc/qel-radialblur/changelog.gz
share/doc/qel-radialblur/copyright
share/kdenlive/effects/frei0r_qel_radial_blur.xml"
if [ -f build/linux/cli/qel-render.1 ]; then  # written by qel_docs and qel_farm_docs
    expected="$expected
share/bash-completion/completions/qel-farm
share/bash-completion/completions/qel-render
share/man/man1/qel-farm.1.gz
share/man/man1/qel-render.1.gz
share/zsh/vendor-completions/_qel-farm
share/zsh/vendor-completions/_qel-render"
fi
# The OpenFX bundle: under lib/OFX/Plugins in a prefix, in /usr/OFX/Plugins
# from the package (where Linux hosts look).
ofx_bundle=QelRadialBlur.ofx.bundle
ofx_files="$ofx_bundle/Contents/Linux-x86-64/QelRadialBlur.ofx
$ofx_bundle/Contents/Resources/LICENSE
$ofx_bundle/Contents/Resources/THIRD-PARTY-NOTICES.md
$ofx_bundle/Contents/Resources/com.qel.RadialBlur.png"
expected_deb=$(LC_ALL=C sort <<<"$expected
share/lintian/overrides/qel-radialblur
$(sed 's|^|OFX/Plugins/|' <<<"$ofx_files")")
expected=$(LC_ALL=C sort <<<"$expected
$(sed 's|^|lib/OFX/Plugins/|' <<<"$ofx_files")")

echo "== cmake --install into a temporary prefix"
cmake --install build/linux --prefix "$prefix/first" >/dev/null
# The installed tree can move: qel-render finds its libraries from its own
# folder.
mv "$prefix/first" "$prefix/moved"
tree="$prefix/moved"
got=$(cd "$tree" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$got") >&2 || true
    fail "the installed files are not the expected ones (- expected, + installed)"
fi

# The notices travel with what is installed, an OpenFX bundle's included.
cmp "$tree/share/doc/qel-radialblur/THIRD-PARTY-NOTICES.md" THIRD-PARTY-NOTICES.md ||
    fail "the installed THIRD-PARTY-NOTICES.md is not the repository's"
while IFS= read -r -d '' bundle; do
    [ -f "$bundle/Contents/Resources/THIRD-PARTY-NOTICES.md" ] ||
        fail "${bundle#"$tree"/} has no Contents/Resources/THIRD-PARTY-NOTICES.md"
done < <(find "$tree" -type d -name '*.ofx.bundle' -print0)

runpath=$(readelf -d "$tree/bin/qel-render" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/../lib/qel-radialblur' ] || fail "qel-render's RUNPATH is '$runpath'"
for elf in bin/qel-render lib/qel-radialblur/libQelRadialBlur.so lib/qel-radialblur/libqel_oiio_io.so \
           lib/frei0r-1/qel_radial_blur.so "$gegl_module" "$pydir/_qel_radialblur$ext_suffix" \
           "lib/OFX/Plugins/$ofx_bundle/Contents/Linux-x86-64/QelRadialBlur.ofx"; do
    if readelf -d "$tree/$elf" | grep -F -e "$repo" >/dev/null; then
        fail "$elf names a path in the repository"
    fi
    libs=$(cd / && env -u LD_LIBRARY_PATH ldd "$tree/$elf")
    if grep -F -e "$repo" -e "not found" <<<"$libs" >&2; then
        fail "$elf: a library in the repository or not found (ldd above)"
    fi
done
libs=$(cd / && env -u LD_LIBRARY_PATH ldd "$tree/bin/qel-render")
grep -qF "libQelRadialBlur.so => $tree/bin/../lib/qel-radialblur/libQelRadialBlur.so" <<<"$libs" ||
    fail "qel-render does not load its own libQelRadialBlur.so: $libs"

# The repository (with the build tree and the examples) hidden under an empty
# mount in a mount namespace of its own, where that is allowed; else the
# checks above have shown that nothing installed points into it.
cp examples/shapes.png "$out/shapes.png"
hidden=0
if [ "$(id -u)" -eq 0 ] && unshare -m sh -c 'mount -t tmpfs none "$0"' "$repo" 2>/dev/null; then
    hidden=1
fi
away() {
    if [ "$hidden" = 1 ]; then
        unshare -m bash -c 'mount -t tmpfs none "$0" && cd / && exec env -u LD_LIBRARY_PATH "$@"' "$repo" "$@"
    else
        (cd / && exec env -u LD_LIBRARY_PATH "$@")
    fi
}
if [ "$hidden" = 1 ]; then
    away test ! -e "$repo/build/linux/cli/qel-render" || fail "the build tree is not hidden"
    echo "install: running the installed programs from / with $repo hidden"
else
    echo "install: running the installed programs from / (cannot hide $repo without root and unshare)"
fi

for program in qel-render qel-farm; do
    [ "$(away "$tree/bin/$program" --version | sed -n 1p)" = "$program $version" ] ||
        fail "installed $program --version does not print '$program $version'"
done
away "$tree/bin/qel-render" --outer-strength 60 --inner-strength 15 "$out/shapes.png" "$out/installed.png"
# A format other than PNG goes through the OpenImageIO module in
# lib/qel-radialblur/.
away "$tree/bin/qel-render" --outer-strength 60 --depth 32 "$out/shapes.png" "$out/installed.exr"
[ "$(head -c 4 "$out/installed.exr" | od -An -tx1 | tr -d ' ')" = "762f3101" ] ||
    fail "installed qel-render did not write an OpenEXR file"
build/linux/cli/qel-render --outer-strength 60 --inner-strength 15 "$out/shapes.png" "$out/build.png"
cmp "$out/installed.png" "$out/build.png" || fail "the installed qel-render renders differently"

# GEGL loads the installed module from the folder GEGL_PATH names (with
# its own folder, which GEGL_PATH replaces).
away env GEGL_PATH="$tree/lib/$multiarch/gegl-0.4:/usr/lib/$multiarch/gegl-0.4" gegl --exists qel:radial-blur ||
    fail "gegl does not find the installed qel:radial-blur"
# The Python module from the installed tree renders what qel-render renders.
py_render='import sys, numpy as np, qel_radialblur as q
y, x = np.mgrid[0:48, 0:64]
image = np.zeros((48, 64, 4), np.uint8)
image[(x - 30) ** 2 + (y - 20) ** 2 < 150] = (230, 120, 40, 255)
sys.stdout.buffer.write(q.radial_blur(image, outer_strength=30, inner_strength=5).tobytes())'
away env PYTHONPATH="$tree/lib/python3/dist-packages" /usr/bin/python3 -c "$py_render" >"$out/installed_py.raw" ||
    fail "the installed Python module failed"
PYTHONPATH=build/linux/python /usr/bin/python3 -c "$py_render" >"$out/build_py.raw"
cmp "$out/installed_py.raw" "$out/build_py.raw" || fail "the installed Python module renders differently"

# An OpenFX host (the tests' HostSupport host) loads the installed bundle
# from OFX_PLUGIN_PATH and renders what qel-render renders.
ofx_tests='OfxPlugin.IsFoundOnThePluginPathAndDescribed:Depths/OfxRenderDepth.EqualsQelRenderByteForByte/8bit'
QEL_OFX_TEST_PLUGIN_DIR="$tree/lib/OFX/Plugins" QEL_OFX_EXPECT_BUNDLE="$tree/lib/OFX/Plugins/$ofx_bundle" \
    build/linux/ofx/qel_ofx_tests --gtest_filter="$ofx_tests" >"$out/ofx.log" 2>&1 ||
    { cat "$out/ofx.log" >&2; fail "the installed OpenFX bundle failed in the tests' host"; }

help=$(away "$tree/bin/qel-farm" --help)
grep -q "^Usage: qel-farm" <<<"$help" || fail "installed qel-farm --help printed: $help"
# qel-farm runs the qel-render beside it: none is on PATH.
away env PATH=/nonexistent "$tree/bin/qel-farm" --workers 1 --chunk-size 2 -- \
    --frames 2 --outer-strength 0:60 "$out/shapes.png" "$out/farm_#.png" >"$out/farm.log" 2>&1 ||
    { cat "$out/farm.log" >&2; fail "installed qel-farm failed"; }
build/linux/cli/qel-render --frames 2 --outer-strength 0:60 "$out/shapes.png" "$out/build_#.png" 2>/dev/null
cmp "$out/farm_2.png" "$out/build_2.png" || fail "the installed qel-farm renders differently"

echo "== the Debian package (cpack -G DEB)"
cpack --config build/linux/CPackConfig.cmake -G DEB -B "$out/deb" >/dev/null
deb="$out/deb/qel-radialblur_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") made: $(ls "$out/deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qel-radialblur ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = video ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for dep in ffmpeg python3 python3-numpy libc6 libgomp1 "libopenimageio[0-9.]*" libpng16-16; do
    grep -qx "$dep" <<<"$depends" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Recommends)" = python3-distributed ] || fail "Recommends: $(field Recommends)"
got=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [ "$got" != "$expected_deb" ]; then
    diff <(echo "$expected_deb") <(echo "$got") >&2 || true
    fail "the package's files are not the expected ones under /usr (- expected, + packed)"
fi
echo "install: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $(field Depends)"
# Private libraries and plug-ins need no ldconfig: no maintainer scripts.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|postrm|preinst|prerm' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

echo "== lintian $(basename "$deb")"
# Any error or warning fails; the informational tags left are listed, with
# their reasons, in the README (Install).
command -v lintian >/dev/null || fail "no lintian: run scripts/install-deps.sh"
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log" >&2; fail "lintian reports errors or warnings on $(basename "$deb")"; }
grep -v '^running with root privileges' "$out/lintian.log" || true
echo "install: lintian: no error, no warning"

if [ "$(id -u)" -ne 0 ]; then
    echo "install: not root: not installing $(basename "$deb") (its name, fields and files are checked)"
    exit 0
fi
if dpkg-query -W -f='${Status}' qel-radialblur 2>/dev/null | grep -q "ok installed"; then
    echo "install: qel-radialblur is installed on this machine already: leaving it alone," \
         "not installing $(basename "$deb")"
    exit 0
fi

echo "== apt-get install ./$(basename "$deb"), use, purge"
package_installed=1
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -qq "$deb" >"$out/apt.log" 2>&1; then
    cat "$out/apt.log" >&2
    echo "install: apt-get cannot install it here; trying dpkg -i"
    dpkg -i "$deb" >/dev/null
fi
dpkg -L qel-radialblur >"$out/files"

[ "$(command -v qel-render)" = /usr/bin/qel-render ] || fail "qel-render on PATH is $(command -v qel-render)"
[ "$(cd / && env -u LD_LIBRARY_PATH qel-render --version | sed -n 1p)" = "qel-render $version" ] ||
    fail "/usr/bin/qel-render --version does not print 'qel-render $version'"
(cd / && env -u LD_LIBRARY_PATH qel-render --outer-strength 60 --inner-strength 15 \
    "$out/shapes.png" "$out/packaged.png" && env -u LD_LIBRARY_PATH qel-render --outer-strength 60 \
    --depth 32 "$out/shapes.png" "$out/packaged.exr")
cmp "$out/packaged.png" "$out/build.png" || fail "the packaged qel-render renders differently"
# FFmpeg finds the frei0r plug-in in /usr/lib/frei0r-1 with no FREI0R_PATH.
env -u FREI0R_PATH ffmpeg -v error -f lavfi -i color=c=red:size=32x24 -frames:v 1 \
    -vf "frei0r=filter_name=qel_radial_blur:filter_params=zoom|0.5/0.5|0.05" -f null - ||
    fail "ffmpeg does not find the installed frei0r plug-in"
# GEGL (and GIMP with it) finds the operation in its own module folder.
(cd / && env -u GEGL_PATH gegl --exists qel:radial-blur) || fail "gegl does not find the packaged qel:radial-blur"
# An OpenFX host finds the bundle in /usr/OFX/Plugins with no OFX_PLUGIN_PATH.
QEL_OFX_TEST_PLUGIN_DIR=/nonexistent QEL_OFX_EXPECT_BUNDLE="/usr/OFX/Plugins/$ofx_bundle" \
    build/linux/ofx/qel_ofx_tests --gtest_filter="$ofx_tests" >"$out/ofx.log" 2>&1 ||
    { cat "$out/ofx.log" >&2; fail "the tests' OpenFX host does not find the packaged bundle"; }
# Debian's Python finds the module with no PYTHONPATH.
(cd / && env -u PYTHONPATH /usr/bin/python3 -c "$py_render") >"$out/packaged_py.raw" ||
    fail "/usr/bin/python3 cannot use the packaged qel_radialblur"
cmp "$out/packaged_py.raw" "$out/build_py.raw" || fail "the packaged Python module renders differently"
for program in qel-render qel-farm; do
    page=/usr/share/man/man1/$program.1.gz
    if grep -qx "$page" "$out/files"; then
        if command -v man >/dev/null; then
            [ "$(man -w "$program")" = "$page" ] || fail "man -w $program: $(man -w "$program")"
        else
            [ -f "$page" ] || fail "no $page"
            echo "install: no man program: checked that $page is there"
        fi
    fi
done

if ! apt-get purge -y -qq qel-radialblur >"$out/apt.log" 2>&1; then
    cat "$out/apt.log" >&2
    dpkg --purge qel-radialblur >/dev/null
fi
package_installed=0
status=$(dpkg-query -W -f='${Status}' qel-radialblur 2>/dev/null || true)
case "$status" in "" | *not-installed) ;; *) fail "after the purge, qel-radialblur is '$status'" ;; esac
# Nothing it installed is left; a folder stays only when another package
# has it too.
left=0
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
            continue
        fi
        echo "install: left after the purge: $path" >&2
        left=1
    fi
done <"$out/files"
[ "$left" = 0 ] || fail "the purge left files of the package behind"
echo "install: installed, used and purged $(basename "$deb") ($(wc -l <"$out/files") paths, none left)"
