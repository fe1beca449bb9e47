#!/usr/bin/env bash
# Writes a small theme library into a data folder that has none yet: an all-night theme, a half-night theme
# whose second pair saves energy, and one tied to sunset with a fixed morning off. The file is UTF-8 with a
# byte-order mark, which the program reads as such and writes back in GBK.
set -euo pipefail
folder=${1:?usage: demo-themes.sh DATA_FOLDER}
file=$folder/ThemesInfo.Ini
[ -e "$file" ] && exit 0

# loop SECTION PAIRS... with each pair "onMode onTime offMode offTime saving"
loop() {
    local section=$1
    shift
    printf '[%s]\r\nIsStreetLamp=0\r\n' "$section"
    local k=1
    for pair in "$@"; do
        read -r onMode onTime offMode offTime saving <<<"$pair"
        printf 'IsUsed%d=1\r\nOnTime%d=%s\r\nOnTimeMode%d=%d\r\nOffTime%d=%s\r\nOffTimeMode%d=%d\r\n' \
            "$k" "$k" "$onTime" "$k" "$onMode" "$k" "$offTime" "$k" "$offMode"
        printf 'LampsMode%d=0\r\nSaving%d=%d\r\n' "$k" "$k" "$saving"
        k=$((k + 1))
    done
    while [ "$k" -le 6 ]; do
        printf 'IsUsed%d=0\r\n' "$k"
        k=$((k + 1))
    done
}

{
    printf '\xEF\xBB\xBF[Names]\r\n'
    printf '全夜灯=2026-01-05 09:30:00\r\n半夜灯节能=2026-01-05 09:42:00\r\n日落后开定时关=2026-01-06 16:05:00\r\n'
    for n in 1 2 3 4 5 6 7 8; do
        loop "全夜灯_$n" "0 00:00:00 0 00:00:00 0"
    done
    for n in 1 2 3 4 5 6; do
        loop "半夜灯节能_$n" "0 00:00:00 1 23:30:00 0" "1 04:50:00 0 00:00:00 1"
    done
    for n in 7 8; do
        loop "半夜灯节能_$n" "0 00:00:00 0 00:00:00 0"
    done
    for n in 1 2 3 4; do
        loop "日落后开定时关_$n" "4 00:10:00 1 05:50:00 0"
    done
    for n in 5 6; do
        loop "日落后开定时关_$n" "4 00:20:00 1 22:00:00 0" "1 05:00:00 1 05:50:00 0"
    done
} >"$file"
echo "demo-themes: theme library written to $file"
