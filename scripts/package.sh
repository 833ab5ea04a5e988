#!/usr/bin/env bash
# Builds the Debian package quorvel-lite_<version>_<arch>.deb with `cpack -G DEB` and checks it
# as a school's administrator would meet it:
#   - lintian reports no error and no warning;
#   - its files are exactly what `cmake --install` puts down, without the installation log and
#     the platform uninstaller, plus the copyright file and the changelog; every command in
#     /usr/bin has its manual page;
#   - it depends on run-time libraries only (no -dev package, no compiler, no build tool);
#   - the desktop entries and the AppStream file validate;
#   - the unpacked programs start: --version, and the trainer and the uninstall launcher
#     offscreen.
# Usage: scripts/package.sh [BUILD-FOLDER]   (default: build-deb beside this script's folder)
# The package is left in the build folder; the last line printed is its path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-deb}"
jobs="${QUORVEL_JOBS:-$(nproc)}"

fail() { echo "package check: $*" >&2; exit 1; }

# Debian's hardening flags, as a package built by dpkg-buildpackage would get them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

echo "-- configuring $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BENCH=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/quorvel-lite_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quorvel-lite_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack wrote no quorvel-lite_*.deb into $build"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
[[ "$(basename "$deb")" == "quorvel-lite_${version}_${arch}.deb" ]] || fail "unexpected file name $(basename "$deb")"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

echo "-- lintian"
# Tags that lintian reports as errors or warnings and that we accept are named and justified in
# packaging/README.md and suppressed here by name; there are none today.
lintian --fail-on error,warning --no-tag-display-limit "$deb" 2>&1 | grep -v '^running with root' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings (above)"

echo "-- file list"
dpkg-deb -x "$deb" "$scratch/unpacked"
(cd "$scratch/unpacked" && find . ! -type d | sed 's|^\./|/|' | LC_ALL=C sort) >"$scratch/package.txt"
# What the install rules put down for /usr, staged; the package leaves out the log and the
# platform uninstaller, and adds the two files Debian expects in its documentation folder.
DESTDIR="$scratch/staged" cmake --install "$build" --prefix /usr >/dev/null
(cd "$scratch/staged" && find . ! -type d | sed 's|^\./|/|' |
   grep -v -x -e /usr/lib/quorvel-lite/ST6UNST.LOG -e /usr/lib/quorvel-lite/ST6UNST.EXE
 printf '%s\n' /usr/share/doc/quorvel-lite/copyright /usr/share/doc/quorvel-lite/changelog.gz) |
  LC_ALL=C sort >"$scratch/expected.txt"
if ! diff -u "$scratch/expected.txt" "$scratch/package.txt"; then
  fail "the package's files differ from what the install rules install (- expected, + in the package)"
fi
for must in /usr/bin/quorvel-lite /usr/bin/quorvel-train /usr/bin/quorvel-import /usr/lib/quorvel-lite/uninstall \
            /usr/share/applications/org.quorvel.QuorvelLite.desktop \
            /usr/share/applications/org.quorvel.QuorvelLite.Uninstall.desktop \
            /usr/share/metainfo/org.quorvel.quorvellite.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/org.quorvel.QuorvelLite.svg \
            /usr/share/quorvel-lite/examples/xor.net; do
  grep -q -x -F "$must" "$scratch/package.txt" || fail "the package lacks $must"
done
for command in "$scratch"/unpacked/usr/bin/*; do
  name="$(basename "$command")"
  [[ -f "$scratch/unpacked/usr/share/man/man1/$name.1.gz" ]] || fail "no manual page for /usr/bin/$name"
done

echo "-- Depends"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
[[ -n "$depends" ]] || fail "the package names no dependencies (shlibdeps did not run)"
# Every dependency is a run-time library package (Debian's section "libs"), never a development
# package or a build tool; the Python module adds its interpreter and NumPy.
while read -r name; do
  [[ -z "$name" ]] && continue
  case "$name" in
    *-dev|*-dev-bin|*-dev-tools|*-dbg|cmake|ninja-build|g++*|gcc*|clang*|qt6-*|pybind11*)
      fail "the package depends on the build package $name";;
    python3|python3-numpy) continue;;  # the Python module's interpreter and its arrays
  esac
  section="$(apt-cache show --no-all-versions "$name" 2>/dev/null | sed -n 's/^Section: //p' | head -n 1)"
  if [[ -z "$section" ]]; then
    section="$(dpkg-query -W -f='${Section}' "$name" 2>/dev/null || true)"
  fi
  [[ "$section" == libs || "$section" == */libs ]] ||
    fail "the package depends on $name (section '${section:-unknown}'), which is not a run-time library"
