# The stages' helpers of scripts/test.sh, sourced by it (and by its own test, tests/scripts/TestStagesTest.py): stage
# times, the configures started side by side, the background stage, and the stop on exit of what still runs.

stage_start=$SECONDS
stage_done() {
    local took=$((SECONDS - stage_start))
    echo "== $1: $((took / 60)) min $((took % 60)) s"
    stage_start=$SECONDS
}

# The process numbers of this shell's background jobs that still run, one per line. The shell collects a job's end
# as soon as it comes and marks the job done then, before its number can be given to another process; a number
# listed here is still the job's own (or an ended job's that is not yet collected, which no other process can hold).
running_jobs() {
    jobs -rp
}

# is_running <pid> <running list>: whether pid is in the list running_jobs printed.
is_running() {
    local pid=$1 list=$2 one
    for one in $list; do
        [ "$one" = "$pid" ] && return 0
    done
    return 1
}

# background_stage <name> <log> <function>: runs the exported shell function at the lowest priority in the background,
# in a shell of its own that stops at its first failing command and leads a process group of its own, its output into
# the log. Should the run end while it still runs, the whole group is stopped. A new session is a scheduling group
# of its own where the kernel groups sessions (autogroup), sharing the processors equally with the tests' session
# whatever its processes' priority: the group's own priority is set to the lowest as well.
background_pids=()
declare -A configure_running=()
background_stage() {
    local name=$1 log=$2 function=$3
    mkdir -p "$(dirname "$log")"
    setsid -w nice -n 19 bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true
        started=$SECONDS; status=0; bash -euo pipefail -c "$1" || status=$?
        took=$((SECONDS - started)); echo "== $2: $((took / 60)) min $((took % 60)) s (beside the other stages)"
        exit "$status"' background "$function" "$name" >"$log" 2>&1 </dev/null &
    background_pids+=($!)
}
# On exit, stops the background stages and the configures that still run, and nothing else: a job that has ended
# gave its number back, and another process may hold it now.
stop_background() {
    local running pid
    running=$(running_jobs)
    for pid in "${background_pids[@]}"; do
        if is_running "$pid" "$running"; then
            kill -TERM -- "-$pid" 2>/dev/null || true
        fi
    done
    for pid in "${configure_running[@]}"; do
        if is_running "$pid" "$running"; then
            kill -TERM "$pid" 2>/dev/null || true
        fi
    done
}
trap stop_background EXIT
# wait_stage <pid> <name> <log>: waits for a background stage, shows its output, and fails the run when it failed.
wait_stage() {
    local pid=$1 name=$2 log=$3 status=0
    wait "$pid" || status=$?
    local kept=() other
    for other in "${background_pids[@]}"; do
        [ "$other" = "$pid" ] || kept+=("$other")
    done
    background_pids=("${kept[@]}")
    echo "== $name (output of the stage that ran beside the others)"
    cat "$log"
    if [ "$status" -ne 0 ]; then
        echo "== $name failed (status $status)"
        exit 1
    fi
}

# The three build folders are configured side by side at the start (a configure runs on one core, mostly in the
# compiler and package checks), and each build starts once its own configure has ended, the sanitizer and fuzz ones
# configuring beside the release build. Each configure's output goes to a log of its own, shown when the script waits
# for it; one that failed fails the run there.
configure() {
    local name=$1
    shift
    mkdir -p build
    "$@" >"build/configure-$name.log" 2>&1 &
    configure_running[$name]=$!
}
wait_configure() {
    local name=$1 status=0
    wait "${configure_running[$name]}" || status=$?
    unset "configure_running[$name]"
    echo "-- configure $name"
    cat "build/configure-$name.log"
    if [ "$status" -ne 0 ]; then
        echo "== configure $name failed (status $status)"
        exit 1
    fi
}

# tests_ran <GoogleTest output>: whether the output shows at least one test passed and none skipped. A filter that
# names no test (a renamed test) passes with nothing run, and a skipped test passes without its checks.
tests_ran() {
    local output=$1
    grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.$' "$output" && ! grep -q '^\[  SKIPPED \]' "$output"
}
