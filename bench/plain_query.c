/* The yardstick of the library program: plain C reading its connection values from a file,
   connecting and answering one query, with nothing else around it. Built with LEAN_START, it
   skips OpenSSL's start before the connect, as the site's programs do. */
#include <mysql.h>
#ifdef LEAN_START
#include <openssl/crypto.h>
#endif
#include <stdio.h>
#include <string.h>

static void read_line(FILE* file, char* buffer, size_t size) {
    if (!fgets(buffer, (int)size, file)) buffer[0] = '\0';
    buffer[strcspn(buffer, "\n")] = '\0';
}

int main(void) {
    char user[256], password[256], database[256];
    FILE* file = fopen("bench-plain.conf", "r");
    if (!file) return 1;
    read_line(file, user, sizeof user);
    read_line(file, password, sizeof password);
    read_line(file, database, sizeof database);
    fclose(file);
#ifdef LEAN_START
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                            OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                        NULL);
#endif
    MYSQL* connection = mysql_init(NULL);
    mysql_options(connection, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(connection, "localhost", user, password, database, 0, NULL, 0)) return 1;
    const char* query = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'";
    fputs("Content-Type: text/plain\n\n", stdout);
    if (mysql_real_query(connection, query, strlen(query)) == 0) {
        MYSQL_RES* result = mysql_store_result(connection);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : NULL;
        printf("%s\n", row && row[0] ? row[0] : "");
        if (result) mysql_free_result(result);
    }
    mysql_close(connection);
    return 0;
}
