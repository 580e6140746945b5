# The starter's side of a site on this machine, what "./kivoforge serve" and the benchmark do
# before and while they hand a site over, sourced by them: the unprivileged user that runs each
# site when they are started as root, the one way to start a program as that user, and the checks
# of the folders the starter keeps.

# Started as root, the servers and every program of a site run as an unprivileged user of the
# site's own, never as root; root does what needs root in folders of its own, then hands over.
# The benchmark's, and the checkout's own site, run as kivoforge.
service_user=kivoforge
site_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$site_tools/processes.sh"

# The names of the sites' users: kivoforge, and kivoforge-<8 hexadecimal digits> for each other
# run folder served as root.
site_user_pattern='^kivoforge(-[0-9a-f]{8})?$'

# choose_site_user <run folder> <the checkout's run folder>: as root, the user that runs the run
# folder's site, in service_user. The name is recorded in the run folder's site-user (root's) at
# its first start and read there at every later one, so that each run folder keeps its user. A
# run folder gets kivoforge when it is the checkout's own or kivoforge already keeps its database
# (the site's stored files are that user's); any other a name of its own, made from its path.
# Nothing for another user.
choose_site_user() {
  [ "$EUID" -eq 0 ] || return 0
  local run=$1 name=$service_user
  # A name is made only for a run folder that records none yet.
  if [ ! -e "$run/site-user" ] && [ ! -L "$run/site-user" ] && [ "$run" != "$2" ] &&
    { [ -L "$run/db" ] || [ ! -d "$run/db" ] || [ "$(stat -c %U -- "$run/db")" != "$service_user" ]; }; then
    name=$service_user-$(printf '%s' "$run" | sha256sum | cut -c 1-8)
  fi
  name=$("$site_tools/root-steps" record "$run/site-user" "$name")
  [[ $name =~ $site_user_pattern ]] ||
    { printf 'Stopped: %s names no user of a site; remove it, then start again.\n' "$run/site-user" >&2; exit 1; }
  service_user=$name
}

# make_service_user: as root, makes the service user at its first use. Nothing for another user.
make_service_user() {
  [ "$EUID" -eq 0 ] || return 0
  id -u "$service_user" >/dev/null 2>&1 && return 0
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$service_user"
  site_users_known=""
}

# site_users_test: sets site_users to the find test of an entry that a site's user owns, empty
# when the machine has no such user; looked up once, and again once a user was made.
site_users=() site_users_known=""
site_users_test() {
  [ -z "$site_users_known" ] || return 0
  local uid
  site_users=()
  for uid in $(getent passwd | awk -F: -v pattern="$site_user_pattern" '$1 ~ pattern { print $3 }'); do
    site_users+=(${site_users[@]+-o} -uid "$uid")
  done
  ((${#site_users[@]} == 0)) || site_users=(\( "${site_users[@]}" \))
  site_users_known=yes
}

# The user that owns what the servers write: the service user under root, else the caller.
server_user() { [ "$EUID" -eq 0 ] && echo "$service_user" || id -un; }

# The account that as_service_user starts programs as, "<name>:<uid>:<gid>:<home>", looked up once.
service_account=""
look_up_service_account() {
  [ -z "$service_account" ] || return 0
  local user entry uid gid home
  user=$(server_user)
  entry=$(getent passwd "$user") || { printf 'No user %s\n' "$user" >&2; exit 1; }
  IFS=: read -r _ _ uid gid _ home _ <<<"$entry"
  service_account=$user:$uid:$gid:$home
}

# as_service_user [--background] [--log <file>] [--listen <host> <port>] [--folder <folder>]
#                 [NAME=value...] <command...>
# The command run as the service user when root calls (else as the caller), once handed over, in
# the order that leaves nothing of root's to that user: first a session of its own (setsid: root's
# terminal is no longer its controlling terminal), then its own user, group and groups (setpriv; a
# TERM when its caller dies), then an environment built from nothing but the user's own
# variables, TMPDIR and the given ones; in the folder given (else /), with no descriptor of the
# caller's but its standard input, output and errors. Of these, a terminal is replaced before the
# hand-over: input by /dev/null, output and errors by root's copy of them as printable lines
# (site/tools/status-lines), which ends with the command.
# --log: its output and errors go to that file, opened by the user itself, and its input is
# /dev/null. --listen: it gets a socket bound to the address as its descriptor 3 (LISTEN_FDS=1,
# LISTEN_PID its pid), bound by the caller (root binds a port below 1024 too). --background: it
# runs in the background, its pid in $!, its parent the calling shell (whose death it is told of).
as_service_user() {
  local background="" log="" listen=() assignments=() folder=/
  while (($#)); do
    case $1 in
      --background) background=yes; shift ;;
      --folder) folder=$2; shift 2 ;;
      --log) log=$2; shift 2 ;;
      --listen) listen=("$site_tools/root-steps" listen "$2" "$3"); assignments+=(LISTEN_FDS=1); shift 3 ;;
      *)
        [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] || break
        assignments+=("$1")
        shift
        ;;
    esac
  done
  look_up_service_account
  if [ -n "$background" ]; then
    hand_to_service_user "$@" <&0 &
  else
    (hand_to_service_user "$@")
  fi
}

