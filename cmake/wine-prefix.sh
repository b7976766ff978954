#!/bin/sh
# Makes the Wine prefix $WINEPREFIX once (wine-run calls it under a lock): the system's own
# folders, then the fonts Japanese Windows has, as names of the installed IPA Gothic faces.
# usage: wine-prefix.sh WINE64
wine=$1
[ -f "$WINEPREFIX/.booted" ] && exit 0
"$wine" wineboot --init >/dev/null 2>&1 || exit 1
key='HKCU\Software\Wine\Fonts\Replacements'
# The names arrive as UTF-8 arguments.
export LC_ALL=C.UTF-8
for font in 'MS UI Gothic=IPAPGothic' 'ＭＳ Ｐゴシック=IPAPGothic' 'ＭＳ ゴシック=IPAGothic' \
    'MS Gothic=IPAGothic' 'MS PGothic=IPAPGothic'; do
    "$wine" reg add "$key" /v "${font%%=*}" /d "${font#*=}" /f >/dev/null 2>&1 || exit 1
done
touch "$WINEPREFIX/.booted"
