#!/usr/bin/env bash
# Installing: cmake --install puts the program, its manual page and the shell
# functions under a prefix; the manual opens with man; the installed shell
# function changes the directory of a real bash; the Debian package that
# CPack builds installs the same files with dpkg and removes them cleanly.
source "$(dirname "$0")/lib.sh" "$1"

build=$(dirname "$E2E_HALVEX")
prefix="$E2E_TMP/prefix"
files=(bin/halvex share/man/man1/halvex.1 share/halvex/halvex.sh share/halvex/halvex.fish)

# ---- cmake --install into a prefix of its own.
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  e2e_fail "cmake --install: $(cat "$E2E_TMP/install.log")"
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || e2e_fail "cmake --install did not install $f"
done
[ -x "$prefix/bin/halvex" ] && [ "$("$prefix/bin/halvex" --version)" = "halvex 1.0" ] ||
  e2e_fail "the installed halvex does not run"

# ---- The manual page: man finds it on the MANPATH and groff has nothing to say.
MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=80 man --warnings halvex \
  >"$E2E_TMP/man.txt" 2>"$E2E_TMP/man.err" || e2e_fail "man halvex: $(cat "$E2E_TMP/man.err")"
[ ! -s "$E2E_TMP/man.err" ] || e2e_fail "man halvex: $(cat "$E2E_TMP/man.err")"
grep -q "halvex - keyboard-driven directory manager for the terminal" "$E2E_TMP/man.txt" ||
  e2e_fail "man halvex shows no NAME line: $(head -20 "$E2E_TMP/man.txt")"
MANPAGER=cat man -l "$prefix/share/man/man1/halvex.1" | grep -q "^EXIT STATUS" ||
  e2e_fail "man -l shows no EXIT STATUS"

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

# ---- The Debian package, installed and removed for real; the machine is left
# as it was found. One run at a time on the machine (other worktrees run this
# test too), and dpkg is tried again while something else holds its lock.
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing the Debian package needs root"
  exit 77
fi
exec 9>/run/lock/halvex-package-test.lock
flock -w 90 9 || e2e_fail "another run of this test kept the package lock"
dpkg_retrying() {
  local tries=0
  until "$@" >"$E2E_TMP/dpkg.log" 2>&1; do
    grep -q "lock" "$E2E_TMP/dpkg.log" && [ $((tries += 1)) -lt 60 ] || return 1
    sleep 1
  done
}
if dpkg-query -W halvex >/dev/null 2>&1 || [ -e /usr/bin/halvex ] || [ -e /usr/share/halvex ]; then
  echo "SKIP: halvex is already installed on this machine; the package would replace it"
  exit 77
fi
installed=0
package_cleanup() {
  if [ "$installed" = 1 ]; then dpkg_retrying dpkg --purge halvex || true; fi
  e2e_cleanup
}
trap package_cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_TMP/deb" >"$E2E_TMP/cpack.log" 2>&1 ||
  e2e_fail "cpack: $(cat "$E2E_TMP/cpack.log")"
deb=("$E2E_TMP/deb"/halvex_*.deb)
[ -f "${deb[0]}" ] || e2e_fail "cpack made no package: $(ls "$E2E_TMP/deb")"
[ "$(dpkg-deb -f "${deb[0]}" Package Version)" = $'Package: halvex\nVersion: 1.0' ] ||
  e2e_fail "package fields: $(dpkg-deb -f "${deb[0]}")"
dpkg-deb -f "${deb[0]}" Depends | grep -q libncursesw ||
  e2e_fail "the package does not depend on ncursesw: $(dpkg-deb -f "${deb[0]}" Depends)"

installed=1
dpkg_retrying dpkg -i "${deb[0]}" || e2e_fail "dpkg -i: $(cat "$E2E_TMP/dpkg.log")"
[ "$(dpkg-query -W -f='${Status}' halvex)" = "install ok installed" ] ||
  e2e_fail "dpkg -i: the package is not installed"
for f in "${files[@]}"; do
  [ -f "/usr/$f" ] || e2e_fail "the package did not install /usr/$f"
done
[ "$(/usr/bin/halvex --version)" = "halvex 1.0" ] || e2e_fail "the packaged halvex does not run"
[ "$(man -w halvex)" = /usr/share/man/man1/halvex.1 ] || e2e_fail "man -w halvex: $(man -w halvex)"

dpkg_retrying dpkg -r halvex || e2e_fail "dpkg -r: $(cat "$E2E_TMP/dpkg.log")"
installed=0
! dpkg-query -W -f='${Status}' halvex 2>/dev/null | grep -q installed ||
  e2e_fail "dpkg -r: the package is still there: $(dpkg-query -W -f='${Status}' halvex)"
for f in "${files[@]}" share/halvex; do
  [ ! -e "/usr/$f" ] || e2e_fail "dpkg -r left /usr/$f"
done
echo PASS
