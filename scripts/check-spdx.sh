#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
#
# check-spdx.sh [SOURCE_DIR]: fails, naming the files, when a source file of
# the project (C, C++, headers, CMake, shell, Python, Makefiles, the man
# page, the sanitizer suppressions) lacks the line
# "SPDX-License-Identifier: Apache-2.0" among its first three lines (a
# script's #! line comes first). Data files, test vectors and fuzz corpora
# are no source files and are not looked at; nor are build folders.
set -eu
top=${1:-$(dirname "$0")/..}
cd "$top"

# Tracked files where this is a git checkout, every file otherwise (a
# source tarball), build output left out either way.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-prefix)" = "" ]; then
  list() { git ls-files --cached --others --exclude-standard; }
else
  list() { find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune \
                -o -path './debian/tmp' -prune -o -type f -print | sed 's|^\./||'; }
fi

missing=0
for f in $(list); do
  case "$f" in debian/*/*) continue ;; esac  # dh's staging folders
  case "$f" in
    *.c|*.cpp|*.h|*.in|*.cmake|*/CMakeLists.txt|CMakeLists.txt|*.sh|*.py|*.supp|Makefile|*/Makefile|debian/rules|.ci/run|*.1) ;;
    *) continue ;;
  esac
  [ -f "$f" ] || continue
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: Apache-2.0'; then
    echo "no SPDX-License-Identifier line: $f" >&2
    missing=$((missing + 1))
  fi
done
if [ "$missing" -ne 0 ]; then
  echo "$missing source file(s) without 'SPDX-License-Identifier: Apache-2.0'" >&2
  exit 1
fi
echo "every source file carries SPDX-License-Identifier: Apache-2.0"
