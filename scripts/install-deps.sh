#!/usr/bin/env bash
# Installs every Debian package the project needs and nothing else.
#
# The package names live in scripts/packages/*.txt, one per line ("#" starts a comment),
# one file per area so that each component names its own needs. Only packages that are
# missing are installed; "apt-get update" runs once, and only when something is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here"/packages/*.txt | grep -v '^$' | sort -u)

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_options=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
updated=no

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get "${apt_options[@]}" update -qq
  updated=yes
  $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# Test peers that cannot be installed beside the others (cyrus-imapd conflicts with
# dovecot-imapd) are unpacked instead: scripts/packages/*.unpack name them, one per line,
# and their files go under $VELMORA_UNPACKED (default /usr/local/lib/velmora/unpacked),
# where the tests look for them. Nothing of them is configured or started here; the
# libraries they need are installed packages of the .txt lists. A stamp per package keeps
# the unpacked version, so that only a missing or changed one is fetched again.
unpacked=${VELMORA_UNPACKED:-/usr/local/lib/velmora/unpacked}
mapfile -t unpack < <(cat /dev/null "$here"/packages/*.unpack 2>/dev/null | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
for package in "${unpack[@]}"; do
  version=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    if [ "$updated" = no ]; then
      $sudo apt-get "${apt_options[@]}" update -qq
      updated=yes
      version=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    fi
  fi
  stamp="$unpacked/.stamps/$package"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then continue; fi
  echo "install-deps: unpacking $package $version into $unpacked"
  work=$(mktemp -d)
  # apt's download user must be able to write the folder it fetches into.
  chmod 777 "$work"
  (cd "$work" && apt-get "${apt_options[@]}" download -qq "$package")
  $sudo mkdir -p "$unpacked/.stamps"
  $sudo dpkg-deb -x "$work"/*.deb "$unpacked"
  echo "$version" | $sudo tee "$stamp" >/dev/null
  rm -rf "$work"
done
