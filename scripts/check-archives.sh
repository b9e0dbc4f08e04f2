#!/usr/bin/env bash
# Checks the release archives in dist/ (scripts/package.sh writes them) as a server operator uses
# them: the checksums hold; each archive holds exactly the module, the client, README.txt,
# CHANGELOG.md and LICENSE in one folder; and, unpacked, the module loads into the stand-in host of the same
# release build and relays a command that the unpacked client sends. The stand-in runtime
# library comes from that build, as a server brings its own.
# The Linux archives run once more on an older system's libraries, Debian 11's
# (scripts/fetch-older-system.sh): the client prints its version and sends a command, which the
# unpacked module relays inside the floor host of the same build, run by Debian 11's own program
# loader on Debian 11's C library.
# What this machine cannot run gets only the checks before it, and one line says what and why:
# the 32-bit archives where 32-bit programs fail, the older system where its packages cannot be
# had.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
here=$(pwd)

# The pipe's name is fixed: the Linux relays run in a network namespace of their own. (Windows
# programs are kept apart by the release build's own Wine prefix.)
runs_32_bit=1
if ! why_not_32_bit=$(scripts/runs-32-bit-programs.sh); then
    runs_32_bit=0
fi

if [ -z "${TAVREL_PRIVATE_NETWORK:-}" ]; then
    # The older system's libraries come over the network: fetched before the namespace.
    architectures=(amd64)
    if ((runs_32_bit)); then
        architectures+=(i386)
    fi
    if ! TAVREL_OLDER_SYSTEM_MISSING=$(scripts/fetch-older-system.sh "${architectures[@]}"); then
        export TAVREL_OLDER_SYSTEM_MISSING
    fi
    exec scripts/in-private-network.sh "$self" "$@"
fi

scratch=$(mktemp -d)
host=""
cleanup() {
    if [ -n "$host" ]; then
        kill "$host" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "check-archives: $*" >&2
    exit 1
}

# Waits until FILE has a line that starts with TEXT, or the host has ended; prints that line.
await_line() {
    local file=$1 text=$2 line
    for _ in $(seq 2400); do
        line=$(tr -d '\r' <"$file" | TEXT=$text awk 'index($0, ENVIRON["TEXT"]) == 1 { print; exit }')
        if [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        if ! kill -0 "$host" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    fail "no \"$text\" from the host; it said: $(cat "$file")"
}

# Waits for the host to end by itself, and fails unless it ended well and LOG holds the line TEXT.
expect_relayed() {
    local what=$1 log=$2 text=$3 status=0
    wait "$host" || status=$?
    host=""
    ((status == 0)) || fail "$what: the host ended with $status: $(cat "$log")"
    tr -d '\r' <"$log" | grep -qxF -- "$text" || fail "$what: the command was not relayed: $(cat "$log")"
}

# The unpacked Linux archive in DIR (of KIND and VERSION) on the older system's libraries, with
# the floor host and runtime library of the release build in BIN.
relay_on_older_system() {
    local kind=$1 dir=$2 version=$3 bin=$4 arch triplet loader
    case $kind in
    linux-x64) arch=amd64 triplet=x86_64-linux-gnu loader=ld-linux-x86-64.so.2 ;;
    linux-x86) arch=i386 triplet=i386-linux-gnu loader=ld-linux.so.2 ;;
    esac
    local system=build/older-system/$arch
    local old_glibc
    old_glibc=$(cat "$system/.unpacked")
    local on_old_system=("$system/lib/$triplet/$loader" --library-path "$system/lib/$triplet:$system/usr/lib/$triplet")
    # The client is linked whole and needs no loader; one that did would run under the old one.
    local run_client=("$dir/tavrel-send")
    if readelf -l "$dir/tavrel-send" | grep -q 'program interpreter'; then
        run_client=("${on_old_system[@]}" "$dir/tavrel-send")
    fi
    local printed
    printed=$("${run_client[@]}" --version) || fail "$kind on glibc $old_glibc: tavrel-send --version failed"
    [ "$printed" = "tavrel-send $version" ] ||
        fail "$kind on glibc $old_glibc: tavrel-send --version printed \"$printed\""

    local log=$scratch/$kind-older.log text="say relayed on glibc $old_glibc"
    "${on_old_system[@]}" "$bin/floor_host" "$bin/libtier0.so" "$dir/tavrel.so" "$text" \
        >"$log" 2>&1 &
    host=$!
    local loaded
    loaded=$(await_line "$log" "floor-host: loaded on glibc ")
    [ "$loaded" = "floor-host: loaded on glibc $old_glibc" ] ||
        fail "$kind: the floor host ran on another C library than Debian 11's: $loaded"
    "${run_client[@]}" --timeout 30 "$text"
    expect_relayed "$kind on glibc $old_glibc" "$log" "relayed $text"
    older_checked+=("$kind")
}

