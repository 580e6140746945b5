"""The run folder's paths and the files root keeps there (its secrets, its records, its lock):
each looked at one entry at a time, without following a link another user made, and opened so
that no link, named pipe or huge file stands in for it."""
import fcntl
import os
import pwd
import secrets
import stat
import string

from root_lines import owner_name, stop
from root_sweeps import root_holds_open

SECRET_BOUND = 4096


def run_folder(path):
    if not path.startswith("/"):
        stop("%s is not an absolute path" % path)
    # The path's components, walked from the root: a link is followed only when root made it, and
    # a folder that is missing is made in one that only root may change.
    pending = [part for part in path.split("/") if part]
    walked = "/"
    hops = 0
    while pending:
        part = pending.pop(0)
        if part == ".":
            continue
        if part == "..":
            walked = os.path.dirname(walked.rstrip("/")) or "/"
            continue
        here = os.path.join(walked, part)
        last = not pending
        try:
            os.mkdir(here, 0o711 if last else 0o755)
        except FileExistsError:
            pass
        status = os.lstat(here)
        if stat.S_ISLNK(status.st_mode):
            if last:
                stop("%s is a link; root serves only a run folder of its own, never through a link. "
                     "Give KIVO_RUN_DIR the folder itself, then start again." % here)
            if status.st_uid != 0:
                stop("%s is a link that the user %s made, on the run folder's path; root serves only a run "
                     "folder that no other user may move. Give KIVO_RUN_DIR another folder, then start again."
                     % (here, owner_name(status.st_uid)))
            hops += 1
            if hops > 40:
                stop("%s: too many links on the run folder's path" % path)
            target = os.readlink(here)
            pending = [p for p in target.split("/") if p] + pending
            if target.startswith("/"):
                walked = "/"
            continue
        if not stat.S_ISDIR(status.st_mode):
            stop("%s is not a folder; give KIVO_RUN_DIR a folder, then start again." % here)
        if status.st_uid != 0:
            stop("%s belongs to the user %s; root serves only a run folder of its own, in folders that no "
                 "other user may change. Give KIVO_RUN_DIR another folder, then start again."
                 % (here, owner_name(status.st_uid)))
        # Where the sticky bit keeps each user to its own entries, as in /tmp, no other user moves
        # root's; the run folder itself is root's alone.
        others_write = status.st_mode & (stat.S_IWGRP | stat.S_IWOTH)
        if others_write and (last or not status.st_mode & stat.S_ISVTX):
            stop("%s may be changed by other users; root serves only a run folder of its own, in folders "
                 "that no other user may change. Give KIVO_RUN_DIR another folder, then start again." % here)
        walked = here
    os.chmod(walked, 0o711)


def new_secret(length):
    alphabet = string.ascii_letters + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(length))


def read_kept(path, made, mode):
    """The text the file keeps; made (and written with the mode) when the file is absent."""
    flags = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY
    try:
        fd = os.open(path, flags)
    except FileNotFoundError:
        text = made()
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode)
        except FileExistsError:
            stop("%s was made by another program while this start made it; start again." % path)
        with os.fdopen(fd, "w") as file:
            os.fchmod(file.fileno(), mode)
            file.write(text)
        return text
    except OSError as error:
        stop("%s cannot be read (%s); remove it, then start again." % (path, error.strerror))
    with os.fdopen(fd, "rb") as file:
        status = os.fstat(file.fileno())
        if not stat.S_ISREG(status.st_mode) or status.st_uid != os.getuid() or status.st_nlink != 1:
            stop("%s is not a file of the run folder's own; remove it, then start again." % path)
        if status.st_size > SECRET_BOUND:
            stop("%s is larger than the run folder keeps there; remove it, then start again." % path)
        text = file.read(SECRET_BOUND).decode("latin-1").strip("\n")
    if not text:
        stop("%s is empty; remove it, then start again." % path)
    return text


def hand_over(user, paths):
    entry = pwd.getpwnam(user)
    for path in paths:
        try:
            fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
        except OSError:
            continue
        try:
            status = os.fstat(fd)
            if stat.S_ISREG(status.st_mode) and status.st_uid == 0 and status.st_nlink == 1:
                os.fchown(fd, entry.pw_uid, entry.pw_gid)
        finally:
            os.close(fd)


# The system calls that the walk of the move makes through a descriptor, which Python does not
def lock_file(path):
    def make(name):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
        os.fchmod(fd, 0o600)
        os.close(fd)

    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
    except FileNotFoundError:
        make(path)
        return
    except OSError:
        fd = -1
    if fd >= 0:
        try:
            status = os.fstat(fd)
            if (stat.S_ISREG(status.st_mode) and status.st_uid == 0 and status.st_nlink == 1
                    and not status.st_mode & 0o077):
                return
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                if root_holds_open(status):
                    return
        finally:
            os.close(fd)
    # Another user's lock holds the old file only: the start locks a new one.
    fresh = path + ".new"
    try:
        os.unlink(fresh)
    except FileNotFoundError:
        pass
    make(fresh)
    os.rename(fresh, path)


