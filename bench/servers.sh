# The benchmark's servers and sites, run as "./kivoforge serve" runs a site: started as root, the
# benchmark checks the build it measures (no entry there is the service user's), keeps its work
# folder as a run folder of its own, and hands each server over once to the service user (the
# database server, the web servers and so every program of the site, the mail sink), in a session
# of its own with an environment of its own, its output in the logs' folder; the programs that the
# paired runs start and the database client run as that user too, through the same helper. Every
# password is made up for the run and reaches the program that needs it on its standard input or
# in a file that only that program's user may read, never on a command line. A run's servers end
# when it ends, however it ends (the next run stops any that a killed run left). Sourced by
# bench/run, bench/history and bench/statistics, which set root (the checkout) and build (the
# measured build folder).
. "$root/site/tools/root-side.sh"
. "$root/site/tools/site-side.sh"
database_server=$root/site/tools/database-server

# Whatever the benchmark writes is its writer's alone (the statements it logs hold passwords too);
# what the service user must read or run is given to it by name.
umask 077

# check_bench_folders <folder...>: as root, ends the script at an entry of the measured build (or
# the benchmark's own programs) that the service user owns or made: root reads the setup script,
# runs kivoconfig and copies the programs from there. The benchmark's work folders are its own.
check_bench_folders() {
  local folder
  for folder in "$@"; do
    no_entry_of_a_site_user "$folder" "$build/bench-run" "$build/bench-history"
  done
}

# A work folder's record of the servers its run started: a line "<pid> <start time>" each, so that
# the next run stops what a run that was killed left, and no other process that took a pid since.
process_start() { [ -r "/proc/$1/stat" ] && awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null; }
record_server() { printf '%s %s\n' "$1" "$(process_start "$1")" >>"$work/servers"; }

# stop_recorded_servers <work folder>: every server of the folder's record still running, with
# what it started (its session's process group), stopped as any server is (the database server
# given its own time to shut down cleanly).
stop_recorded_servers() {
  local record=$1/servers pids=() pid start
  [ -f "$record" ] && [ ! -L "$record" ] || return 0
  while read -r pid start; do
    [[ $pid =~ ^[0-9]+$ ]] && [ -n "$start" ] && [ "$(process_start "$pid")" = "$start" ] || continue
    pids+=("$pid")
  done <"$record"
  stop_within "$database_stop_seconds" ${pids[@]+"${pids[@]}"}
  rm -f -- "$record"
  wait 2>/dev/null || true
}

# new_work_folder <folder>: a run's folder made anew as a run folder of root's (root's own, in
# folders no other user may change): the servers a run cut short left stopped first and the folder
# removed, no link in it followed; others may pass through it to the site, never list it. Its
# logs' folder (log/) is the service user's, which the first run as root makes.
new_work_folder() {
  "$root/site/tools/root-steps" run-folder "$1"
  stop_recorded_servers "$1"
  # The database server of a folder that an earlier version left, stopped as the owner of its db/.
  [ ! -d "$1/db" ] || [ -L "$1/db" ] || as_service_user "$database_server" stop "$1/db"
  rm -rf -- "$1"
  "$root/site/tools/root-steps" run-folder "$1"
  make_service_user
  service_user_reaches "$build/cgi-bin/kivo.cgi" "$1"
  service_folder "$1/log"
}

# service_folder <folder>: a folder made in root's own and given to the service user empty.
service_folder() {
  mkdir -m 700 -- "$1"
  [ "$(id -u)" -ne 0 ] || chown -h "$service_user": -- "$1"
}

# start_bench_database <folder>: the database server as serve starts the site's (its data on disk,
# every commit flushed), handed to the service user under root in a folder given to it; its
# administrators log in through the socket only (database_admin), and no one else reaches the
# socket. Returns once it answers.
start_bench_database() {
  service_folder "$1"
  as_service_user --background --log "$work/log/database.log" "$database_server" run "$1" --root-login=socket --no-links
  local server=$!
  record_server "$server"
  as_service_user "$database_server" ready "$1" --root-login=socket ||
    { echo "bench: the database server did not start (see $work/log)"; exit 1; }
}

# database_admin <socket> <client argument...>: the database client as the server's administrator:
# the user that runs the server, through whose folder root connects to nothing.
database_admin() {
  local socket=$1
  shift
  as_service_user mariadb --no-defaults --socket="$socket" -u"$(server_user)" "$@"
}

