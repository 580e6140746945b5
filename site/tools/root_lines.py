"""The line that stops a step of root's, and the names it gives users."""
import importlib.machinery
import importlib.util
import os
import pwd
import sys


def load_status_lines():
    """The filter of the status lines (site/tools/status-lines, beside this script)."""
    path = os.path.join(os.path.dirname(os.path.realpath(__file__)), "status-lines")
    loader = importlib.machinery.SourceFileLoader("status_lines", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("status_lines", loader))
    loader.exec_module(module)
    return module


def stop(text):
    # A path may name what a site's user made: one line of printable text only reaches root's terminal.
    line = ("Stopped: " + text).encode("utf-8", "surrogateescape")
    sys.stderr.write(load_status_lines().one_line(line) + "\n")
    sys.exit(1)


def owner_name(uid):
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)
