#!/usr/bin/env bash
# Fetches the run-time libraries of an older system, Debian 11's (glibc 2.31, the C++ run time of
# GCC 10), for the release check that runs the Linux archives on them: the packages libc6,
# libstdc++6 and libgcc-s1 of each ARCH (amd64, i386), downloaded with apt-get from the Debian
# archive this machine's own apt sources name, and unpacked into build/older-system/ARCH. Nothing
# is installed on the system. Packages already there are kept. Each ARCH's folder then holds a
# file .unpacked with the glibc version of its C library.
#   scripts/fetch-older-system.sh ARCH...
# Exit 0 once every ARCH is unpacked; otherwise 1, with the reason on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

codename=bullseye
packages=(libc6 libstdc++6 libgcc-s1)
root=build/older-system

missing=()
for arch in "$@"; do
    if [ ! -f "$root/$arch/.unpacked" ]; then
        missing+=("$arch")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

# The archive that serves this machine's own Debian release, as its apt lists record it.
# shellcheck disable=SC2016 # apt's own field syntax, not the shell's
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' \
    'Identifier: Packages' 2>/dev/null | sort -u | head -n 1)
if [ -z "$mirror" ]; then
    echo "the apt sources name no Debian archive (or its lists were never fetched: apt-get update)"
    exit 1
fi

# apt-get with a configuration of its own: Debian 11's lists only, and no installed packages.
apt_root=$(realpath -m "$root/apt")
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/debs"
: >"$apt_root/status"
architectures=()
for arch in "${missing[@]}"; do
    architectures+=(-o "APT::Architectures::=$arch")
done
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" \
    >"$apt_root/sources.list"
apt=(apt-get -q -o "Dir::Etc::sourcelist=$apt_root/sources.list" -o Dir::Etc::sourceparts=-
    -o "Dir::State::Lists=$apt_root/lists" -o "Dir::State::status=$apt_root/status"
    -o "Dir::Cache=$apt_root/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)"
    "${architectures[@]}")
if ! output=$("${apt[@]}" update 2>&1) || grep -q '^[WE]:' <<<"$output"; then
    echo "Debian 11's package lists cannot be had from $mirror: $(grep -m 1 '^[WE]:' <<<"$output" ||
        tail -n 1 <<<"$output")"
    exit 1
fi

for arch in "${missing[@]}"; do
    names=("${packages[@]/%/:$arch}")
    rm -f "$apt_root/debs/"*"_$arch.deb"
    if ! output=$(cd "$apt_root/debs" && "${apt[@]}" download "${names[@]}" 2>&1); then
        echo "Debian 11's ${names[*]} cannot be had from $mirror: $(grep -m 1 '^E:' <<<"$output" ||
            tail -n 1 <<<"$output")"
        exit 1
    fi
    rm -rf "${root:?}/$arch"
    mkdir -p "$root/$arch"
    for package in "${packages[@]}"; do
        dpkg-deb -x "$apt_root/debs/${package}_"*"_$arch.deb" "$root/$arch"
    done
    # Its glibc version ("2.31"), for the check that the old C library really ran.
    dpkg-deb -f "$apt_root/debs/libc6_"*"_$arch.deb" Version | cut -d- -f1 >"$root/$arch/.unpacked"
done
