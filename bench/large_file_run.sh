# Shared by the scripts that measure the real program with a large source file
# (sourced, not run): the file, the program's process and its toplevels.

# Writes a file of short phrases "let xN = N;;" of about $1 MB to $2 and sets
# `size` to its length in bytes.
write_phrases() {
    awk -v size=$(($1 * 1024 * 1024)) \
        'BEGIN { for (i = 0; n < size; ++i) { line = "let x" i " = " i ";;"; print line; n += length(line) + 1 } }' \
        >"$2"
    size=$(stat -c %s "$2")
}

# The program of a build folder (or of the folder holding it), as an absolute
# path; warns when the Scintilla plugin is not beside it.
program_of() {
    local folder=$1
    [ -x "$folder/ombrexa" ] || folder="$1/bin"
    case $folder in /*) ;; *) folder="$root/$folder" ;; esac
    [ -f "$folder/ombrexa-scintilla.so" ] || echo "warning: no Scintilla plugin beside $folder/ombrexa" >&2
    echo "$folder/ombrexa"
}

# A field of /proc/PID/status in kB: kb VmRSS PID.
kb() { awk '/^'"$1"':/ {print $2}' "/proc/$2/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The toplevels (ocamlrun) among the process's descendants.
toplevels() {
    ps -eo pid=,ppid=,comm= | awk -v root="$1" '
        { parent[$1] = $2; name[$1] = $3 }
        END { for (p in parent) if (name[p] == "ocamlrun") {
                  for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; break } } }'
}

# Waits until the process's CPU time stays still for two seconds in a row, at
# most $2 seconds; prints how long it waited.
settle() {
    local pid=$1 limit=$2 last now still=0 waited=0
    last=$(cpu "$pid")
    while [ "$still" -lt 2 ] && [ "$waited" -lt "$limit" ]; do
        sleep 1
        waited=$((waited + 1))
        now=$(cpu "$pid")
        if [ $((now - last)) -le 1 ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
    echo "$waited"
}

# Starts the program ("${run[@]}", whose XDG_RUNTIME_DIR is $1) without a file
# and waits until it answers second starts and has settled; sets `pid`.
start_running() {
    "${run[@]}" >/dev/null 2>&1 &
    pid=$!
    until ls "$1" | grep -q '^Ombrexa'; do sleep 0.2; done
    settle "$pid" 30 >/dev/null
}

# Hands the file $1 to the running program as a second start does, and waits
# until the toplevel of its new window gives its first answers: the file is
# read and its phrases queued by then. Sets `child` to that toplevel.
open_in_running() {
    local earlier
    earlier=$(toplevels "$pid")
    "${run[@]}" "$1" >/dev/null 2>&1
    child=
    while [ -z "$child" ]; do
        sleep 0.05
        child=$(toplevels "$pid" | grep -vxF "${earlier:-none}" | head -1 || true)
    done
    until [ "$(awk '/^wchar:/ {print $2}' "/proc/$child/io" 2>/dev/null || echo 0)" -ge 300 ]; do
        sleep 0.05
    done
}
