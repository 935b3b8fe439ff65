#!/usr/bin/env bash
# Builds the Debian package and the tarball from a finished build, then looks
# at them as a user's system would: the control fields and the files, the
# desktop entry and the software centre's page through their validators,
# lintian, and the program unpacked into a throw-away root answering
# --version and opening its window. Usage: package-check.sh BUILD VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

cpack -G "DEB;TGZ" -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack failed"; }
deb="$out/quillfern-studio_${version}_$(dpkg --print-architecture).deb"
tarball="$out/quillfern-studio_${version}_linux.tar.gz"
[ -f "$deb" ] || fail "no $deb"
[ -f "$tarball" ] || fail "no $tarball"

# Control fields; the dependencies come from dpkg-shlibdeps, so the
# libraries the program links are named with their versions.
[ "$(dpkg-deb -f "$deb" Package)" = quillfern-studio ] || fail "Package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libsecret-1-0 libcurl4 libsodium23 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/quillfern-studio ./usr/share/applications/app.quillfern.studio.desktop \
         ./usr/share/metainfo/app.quillfern.studio.metainfo.xml ./usr/share/doc/quillfern-studio/copyright \
         ./usr/share/doc/quillfern-studio/changelog.gz ./usr/share/man/man1/quillfern-studio.1.gz \
         ./usr/share/quillfern-studio/installed-as ./usr/share/icons/hicolor/scalable/apps/app.quillfern.studio.svg; do
  grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
done
for size in 32 64 128 256 512; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/app.quillfern.studio.png" <<<"$files" || fail "no ${size}px icon"
done

root="$out/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/app.quillfern.studio.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/app.quillfern.studio.metainfo.xml" || fail "metainfo"
newest=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/app.quillfern.studio.metainfo.xml" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, the build is $version"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/app.quillfern.studio.desktop")
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null || fail "the desktop entry's icon $icon is not installed"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/app.quillfern.studio.desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry starts $exec_name, which is not in /usr/bin"
[ "$(cat "$root/usr/share/quillfern-studio/installed-as")" = deb ] || fail "installed-as"

said=$("$root/usr/bin/quillfern-studio" --version)
[ "$said" = "quillfern-studio $version" ] || fail "the installed program says '$said'"

# The installed program opens its window and draws the interface: the
# start-up report is printed once the first frames are drawn, then it leaves.
home="$out/home"
mkdir -p "$home"
drawn=$(cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  QUILLFERN_STARTUP_REPORT=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
  timeout 60 xvfb-run -a "$root/usr/bin/quillfern-studio" 2>"$out/start.log") || { cat "$out/start.log" >&2; fail "the installed program did not start"; }
grep -q 'ms' <<<"$drawn" || fail "the installed program drew no window: $drawn"

mkdir "$out/tar"
tar -xzf "$tarball" -C "$out/tar"
said=$("$out/tar/quillfern-studio_$version/bin/quillfern-studio" --version)
[ "$said" = "quillfern-studio $version" ] || fail "the tarball's program says '$said'"
[ ! -e "$out/tar/quillfern-studio_$version/share/quillfern-studio/installed-as" ] || fail "the tarball claims to be a .deb"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" 2>&1 | { grep -v '^running with root privileges' || true; } | tee "$out/lintian.log"
  ! grep -q '^E:' "$out/lintian.log" || fail "lintian reports errors"
fi
echo "package check: $(basename "$deb") and $(basename "$tarball") are sound"
