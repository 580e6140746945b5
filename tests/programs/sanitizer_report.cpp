// A test program standing for one that a sanitizer stops: it answers with the sanitizer settings
// it was started with, then writes a report to its error output as the sanitizer would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main() {
    const char* settings = std::getenv("ASAN_OPTIONS");
    std::printf("Content-Type: text/plain\n\nASAN_OPTIONS=%s\n", settings ? settings : "");
    std::fflush(stdout);
    std::fprintf(stderr, "==%d==ERROR: AddressSanitizer: heap-buffer-overflow (a stand-in report)\n",
                 static_cast<int>(getpid()));
    return 1;
}
