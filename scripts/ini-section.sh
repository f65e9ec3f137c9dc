# Sourced by register-driver.sh and install.sh: rewriting one section of an
# odbcinst.ini while keeping the keys a user added to it.

# The keys the scripts write; any other key of the section is the user's.
INI_OWNED_KEYS="Description Driver Setup JVMPATH UsageCount"

# ini_user_lines FILE SECTION: the section's lines whose key the scripts do
# not own (JVMOPTIONS, a trace file, ...), as they stand.
ini_user_lines() {
  [ -f "$1" ] || return 0
  awk -v section="[$2]" -v owned="$INI_OWNED_KEYS" '
    BEGIN { n = split(owned, o, " "); for (i = 1; i <= n; i++) own[tolower(o[i])] = 1 }
    /^[ \t]*\[/ { inside = ($0 == section); next }
    inside && /=/ {
      key = $0; sub(/[ \t]*=.*/, "", key); sub(/^[ \t]*/, "", key)
      if (!(tolower(key) in own)) print
    }' "$1"
}

# ini_merge FILE SECTION LINES_FILE: sets every key of LINES_FILE in the
# section (replacing a line of the same key, in any case) and keeps the
# other lines; a missing section is added at the end. The file is replaced
# only when the new content is complete (a temporary file beside it).
ini_merge() {
  local file="$1" section="$2" lines="$3" dir tmp
  dir="$(dirname "$file")"
  mkdir -p "$dir"
  [ -f "$file" ] || : > "$file"
  tmp="$(mktemp "$dir/.odbcinst.XXXXXX")" || return 1
  if awk -v section="[$section]" -v lines="$lines" '
      function keyof(l,   k) { k = l; sub(/[ \t]*=.*/, "", k); sub(/^[ \t]*/, "", k); return tolower(k) }
      function emit(   i) { for (i = 1; i <= n; i++) print add[i]; done = 1 }
      BEGIN { while ((getline l < lines) > 0) if (l ~ /=/) { add[++n] = l; set[keyof(l)] = 1 } }
      /^[ \t]*\[/ { if (inside && !done) emit(); inside = ($0 == section); if (inside) found = 1; print; next }
      inside && /=/ && (keyof($0) in set) { next }
      inside && /^[ \t]*$/ { if (!done) emit(); print; next }
      { print }
      END { if (inside && !done) emit(); if (!found) { print ""; print section; emit() } }' "$file" > "$tmp"; then
    chmod --reference="$file" "$tmp" 2>/dev/null || chmod 644 "$tmp"
    mv "$tmp" "$file"
  else
    rm -f "$tmp"
    return 1
  fi
}

# ini_system_file: the odbcinst.ini unixODBC's installer writes for a system
# registration, whatever ODBCSYSINI/ODBCINSTINI the caller has set (the
# scripts unset them for it).
ini_system_file() {
  local f
  f="$(env -u ODBCINSTINI -u ODBCSYSINI odbcinst -j | awk -F': ' '/^DRIVERS/ {print $2}')"
  [ -d "$f" ] && f="${f%/}/odbcinst.ini"
  echo "$f"
}

# ini_register FILE SECTION LINES_FILE [VAR=VALUE...]: registers the driver
# through odbcinst (run with ODBCSYSINI/ODBCINSTINI unset, then the given
# variables set) in FILE, the odbcinst.ini it writes. odbcinst keeps only
# the keys it was given (some versions not even all of those): the user's
# keys of the section are put back afterwards and LINES_FILE's made sure of.
ini_register() {
  local file="$1" section="$2" lines="$3" kept rc=0
  shift 3
  kept="$(mktemp)" || return 1
  ini_user_lines "$file" "$section" > "$kept"
  { echo "[$section]"; cat "$lines"; } > "$kept.ini"
  if env -u ODBCINSTINI -u ODBCSYSINI "$@" odbcinst -i -d -r -f "$kept.ini" >/dev/null; then
    cat "$lines" >> "$kept"
    ini_merge "$file" "$section" "$kept" || rc=1
  else
    rc=1
  fi
  rm -f "$kept" "$kept.ini"
  return $rc
}