done < <(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/:any//' -e 's/ //g')

echo "-- desktop entries and AppStream"
desktop-file-validate "$scratch"/unpacked/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$scratch/unpacked/usr/share/metainfo/org.quorvel.quorvellite.metainfo.xml"

echo "-- the unpacked programs start"
# A command in /usr/bin as a path in the unpacked tree (its link may name an absolute /usr path).
unpacked_command() {
  local link="$scratch/unpacked/usr/bin/$1" target
  target="$(readlink "$link")" || { echo "$link"; return; }
  case "$target" in
    /*) echo "$scratch/unpacked$target";;
    *) echo "$scratch/unpacked/usr/bin/$target";;
  esac
}
"$(unpacked_command quorvel-train)" --version | grep -q -F "$version" || fail "quorvel-train --version does not say $version"
"$(unpacked_command quorvel-lite)" --version | grep -q -F "$version" || fail "quorvel-lite --version does not say $version"
"$(unpacked_command quorvel-import)" --version | grep -q -F "$version" || fail "quorvel-import --version does not say $version"
"$(unpacked_command quorvel-lite)" --help | grep -q -e '--version' || fail "quorvel-lite --help does not list --version"
python_folder="$scratch/unpacked/usr/lib/python3/dist-packages"
if [[ -d "$python_folder/quorvel" ]]; then
  (cd "$scratch" && PYTHONPATH="$python_folder" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import quorvel') ||
    fail "the packaged Python module quorvel does not import"
  # Every module the packaged Python files import, beyond the standard library and quorvel
  # itself, comes from a Debian package this one names (Depends, Recommends or Suggests), so
  # apt shows the administrator what `from quorvel.sklearn import ...` needs.
  relations="$(dpkg-deb -f "$deb" Depends Recommends Suggests | sed 's/^[A-Za-z-]*: //' | tr ',|' '\n\n' |
    sed -e 's/(.*)//' -e 's/ //g')"
  imported="$(grep -rhoE '^[[:space:]]*(import|from)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*' --include='*.py' \
    "$python_folder/quorvel" | awk '{print $2}' | sort -u)"
  for module in $imported; do
    [[ "$module" == quorvel ]] && continue
    /usr/bin/python3 -c "import sys; sys.exit(0 if sys.argv[1] in sys.stdlib_module_names else 1)" "$module" &&
      continue
    location="$(cd "$scratch" && /usr/bin/python3 -c "import $module, os; print(os.path.dirname($module.__file__))")" ||
      fail "the packaged Python files import $module, which this machine lacks"
    owner="$(dpkg -S "$location" 2>/dev/null | head -n 1 | cut -d: -f1)"
    [[ -n "$owner" ]] || fail "the packaged Python files import $module, which no Debian package here holds"
    # A named package or one it depends on directly (python3-sklearn brings python3-sklearn-lib).
    grep -qx -- "$owner" <<<"$relations" ||
      { for relation in $relations; do apt-cache depends "$relation" 2>/dev/null; done |
          sed -n 's/^ *Depends: //p' | grep -qx -- "$owner"; } ||
      fail "the packaged Python files import $module (package $owner), which the package does not name"
  done
fi
# The windowed programs run offscreen until they are ended; one that cannot start (a library or
# platform plugin missing) ends by itself at once, with its own status. timeout's 124 means it
# was still running when ended, which is what we want to see.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for program in "$(unpacked_command quorvel-lite)" "$scratch/unpacked/usr/lib/quorvel-lite/uninstall"; do
  status=0
  (cd "$scratch" && HOME="$scratch" QT_QPA_PLATFORM=offscreen timeout 5 "$program" >"$scratch/out.txt" 2>&1) || status=$?
  if [[ $status -ne 124 ]]; then
    cat "$scratch/out.txt" >&2
    fail "$(basename "$program") ended by itself with status $status instead of running"
  fi
done

echo "package check passed"
echo "$deb"
