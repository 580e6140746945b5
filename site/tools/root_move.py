"""The move of a run folder to its site's own user: what the former user owns there walked and
given to the site's user, never through a link."""
import ctypes
import errno
import fcntl
import os
import pwd
import secrets
import stat
import sys
import time

from root_lines import owner_name, stop

# The system calls that the walk of the move makes through a descriptor, which Python does not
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
    offset = copied = 0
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
            copied += len(chunk)
        offset = end
    os.ftruncate(target, size)
    return copied


# ioctl(FICLONE): a file whose data the file system shares with another until either is written.
FICLONE = 0x40049409
# What a move cut short leaves: a new entry not yet renamed over its name.
TEMPORARY = ".kivoforge-copy-"


def amount(size):
    """A number of bytes as a line says it."""
    for unit in ("B", "KiB", "MiB", "GiB"):
        if size < 1024 or unit == "GiB":
            return ("%d %s" if unit == "B" else "%.1f %s") % (size, unit)
        size /= 1024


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
        # Where the walk is, for a line that names it: the folders down from the top, and the
        # name of the entry in the last one (a path is made only when a line needs it, at any depth).
        self.levels, self.name = [], ""
        # The run folder, which holds the folders given: where a link of the former user's may lead.
        self.run = "/"
        # What the move made anew, and the bytes it wrote and cloned.
        self.renewed = self.copied = self.cloned = 0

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
        """The entry the descriptor holds (a folder, or one of the site's user's already) made the
        site's user's in place, with the wanted mode."""
        if (status.st_uid, status.st_gid) != (self.uid, self.gid):
            chown_held(fd, self.uid, self.gid)
        if not stat.S_ISLNK(status.st_mode):
            mode = self.wanted_mode(status)
            # Set again once the owner changed: the former user may have changed it meanwhile.
            if mode != stat.S_IMODE(status.st_mode) or status.st_uid != self.uid:
                os.chmod(held_path(fd), mode)

    def check_link(self, target):
        """A link of the former user's stops the walk unless it leads inside the run folder: down
        from its own folder, or to a path within the run folder, never up through "..", so that no
        chain of links leads out either."""
        parts = [part for part in target.split("/") if part not in ("", ".")]
        absolute = "/" + "/".join(parts)
        if ".." in parts or (target.startswith("/") and not absolute.startswith(self.run.rstrip("/") + "/")):
            raise Refused("%s is a link of the former user's that may lead outside the run folder (to %s); root gives "
                          "the site no such link. Remove it, then start again." % (self.at(), target))

    def fill(self, source, made, status):
        """The new file given the source's content: cloned where the file system can, else written
        anew, its holes kept, once the file system has room for it within what it keeps for users
        (neither its reserved blocks nor a quota are written past)."""
        try:
            fcntl.ioctl(made, FICLONE, source)
            self.cloned += status.st_size
            return
        except OSError as error:
            if error.errno not in (errno.EOPNOTSUPP, errno.ENOTTY, errno.EXDEV, errno.EINVAL):
                raise
        needed = status.st_blocks * 512
        room = os.statvfs(made)
        free = room.f_bavail * room.f_frsize
        if needed > free:
            raise Refused("%s needs %s to be written anew for the site's user, and its file system has %s free; make "
                          "room, then start again." % (self.at(), amount(needed), amount(free)))
        self.copied += copy_content(source, made)

    def renew(self, folder_fd, name, fd, status):
        """An entry of the former user's (a file, link or named pipe) replaced by a new one of the
        site's user's, made beside it and renamed over its name: whatever the former user opened of
        the old one, by any thread, in flight on a socket or in a child, reaches only the old one,
        which the site no longer uses; another name of it stays the former user's."""
        kind = stat.S_IFMT(status.st_mode)
        if kind == stat.S_IFSOCK:
            # A socket carries nothing: the site's servers make their own.
            os.unlink(name, dir_fd=folder_fd)
            return
        if kind not in (stat.S_IFREG, stat.S_IFLNK, stat.S_IFIFO):
            raise Refused("%s is a special file, which root does not give a site; remove it, then start again." % self.at())
        temporary = TEMPORARY + secrets.token_hex(8)
        made = None
        try:
            if kind == stat.S_IFREG:
                source = os.open(held_path(fd), os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
                try:
                    if identity(os.fstat(source)) != identity(status):
                        raise Refused("%s changed while root copied it; start again." % self.at())
                    made = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600,
                                   dir_fd=folder_fd)
                    self.fill(source, made, status)
                finally:
                    os.close(source)
                os.fchown(made, self.uid, self.gid)
                os.fchmod(made, self.wanted_mode(status))
                os.utime(made, ns=(status.st_atime_ns, status.st_mtime_ns))
                # On disk before it takes the name: a cut leaves the old file or the whole new one.
                os.fsync(made)
            else:
                if kind == stat.S_IFLNK:
                    target = os.readlink("", dir_fd=fd)
                    self.check_link(target)
                    os.symlink(target, temporary, dir_fd=folder_fd)
                else:
                    os.mkfifo(temporary, 0o600, dir_fd=folder_fd)
                made = os.open(temporary, os.O_PATH | os.O_NOFOLLOW, dir_fd=folder_fd)
                chown_held(made, self.uid, self.gid)
                if kind == stat.S_IFIFO:
                    os.chmod(held_path(made), self.wanted_mode(status))
            os.rename(temporary, name, src_dir_fd=folder_fd, dst_dir_fd=folder_fd)
            temporary = None
            self.renewed += 1
        finally:
            if made is not None:
                os.close(made)
            if temporary is not None:
                try:
                    os.unlink(temporary, dir_fd=folder_fd)
                except OSError:
                    pass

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
                # Root's: left as it is (carried/ is root's), but for a new entry that a move cut
                # short left behind.
                if name.startswith(TEMPORARY) and not folder:
                    os.unlink(name, dir_fd=folder_fd)
            elif folder or owner == self.uid:
                # A folder is taken before its entries are listed: from then on the former user
                # adds, renames or removes nothing there, and what it opened of it gives it nothing.
                self.take(fd, status)
            else:
                self.renew(folder_fd, name, fd, status)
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


def give(former, user, folders):
    try:
        pwd.getpwnam(former)
    except KeyError:
        return
    giving = Giving(former, user)
    began = time.monotonic()
    try:
        for folder in folders:
            giving.run = os.path.realpath(os.path.dirname(folder.rstrip("/")) or "/")
            giving.walk(folder)
    except Refused as refused:
        stop(str(refused))
    except OSError as error:
        stop("%s could not be given to the site's user %s (%s); remove it, then start again."
             % (giving.at(), user, error.strerror))
    if giving.renewed:
        sys.stderr.write("Made %d file(s), link(s) and named pipe(s) of the former user %s anew for the site's user: "
                         "%s written, %s cloned, in %.1f s.\n"
                         % (giving.renewed, former, amount(giving.copied), amount(giving.cloned),
                            time.monotonic() - began))
