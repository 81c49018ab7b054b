#!/usr/bin/env bash
# Installs the build into a scratch prefix and asks GIO, as a desktop would, which programs open each
# book type: Lirva must be among them, with its icons in the hicolor theme.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.quillwrent.lirva
entry="$prefix/share/applications/$id.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=lirva %F" "$entry" || { echo "entry's command line: $(grep '^Exec=' "$entry")"; exit 1; }
test -x "$prefix/bin/lirva"
for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || { echo "icon $icon: $(file "$icon")"; exit 1; }
done

# A user with another program chosen for every type: GIO then lists every program that opens it.
export PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="$prefix/share:/usr/share"
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %%F\n' >"$XDG_DATA_HOME/applications/other.desktop"
for type in application/epub+zip application/x-fictionbook+xml application/x-mobipocket-ebook \
            application/vnd.amazon.mobi8-ebook application/vnd.comicbook+zip application/vnd.comicbook-rar \
            application/x-cbt application/x-cb7; do
  gio mime "$type" other.desktop >/dev/null
  gio mime "$type" | sed -n '/Registered applications/,/Recommended/p' | grep -qx "	$id.desktop" ||
    { echo "$type is not offered to Lirva:"; gio mime "$type"; exit 1; }
done
# The type that older systems lack is known from the installed definition alone.
grep -q "application/vnd.amazon.mobi8-ebook" "$prefix/share/mime/globs2"
