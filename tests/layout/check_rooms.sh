#!/bin/sh
# The driver's rooms stack one way: a file includes headers of its own room
# and of the rooms below it, never of a room above. The order, top down:
order="api catalog statement convert descriptor info connection xa java settings sql base"
set -eu
top=$1
cd "$top/driver"
rank() {
  i=0
  for r in $order; do
    [ "$r" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo "unknown"
}
bad=0
for f in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
  from=${f%%/*}
  rf=$(rank "$from")
  if [ "$rf" = unknown ]; then
    echo "$f: the room '$from' is not in the order"; bad=1; continue
  fi
  for inc in $(sed -n 's/^#include "\([a-z_]*\)\/[a-z_]*\.h".*/\1/p' "$f" | sort -u); do
    rt=$(rank "$inc")
    [ "$rt" = unknown ] && continue
    if [ "$rt" -lt "$rf" ]; then
      echo "$f includes a header of '$inc', a room above '$from'"; bad=1
    fi
  done
done
[ $bad -eq 0 ] && echo "rooms: every include points down"

# Inside these rooms the files stack one way too: no two files (a header and
# its source counting as one) include each other's headers, directly or
# round a circle.
one_way_inside="statement"
for room in $one_way_inside; do
  pairs=$(for f in "$room"/*.cpp "$room"/*.h; do
    [ -f "$f" ] || continue
    stem=$(basename "${f%.*}")
    for t in $(sed -n "s|^#include \"$room/\([a-z_]*\)\.h\".*|\1|p" "$f"); do
      [ "$t" != "$stem" ] && echo "$stem $t"
    done
  done)
  if ! loop=$(echo "$pairs" | tsort 2>&1 >/dev/null) || [ -n "$loop" ]; then
    echo "$room: files include each other round a circle:"
    echo "$loop" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop'
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "rooms: the files of $one_way_inside stack one way"
exit $bad
