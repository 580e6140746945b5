# The benchmark's servers and sites, run as "./kivoforge serve" runs a site: started as root, the
# database server, the web servers and every program of the site (those the web servers start
# and those the paired runs start) run as the service user; every password is made up for the run
# and reaches the program that needs it on its standard input or in a file that only that
# program's user may read, never on a command line. Sourced by bench/run, bench/history and
# bench/statistics, which set root (the checkout) and build (the measured build folder).
. "$root/site/tools/local-site.sh"
database_server=$root/site/tools/database-server

# Whatever the benchmark writes is its writer's alone (the statements it logs hold passwords too);
# what the service user must read or run is given to it by name.
umask 077

# new_work_folder <folder>: a run's folder made anew, the database server of a run cut short
# stopped first (as the owner of its folder) and the folder removed, no link in it followed;
# others may pass through it to the site, never list it.
new_work_folder() {
  [ ! -d "$1/db" ] || "$database_server" stop "$1/db"
  rm -rf "$1"
  mkdir -p "$1"
  chmod 711 "$1"
  prepare_service_user "$build/cgi-bin/kivo.cgi" "$1"
}

# start_bench_database <folder>: the database server as serve starts the site's (its data on disk,
# every commit flushed), run by the service user under root; its administrators log in through
# the socket only (database_admin), and no one else reaches the socket.
start_bench_database() { "$database_server" start "$1" --user="$(server_user)" --root-login=socket; }

# database_admin <socket> <client argument...>: the database client as the server's administrator:
# the user that runs the server, through whose folder root connects to nothing.
database_admin() {
  local socket=$1
  shift
  as_server_user mariadb --no-defaults --socket="$socket" -u"$(server_user)" "$@"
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

# serve_bench_site <site folder> <port> <run folder> <socket>: what the site's programs write given
# to the service user (the programs stay the benchmark's), and the site served by lighttpd in the
# background (its pid in $!), once it answers on the port. The web server keeps its own files in
# the run folder, through which the service user may pass to its error log.
serve_bench_site() {
  local site=$1 port=$2 run=$3 socket=$4 config=$3/lighttpd.conf
  give_to_server_user "$site/cgi-bin/kivoaux.cgi" "$site/templates" "$site/php-temp" "$site/backup"
  mkdir -p "$run"
  chmod 711 "$run"
  printf 'include "%s"\n' "$build/lighttpd.conf" >"$config"
  web_server_as_server_user "$config" "$run/lighttpd-error.log"
  KIVO_SITE_ROOT=$site KIVO_PORT=$port KIVO_RUN_DIR=$run KIVO_DB_SOCKET=$socket setsid lighttpd -D -f "$config" &
  local server=$!
  for _ in $(seq 1 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server" 2>/dev/null || true
  echo "bench: no web server answers on port $port (see $run/lighttpd-error.log)"
  exit 1
}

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