# add_programs <site folder> <program...>: the programs copied into the site's programs' folder,
# where its web server and the paired runs start them.
add_programs() {
  local site=$1
  shift
  install -m 755 -t "$site/cgi-bin" "$@"
}

# new_bench_site <site folder> <programs...>: a site folder of the benchmark: those programs, the
# site's pages and its page files, and the folders its programs write in.
new_bench_site() {
  local site=$1
  shift
  rm -rf "$site"
  mkdir -p "$site/cgi-bin" "$site/php-temp" "$site/templates" "$site/backup"
  chmod 755 "$site" "$site/cgi-bin"
  ln -s "$build/pages" "$site/pages"
  add_programs "$site" "$@"
  cp "$build"/templates/*.html "$site/templates/"
}

# give_to_server_user <path...>: under root, the files and folders given to the service user, the
# programs' own files that it reads and writes. Each is made by root in a folder of its own that no
# one else may enter yet, and chown gives a folder only after all it holds: root never acts in a
# folder the service user may already change.
give_to_server_user() { [ "$(id -u)" -ne 0 ] || chown -R "$service_user": "$@"; }

# bench_site_logins <site folder> <socket> <site URL> <db name> <db password> <admin password>:
# the site's configuration file, its administrator "admin".
bench_site_logins() {
  (cd "$1/cgi-bin" && MYSQL_UNIX_PORT=$2 write_site_logins "$build/cgi-bin/kivoconfig" "$3" kivo "$4" "$5" admin "$6")
}

# serve_bench_site <site folder> <port> <name> <socket>: what the site's programs write given to
# the service user (the programs stay the benchmark's), and the site served by lighttpd, handed
# over to that user on a socket that root binds, once it answers on the port. Its configuration
# is root's, in the work folder; its pid file and error log, named after it, are in the logs'
# folder.
serve_bench_site() {
  local site=$1 port=$2 name=$3 socket=$4 config=$work/lighttpd-$3.conf
  give_to_server_user "$site/cgi-bin/kivoaux.cgi" "$site/templates" "$site/php-temp" "$site/backup"
  {
    printf 'include "%s"\nserver.systemd-socket-activation = "enable"\n' "$build/lighttpd.conf"
    printf 'server.pid-file := "%s/lighttpd-%s.pid"\nserver.errorlog := "%s/lighttpd-%s-error.log"\n' \
      "$work/log" "$name" "$work/log" "$name"
  } >"$config"
  chmod 644 "$config"
  as_service_user --background --listen 127.0.0.1 "$port" --log "$work/log/lighttpd-$name.log" \
    KIVO_SITE_ROOT="$site" KIVO_PORT="$port" KIVO_RUN_DIR="$work/log" KIVO_DB_SOCKET="$socket" lighttpd -D -f "$config"
  local server=$!
  record_server "$server"
  wait_until 30 "$server" curl -s -o /dev/null -m 5 "http://127.0.0.1:$port/" && return 0
  echo "bench: no web server answers on port $port (see $work/log)"
  exit 1
}

# stop_bench_servers: the servers this run started, stopped (the database server shut down).
stop_bench_servers() { stop_recorded_servers "$work"; }

# curl_value <text>: the text as a quoted value of curl's configuration.
curl_value() { local text=${1//\\/\\\\}; printf '"%s"' "${text//\"/\\\"}"; }

# web <port> <path> [<curl option>[=<value>]...]: the site's answer to a request, through curl. The
# path and the options (a cookie, a form with a password, the console's session pair) reach curl
# as its configuration on standard input.
web() {
  local config="url = $(curl_value "http://127.0.0.1:$1$2")" option
  shift 2
  for option in "$@"; do
    if [[ $option == *=* ]]; then
      config+=$'\n'"${option%%=*} = $(curl_value "${option#*=}")"
    else
      config+=$'\n'"$option"
    fi
  done
  curl -s -K - <<<"$config"
}

# console_pair <port> <admin password>: the administrator logged in to the console; prints the
# session pair of its links (CP=...&VC=...), nothing when the login is refused. The menu is read
# whole before its first link is taken, so that no reader stops a writer early.
console_pair() {
  local menu
  menu=$(web "$1" /cgi-bin/kivo00.cgi referer="http://127.0.0.1:$1/cgi-bin/kivoforge.cgi" \
    data="STEP=2&LOGIN=YES&KIVO_USERNAME=admin&KIVO_PASSWORD=$2")
  grep -o 'kivo01.cgi?CP=[^"]*' <<<"$menu" | sed -n '1{s/^kivo01.cgi?//; s/&amp;/\&/g; p}' || true
}
