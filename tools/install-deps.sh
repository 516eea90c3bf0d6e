#!/usr/bin/env bash
# Installs the Debian packages that building neurotank needs; with "test",
# also what the tests, benchmarks, fuzzer and the plot need; with "fuzz",
# clang and its fuzzer; with "screenshot", what making the README's picture
# needs; with "web", emscripten and Node.js for the web page; with
# "webtest", Chromium too. Checks first, so a second run costs a second.
set -euo pipefail

need=(g++ make cmake pkg-config libsdl2-dev libsdl2-gfx-dev)
case "${1:-}" in
  test)
    need+=(googletest libgtest-dev libbenchmark-dev xvfb xauth
           libx11-dev libxtst-dev gnuplot-nox clang libclang-rt-dev) ;;
  fuzz)
    need+=(clang libclang-rt-dev) ;;
  web)
    need=(make cmake emscripten) ;;
  webtest)
    need=(make cmake emscripten chromium g++ pkg-config libsdl2-dev libsdl2-gfx-dev) ;;
  screenshot)
    need+=(xvfb xauth libx11-dev libxtst-dev netpbm) ;;
esac

missing=()
# Node.js and npm: the machine's own if it has them (a newer one than
# Debian's may be installed outside its packages).
case "${1:-}" in
  web|webtest)
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm) ;;
esac
for p in "${need[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
