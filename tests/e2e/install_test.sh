#!/usr/bin/env bash
# Installing, into private folders only: cmake --install puts the program, its
# manual page, the shell functions, the completions, the licence and the
# changelog under a prefix; the Debian package that CPack builds holds the
# same files under /usr, unpacked here with dpkg-deb. In both the program
# runs, the manual opens with man, fish finds hx by itself; the installed
# shell function changes the directory of a real bash; lintian finds nothing
# a packager would have to fix. Nothing is installed on the machine.
source "$(dirname "$0")/lib.sh" "$1"

repo=$(cd "$E2E_HERE/../.." && pwd)
build=$(dirname "$E2E_HALVEX")
prefix="$E2E_TMP/prefix"
files=(bin/halvex
       share/bash-completion/completions/halvex
       share/doc/halvex/changelog.gz
       share/doc/halvex/copyright
       share/fish/vendor_completions.d/halvex.fish
       share/fish/vendor_functions.d/hx.fish
       share/halvex/halvex.fish
       share/halvex/halvex.sh
       share/man/man1/halvex.1.gz
       share/zsh/vendor-completions/_halvex)
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
mkdir -p "$HOME"

# What the machine has of halvex: the package's state and every place an
# install to /usr or /usr/local would have written.
machine_state() {
  dpkg-query -W -f='${Status}\n' halvex 2>&1 || true
  local root f
  for root in /usr /usr/local; do
    for f in "${files[@]}" share/halvex share/doc/halvex; do
      ls -ld --time-style=full-iso "$root/$f" 2>&1 || true
    done
  done
}
machine_state >"$E2E_TMP/machine.before"

# The files under $1 are exactly those of an install.
expect_files() {
  (cd "$1" && find . -type f -printf '%P\n' | sort) >"$E2E_TMP/files.found"
  printf '%s\n' "${files[@]}" | diff - "$E2E_TMP/files.found" >"$E2E_TMP/files.diff" ||
    e2e_fail "$2: not the files of an install (< missing, > unexpected): $(cat "$E2E_TMP/files.diff")"
}

# A file Debian's way: gzip -9n, no name and no time stamp in the header.
expect_gzip() {
  gzip -t "$1" || e2e_fail "$1 is not gzip"
  [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' ')" = 0000000000 ] ||
    e2e_fail "$1 keeps a name or a time stamp: $(od -An -tx1 -N10 "$1")"
}

# The installed tree under $1 (a prefix, or /usr of the package): the
# program, the manual page, the licence, the changelog and fish's hx.
check_tree() {
  local root=$1 what=$2
  [ -x "$root/bin/halvex" ] && [ "$("$root/bin/halvex" --version)" = "halvex 1.0" ] ||
    e2e_fail "$what: the installed halvex does not run"

  # The manual page: man finds it on the MANPATH and groff has nothing to say.
  expect_gzip "$root/share/man/man1/halvex.1.gz"
  MANPATH="$root/share/man" MANPAGER=cat MANWIDTH=80 man --warnings halvex \
    >"$E2E_TMP/man.txt" 2>"$E2E_TMP/man.err" || e2e_fail "$what: man halvex: $(cat "$E2E_TMP/man.err")"
  [ ! -s "$E2E_TMP/man.err" ] || e2e_fail "$what: man halvex: $(cat "$E2E_TMP/man.err")"
  grep -q "halvex - keyboard-driven directory manager for the terminal" "$E2E_TMP/man.txt" ||
    e2e_fail "$what: man halvex shows no NAME line: $(head -20 "$E2E_TMP/man.txt")"
  MANPAGER=cat man -l "$root/share/man/man1/halvex.1.gz" | grep -q "^EXIT STATUS" ||
    e2e_fail "$what: man -l shows no EXIT STATUS"

  # Debian's copyright format, holding the terms of LICENSE word for word.
  local copyright="$root/share/doc/halvex/copyright"
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'Copyright: 2026 The Halvex developers' "$copyright" &&
    grep -qx 'License: Expat' "$copyright" ||
    e2e_fail "$what: copyright: $(cat "$copyright")"
  diff <(sed -n '/^Permission is hereby granted/,$p' "$repo/LICENSE") \
       <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//') \
       >"$E2E_TMP/licence.diff" || e2e_fail "$what: copyright is not LICENSE: $(cat "$E2E_TMP/licence.diff")"

  # The changelog's latest entry is of this version.
  expect_gzip "$root/share/doc/halvex/changelog.gz"
  zcat "$root/share/doc/halvex/changelog.gz" | head -1 | grep -qx 'halvex (1.0) unstable; urgency=medium' ||
    e2e_fail "$what: changelog: $(zcat "$root/share/doc/halvex/changelog.gz" | head -3)"

  # fish loads hx from its vendor directory by itself; hx runs this halvex.
  [ "$(XDG_DATA_DIRS="$root/share" PATH="$root/bin:$PATH" fish -c 'functions --details hx; hx --version')" = \
    "$root/share/fish/vendor_functions.d/hx.fish"$'\n'"halvex 1.0" ] ||
    e2e_fail "$what: fish does not find hx: $(XDG_DATA_DIRS="$root/share" fish -c 'functions --details hx' 2>&1)"
}

