/* The yardstick of the mailer: plain C sending the same number of mails to the same SMTP server,
   one connection per mail (EHLO, MAIL, RCPT, DATA, QUIT), with nothing else around it.
     bench-plain-smtp <host> <port> <mails> */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Reads one reply (multi-line replies joined); returns its code, 0 on failure. */
static int reply(int fd) {
    char line[1024];
    size_t length = 0;
    for (;;) {
        char c;
        if (recv(fd, &c, 1, 0) != 1) return 0;
        if (length < sizeof line - 1) line[length++] = c;
        if (c != '\n') continue;
        line[length] = '\0';
        if (length >= 4 && line[3] == '-') { length = 0; continue; }
        return atoi(line);
    }
}

static int say(int fd, const char* text) { return send(fd, text, strlen(text), 0) == (ssize_t)strlen(text); }

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    int mails = atoi(argv[3]), sent = 0;
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[2]));
    inet_pton(AF_INET, argv[1], &address.sin_addr);
    for (int i = 0; i < mails; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        char command[512];
        if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0 || reply(fd) != 220) { close(fd); continue; }
        snprintf(command, sizeof command, "RCPT TO:<m%d@bench.test>\r\n", i);
        if (say(fd, "EHLO bench\r\n") && reply(fd) == 250 && say(fd, "MAIL FROM:<site@bench.test>\r\n") &&
            reply(fd) == 250 && say(fd, command) && reply(fd) == 250 && say(fd, "DATA\r\n") && reply(fd) == 354 &&
            say(fd, "Subject: Bench\r\nFrom: site@bench.test\r\nTo: member@bench.test\r\n\r\n"
                    "Hello member, this is the benchmark's mail.\r\n.\r\n") &&
            reply(fd) == 250)
            ++sent;
        if (say(fd, "QUIT\r\n")) reply(fd);
        close(fd);
    }
    printf("%d\n", sent);
    return sent == mails ? 0 : 1;
}
