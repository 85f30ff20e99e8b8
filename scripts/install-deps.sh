#!/usr/bin/env bash
# Installs every package the project builds, tests and runs with (Debian, as root).
# Safe to run again: packages already present are left alone.
set -euo pipefail

PKGS=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libglfw3-dev libx11-dev libxrandr-dev python3-glad libgl-dev libegl-dev mesa-utils libgl1-mesa-dri
  libstb-dev xvfb xauth libcurl4-openssl-dev curl fonts-dejavu-core
  genisoimage python3 libasound2 libpulse0 zenity xdotool
  openssl ca-certificates xdg-utils
)

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# miniaudio is a header-only package that this Debian release may not carry yet:
# take the architecture-independent package from the next release in that case.
if ! dpkg-query -W -f='${Status}' libminiaudio-dev 2>/dev/null | grep -q "install ok installed"; then
  if [ -n "$(apt-cache show libminiaudio-dev 2>/dev/null || true)" ]; then
    apt-get install -y -qq --no-install-recommends libminiaudio-dev
  else
    uri=""
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      u=$(awk '/^URIs:/ {print $2; exit}' "$f")
      case "$u" in *security*|"") ;; *) uri="$u"; break ;; esac
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
      uri=$(awk '$1=="deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "install-deps: no Debian source entry found for miniaudio" >&2; exit 1; }
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/lists/partial" "$tmp/archives/partial"
    cat > "$tmp/next.sources" <<SRC
Types: deb
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tmp/none"
          -o Dir::State::Lists="$tmp/lists" -o Dir::Cache::Archives="$tmp/archives"
          -o Dir::Etc::SourceList="$tmp/next.sources" -o APT::Get::List-Cleanup=0)
    mkdir -p "$tmp/none"
    apt-get "${opts[@]}" update -qq
    (cd "$tmp" && apt-get "${opts[@]}" download libminiaudio-dev)
    dpkg -i "$tmp"/libminiaudio-dev_*.deb
  fi
fi
echo "install-deps: done"
