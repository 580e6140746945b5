# The starter's side of a site on this machine, what "./kivoforge serve" and the benchmark do
# before and while they hand a site over, sourced by them: the unprivileged user that runs each
# site when they are started as root, the one way to start a program as that user, and the checks
# of the folders the starter keeps.

# Started as root, the servers and every program of a site run as an unprivileged user of the
# site's own, never as root; root does what needs root in folders of its own, then hands over.
# The benchmark runs as kivoforge, which no run folder keeps once it has been served by this version.
service_user=kivoforge
site_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$site_tools/processes.sh"

# The names of the sites' users: kivoforge-<16 hexadecimal digits> for each run folder served as
# root, drawn from the secure generator; kivoforge, and kivoforge-<8 hexadecimal digits> (made from
# a run folder's path), the names that earlier versions gave, which each run folder leaves at its
# next start.
site_user_pattern='^kivoforge(-[0-9a-f]{8}|-[0-9a-f]{16})?$'
own_site_user_pattern='^kivoforge-[0-9a-f]{16}$'
# The lock file of root's that a start holds while it claims or makes a run folder's user.
site_users_lock=/run/kivoforge-site-users.lock

# choose_site_user <run folder>: as root, the user that runs the run folder's site, in
# service_user, made when the machine has none of that name. The name is recorded in the run
# folder's site-user (root's) at its first start and read there at every later one; the user's
# account records the run folder's identity (site/tools/run-folder-identity), which a copy of the
# folder does not carry and a move keeps. A new one is no user that the machine has already, for a
# site or for anything else. A run folder that an earlier version served as a shared user
# (kivoforge, or a name made from its path) gets one of its own too, and so does a copy of a run
# folder (the account of its recorded user records another folder), each with the user it was
# served as in its former-site-user (root's): what the site keeps is given to the new user
# (move_site_files). An own user whose account records no run folder yet (an earlier version made
# it), or one of a folder moved to another file system, is claimed by the run folder only while
# none of its processes runs: one that runs serves another folder, and this one gets a user of its
# own. Nothing for another user.
choose_site_user() {
  [ "$EUID" -eq 0 ] || return 0
  local run=$1 recorded former="" folder owner verdict origin identity bound users
  recorded=$(recorded_site_user "$run/site-user")
  lock_site_users users
  if [[ $recorded =~ $own_site_user_pattern ]]; then
    service_user=$recorded
    if ! id -u "$service_user" >/dev/null 2>&1; then
      add_site_user "$service_user"
      site_users_known=""
    fi
    bound=$(getent passwd "$service_user" | cut -d: -f5)
    read -r verdict origin identity < <("$site_tools/run-folder-identity" check "$run" "$bound") || exit 1
    if [[ $verdict =~ ^(moved|unbound)$ ]] && user_runs_processes "$service_user"; then
      verdict=copy origin=serving
      identity=$("$site_tools/run-folder-identity" renew "$run") || exit 1
    fi
    if [ "$verdict" != copy ]; then
      [ "$bound" = "$identity" ] || usermod --comment "$identity" "$service_user"
      exec {users}>&-
      return 0
    fi
    # A copy, or a folder whose user serves elsewhere: the recorded user is another run folder's,
    # which it never touches.
    former=$recorded
    case $origin in
      serving) printable_line "The run folder $run records the site user $former, whose processes serve another run folder: it gets a user of its own." ;;
      found) printable_line "The run folder $run is a copy of another, whose site user is $former: it gets a user of its own." ;;
      *) printable_line "The run folder $run is not the one that its site user $former records (a copy, or moved to another file system): it gets a user of its own. Once no run folder is served as $former, remove that user: userdel $former" ;;
    esac
    rm -f -- "$run/former-site-user.new"
    "$site_tools/root-steps" record "$run/former-site-user.new" "$former" >/dev/null
    mv -T -- "$run/former-site-user.new" "$run/former-site-user"
  else
    # Served before as the shared kivoforge (no record: its folders are that user's), or as a
    # name made from its path.
    former=$recorded
    for folder in db mail site log; do
      [ -z "$former" ] && [ -d "$run/$folder" ] && [ ! -L "$run/$folder" ] || continue
      owner=$(stat -c %U -- "$run/$folder")
      [[ ! $owner =~ $site_user_pattern ]] || former=$owner
    done
    [ -z "$former" ] || "$site_tools/root-steps" record "$run/former-site-user" "$former" >/dev/null
    # A name made from the path served this folder alone.
    [[ ! $former =~ ^kivoforge-[0-9a-f]{8}$ ]] ||
      printable_line "The run folder $run leaves its site user $former for one of its own. Once no run folder is served as $former, remove that user: userdel $former"
    identity=$("$site_tools/run-folder-identity" renew "$run") || exit 1
  fi
  make_new_site_user "$identity"
  exec {users}>&-
  rm -f -- "$run/site-user.new"
  "$site_tools/root-steps" record "$run/site-user.new" "$service_user" >/dev/null
  mv -T -- "$run/site-user.new" "$run/site-user"
}

