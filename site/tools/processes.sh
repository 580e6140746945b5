# Waiting for what a start runs, and stopping it, each with a bound: the one way of the serve
# script, the site's start, the database server's script and the benchmark. Sourced by them.

# The seconds a database server is given to shut down cleanly (it writes its buffers out), and
# the seconds any other server is given to stop, before it is ended at once.
database_stop_seconds=120
server_stop_seconds=10

# running <pid>: whether the process runs; one that has ended and waits to be reaped does not.
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# none_running <pid...>: whether every one of them has ended.
none_running() {
  local pid
  for pid in "$@"; do ! running "$pid" || return 1; done
}

# wait_until <seconds> <pid> <command...>: returns once the command succeeds, tried every tenth of
# a second; fails at once when the process (none: "") has ended, and once the seconds have passed.
wait_until() {
  local tenths=$(($1 * 10)) pid=$2
  shift 2
  while ((tenths-- > 0)); do
    "$@" && return 0
    [ -z "$pid" ] || running "$pid" || return 1
    sleep 0.1
  done
  "$@"
}

# stop_within <seconds> <pid...>: each process, with its process group when it leads one, asked to
# stop (a TERM); what of them still runs after the seconds is ended at once (a KILL), with its
# group. Returns once they have ended; no process of its own is left.
stop_within() {
  local tenths=$(($1 * 10)) pid left
  shift
  for pid in "$@"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true; done
  while (($#)) && ((tenths-- > 0)); do
    left=()
    for pid in "$@"; do ! running "$pid" || left+=("$pid"); done
    set -- ${left[@]+"${left[@]}"}
    (($#)) || return 0
    sleep 0.1
  done
  for pid in "$@"; do kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true; done
}
