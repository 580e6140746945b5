# What "./kivoforge serve" and the benchmarks share to run a site on this machine, sourced by
# them: the unprivileged user that runs the servers and the programs when they are started as
# root, passwords made up from the system's secure generator, the database login and the
# configuration file written with their passwords on standard input (never on a command line,
# which every user of the machine may read in /proc).

# Started as root, the servers and every program of the site run as an unprivileged user of
# their own, never as root; root acts in that user's folders only as that user.
service_user=kivoforge
. "$(dirname "${BASH_SOURCE[0]}")/user-owned.sh"

# prepare_service_user <a program of the site> <run folder>: as root, makes the service user at its
# first use and checks that it reaches the program, these scripts (which it runs too) and may pass
# into the run folder; ends the script with the cause when it cannot. Nothing for another user.
prepare_service_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  if ! id -u "$service_user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$service_user"
  fi
  if ! runuser -u "$service_user" -- test -x "$1"; then
    printf 'The user %s cannot reach %s: put the checkout where other users may read it\n' "$service_user" \
      "$(dirname "$(dirname "$1")")" >&2
    exit 1
  fi
  local tools
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if ! runuser -u "$service_user" -- test -r "$tools/user-owned.sh"; then
    printf 'The user %s cannot reach %s: put the checkout where other users may read it\n' "$service_user" "$tools" >&2
    exit 1
  fi
  if ! runuser -u "$service_user" -- test -x "$2"; then
    printf 'The user %s cannot reach %s: put the run folder where other users may pass\n' "$service_user" "$2" >&2
    exit 1
  fi
}

# The user that owns what the servers write: the service user under root, else the caller.
server_user() { [ "$(id -u)" -eq 0 ] && echo "$service_user" || id -un; }

# The words that run a command as that user, with the caller's environment and folder and in
# place (the command's pid is its own, so that a server started with them in the background ends
# when $! is killed), in a session of its own: root's terminal is no terminal of that user's
# programs, which could type into it; none for another user.
server_user_runner=()
[ "$(id -u)" -ne 0 ] || server_user_runner=(setpriv --reuid="$service_user" --regid="$service_user" --init-groups -- setsid)

# as_server_user <command...>: the command run as that user.
as_server_user() { "${server_user_runner[@]}" "$@"; }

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

# web_server_as_server_user <configuration file> <error log>: as root, the web server given by the
# configuration becomes the service user once it holds its port, and that user may write its
# error log. Nothing for another user.
web_server_as_server_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  touch "$2"
  chown "$service_user": "$2"
  printf 'server.username = "%s"\nserver.groupname = "%s"\n' "$service_user" "$service_user" >>"$1"
}