# lock_site_users <variable>: as root, the lock of the sites' users held on a descriptor of root's
# lock file (where the system has /run), in the variable: two starts of two run folders never both
# claim one user. A start that finds it held says what it waits for, and stops past
# $KIVO_USERS_LOCK_SECONDS (60) seconds.
lock_site_users() {
  local -n descriptor=$1
  local seconds=${KIVO_USERS_LOCK_SECONDS:-60} holder inode
  if [ ! -d "${site_users_lock%/*}" ]; then
    exec {descriptor}</dev/null
    return 0
  fi
  "$site_tools/root-steps" lock-file "$site_users_lock"
  exec {descriptor}>>"$site_users_lock"
  flock -n "$descriptor" && return 0
  inode=$(stat -c %i -- "$site_users_lock")
  holder=$(awk -v inode=":$inode" '$2 == "FLOCK" && substr($6, length($6) - length(inode) + 1) == inode { print $5; exit }' /proc/locks)
  printf 'Waiting for another start as root%s, which holds %s while it claims or makes a site user (at most %s seconds).\n' \
    "${holder:+ (process $holder)}" "$site_users_lock" "$seconds" >&2
  flock -w "$seconds" "$descriptor" && return 0
  printf 'Stopped: another start as root%s held %s for %s seconds (one suspended with Ctrl-Z, say); nothing was changed. Let it go on or end it, then start again.\n' \
    "${holder:+ (process $holder)}" "$site_users_lock" "$seconds" >&2
  exit 1
}

# user_runs_processes <user>: whether a process runs with the user as the real, effective or saved
# user of any of its threads (one that has ended and waits to be reaped does not). A scan that
# could not be made ends the start: it is never taken for none.
user_runs_processes() {
  local runs
  runs=$("$site_tools/root-steps" runs-processes "$1") || exit 1
  case $runs in
    yes) return 0 ;;
    no) return 1 ;;
    *) exit 1 ;;
  esac
}

# make_new_site_user <identity>: a user made under a name that no user of the machine has, its
# account recording the run folder's identity, in service_user.
make_new_site_user() {
  local name tries=0 status
  while ((tries++ < 20)); do
    name=kivoforge-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
    ! getent passwd "$name" >/dev/null && ! getent group "$name" >/dev/null || continue
    status=0
    add_site_user "$name" "$1" 2>/dev/null || status=$?
    # 9: the name was taken meanwhile.
    [ "$status" -ne 9 ] || continue
    [ "$status" -eq 0 ] || { printf 'The user %s could not be made (useradd: %s)\n' "$name" "$status" >&2; exit 1; }
    service_user=$name
    site_users_known=""
    return 0
  done
  printf 'No free name for a site user was found\n' >&2
  exit 1
}

# make_service_user: as root, makes the service user at its first use. Nothing for another user.
make_service_user() {
  [ "$EUID" -eq 0 ] || return 0
  id -u "$service_user" >/dev/null 2>&1 && return 0
  add_site_user "$service_user"
  site_users_known=""
}

