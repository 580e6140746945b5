#!/usr/bin/env bash
# A private MariaDB server for one test run: its own data folder, reachable only through a
# socket in that folder, with the site's database user and a template database loaded from the
# real setup script.
#   db-server.sh start <folder> <kivo.sql>    db-server.sh stop <folder>
# A test that stops its own server midway ends it (as an operator stops it, or killed at once) and
# starts it again on the same data with
#   db-server.sh halt <folder>    db-server.sh kill <folder>    db-server.sh resume <folder>
set -euo pipefail
# The server program lies in an sbin folder, which a caller's search path may lack.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
action=$1
folder=$(realpath -m "$2")
socket=$folder/sock
# The server's temporary tables in a folder of its own: every server that starts (and the setup
# of a data folder) deletes the temporary tables it finds in its folder, so in /tmp another test's
# server start would delete them under a running query.
tmp=$folder/tmp
user=kivo
password='kivo test pw #1'

client() { mariadb --no-defaults --socket="$socket" -uroot "$@"; }

# Starts the server on a data folder and waits until it answers. Commits reach the system at once
# (and the disk each second): a server killed loses none, as the serve script's does not.
run_server() {
    mkdir -p "$tmp"
    mariadbd --no-defaults --datadir="$1" --socket="$socket" --tmpdir="$tmp" --skip-networking \
        --pid-file="$folder/pid" --user="$(id -un)" --innodb-buffer-pool-size=256M \
        --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --skip-log-bin \
        --innodb-file-per-table=0 --innodb-flush-method=nosync \
        --character-set-server=latin1 --collation-server=latin1_swedish_ci \
        >>"$folder/server.log" 2>&1 &
    for _ in $(seq 1 300); do
        client -e 'SELECT 1' >/dev/null 2>&1 && break
        sleep 0.1
    done
    client -e 'SELECT 1' >/dev/null
}

# Shuts the server down as an operator's stop does, and waits until it has ended.
halt_server() {
    if [ -S "$socket" ]; then
        mariadb-admin --no-defaults --socket="$socket" -uroot shutdown >/dev/null 2>&1 || true
    fi
    if [ -f "$folder/pid" ]; then
        pid=$(cat "$folder/pid" 2>/dev/null || true)
        for _ in $(seq 1 100); do
            [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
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
    "$0" stop "$folder" || true
    rm -rf "$folder"
    mkdir -p "$folder"
    # The data lives in memory where the machine has a memory file system, in one shared table
    # space and without syncing: the tests make and drop hundreds of databases, and nothing of
    # them outlives the run.
    data=$folder/data
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        ln -s "$(mktemp -d /dev/shm/kivo-test-db.XXXXXX)" "$data"
        data=$(readlink "$data")
    fi
    mkdir -p "$tmp"
    mariadb-install-db --no-defaults --datadir="$data" --auth-root-authentication-method=normal \
        --skip-test-db --user="$(id -un)" --tmpdir="$tmp" >"$folder/install.log" 2>&1
    run_server "$data"
    client -e "CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
               GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
               CREATE DATABASE kivo_template;"
    client kivo_template <"$script"
    echo "test database server ready at $socket"
    ;;
halt)
    halt_server
    ;;
kill)
    kill_server
    ;;
resume)
    run_server "$(readlink -f "$folder/data")"
    ;;
stop)
    halt_server
    if [ -L "$folder/data" ]; then
        rm -rf "$(readlink "$folder/data")"
        rm -f "$folder/data"
    fi
    ;;
esac
