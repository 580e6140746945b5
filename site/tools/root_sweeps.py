"""The processes of the machine as root reads them, and the sweeps of a site user's processes.

One reader of /proc for all of root's steps: it reads bytes (a process's name is whatever its user
set, never text to decode); it counts a process by each of its threads (/proc/<pid>/task: a thread
may hold user ids and a descriptor table of its own, and a process whose main thread has ended
runs on in its other threads); and a process it cannot read is passed over, never the sweep."""
import os
import pwd
import select
import signal
import time

from root_lines import stop

# The seconds that a child signalling as a site's user may take.
SIGNAL_BOUND = 2


class Process:
    """A running process: its id, its start time (with the id, which process it is), the real,
    effective and saved user of its main thread, every user id of any of its threads, and a
    descriptor (pidfd) of it that the caller of scan closes."""

    def __init__(self, pid, start, leader, uids):
        self.pid, self.start, self.leader, self.uids, self.fd = pid, start, leader, uids, None


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def stat_fields(data):
    """The fields of a stat file past the name: the state first, the start time the 20th."""
    return data.rsplit(b")", 1)[1].split()


def status_field(data, key):
    """The values of a status file's line that begins with the key (b"Uid", b"CapEff"...)."""
    for line in data.split(b"\n"):
        name, _, values = line.partition(b":")
        if name == key:
            return values.split()
    raise ValueError("no %s line" % key.decode())


def read_process(pid):
    """The process as it reads now; None when none of its threads runs (it has ended, as a zombie)."""
    base = "/proc/%d" % pid
    start = int(stat_fields(read_bytes(base + "/stat"))[19])
    leader = tuple(int(uid) for uid in status_field(read_bytes(base + "/status"), b"Uid")[:3])
    uids, running = set(leader), False
    for tid in os.listdir(base + "/task"):
        try:
            state = stat_fields(read_bytes("%s/task/%s/stat" % (base, tid)))[0]
            ids = status_field(read_bytes("%s/task/%s/status" % (base, tid)), b"Uid")[:3]
        except OSError:
            # A thread that ended meanwhile.
            continue
        running = running or state not in (b"Z", b"X")
        uids.update(int(uid) for uid in ids)
    return Process(pid, start, leader, frozenset(uids)) if running else None


def scan(wanted):
    """The running processes for which wanted (given a Process) holds, each with its descriptor
    open. A process that ended before it was read, or while it was read, is passed over; a system
    that gives no descriptor of a process raises OSError, so that no scan finds nothing unseen."""
    found = []
    for name in os.listdir(b"/proc"):
        if not name.isdigit():
            continue
        try:
            fd = os.pidfd_open(int(name))
        except ProcessLookupError:
            continue
        try:
            process = read_process(int(name))
            # Still the process the descriptor names (it has not ended): what was read was its own.
            if process is not None and wanted(process) and not select.select([fd], [], [], 0)[0]:
                process.fd, fd = fd, None
                found.append(process)
        except (OSError, ValueError, IndexError):
            pass
        finally:
            if fd is not None:
                os.close(fd)
    return found


def close_all(processes):
    for process in processes:
        if process.fd is not None:
            os.close(process.fd)
            process.fd = None


def running_start(pid):
    """The start time of the process with the id while it runs; None once it has ended."""
    try:
        process = read_process(pid)
    except (OSError, ValueError, IndexError):
        return None
    return process.start if process else None


def descriptors(pid):
    """(device, inode) of what each descriptor of each thread of the process leads to."""
    found = set()
    for tid in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/fd" % (pid, tid)
        try:
            numbers = os.listdir(folder)
        except OSError:
            continue
        for number in numbers:
            try:
                target = os.stat("%s/%s" % (folder, number))
            except OSError:
                continue
            found.add((target.st_dev, target.st_ino))
    return found


def root_holds_open(status):
    """Whether a process of root's has a descriptor of the file (dev and inode of its status)."""
    me, file = os.getpid(), (status.st_dev, status.st_ino)
    holders = scan(lambda process: 0 in process.uids and process.pid != me and file in descriptors(process.pid))
    close_all(holders)
    return bool(holders)


class CannotSignal(Exception):
    """A child that signals as a site's user sent nothing: it could not become that user wholly."""


def holds_capability():
    """Whether the calling thread holds any capability (the bounding set gives none by itself)."""
    status = read_bytes("/proc/thread-self/status")
    return any(int(status_field(status, key)[0], 16) for key in (b"CapInh", b"CapPrm", b"CapEff", b"CapAmb"))