# add_site_user <name> [<comment>]: the system user made, with a group of its name, no home and
# no shell.
add_site_user() {
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    ${2:+--comment "$2"} "$1"
}

# recorded_site_user <file>: the name of a site's user that the record of root's holds (nothing
# when there is none); a record that names no such user ends the script with a line.
recorded_site_user() {
  [ -e "$1" ] || [ -L "$1" ] || return 0
  local name
  name=$("$site_tools/root-steps" record "$1" -)
  [[ $name =~ $site_user_pattern ]] ||
    { printable_line "Stopped: $1 names no user of a site; remove it, then start again."; exit 1; }
  printf '%s\n' "$name"
}

# The user that a run folder served as root was served as before it got one of its own (empty:
# none), as its former-site-user records it.
former_site_user() {
  [ "$EUID" -eq 0 ] || return 0
  recorded_site_user "$1/former-site-user"
}

# move_site_files <run folder> <folder...>: as root, what the former user of a run folder owns in
# those folders (none: nothing) given to the site's user, never through a link, each of its files,
# links and named pipes made anew, so that nothing the former user holds open reaches the site's
# (root-steps give); again at every start while the run folder records a former user, so that a
# move cut short goes on.
move_site_files() {
  local run=$1 former
  shift
  former=$(former_site_user "$run")
  [ -n "$former" ] && [ "$former" != "$service_user" ] || return 0
  "$site_tools/root-steps" give "$former" "$service_user" "$@"
}

# end_site_processes <seconds> <why>: as root, every process of the site's user ended (a TERM,
# then past the seconds a KILL, each to all of them at once), said with the reason and how many
# ended when any did; what could not be ended within 10 seconds more is named. A sweep that fails
# says so and fails. The user is the site's alone. Nothing for another user.
end_site_processes() {
  [ "$EUID" -eq 0 ] && [[ $service_user =~ $own_site_user_pattern ]] || return 0
  local swept ended left
  swept=$("$site_tools/root-steps" end-processes "$service_user" "$1") ||
    { printf 'The processes of the site user %s %s could not be ended: the sweep failed.\n' "$service_user" "$2" >&2; return 1; }
  read -r ended left <<<"$swept"
  ((ended == 0)) || printf 'Ended %s of the site user %s %s.\n' "$ended process(es)" "$service_user" "$2" >&2
  [ -z "$left" ] || printf 'Could not end the process(es) %s of the site user %s %s within %s seconds.\n' \
    "$left" "$service_user" "$2" "$(($1 + 10))" >&2
}

# printable_line <text>: a line of root's that names what a site's user made, on the errors as
# one line of printable text only, a line break in a name shown as \n (site/tools/status-lines).
printable_line() { printf '%s' "$1" | "$site_tools/status-lines" --one-line >&2; }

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

# first_entry <folder> <folder left out...> -- <find test...>: "<type> <owner> <path>." of the first
# entry of the folder, all it holds included, that passes the test (the dot keeps a line feed that
# ends the path from a command substitution); nothing when none does.
first_entry() {
  local folder=$1 left_out=()
  shift
  while [ "$1" != -- ]; do
    left_out+=(-path "$1" -prune -o)
    shift
  done
  shift
  [ -e "$folder" ] || [ -L "$folder" ] || return 0
  find "$folder" "${left_out[@]}" "$@" -printf '%y %u %p.\n' -quit 2>/dev/null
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
  found=${found#* } && found=${found%.}
  printable_line "Stopped: ${found#* } $what, where root builds, reads or runs what it keeps; nothing was changed there. Remove it or give it to root, then start again."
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
  found=${found#* } && found=${found%.}
  owner=${found%% *}
  printf 'Stopped: %s belongs to %s, not to you (%s); nothing was changed there. %s\n' "${found#* }" "$owner" \
    "$(id -un)" "$advice" >&2
  exit 1
}

