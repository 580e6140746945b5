#include "kivo/secret.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kivo/config_file.h"
#include "kivo/random.h"
#include "kivo/scramble.h"
#include "kivo/site_files.h"
#include "kivo/text.h"

namespace kivo {

bool Same_Secret(std::string_view typed, std::string_view stored) {
    // Every byte of the longer text is read; a difference of length counts as a difference.
    std::size_t length = std::max(typed.size(), stored.size());
    volatile unsigned char difference = typed.size() == stored.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        difference = difference | (a ^ b);
    }
    return difference == 0;
}

bool Administrator_Set() { return !Config_Admin_Password.empty(); }

bool Admin_Login_Matches(std::string_view user, std::string_view password) {
    // An empty stored password would take an empty login: the console would open to anyone.
    if (!Administrator_Set()) return false;
    // Both are compared whatever the first gives, so that the time tells nothing of either.
    bool same_user = Same_Secret(user, Config_Admin_User);
    bool same_password = Same_Secret(password, Scramble(Config_Admin_Password, 0, 1));
    return same_user & same_password;
}

namespace {

// Beside the backups and the guard's count, outside every served folder; hidden, so that no
// backup can be named like it.
std::string Secret_Folder() { return Site_Path("../backup"); }
std::string Secret_File() { return Site_Path("../backup/.site-secret"); }
constexpr std::size_t Secret_Digits = 64;

bool Read_Secret(std::string& secret) {
    int fd = open(Secret_File().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[Secret_Digits + 1];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got != static_cast<ssize_t>(Secret_Digits)) return false;
    secret.assign(buffer, Secret_Digits);
    return secret.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A new secret is written whole into a private temporary file and linked under its name, so that
// of two programs making it at once one wins and both read the same.
void Make_Secret() {
    if (Make_Site_Folder(Secret_Folder(), 0700) != 0) return;
    std::string temporary = Secret_Folder() + "/.site-secret.XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return;
    unsigned char bytes[Secret_Digits / 2];
    Secure_Random_Bytes(bytes, sizeof bytes);
    std::string text = Lower_Hex({reinterpret_cast<const char*>(bytes), sizeof bytes});
    bool written = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(fd) == 0;
    close(fd);
    if (written) link(temporary.c_str(), Secret_File().c_str());
    unlink(temporary.c_str());
}

}  // namespace

namespace {

// HMAC over SHA-256, fetched from the crypto library once a program: each fetch looks the
// algorithms up among the library's providers by name, which cost more than the signature itself.
// Every signature starts from a copy of it. Null when the library has none.
const EVP_MAC_CTX* Hmac_Sha256() {
    static EVP_MAC_CTX* const prepared = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        EVP_MAC_free(mac);  // the context holds its own reference
        char digest[] = "SHA256";
        const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
        if (context && !EVP_MAC_CTX_set_params(context, parameters)) {
            EVP_MAC_CTX_free(context);
            context = nullptr;
        }
        return context;
    }();
    return prepared;
}

}  // namespace

std::string Hmac_Sha256_Hex(std::string_view key, std::string_view text) {
    const EVP_MAC_CTX* prepared = Hmac_Sha256();
    EVP_MAC_CTX* context = prepared ? EVP_MAC_CTX_dup(prepared) : nullptr;
    if (!context) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    // An empty key is a key too: a null one would ask for the key set before.
    static const unsigned char no_key = 0;
    const unsigned char* key_bytes = key.empty() ? &no_key : reinterpret_cast<const unsigned char*>(key.data());
    bool signed_text = EVP_MAC_init(context, key_bytes, key.size(), nullptr) &&
                       EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
                       EVP_MAC_final(context, digest, &length, sizeof digest);
    EVP_MAC_CTX_free(context);
    if (!signed_text) return {};
    return Lower_Hex({reinterpret_cast<const char*>(digest), length});
}

std::string Site_Secret() {
    static std::string secret;
    if (!secret.empty()) return secret;
    if (!Read_Secret(secret)) {
        Make_Secret();
        if (!Read_Secret(secret)) secret.clear();
    }
    return secret;
}

}  // namespace kivo
