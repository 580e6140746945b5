# The folders and files of a run folder that another user owns, as a script started as root keeps
# them: root makes such a folder in a folder of its own and gives it away empty, then acts in it
# only as its user, since a link or a file that user put there would turn a write, a chmod or an
# install of root's onto any file of the machine. Sourced by site/tools/database-server and
# site/tools/local-site.sh. For a caller that is the user itself, each step is the plain one.

# acts_for <user>: whether the caller is root acting for that other user.
acts_for() { [ "$(id -u)" -eq 0 ] && [ "$1" != root ]; }

# as_user <user> <command...>: the command run as that user, with the caller's environment and
# folder and in a session of its own (root's terminal is not its to type into), when root acts for
# it; else as the caller.
as_user() {
  local user=$1
  shift
  if acts_for "$user"; then
    setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- setsid "$@"
  else
    "$@"
  fi
}

# refuse_path <path> <what it is>: ends the script with a line saying what stands at the path.
refuse_path() {
  printf 'Stopped: %s %s; nothing was changed there. Remove or replace it, then start again.\n' "$1" "$2" >&2
  exit 1
}

# expect_own <user> <path...>: as root acting for the user, ends the script at the first path that
# is a link, or not the user's own; an absent path passes. Each folder comes before what it holds.
expect_own() {
  local user=$1 path owner
  shift
  acts_for "$user" || return 0
  for path in "$@"; do
    if [ -L "$path" ]; then
      refuse_path "$path" "is a link, where the user $user keeps a file or folder of its own"
    elif [ -e "$path" ]; then
      owner=$(stat -c %U -- "$path")
      [ "$owner" = "$user" ] || refuse_path "$path" "belongs to $owner, not to the user $user"
    fi
  done
}

# expect_kept <user> <path...>: as root acting for the user, ends the script at the first path that
# is a link or the user's own, where root keeps what it builds, reads or runs (an earlier version
# of serve gave the programs' folders to the user); an absent path passes.
expect_kept() {
  local user=$1 path
  shift
  acts_for "$user" || return 0
  for path in "$@"; do
    if [ -L "$path" ]; then
      refuse_path "$path" "is a link, where root keeps a folder of its own"
    elif [ -e "$path" ] && [ "$(stat -c %U -- "$path")" = "$user" ]; then
      refuse_path "$path" "belongs to the user $user, where root keeps a folder of its own"
    fi
  done
}

# own_folder <user> <folder> <mode>: the folder, made when absent, with that mode. As root acting for
# the user: made in root's own folder and given away empty, or else checked to be the user's own;
# its mode set by the user.
own_folder() {
  local user=$1 folder=$2 mode=$3
  if acts_for "$user"; then
    if [ ! -e "$folder" ] && [ ! -L "$folder" ]; then
      mkdir -m "$mode" -- "$folder"
      chown -h "$user": -- "$folder"
    fi
    expect_own "$user" "$folder"
    [ -d "$folder" ] || refuse_path "$folder" "is not a folder"
    as_user "$user" chmod "$mode" -- "$folder"
  else
    mkdir -p -- "$folder"
    chmod "$mode" -- "$folder"
  fi
}

# hand_over_root_files <user> <file...>: as root acting for the user, each file that root wrote in
# the user's folder in place of the user (an earlier version of these scripts did) is given to the
# user: only a plain file of root's with no other name, reached through a descriptor opened without
# following a link, so that nothing else of root's can be given away.
hand_over_root_files() {
  local user=$1
  shift
  acts_for "$user" || return 0
  /usr/bin/python3 - "$(id -u "$user")" "$(id -g "$user")" "$@" <<'PY'
import os, stat, sys
uid, gid = int(sys.argv[1]), int(sys.argv[2])
for path in sys.argv[3:]:
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError:
        continue
    try:
        status = os.fstat(fd)
        if stat.S_ISREG(status.st_mode) and status.st_uid == 0 and status.st_nlink == 1:
            os.fchown(fd, uid, gid)
    finally:
        os.close(fd)
PY
}
