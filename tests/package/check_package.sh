#!/usr/bin/env bash
# Checks the Debian package of a package build: lintian reports no error on it and no binary
# built without hardening, and the kap it holds, unpacked with dpkg-deb, writes the lists of the
# sample board.
#
#   tests/package/check_package.sh PACKAGE_BUILD KAPBOARD EXAMPLES_DIR
#
# Where dpkg-deb or lintian is missing, the check says so and passes.
set -euo pipefail
build=${1:?usage: check_package.sh PACKAGE_BUILD KAPBOARD EXAMPLES_DIR}
kapboard=$(realpath "${2:?}")
examples=$(realpath "${3:?}")

deb=$(ls "$build"/kap_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $build"; exit 1; }
echo "package: $deb"

if command -v lintian >/dev/null; then
    # Errors fail the check; warnings and notes (-I) are shown.
    lintian -I --tag-display-limit 0 "$deb" | tee "$build/lintian.txt" || true
    if grep -q '^E:' "$build/lintian.txt"; then
        echo "lintian reports errors on $deb"
        exit 1
    fi
    # The binary is built with Debian's usual hardening.
    if grep -qE 'hardening-no-(bindnow|fortify-functions|relro|pie)' "$build/lintian.txt"; then
        echo "lintian finds the packaged kap built without hardening"
        exit 1
    fi
    echo "lintian: no errors, hardened"
else
    echo "lintian is not installed: lintian check skipped"
fi

if ! command -v dpkg-deb >/dev/null; then
    echo "dpkg-deb is not installed: the unpacked kap is not run"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/kap usr/share/man/man1/kap.1.gz usr/share/doc/kap/copyright \
            usr/share/doc/kap/changelog.Debian.gz usr/share/doc/kap/README.md \
            usr/share/doc/kap/examples/KAP.CFG usr/share/doc/kap/docs/kap-files.schema.json \
            usr/share/doc/kap/docs/built-in-area-page.png \
            usr/lib/systemd/system/kap.service usr/lib/systemd/system/kap.timer; do
    [ -e "$work/root/$file" ] || { echo "the package lacks /$file"; exit 1; }
done
# Every link of the installed README leads to a file installed beside it.
doc="$work/root/usr/share/doc/kap"
for link in $(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '://'); do
    [ -e "$doc/$link" ] || { echo "the installed README links $link, which is not installed"; exit 1; }
done
echo "every link of the installed README leads to an installed file"
if file "$work/root/usr/bin/kap" | grep -q 'not stripped'; then
    echo "the packaged kap is not stripped"
    exit 1
fi
"$kapboard" "$examples/sample-board.txt" "$work/board" --now 952265220 >/dev/null
(cd "$work/board" && SOURCE_DATE_EPOCH=952265220 TZ=UTC "$work/root/usr/bin/kap" /Q)
[ -s "$work/board/ALLFILES.TXT" ] && [ -s "$work/board/html/allfiles.html" ] || {
    echo "the packaged kap wrote no lists"
    exit 1
}
echo "the packaged kap wrote the lists and pages of the sample board"

# The example service and timer are valid units (where systemd-analyze is there to say so).
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no "$work/root/usr/lib/systemd/system/kap.timer" \
        "$work/root/usr/lib/systemd/system/kap.service" 2>&1 | tee "$work/verify.txt" || true
    if grep -v -e 'Failed to connect' -e 'Cannot find unit' -e 'not executable' \
            -e 'Command /usr/bin/kap' "$work/verify.txt" | grep -q .; then
        echo "systemd-analyze finds fault with the service or timer"
        exit 1
    fi
else
    echo "systemd-analyze is not installed: the units are not verified"
fi
