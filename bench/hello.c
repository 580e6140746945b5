/* The least a CGI program can do: the floor under every measured program. */
#include <stdio.h>

int main(void) {
    fputs("Content-Type: text/plain\n\nhello\n", stdout);
    return 0;
}
