# What "./kivoforge serve" and the benchmarks share to run a site on this machine, sourced by
# them and by site/tools/run-site: the unprivileged user that runs the servers and the programs
# when they are started as root, the one way to start a program as that user, the checks of the
# folders root keeps, passwords made up from the system's secure generator, the database login and
# the configuration file written with their passwords on standard input (never on a command line,
# which every user of the machine may read in /proc).

# Started as root, the servers and every program of the site run as an unprivileged user of
# their own, never as root; root does what needs root in folders of its own, then hands over.
service_user=kivoforge
site_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$site_tools/user-owned.sh"

# make_service_user: as root, makes the service user at its first use. Nothing for another user.
make_service_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  id -u "$service_user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$service_user"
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

# strip_control: standard input to standard output without control bytes but tabs and line ends
# (C1 ones included, as UTF-8 writes them): what another user's program wrote never reaches a
# terminal as its commands.
strip_control() { LC_ALL=C sed -u -e 's/[\x00-\x08\x0b-\x1f\x7f]//g' -e 's/\xc2[\x80-\x9f]//g'; }

# as_service_user [--background] [--log <file>] [--listen <host> <port>] [--folder <folder>]
#                 [NAME=value...] <command...>
# The command run as the service user when root calls (else as the caller), once handed over:
# with setpriv (its own user, group and groups; a TERM when its caller dies), in a session of its
# own, in the folder given (else /), with an environment built from nothing but the user's own
# variables, TMPDIR and the given ones, and no descriptor of the caller's but its standard input,
# output and errors. Of these, a terminal is replaced: input by /dev/null, output and errors by a
# copy without control bytes.
# --log: its output and errors go to that file, opened by the user itself, and its input is
# /dev/null. --listen: it gets a socket bound to the address as its descriptor 3 (LISTEN_FDS=1,
# LISTEN_PID its pid), bound by the caller (root binds a port below 1024 too). --background: it runs in the
# background, its pid in $!, its parent the calling shell (whose death it is told of).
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
  local descriptor user uid gid home drop=(setpriv --pdeathsig TERM) redirect=() temporary=()
  for descriptor in /proc/$BASHPID/fd/*; do
    descriptor=${descriptor##*/}
    ((descriptor > 2 && descriptor != 255)) || continue
    eval "exec $descriptor>&-"
  done
  [ ! -t 0 ] || exec </dev/null
  [ ! -t 1 ] || exec > >(strip_control)
  [ ! -t 2 ] || exec 2> >(strip_control >&2)
  cd -- "$folder"
  IFS=: read -r user uid gid home <<<"$service_account"
  [ "$EUID" = "$uid" ] || drop=(setpriv --reuid="$uid" --regid="$gid" --init-groups --pdeathsig TERM)
  ((${#listen[@]} == 0)) || assignments+=(LISTEN_PID=$BASHPID)
  [ -z "${TMPDIR:-}" ] || temporary=(TMPDIR="$TMPDIR")
  # shellcheck disable=SC2016
  [ -z "$log" ] || redirect=(/bin/sh -c 'exec >>"$0" 2>&1 </dev/null; exec "$@"' "$log")
  exec "${listen[@]}" "${drop[@]}" -- env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 HOME="${home:-/nonexistent}" USER="$user" LOGNAME="$user" SHELL=/bin/sh "${temporary[@]}" \
    "${assignments[@]}" setsid "${redirect[@]}" "$@"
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

# no_entry_of_the_service_user <folder> [<folder left out>...]: as root, ends the script at the
# first entry of the folder, all it holds included, that the service user owns or a link it made:
# root builds, reads or runs what lies there. Nothing for another user.
no_entry_of_the_service_user() {
  [ "$(id -u)" -eq 0 ] && id -u "$service_user" >/dev/null 2>&1 || return 0
  local folder=$1 found what
  shift
  found=$(first_entry "$folder" "$@" -- -user "$service_user")
  [ -n "$found" ] || return 0
  what="belongs to the user $service_user"
  [ "${found%% *}" != l ] || what="is a link that the user $service_user made"
  found=${found#* }
  printf 'Stopped: %s %s, where root builds, reads or runs what it keeps; nothing was changed there. Remove it or give it to root, then start again.\n' \
    "${found#* }" "$what" >&2
  exit 1
}

# all_entries_of_the_caller <what to do> <folder> [<folder left out>...]: for a caller other than
# root, ends the script at the first entry of the folder, all it holds included, that is another
# user's (root's, after a start as root), saying what to do; nothing for root.
all_entries_of_the_caller() {
  [ "$(id -u)" -ne 0 ] || return 0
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

# random_text <length>: that many letters and digits (at most 60) from the secure generator.
random_text() {
  local text
  text=$(head -c 64 /dev/urandom | base64 -w 0 | tr -dc 'A-Za-z0-9')
  printf '%s' "${text:0:$1}"
}

# A text as the inside of an SQL string: backslashes and single quotes doubled.
sql_text() { local text=${1//\\/\\\\}; printf '%s' "${text//\'/\'\'}"; }

# database_login_sql <database> <user> <password>: the statements that make the database and the
# site's login to it, for the server's administrator to run from standard input. A login that
# stands keeps its password.
database_login_sql() {
  printf "CREATE DATABASE IF NOT EXISTS \`%s\`;\nCREATE USER IF NOT EXISTS '%s'@'localhost' IDENTIFIED BY '%s';\n" \
    "$1" "$(sql_text "$2")" "$(sql_text "$3")"
  printf "GRANT ALL PRIVILEGES ON \`%s\`.* TO '%s'@'localhost';\n" "$1" "$(sql_text "$2")"
}

# write_site_logins <kivoconfig> <site URL> <db user> <db name> <db password> [<admin name> <admin
# password>]: kivoconfig (the program, or a function that runs it) in the programs' folder, with
# the site's files where KIVO_SITE_DATA names them (or there) and the database server at
# MYSQL_UNIX_PORT. With the administrator given, the file is written anew first, with the site's
# address; then the database login is written, then the administrator's password (after the
# login, which kivoconfig uses to clear the count of his door). The file is readable by its owner
# alone. Fails with kivoconfig's message when the administrator cannot be written.
write_site_logins() {
  local kivoconfig=$1 url=$2 db_user=$3 db_name=$4 db_password=$5 admin=${6:-} admin_password=${7:-} said
  (
    umask 077
    [ -z "$admin" ] || "$kivoconfig" "$admin" "" "$db_user" "" "$db_name" "$url" >/dev/null
    "$kivoconfig" --database-login "$db_user" "$db_name" <<<"$db_password" >/dev/null
    if [ -n "$admin" ] && ! said=$("$kivoconfig" --administrator "$admin" <<<"$admin_password"); then
      printf '%s\n' "$said" >&2
      exit 1
    fi
  )
}