# ---- cmake --install into a prefix of its own.
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  e2e_fail "cmake --install: $(cat "$E2E_TMP/install.log")"
expect_files "$prefix" "cmake --install"
check_tree "$prefix" "cmake --install"

# ---- The installed shell function in a real bash: C on a directory, Esc,
# and the shell is there.
mkdir -p "$E2E_TMP/c/projects/halvex"
e2e_new_pane "$(printf '%q ' env PS1='$ ' PATH="$prefix/bin:$PATH" bash --norc --noprofile -i)"
e2e_wait_text '$'
e2e_type ". $(printf %q "$prefix/share/halvex/halvex.sh"); cd /; hx --drive C=$(printf %q "$E2E_TMP/c") --quiet"
e2e_keys Enter
e2e_wait_text "Enter to continue"
e2e_keys Enter Down Down c Escape
# Nothing is typed for bash before halvex has left the alternate screen.
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "hx did not end"
  sleep 0.05
done
e2e_type "pwd >$(printf %q "$E2E_TMP/pwd")"
e2e_keys Enter
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -s "$E2E_TMP/pwd" ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "bash did not come back after hx"
  sleep 0.05
done
[ "$(cat "$E2E_TMP/pwd")" = "$E2E_TMP/c/projects/halvex" ] ||
  e2e_fail "after hx bash is in '$(cat "$E2E_TMP/pwd")'"
e2e_stop

# ---- The Debian package, unpacked into a folder of its own: dpkg would run
# no script of the package, so its files are the whole of an install.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_TMP/deb" >"$E2E_TMP/cpack.log" 2>&1 ||
  e2e_fail "cpack: $(cat "$E2E_TMP/cpack.log")"
deb=("$E2E_TMP/deb"/halvex_*.deb)
[ -f "${deb[0]}" ] || e2e_fail "cpack made no package: $(ls "$E2E_TMP/deb")"
[ "$(dpkg-deb -f "${deb[0]}" Package Version)" = $'Package: halvex\nVersion: 1.0' ] ||
  e2e_fail "package fields: $(dpkg-deb -f "${deb[0]}")"
dpkg-deb -f "${deb[0]}" Depends | grep -q libncursesw ||
  e2e_fail "the package does not depend on ncursesw: $(dpkg-deb -f "${deb[0]}" Depends)"
root="$E2E_TMP/root"
dpkg-deb -R "${deb[0]}" "$root" || e2e_fail "dpkg-deb -R failed"
[ "$(ls "$root/DEBIAN")" = $'control\nmd5sums' ] ||
  e2e_fail "the package has more than control and md5sums: $(ls "$root/DEBIAN")"
(cd "$root" && md5sum --quiet -c DEBIAN/md5sums) >"$E2E_TMP/md5.log" 2>&1 ||
  e2e_fail "the package's md5sums: $(cat "$E2E_TMP/md5.log")"
[ "$(ls "$root")" = $'DEBIAN\nusr' ] || e2e_fail "the package installs outside /usr: $(ls "$root")"
rm -r "$root/DEBIAN"
expect_files "$root/usr" "the package"
file "$root/usr/bin/halvex" | grep -q ', stripped' ||
  e2e_fail "the packaged halvex is not stripped: $(file "$root/usr/bin/halvex")"
check_tree "$root/usr" "the package"

# lintian: no error, and no warning (informational notes are fine).
command -v lintian >/dev/null || e2e_fail "lintian is not installed (scripts/setup.sh test installs it)"
lintian "${deb[0]}" >"$E2E_TMP/lintian.log" 2>"$E2E_TMP/lintian.err" ||
  grep -q '^[EW]: ' "$E2E_TMP/lintian.log" || e2e_fail "lintian: $(cat "$E2E_TMP/lintian.err")"
! grep -q '^[EW]: ' "$E2E_TMP/lintian.log" || e2e_fail "lintian: $(cat "$E2E_TMP/lintian.log")"

# ---- The machine is as it was.
machine_state | diff "$E2E_TMP/machine.before" - >"$E2E_TMP/machine.diff" ||
  e2e_fail "the test changed the machine: $(cat "$E2E_TMP/machine.diff")"
echo PASS
