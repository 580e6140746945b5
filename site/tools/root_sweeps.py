"""The sweeps of processes: those of a site's user ended, whatever they do, and root's own
holders of a file found."""
import os
import pwd
import select
import signal
import time

from root_lines import stop

# The seconds that a child signalling as a site's user may take.
SIGNAL_BOUND = 2


def root_holds_open(status):
    """Whether a process of root's has a descriptor of the file (dev and inode of its status)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.stat("/proc/" + pid).st_uid != 0 or int(pid) == os.getpid():
                continue
            for fd in os.listdir("/proc/%s/fd" % pid):
                target = os.stat("/proc/%s/fd/%s" % (pid, fd))
                if (target.st_dev, target.st_ino) == (status.st_dev, status.st_ino):
                    return True
        except OSError:
            continue
    return False


def process_start(pid):
    """The start time of the process with the id (with the id, which process it is) while it runs;
    None once it has ended, as a zombie has, or when there is none."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as file:
            fields = file.read().rsplit(b")", 1)[1].split()
        return None if fields[0] in (b"Z", b"X") else int(fields[19])
    except (OSError, IndexError, ValueError):
        return None


def processes_of(uid):
    """The running processes of the user (by its real, effective or saved user), each as (pid, start
    time): with a descriptor (pidfd) of each that the user's own signals do not reach (neither its
    real nor its saved user is the user's), else None."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fd = os.pidfd_open(int(pid))
        except OSError:
            continue
        keep = False
        try:
            with open("/proc/%s/status" % pid) as status:
                uids = next(line for line in status if line.startswith("Uid:")).split()[1:4]
            start = process_start(int(pid))
            # Still the process the descriptor names (it has not ended): what was read was its own.
            alive = not select.select([fd], [], [], 0)[0]
            if alive and start is not None and str(uid) in uids:
                keep = str(uid) not in (uids[0], uids[2])
                found[(int(pid), start)] = fd if keep else None
        except (OSError, StopIteration):
            pass
        if not keep:
            os.close(fd)
    return found


def signal_as_user(entry, numbers):
    """The signals sent in turn to every process of the user at once: kill(-1) as the user, which
    the kernel sends to each process whose real or saved user is the user's but itself and init, in
    one pass that no fork outruns. Sent from a child that keeps nothing of root's (no terminal, no
    descriptor, no group) and then becomes the user wholly; a child that the user's processes stop
    or hold is ended past a bound."""
    child = os.fork()
    if child == 0:
        # A child that could not become the user signals nothing: as root, kill(-1) would reach
        # every process but init.
        dropped = False
        try:
            os.setsid()
            os.closerange(0, os.sysconf("SC_OPEN_MAX"))
            os.setgroups([])
            os.setresgid(entry.pw_gid, entry.pw_gid, entry.pw_gid)
            os.setresuid(entry.pw_uid, entry.pw_uid, entry.pw_uid)
            dropped = os.getresuid() == (entry.pw_uid,) * 3
            for number in numbers if dropped else []:
                try:
                    os.kill(-1, number)
                except ProcessLookupError:
                    pass
        finally:
            os._exit(0 if dropped else 1)
    done = os.pidfd_open(child)
    try:
        if not select.select([done], [], [], SIGNAL_BOUND)[0]:
            os.kill(child, signal.SIGKILL)
    finally:
        os.close(done)
        status = os.waitpid(child, 0)[1]
    if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1:
        stop("the processes of the user %s cannot be signalled as that user; none was ended." % entry.pw_name)


def end_processes(user, seconds):
    entry = pwd.getpwnam(user)
    if entry.pw_uid == 0:
        stop("root's processes are never ended as a site's")
    seen, found, none_left = set(), {}, False
    term_until = time.monotonic() + seconds
    # Past the TERM's seconds, a KILL each round, as long as a process may take to end (one in a
    # wait that no signal breaks ends when the wait does).
    bound = term_until + 10
    try:
        while True:
            # A STOP first holds every process of the user where it is, none forking meanwhile,
            # so that the scan sees each one.
            signal_as_user(entry, [signal.SIGSTOP])
            found = processes_of(entry.pw_uid)
            seen.update(found)
            if not found:
                none_left = True
                break
            number = signal.SIGTERM if time.monotonic() < term_until else signal.SIGKILL
            for fd in (fd for fd in found.values() if fd is not None):
                try:
                    signal.pidfd_send_signal(fd, number)
                except ProcessLookupError:
                    pass
                os.close(fd)
            signal_as_user(entry, [number, signal.SIGCONT])
            if time.monotonic() >= bound:
                break
            time.sleep(0.1)
    finally:
        # Cut short (a Ctrl-C) or past its bound, the sweep leaves no process of the user stopped.
        if not none_left:
            signal_as_user(entry, [signal.SIGCONT])
    # Counted: the processes seen that have ended since; named: those of the last scan still running.
    ended = sum(1 for pid, start in seen if process_start(pid) != start)
    left = sorted(pid for pid, start in found if process_start(pid) == start)
    print(ended, *left)


