# The site's side of a start, what the user that runs a site does in its own folders, sourced by
# site/tools/run-site and by the benchmark: passwords made up from the system's secure generator,
# the database login and the configuration file written with their passwords on standard input
# (never on a command line, which every user of the machine may read in /proc).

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

# login_options <user> <password>: a database client's option file that logs in as the user, for
# --defaults-file=<(login_options ...), the password on a pipe; each value quoted as option files
# read it.
login_options() {
  local user=${1//\\/\\\\} password=${2//\\/\\\\}
  printf '[client]\nuser="%s"\npassword="%s"\n' "${user//\"/\\\"}" "${password//\"/\\\"}"
}

# write_site_logins <kivoconfig> <site URL> <db user> <db name> <db password> [<admin name> <admin
# password>]: kivoconfig (the program, or a function that runs it) in the programs' folder, with
# the site's files where KIVO_SITE_DATA names them (or there) and the database server at
# MYSQL_UNIX_PORT. With the administrator given, the file is written anew first, with the site's
# address; without him, the addresses that an earlier start wrote there follow the site's address.
# Then the database login is written, then the administrator's password (after the login, which
# kivoconfig uses to clear the count of his door). The file is readable by its owner alone. Fails with kivoconfig's message when the administrator cannot be written.
write_site_logins() {
  local kivoconfig=$1 url=$2 db_user=$3 db_name=$4 db_password=$5 admin=${6:-} admin_password=${7:-} said
  (
    umask 077
    if [ -n "$admin" ]; then
      "$kivoconfig" "$admin" "" "$db_user" "" "$db_name" "$url" >/dev/null
    else
      "$kivoconfig" --site-address "$url" >/dev/null
    fi
    "$kivoconfig" --database-login "$db_user" "$db_name" <<<"$db_password" >/dev/null
    if [ -n "$admin" ] && ! said=$("$kivoconfig" --administrator "$admin" <<<"$admin_password"); then
      printf '%s\n' "$said" >&2
      exit 1
    fi
  )
}
