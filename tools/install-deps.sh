#!/usr/bin/env bash
# Installs the Debian packages that building neurotank needs; with "test",
# also what the tests, benchmarks, fuzzer, sweeps (GNU parallel, Slurm, a
# loopback sshd), shellcheck, clang-format and the plot need; with "sweep", GNU parallel
# and gnuplot; with "fuzz",
# clang and its fuzzer; with "screenshot", what making the README's picture
# needs; with "web", emscripten and Node.js for the web page; with
# "webtest", Chromium too. Checks first, so a second run costs a second.
set -euo pipefail

need=(g++ make cmake ninja-build pkg-config libsdl2-dev libsdl2-gfx-dev)
case "${1:-}" in
  test)
    need+=(googletest libgtest-dev libbenchmark-dev xvfb xauth
           libx11-dev libxtst-dev gnuplot-nox clang libclang-rt-dev libomp-dev
           parallel slurm-wlm munge openssh-server openssh-client shellcheck clang-format python3 python3-scipy ffmpeg) ;;
  sweep)
    need+=(parallel gnuplot-nox) ;;
  fuzz)
    need+=(clang libclang-rt-dev libomp-dev) ;;
  web)
    need=(make cmake ninja-build emscripten libsdl2-gfx-dev) ;;
  webtest)
    need=(make cmake ninja-build emscripten chromium g++ pkg-config libsdl2-dev libsdl2-gfx-dev ffmpeg) ;;
  video)
    need+=(ffmpeg) ;;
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
# The browser tests' driver (playwright-core) needs Node.js 20 or newer,
# which Debian 12's own package is not: say so plainly rather than fail
# halfway through the tests.
nodeok() {
  [ "${1:-}" != webtest ] && return 0
  local major
  major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
  [ "$major" -ge 20 ] && return 0
  echo "install-deps: the browser tests need Node.js 20 or newer (found: $(node --version 2>/dev/null || echo none))" >&2
  return 1
}

if [ ${#missing[@]} -eq 0 ]; then
  nodeok "${1:-}"
  exit
fi

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
nodeok "${1:-}"