def signal_as_user(entry, numbers):
    """The signals sent in turn to every process of the user at once: kill(-1) as the user, which
    the kernel sends to each process whose real or saved user is the user's but itself and init, in
    one pass that no fork outruns. Sent from a child that keeps nothing of root's (no terminal, no
    descriptor, no group, no capability) and then becomes the user wholly; a child that the user's
    processes stop or hold is ended past a bound."""
    child = os.fork()
    if child == 0:
        # A child that could not become the user, or keeps a capability (where root's tools run
        # with the bits that keep them across a change of user), signals nothing: kill(-1) would
        # reach every process but init.
        code = 1
        try:
            os.setsid()
            os.closerange(0, os.sysconf("SC_OPEN_MAX"))
            os.setgroups([])
            os.setresgid(entry.pw_gid, entry.pw_gid, entry.pw_gid)
            os.setresuid(entry.pw_uid, entry.pw_uid, entry.pw_uid)
            if os.getresuid() == (entry.pw_uid,) * 3:
                code = 2
                if not holds_capability():
                    code = 0
                    for number in numbers:
                        try:
                            os.kill(-1, number)
                        except ProcessLookupError:
                            pass
        finally:
            os._exit(code)
    done = os.pidfd_open(child)
    try:
        if not select.select([done], [], [], SIGNAL_BOUND)[0]:
            os.kill(child, signal.SIGKILL)
    finally:
        os.close(done)
        status = os.waitpid(child, 0)[1]
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 0
    if code == 1:
        raise CannotSignal("the processes of the user %s cannot be signalled as that user; none was ended."
                           % entry.pw_name)
    if code == 2:
        raise CannotSignal("the processes of the user %s were not signalled: root's step keeps a capability "
                           "once it is that user (its secure bits keep them); none was ended." % entry.pw_name)


def end_processes(user, seconds):
    entry = pwd.getpwnam(user)
    if entry.pw_uid == 0:
        stop("root's processes are never ended as a site's")
    try:
        ended, left = sweep(entry, seconds)
    except CannotSignal as cannot:
        stop(str(cannot))
    except OSError as error:
        stop("the processes of the user %s could not be swept (%s)." % (user, error.strerror))
    print(ended, *left)


def user_runs_processes(user):
    """Prints yes when a process runs with the user among the ids of any of its threads, no when
    none does; stops with a line when the processes could not be looked at."""
    try:
        uid = pwd.getpwnam(user).pw_uid
        found = scan(lambda process: uid in process.uids)
    except (KeyError, OSError) as error:
        stop("the processes of the user %s could not be looked at (%s)." % (user, getattr(error, "strerror", None) or error))
    close_all(found)
    print("yes" if found else "no")


def sweep(entry, seconds):
    """Every process of the user ended; how many of those seen have ended, and the ids of those of
    the last scan still running."""
    uid = entry.pw_uid
    seen, found = set(), []
    term_until = time.monotonic() + seconds
    # Past the TERM's seconds, a KILL each round, as long as a process may take to end (one in a
    # wait that no signal breaks ends when the wait does).
    bound = term_until + 10
    try:
        while True:
            # A STOP first holds every process of the user where it is, none forking meanwhile,
            # so that the scan sees each one.
            signal_as_user(entry, [signal.SIGSTOP])
            found = scan(lambda process: uid in process.uids)
            seen.update((process.pid, process.start) for process in found)
            if not found:
                break
            number = signal.SIGTERM if time.monotonic() < term_until else signal.SIGKILL
            for process in found:
                # The user's own signal reaches a process whose main thread's real or saved user is
                # the user's; root signals any other through its descriptor.
                if uid not in (process.leader[0], process.leader[2]):
                    try:
                        signal.pidfd_send_signal(process.fd, number)
                    except ProcessLookupError:
                        pass
            close_all(found)
            signal_as_user(entry, [number, signal.SIGCONT])
            if time.monotonic() >= bound:
                break
            time.sleep(0.1)
    finally:
        close_all(found)
        # However the sweep ends (none left, past its bound, a failure, a Ctrl-C), every STOP it
        # sent is followed by a CONT.
        try:
            signal_as_user(entry, [signal.SIGCONT])
        except CannotSignal:
            pass
    # Counted: the processes seen that have ended since; named: those of the last scan still running.
    ended = sum(1 for pid, start in seen if running_start(pid) != start)
    left = sorted(process.pid for process in found if running_start(process.pid) == process.start)
    return ended, left
