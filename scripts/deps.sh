#!/usr/bin/env bash
# Installs what the build and the tests need, when run as root; otherwise
# names what is missing and stops.
set -euo pipefail

missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need cmake cmake
need ninja ninja-build
need g++ g++
need clang clang
need i686-w64-mingw32-g++-posix g++-mingw-w64-i686
need wine wine
# localedef comes with the C library; the locale sources it reads do not.
[ -f /usr/share/i18n/locales/ja_JP ] || missing+=(locales)
need runuser util-linux
need setfacl acl
need Xvfb xvfb
need xdotool xdotool
need zenity zenity
need xwininfo x11-utils
need xdg-open xdg-utils
need import imagemagick
[ -f /usr/include/X11/Xlib.h ] || missing+=(libx11-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
have_package() { dpkg -s "$1" >/dev/null 2>&1; }
have_package wine32:i386 || missing+=(wine32:i386)
have_package libclang-rt-14-dev || missing+=(libclang-rt-14-dev)
# File systems that share blocks between files, made in images and mounted
# through loop devices by the tests that need them (as root).
have_package btrfs-progs || missing+=(btrfs-progs)
have_package xfsprogs || missing+=(xfsprogs)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them (as root: dpkg --add-architecture i386; apt-get update; apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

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