# The end of as_service_user, in the process that becomes the command.
hand_to_service_user() {
  local descriptor user uid gid home drop=(setpriv --pdeathsig TERM) redirect=() temporary=() self=$BASHPID
  for descriptor in /proc/$BASHPID/fd/*; do
    descriptor=${descriptor##*/}
    ((descriptor > 2 && descriptor != 255)) || continue
    eval "exec $descriptor>&-"
  done
  [ ! -t 0 ] || exec </dev/null
  [ ! -t 1 ] || exec > >(exec "$site_tools/status-lines" "$self")
  [ ! -t 2 ] || exec 2> >(exec "$site_tools/status-lines" "$self" >&2)
  cd -- "$folder"
  IFS=: read -r user uid gid home <<<"$service_account"
  [ "$EUID" = "$uid" ] || drop=(setpriv --reuid="$uid" --regid="$gid" --init-groups --pdeathsig TERM)
  ((${#listen[@]} == 0)) || assignments+=(LISTEN_PID=$BASHPID)
  [ -z "${TMPDIR:-}" ] || temporary=(TMPDIR="$TMPDIR")
  # shellcheck disable=SC2016
  [ -z "$log" ] || redirect=(/bin/sh -c 'exec >>"$0" 2>&1 </dev/null; exec "$@"' "$log")
  # The process leads no process group (a child of the calling shell): setsid makes the session in
  # this very process, whose pid the caller keeps.
  exec "${listen[@]}" setsid "${drop[@]}" -- env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 HOME="${home:-/nonexistent}" USER="$user" LOGNAME="$user" SHELL=/bin/sh "${temporary[@]}" \
    "${assignments[@]}" "${redirect[@]}" "$@"
}

# service_user_reaches <a program of the site> <run folder>: as root, checks that the service
# user reaches the program, these scripts (which it runs too) and may pass into the run folder;
# ends the script with the cause when it cannot. Nothing for another user.
service_user_reaches() {
  [ "$EUID" -eq 0 ] || return 0
  local checkout status=0
  checkout=$(dirname "$(dirname "$1")")
  # shellcheck disable=SC2016
  as_service_user /bin/sh -c 'test -x "$1" || exit 3; test -r "$2" || exit 4; test -x "$3" || exit 5' sh \
    "$1" "$site_tools/run-site" "$2" || status=$?
  case $status in
    0) return 0 ;;
    3) printf 'The user %s cannot reach %s: put the checkout where other users may read it\n' "$service_user" "$checkout" ;;
    4) printf 'The user %s cannot reach %s: put the checkout where other users may read it\n' "$service_user" "$site_tools" ;;
    5) printf 'The user %s cannot reach %s: put the run folder where other users may pass\n' "$service_user" "$2" ;;
    *) printf 'The user %s cannot be started (%s)\n' "$service_user" "$status" ;;
  esac >&2
  exit 1
}

# first_entry <folder> <folder left out...> -- <find test...>: "<type> <owner> <path>" of the first
# entry of the folder, all it holds included, that passes the test; nothing when none does.
first_entry() {
  local folder=$1 left_out=()
  shift
  while [ "$1" != -- ]; do
    left_out+=(-path "$1" -prune -o)
    shift
  done
  shift
  [ -e "$folder" ] || [ -L "$folder" ] || return 0
  find "$folder" "${left_out[@]}" "$@" -printf '%y %u %p\n' -quit 2>/dev/null
}

# no_entry_of_a_site_user [--taken-back <entry>] <folder> [<folder left out>...]: as root, ends the
# script at the first entry of the folder, all it holds included, that a site's user owns or a link
# it made: root builds, reads or runs what lies there. --taken-back: that entry itself is passed
# over (root takes it back next), what it holds is not. Nothing for another user.
no_entry_of_a_site_user() {
  [ "$EUID" -eq 0 ] || return 0
  local passed=() folder found owner what
  if [ "$1" = --taken-back ]; then
    passed=(! -path "$2")
    shift 2
  fi
  folder=$1
  shift
  site_users_test
  ((${#site_users[@]})) || return 0
  found=$(first_entry "$folder" "$@" -- "${passed[@]}" "${site_users[@]}")
  [ -n "$found" ] || return 0
  owner=${found#* } && owner=${owner%% *}
  what="belongs to the user $owner"
  [ "${found%% *}" != l ] || what="is a link that the user $owner made"
  found=${found#* }
  printf 'Stopped: %s %s, where root builds, reads or runs what it keeps; nothing was changed there. Remove it or give it to root, then start again.\n' \
    "${found#* }" "$what" >&2
  exit 1
}

# all_entries_of_the_caller <what to do> <folder> [<folder left out>...]: for a caller other than
# root, ends the script at the first entry of the folder, all it holds included, that is another
# user's (root's, after a start as root), saying what to do; nothing for root.
all_entries_of_the_caller() {
  [ "$EUID" -ne 0 ] || return 0
  local advice=$1 folder=$2 found owner
  shift 2
  found=$(first_entry "$folder" "$@" -- ! -user "$(id -u)")
  [ -n "$found" ] || return 0
  found=${found#* }
  owner=${found%% *}
  printf 'Stopped: %s belongs to %s, not to you (%s); nothing was changed there. %s\n' "${found#* }" "$owner" \
    "$(id -un)" "$advice" >&2
  exit 1
}

