/* The yardstick of the mailer: plain C sending the same mails to the same SMTP server, one
   connection per mail (EHLO, MAIL, RCPT, DATA, QUIT), with nothing else around it. Each line of
   the recipients file is a user name, a tab and an address; each gets the mailer's header lines
   and the benchmark's body with that name.
     bench-plain-smtp <host> <port> <recipients file> */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* What the server sent beyond the reply just read. */
static char buffer[4096];
static size_t buffered;

/* Reads one reply (multi-line replies joined); returns its code, 0 on failure. */
static int reply(int fd) {
    for (;;) {
        char* end = memchr(buffer, '\n', buffered);
        if (!end) {
            ssize_t got = buffered < sizeof buffer ? recv(fd, buffer + buffered, sizeof buffer - buffered, 0) : 0;
            if (got <= 0) return 0;
            buffered += (size_t)got;
            continue;
        }
        size_t length = (size_t)(end - buffer) + 1;
        int last = length < 4 || buffer[3] != '-', code = atoi(buffer);
        memmove(buffer, buffer + length, buffered - length);
        buffered -= length;
        if (last) return code;
    }
}

static int say(int fd, const char* text) { return send(fd, text, strlen(text), 0) == (ssize_t)strlen(text); }

/* The mailer's Date value: "Sat, 12 Dec 2026 20:27:39 +0000". */
static void mail_date(char* text, size_t size) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    snprintf(text, size, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
             months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
             offset / 60, offset % 60);
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* recipients = fopen(argv[3], "r");
    if (!recipients) return 2;
    int mails = 0, sent = 0;
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[2]));
    inet_pton(AF_INET, argv[1], &address.sin_addr);
    char line[512];
    while (fgets(line, sizeof line, recipients)) {
        char* tab = strchr(line, '\t');
        if (!tab) continue;
        *tab = '\0';
        const char* name = line;
        char* to = tab + 1;
        to[strcspn(to, "\r\n")] = '\0';
        ++mails;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        buffered = 0;
        if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0 || reply(fd) != 220) { close(fd); continue; }
        char rcpt[600], date[64], message[2048];
        snprintf(rcpt, sizeof rcpt, "RCPT TO:<%s>\r\n", to);
        mail_date(date, sizeof date);
        snprintf(message, sizeof message,
                 "Subject: Bench\r\nContent-Type: text/plain;charset=ISO-8859-1\r\nMIME-Version: 1.0\r\n"
                 "X-MSMail-Priority: Normal\r\nX-Priority: 3\r\nX-mailer: Kivoforge v1.2.0 Mailer\r\n"
                 "From: site@bench.test\r\nTo: %s\r\nDate: %s\r\n\r\n"
                 "Hello %s, this is the benchmark's mail.\r\n.\r\n",
                 to, date, name);
        if (say(fd, "EHLO bench\r\n") && reply(fd) == 250 && say(fd, "MAIL FROM:<site@bench.test>\r\n") &&
            reply(fd) == 250 && say(fd, rcpt) && reply(fd) == 250 && say(fd, "DATA\r\n") && reply(fd) == 354 &&
            say(fd, message) && reply(fd) == 250)
            ++sent;
        if (say(fd, "QUIT\r\n")) reply(fd);
        close(fd);
    }
    fclose(recipients);
    printf("%d\n", sent);
    return sent == mails ? 0 : 1;
}
