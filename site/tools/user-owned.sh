# What a user keeps in folders of its own, checked by that user before it starts or writes
# anything there: a start that meets something else in their place (a link, another's file, a
# named pipe or a folder where a file belongs, a file far larger than the start reads) stops with
# one line naming it instead of writing through it or waiting on it. Sourced by
# site/tools/database-server and site/tools/run-site.

# refuse_path <path> <what it is>: ends the script with a line saying what stands at the path.
refuse_path() {
  printf 'Stopped: %s %s; nothing was changed there. Remove or replace it, then start again.\n' "$1" "$2" >&2
  exit 1
}

# The files a start reads are small: a port, a pid. One larger than this is not the start's.
small_file_bound=4096

# expect_own [--links] <kind> <path...>: ends the script at the first path that stands but is a
# link (unless --links: then what it leads to is checked), is not the caller's own, or is not of
# the kind: folder, file, small-file (a file the start reads, at most $small_file_bound bytes) or
# socket. An absent path passes. Each folder comes before what it holds. Nothing is opened.
expect_own() {
  local follow=() kind=$1 user path present=() facts=() owner type size i
  if [ "$kind" = --links ]; then
    follow=(-L)
    shift
    kind=$1
  fi
  shift
  [ -n "${own_name:-}" ] || own_name=$(id -un)
  user=$own_name
  for path in "$@"; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -L "$path" ] && ((${#follow[@]} == 0)); then
      refuse_path "$path" "is a link, where the user $user keeps a file or folder of its own"
    fi
    present+=("$path")
  done
  ((${#present[@]})) || return 0
  # One look at them all; a link that leads nowhere has no line.
  mapfile -t facts < <(stat "${follow[@]}" --printf '%U\t%F\t%s\n' -- "${present[@]}" 2>/dev/null || true)
  if ((${#facts[@]} != ${#present[@]})); then
    for path in "${present[@]}"; do
      [ -e "$path" ] || refuse_path "$path" "is a link that leads nowhere, where the user $user keeps a file or folder of its own"
    done
    refuse_path "${present[0]}" "cannot be looked at by the user $user"
  fi
  for i in "${!present[@]}"; do
    path=${present[$i]}
    IFS=$'\t' read -r owner type size <<<"${facts[$i]}"
    [ "$owner" = "$user" ] || refuse_path "$path" "belongs to $owner, not to the user $user"
    case $type in
      directory) type=folder ;;
      fifo) type="named pipe" ;;
    esac
    case $kind:$type in
      folder:folder | file:regular*file | small-file:regular*file | socket:socket) ;;
      folder:*) refuse_path "$path" "is a $type, where the user $user keeps a folder" ;;
      socket:*) refuse_path "$path" "is a $type, where the user $user keeps a socket" ;;
      *) refuse_path "$path" "is a $type, where the user $user keeps a file" ;;
    esac
    if [ "$kind" = small-file ] && ((size > small_file_bound)); then
      refuse_path "$path" "holds $size bytes, where the user $user keeps a file of a few"
    fi
  done
}

# read_small_file <path>: the file's first line, read with a bound (it was checked by expect_own).
read_small_file() { head -c "$small_file_bound" -- "$1" | head -n 1; }
