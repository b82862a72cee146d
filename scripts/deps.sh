#!/usr/bin/env bash
# Installs what the build and the tests need, when run as root; otherwise
# names what is missing and stops. Nothing is installed that is there.
#   scripts/deps.sh            every group: what scripts/test.sh needs
#   scripts/deps.sh GROUP...   those groups only (scripts/example.sh: build)
set -euo pipefail

# What each group is for, as said when something of it is installed.
declare -A purpose=(
  [build]="the compiler, CMake and Ninja: the native tool"
  [x11]="Xlib's headers: the library's windows over X11"
  [windows]="the 32-bit Windows build and Wine, which runs its tests"
  [tests]="GoogleTest, the Japanese locales, users, ACLs, and git and ripgrep for the Listing recipes"
  [display]="a virtual X display and the tools that drive and picture windows, boxes and dialogs on it"
  [filesystems]="a FUSE mount and loop-mounted btrfs and XFS for the replacement tests"
  [fuzz]="clang with libFuzzer for the fuzz targets"
  [release]="the manual page's checkers, man, dpkg's tools and lintian for the Debian packages"
)
all_groups=(build x11 windows tests display filesystems fuzz release)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=("${all_groups[@]}")

missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need_file() { [ -e "$1" ] || missing+=("$2"); }
need_package() { dpkg -s "$1" >/dev/null 2>&1 || missing+=("$1"); }

group_build() { need cmake cmake; need ninja ninja-build; need gcc gcc; need g++ g++; }
group_x11() { need_file /usr/include/X11/Xlib.h libx11-dev; }
group_windows() { need i686-w64-mingw32-g++-posix g++-mingw-w64-i686; need wine wine; need_package wine32:i386; }
group_tests() {
  need_file /usr/src/googletest/CMakeLists.txt googletest
  # localedef comes with the C library; the locale sources it reads do not.
  need_file /usr/share/i18n/locales/ja_JP locales
  need runuser util-linux
  need setfacl acl
  need git git
  need rg ripgrep
}
group_display() {
  need Xvfb xvfb; need xdotool xdotool; need zenity zenity; need xwininfo x11-utils
  need xdg-open xdg-utils; need import imagemagick
}
# The tests that need them skip where they are missing.
group_filesystems() { need bindfs bindfs; need_package btrfs-progs; need_package xfsprogs; }
group_fuzz() { need clang clang; need_package libclang-rt-14-dev; }
group_release() {
  need groff groff-base; need mandoc mandoc; need man man-db; need dpkg-shlibdeps dpkg-dev; need lintian lintian
}

for group in "${groups[@]}"; do
  [ -n "${purpose[$group]:-}" ] || { echo "no group $group (groups: ${all_groups[*]})" >&2; exit 2; }
  "group_$group"
done

if [ ${#missing[@]} -gt 0 ]; then
  # Wine's 32-bit half comes from the i386 architecture.
  add_i386=
  [[ " ${missing[*]} " != *:i386* ]] || add_i386="dpkg --add-architecture i386; "
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them (as root: ${add_i386}apt-get update; apt-get install ${missing[*]})" >&2
    exit 1
  fi
  for group in "${groups[@]}"; do echo "$group: ${purpose[$group]}"; done
  echo "installing: ${missing[*]}"
  [ -z "$add_i386" ] || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[[ " ${groups[*]} " == *" tests "* ]] || exit 0
# Wine's ANSI code page is 932 under a Japanese locale; the native
# process tests run under a Shift_JIS one (LC_ALL=ja_JP.sjis), whose boxes
# and dialogs zenity shows under ja_JP.UTF-8.
have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
make_locale() {
  if [ "$(id -u)" != 0 ]; then
    echo "missing locale $1 (as root: $3)" >&2
    exit 1
  fi
  # localedef may warn (and exit 1) and still make the locale: what counts
  # is that it is there afterwards.
  eval "$3" || true
  have_locale "$2" || { echo "could not make locale $1" >&2; exit 1; }
}
have_locale ja_JP.utf8 || make_locale ja_JP.UTF-8 ja_JP.utf8 "localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
have_locale ja_JP.sjis ||
  make_locale ja_JP.SJIS ja_JP.sjis "localedef --no-warnings=ascii -i ja_JP -f SHIFT_JIS ja_JP.SJIS"
exit 0