(cd dist && sha256sum --check --quiet SHA256SUMS) || fail "dist/SHA256SUMS does not match"

checked=()
older_checked=()
not_run=()
for archive in dist/tavrel-*; do
    name=$(basename "$archive")
    case $name in
    *-debug.tar.gz | *-debug.zip) continue ;;
    *.tar.gz) folder=${name%.tar.gz} ;;
    *.zip) folder=${name%.zip} ;;
    *) continue ;;
    esac
    kind=${folder#tavrel-*-}
    version=${folder#tavrel-}
    version=${version%-"$kind"}
    case $kind in
    linux-x64) preset=release-linux module=tavrel.so client=tavrel-send ;;
    linux-x86) preset=release-linux32 module=tavrel.so client=tavrel-send ;;
    windows-x64) preset=release-windows64 module=tavrel.dll client=tavrel-send.exe arch=win64 ;;
    windows-x86) preset=release-windows module=tavrel.dll client=tavrel-send.exe arch=win32 ;;
    *) fail "$name: unknown kind '$kind'" ;;
    esac

    unpacked=$scratch/$kind
    mkdir -p "$unpacked"
    case $name in
    *.tar.gz) tar -xzf "$archive" -C "$unpacked" ;;
    *.zip) unzip -q "$archive" -d "$unpacked" ;;
    esac
    contents=$(cd "$unpacked" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    expected=$(for file in CHANGELOG.md LICENSE README.txt "$module" "$client"; do
        echo "./$folder/$file"
    done | LC_ALL=C sort | tr '\n' ' ')
    [ "$contents" = "$expected" ] || fail "$name holds [$contents], expected [$expected]"

    if [[ $kind == *-x86 ]] && ((!runs_32_bit)); then
        not_run+=("$kind")
        continue
    fi

    # The module relays one command from the client, then quit; the frame limit ends a host that
    # never hears it.
    dir=$unpacked/$folder
    bin=build/$preset/bin
    log=$scratch/$kind.log
    text="relayed from the unpacked $kind archive"
    if [[ $kind == linux-* ]]; then
        LD_LIBRARY_PATH=$bin "$bin/tavrel-host" --tickrate 100 --frames 6000 "$dir/$module" \
            </dev/null >"$log" 2>&1 &
        host=$!
        await_line "$log" "tavrel-host: loaded $dir/$module" >/dev/null
        "$dir/$client" "echo $text" quit
    else
        wine=(env WINEPREFIX="$here/build/$preset/wineprefix" TAVREL_WINEARCH="$arch"
            scripts/wine-run.sh)
        "${wine[@]}" "$bin/tavrel-host.exe" --tickrate 100 --frames 6000 "Z:$dir/$module" \
            </dev/null >"$log" 2>&1 &
        host=$!
        await_line "$log" "tavrel-host: loaded Z:$dir/$module" >/dev/null
        "${wine[@]}" "$dir/$client" "echo $text" quit
    fi
    expect_relayed "$kind" "$log" "$text"
    checked+=("$kind")

    if [[ $kind == linux-* ]] && [ -z "${TAVREL_OLDER_SYSTEM_MISSING:-}" ]; then
        relay_on_older_system "$kind" "$dir" "$version" "$bin"
    fi
done

((${#checked[@]} + ${#not_run[@]})) || fail "no archives in dist/; run scripts/package.sh first"
echo "check-archives: the unpacked module relayed the unpacked client's command: ${checked[*]:-none}"
if ((${#older_checked[@]})); then
    echo "check-archives: and on Debian 11's libraries (glibc $(cat build/older-system/amd64/.unpacked)):" \
        "${older_checked[*]}"
fi
if ((${#not_run[@]})); then
    echo "check-archives: NOT RUN: loading the unpacked ${not_run[*]} archives, here and on Debian" \
        "11's libraries (only their checksums and contents were checked): $why_not_32_bit"
fi
if [ -n "${TAVREL_OLDER_SYSTEM_MISSING:-}" ]; then
    echo "check-archives: NOT RUN: the Linux archives on Debian 11's libraries:" \
        "$TAVREL_OLDER_SYSTEM_MISSING"
fi
