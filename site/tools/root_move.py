"""The move of a run folder to its site's own user: what the former user owns there walked and
given to the site's user, never through a link."""
import ctypes
import os
import pwd
import secrets
import select
import signal
import stat
import sys
import time

from root_lines import owner_name, stop
from root_sweeps import running_start as process_start

# offer: an owner changed through a descriptor opened with O_PATH, a link's own included.
libc = ctypes.CDLL(None, use_errno=True)
AT_SYMLINK_NOFOLLOW = 0x100
AT_EMPTY_PATH = 0x1000
libc.fchownat.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_int]


def chown_held(fd, uid, gid):
    """The owner of the very entry that the descriptor (O_PATH) holds changed, never through a link."""
    if libc.fchownat(fd, b"", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def held_path(fd):
    """The path through which root reaches the entry that the descriptor holds, and no other."""
    return "/proc/self/fd/%d" % fd


def identity(status):
    return (status.st_dev, status.st_ino)


def copy_content(source, target):
    """What the source file holds written to the target: its data only, so that a file with holes
    (however large it claims to be) takes no more room than the original."""
    size = os.fstat(source).st_size
    offset = 0
    while offset < size:
        try:
            data = os.lseek(source, offset, os.SEEK_DATA)
        except OSError:
            break
        end = os.lseek(source, data, os.SEEK_HOLE)
        while data < end:
            chunk = os.pread(source, min(end - data, 1 << 20), data)
            if not chunk:
                break
            written = 0
            while written < len(chunk):
                written += os.pwrite(target, chunk[written:], data + written)
            data += len(chunk)
        offset = end
    os.ftruncate(target, size)


class Refused(Exception):
    """What the walk cannot give, said in one line."""


class Giving:
    """The walk of a move: what the former user owns in a folder given to the site's user."""

    def __init__(self, former, user):
        self.former, self.user = former, user
        self.old = pwd.getpwnam(former).pw_uid
        entry = pwd.getpwnam(user)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        if 0 in (self.old, self.uid):
            stop("root's files are never given as a site's")
        # Every entry that the run folder holds once given: what a process of the former user must
        # not hold.
        self.kept = set()
        # Where the walk is, for a line that names it: the folders down from the top, and the
        # name of the entry in the last one (a path is made only when a line needs it, at any depth).
        self.levels, self.name = [], ""

    def at(self):
        """The path of the entry being given."""
        return "/".join([level[0] for level in self.levels] + ([self.name] if self.name else []))

    def wanted_mode(self, status):
        """The mode of a given entry: no other user writes it, no file runs as its owner."""
        mode = stat.S_IMODE(status.st_mode) & ~(stat.S_IWGRP | stat.S_IWOTH)
        if not stat.S_ISDIR(status.st_mode):
            mode &= ~(stat.S_ISUID | stat.S_ISGID)
        return mode

    def take(self, fd, status):
        """The entry the descriptor holds made the site's user's, with the wanted mode; its status
        after."""
        if (status.st_uid, status.st_gid) != (self.uid, self.gid):
            chown_held(fd, self.uid, self.gid)
        if not stat.S_ISLNK(status.st_mode):
            mode = self.wanted_mode(status)
            # Set again once the owner changed: the former user may have changed it meanwhile.
            if mode != stat.S_IMODE(status.st_mode) or status.st_uid != self.uid:
                os.chmod(held_path(fd), mode)
        return os.fstat(fd)

    def copy(self, folder_fd, name, fd, status):
        """An entry of the former user's with a second name, wherever that lies, replaced in its
        folder (the site's user's already) by a copy of the site's own; the other name stays the
        former user's."""
        kind = stat.S_IFMT(status.st_mode)
        if kind not in (stat.S_IFREG, stat.S_IFLNK, stat.S_IFIFO):
            raise Refused("%s is a %s with a second name, of which root makes no copy; remove it, then start "
                          "again." % (self.at(), "socket" if kind == stat.S_IFSOCK else "special file"))
        temporary = ".kivoforge-copy-" + secrets.token_hex(8)
        made = None
        try:
            if kind == stat.S_IFREG:
                source = os.open(held_path(fd), os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
                try:
                    if identity(os.fstat(source)) != identity(status):
                        raise Refused("%s changed while root copied it; start again." % self.at())
                    made = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600,
                                   dir_fd=folder_fd)
                    copy_content(source, made)
                finally:
                    os.close(source)
                os.fchown(made, self.uid, self.gid)
                os.fchmod(made, self.wanted_mode(status))
                os.utime(made, ns=(status.st_atime_ns, status.st_mtime_ns))
                copied = os.fstat(made)
            else:
                if kind == stat.S_IFLNK:
                    os.symlink(os.readlink("", dir_fd=fd), temporary, dir_fd=folder_fd)
                else:
                    os.mkfifo(temporary, 0o600, dir_fd=folder_fd)
                made = os.open(temporary, os.O_PATH | os.O_NOFOLLOW, dir_fd=folder_fd)
                chown_held(made, self.uid, self.gid)
                if kind == stat.S_IFIFO:
                    os.chmod(held_path(made), self.wanted_mode(status))
                copied = os.fstat(made)
            os.rename(temporary, name, src_dir_fd=folder_fd, dst_dir_fd=folder_fd)
            temporary = None
        finally:
            if made is not None:
                os.close(made)
            if temporary is not None:
                try:
                    os.unlink(temporary, dir_fd=folder_fd)
                except OSError:
                    pass
        self.kept.add(identity(copied))

    def entry(self, folder_fd, name):
        """The entry of the folder given; a descriptor (O_PATH) of it when it is a folder to walk,
        else None. An entry gone meanwhile is passed over."""
        self.name = name
        try:
            fd = os.open(name, os.O_PATH | os.O_NOFOLLOW, dir_fd=folder_fd)
        except FileNotFoundError:
            return None
        try:
            status = os.fstat(fd)
            owner = status.st_uid
            if owner not in (self.old, self.uid, 0):
                raise Refused("%s belongs to the user %s, not to the site's former user %s; root gives the site "
                              "only what that user owned. Remove it, then start again."
                              % (self.at(), owner_name(owner), self.former))
            folder = stat.S_ISDIR(status.st_mode)
            if owner == 0:
                # Root's: left as it is (carried/ is root's); a folder of root's is walked, a file
                # with a second name is no file of the run folder's alone.
                if folder or status.st_nlink == 1:
                    self.kept.add(identity(status))
            elif not folder and status.st_nlink != 1 and owner == self.old:
                self.copy(folder_fd, name, fd, status)
            else:
                # A folder is taken before its entries are listed: from then on the former user
                # adds, renames or removes nothing there.
                given = self.take(fd, status)
                if not folder and given.st_nlink != 1 and owner == self.old:
                    # A second name made while the owner changed (the former user held the file
                    # open, or could still reach it): that one is the former user's again, as it
                    # was, and the site gets a copy.
                    chown_held(fd, status.st_uid, status.st_gid)
                    if not stat.S_ISLNK(status.st_mode):
                        os.chmod(held_path(fd), stat.S_IMODE(status.st_mode))
                    self.copy(folder_fd, name, fd, os.fstat(fd))
                else:
                    self.kept.add(identity(given))
            if folder:
                kept, fd = fd, None
                return kept
            return None
        finally:
            if fd is not None:
                os.close(fd)

    def walk(self, top):
        """The folder (or whatever stands at that path) and all it holds given, top down, one
        descriptor of a folder open at a time and no recursion: from a folder's last entry the
        walk goes back up through its "..", which must be the folder it came from."""
        top = top.rstrip("/") or "/"
        parent, name = os.path.split(top)
        # Each level: its name (the top's, its path), its identity, the names of its entries not
        # yet given.
        self.levels, self.name = [(parent, None, [])], name
        parent_fd = os.open(parent or "/", os.O_PATH | os.O_DIRECTORY)
        try:
            self.kept.add(identity(os.fstat(parent_fd)))
            here = self.entry(parent_fd, name)
        finally:
            os.close(parent_fd)
        if here is None:
            return
        levels = self.levels = [(top, identity(os.fstat(here)), self.names(here))]
        self.name = ""
        try:
            while levels:
                names = levels[-1][2]
                if names:
                    inner = self.entry(here, names.pop())
                    if inner is not None:
                        os.close(here)
                        here = inner
                        levels.append((self.name, identity(os.fstat(here)), []))
                        self.name = ""
                        levels[-1][2].extend(self.names(here))
                    continue
                self.name = ""
                left = levels.pop()
                if levels:
                    up = os.open("..", os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=here)
                    os.close(here)
                    here = up
                    if identity(os.fstat(here)) != levels[-1][1]:
                        self.name = left[0]
                        raise Refused("%s was moved while root gave it to the site's user; start again." % self.at())
        finally:
            os.close(here)

    @staticmethod
    def names(fd):
        listing = os.open(".", os.O_RDONLY | os.O_DIRECTORY | os.O_NONBLOCK, dir_fd=fd)
        try:
            return os.listdir(listing)
        finally:
            os.close(listing)


def mapped_files(pid):
    """(device, inode) of each file that the process maps."""
    found = set()
    with open("/proc/%s/maps" % pid) as maps:
        for line in maps:
            fields = line.split()
            if len(fields) >= 6 and fields[4] != "0":
                major, minor = fields[3].split(":")
                found.add((os.makedev(int(major, 16), int(minor, 16)), int(fields[4])))
    return found


def holds_any(pid, kept):
    """Whether the process holds one of the entries: as a descriptor, its working or root folder,
    or a file it maps."""
    links = ["/proc/%s/cwd" % pid, "/proc/%s/root" % pid]
    links += ["/proc/%s/fd/%s" % (pid, fd) for fd in os.listdir("/proc/%s/fd" % pid)]
    for link in links:
        try:
            if identity(os.stat(link)) in kept:
                return True
        except OSError:
            continue
    return not mapped_files(pid).isdisjoint(kept)


def holders(uid, kept):
    """Descriptors (pidfd) of the running processes of the user (by any of its user ids) that hold
    one of the entries, by pid."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fd = os.pidfd_open(int(pid))
        except OSError:
            continue
        keep = False
        try:
            with open("/proc/%s/status" % pid) as status:
                uids = next(line for line in status if line.startswith("Uid:")).split()[1:5]
            keep = str(uid) in uids and holds_any(pid, kept)
            # Still the process the descriptor names (it has not ended): what was read was its own.
            keep = keep and not select.select([fd], [], [], 0)[0]
        except (OSError, StopIteration):
            pass
        if keep:
            found[int(pid)] = fd
        else:
            os.close(fd)
    return found


def end_holders(giving, seconds):
    """Every process of the former user that holds an entry of the run folder ended: a TERM,
    then past the seconds a KILL, until none is left; its other processes are left alone. Each
    round holds them first with a STOP, scanning again until a scan finds none new, so that a
    holder that forks away leaves no child unseen: a stopped process forks no more."""
    seen = set()
    term_until = time.monotonic() + seconds
    kill_until = term_until + 10
    while True:
        found = holders(giving.old, giving.kept)
        held = {}
        while found:
            for pid, fd in found.items():
                try:
                    signal.pidfd_send_signal(fd, signal.SIGSTOP)
                    held[pid] = fd
                    seen.add((pid, process_start(pid)))
                except ProcessLookupError:
                    os.close(fd)
            found = {}
            for pid, fd in holders(giving.old, giving.kept).items():
                if pid in held:
                    os.close(fd)
                else:
                    found[pid] = fd
        if not held:
            break
        # Past the KILL's bound they are let go as they were, and the start stops.
        late = time.monotonic() >= kill_until
        signal_number = signal.SIGTERM if time.monotonic() < term_until else signal.SIGKILL
        for fd in held.values():
            for number in ((signal.SIGCONT,) if late else (signal_number, signal.SIGCONT)):
                try:
                    signal.pidfd_send_signal(fd, number)
                except ProcessLookupError:
                    pass
            os.close(fd)
        if late:
            stop("%d process(es) of the former user %s still hold files of the run folder; end them, then start "
                 "again." % (len(held), giving.former))
        time.sleep(0.1)
    ended = sum(1 for pid, start in seen if process_start(pid) != start)
    if ended:
        sys.stderr.write("Ended %d process(es) of the former user %s that held files of the run folder.\n"
                         % (ended, giving.former))


def give(former, user, seconds, folders):
    try:
        pwd.getpwnam(former)
    except KeyError:
        return
    giving = Giving(former, user)
    try:
        for folder in folders:
            giving.walk(folder)
    except Refused as refused:
        stop(str(refused))
    except OSError as error:
        stop("%s could not be given to the site's user %s (%s); remove it, then start again."
             % (giving.at(), user, error.strerror))
    end_holders(giving, seconds)


