#!/bin/sh
# Linkage checks of the built driver library.
#   check_linkage.sh data LIB      no relocation lets the global symbol table
#                                  redirect the library's own exported data
#   check_linkage.sh nodelete LIB  the library is marked to stay loaded
#   check_linkage.sh ltdl LIB      every exported SQL function has its
#                                  libltdl alias (libstvn_LTX_<name>) at the
#                                  same address
set -eu
what=$1
lib=$2
[ -f "$lib" ] || { echo "no such library: $lib"; exit 1; }
case $what in
  data)
    # Exported data objects (bss, data, read-only, weak objects).
    data=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[BDRVGSu]$/ {print $3}')
    if [ -z "$data" ]; then
      echo "no exported data found in $lib"
      exit 1
    fi
    echo "exported data:" $data
    # A GLOB_DAT, COPY or absolute relocation against one of them is
    # resolved through the global scope, where a host's own global of the
    # same name comes first.
    bad=$(readelf -rW "$lib" | awk -v syms="$data" '
      BEGIN { n = split(syms, a, "\n"); for (i = 1; i <= n; i++) s[a[i]] = 1 }
      $3 ~ /(GLOB_DAT|COPY|_64)$/ { name = $5; sub(/@.*/, "", name); if (name in s) print }')
    if [ -n "$bad" ]; then
      echo "relocations against exported data:"
      echo "$bad"
      exit 1
    fi
    ;;
  nodelete)
    if ! readelf -dW "$lib" | grep -q 'FLAGS_1.*NODELETE'; then
      echo "$lib is not marked NODELETE:"
      readelf -dW "$lib" | grep FLAGS || true
      exit 1
    fi
    ;;
  ltdl)
    missing=$(nm -D --defined-only "$lib" | awk '
      $3 ~ /^SQL/ { f[$3] = $1 }
      $3 ~ /^libstvn_LTX_SQL/ { n = $3; sub(/^libstvn_LTX_/, "", n); a[n] = $1 }
      END { for (s in f) if (a[s] != f[s]) print s }')
    if [ -n "$missing" ]; then
      echo "exported without an alias at its address in driver/stvn_ltdl.ld:" $missing
      exit 1
    fi
    ;;
  *)
    echo "unknown check: $what"
    exit 2
    ;;
esac
