#!/usr/bin/env bash
# A private MariaDB server for one test run: its own data folder, reachable only through a
# socket in that folder, with the site's database user and a template database loaded from the
# real setup script.
#   db-server.sh start <folder> <kivo.sql> [server option...]    db-server.sh stop <folder>
# A test that stops its own server midway ends it (as an operator stops it, or killed at once) and
# starts it again on the same data with
#   db-server.sh halt <folder>    db-server.sh kill <folder>    db-server.sh resume <folder> [server option...]
# The server options come after the usual ones and win.
set -euo pipefail
action=$1
folder=$(realpath -m "$2")
server=$(cd "$(dirname "$0")/.." && pwd)/site/tools/database-server
socket=$folder/sock
user=kivo
password='kivo test pw #1'

client() { mariadb --no-defaults --socket="$socket" -uroot "$@"; }

# The server started on the folder's data, tuned for tests: the data lives in memory where the
# machine has a memory file system, in one shared table space and without syncing, since the
# tests make and drop hundreds of databases and nothing of them outlives the run. Commits reach
# the system at once (and the disk each second): a server killed loses none, as serve's does not.
# One instance of the table cache: a table's open copy that a test leaves the server is the one the
# next connection meets, whatever its thread.
run_server() {
    "$server" start "$folder" --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
        --innodb-doublewrite=0 --skip-log-bin --innodb-file-per-table=0 --innodb-flush-method=nosync \
        --table-open-cache-instances=1 "$@"
}

# Ends the server at once, as a crash would, and waits until it has ended.
kill_server() {
    pid=$(cat "$folder/pid" 2>/dev/null || true)
    [ -n "$pid" ] || return 0
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
}

case $action in
start)
    script=$3
    shift 3
    "$0" stop "$folder" || true
    rm -rf "$folder"
    mkdir -p "$folder"
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        ln -s "$(mktemp -d /dev/shm/kivo-test-db.XXXXXX)" "$folder/data"
    fi
    run_server "$@"
    client -e "CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
               GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
               CREATE DATABASE kivo_template;"
    client kivo_template <"$script"
    echo "test database server ready at $socket"
    ;;
halt)
    "$server" stop "$folder"
    ;;
kill)
    kill_server
    ;;
resume)
    shift 2
    run_server "$@"
    ;;
stop)
    "$server" stop "$folder"
    if [ -L "$folder/data" ]; then
        rm -rf "$(readlink "$folder/data")"
        rm -f "$folder/data"
    fi
    ;;
esac
