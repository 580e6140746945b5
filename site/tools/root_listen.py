"""The listening socket that root binds for a server run as another user."""
import os
import socket

from root_lines import stop


def listen(host, port, command):
    try:
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((host, int(port)))
        server.listen(1024)
    except OSError as error:
        stop("the port %s of %s cannot be served (%s); choose another port, then start again."
             % (port, host, error.strerror))
    if server.fileno() != 3:
        os.dup2(server.fileno(), 3)
        server.close()
    os.set_inheritable(3, True)
    os.execvp(command[0], command)


