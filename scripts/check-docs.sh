#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
#
# check-docs.sh SOURCE_DIR [VELA_AUDIO]: keeps README.md and docs/ honest.
#  - README.md stays within 15 KiB, a page a newcomer reads;
#  - every `make TARGET` they name is a target of the Makefile;
#  - every relative link they make points at a file of the tree;
#  - docs/build-options.md lists exactly the options CMakeLists.txt declares;
#  - with the tool given, the README's coverage table says for each codec
#    what `vela-audio codecs` says this build has (a build without the GPL
#    engines shows those rows as "not in this build" and is not compared).
set -eu
top=$1
tool=${2:-}
cd "$top"
fail=0
complain() { echo "$*" >&2; fail=1; }

size=$(wc -c < README.md)
[ "$size" -le 15360 ] || complain "README.md is $size bytes, more than 15 KiB"

targets=$(sed -n 's/^\([a-z][a-z0-9-]*\):.*/\1/p' Makefile | sort -u)
for name in $(cat README.md docs/*.md | grep -o 'make [a-z][a-z0-9-]*' | sed 's/^make //' | sort -u); do
  echo "$targets" | grep -qx "$name" || complain "make $name: no such target in the Makefile"
done

for doc in README.md docs/*.md; do
  dir=$(dirname "$doc")
  for link in $(grep -o '\]([^)#:]*[^)#:/]\(#[^)]*\)\{0,1\})' "$doc" | sed 's/^](//; s/)$//; s/#.*//' | sort -u); do
    [ -e "$dir/$link" ] || complain "$doc links to $link, which does not exist"
  done
done

# option(NAME ...) and set(NAME ... CACHE ...), the latter possibly over two lines.
declared=$(awk '/^ *option\((BUILD_SHARED_LIBS|VELA_)/ { sub(/^ *option\(/, ""); sub(/ .*/, ""); print }
                /^ *set\(VELA_/ { line = $0; if (line !~ /\)/) { getline more; line = line " " more }
                                  if (line ~ /CACHE/) { sub(/^ *set\(/, "", line); sub(/ .*/, "", line); print line } }' \
           CMakeLists.txt | sort -u)
listed=$(sed -n 's/^| `\([A-Z_0-9]*\)`\(, `\([A-Z_0-9]*\)`\)\{0,1\} |.*/\1 \3/p' docs/build-options.md | tr ' ' '\n' | sed '/^$/d' | sort -u)
for name in $declared; do
  echo "$listed" | grep -qx "$name" || complain "docs/build-options.md does not list the option $name"
done
for name in $listed; do
  echo "$declared" | grep -qx "$name" || complain "docs/build-options.md lists $name, which CMakeLists.txt does not declare"
done

if [ -n "$tool" ]; then
  codecs=$("$tool" codecs)
  # | Codec | 5 `AUDIO_CODEC_G711` | yes | yes | ...: value, decoder, encoder
  sed -n 's/^| [^|]* | \([0-9]*\) `AUDIO_CODEC_[A-Z0-9_]*` | \([^|]*\) | \([^|]*\) |.*/\1 \2|\3/p' README.md |
  while read -r value columns; do
    decoder=$(echo "$columns" | cut -d'|' -f1 | sed 's/ *$//; s/^yes.*/yes/; s/^–$/-/')
    encoder=$(echo "$columns" | cut -d'|' -f2 | sed 's/^ *//; s/ *$//; s/^yes.*/yes/; s/^–$/-/')
    row=$(echo "$codecs" | awk -v v="$value" '$2 == v { print $3, $4 }')
    case "$row" in
      "not in"*) continue ;;
      "") if [ "$decoder$encoder" != "--" ]; then echo "codec $value: in the README, not in vela-audio codecs" >&2; exit 1; fi ;;
      *) [ "$row" = "$decoder $encoder" ] || { echo "codec $value: README says '$decoder $encoder', vela-audio codecs '$row'" >&2; exit 1; } ;;
    esac
  done || fail=1
fi

[ "$fail" -eq 0 ] || exit 1
echo "README.md ($size bytes) and docs/ agree with the tree"
