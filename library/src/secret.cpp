// SHA-256's own functions, which the crypto library marks as old beside its algorithm fetch, are
// the ones that start at once.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "kivo/secret.h"

#include <openssl/sha.h>

#include <algorithm>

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

bool Blank_Password(std::string_view password) { return password.find_first_not_of(" \t\r") == std::string_view::npos; }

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

bool Read_Secret(std::string& secret) { return Read_Hex_File(Secret_File(), Secret_Digits, secret) == Hex_File::Read; }

// A new secret is written whole and linked under its name, so that of two programs making it at
// once one wins and both read the same.
void Make_Secret() { Write_Private_File(Secret_Folder(), Secret_File(), Secure_Random_Hex(Secret_Digits / 2), false); }

}  // namespace

std::string Hmac_Sha256_Hex(std::string_view key, std::string_view text) {
    // The standard construction (RFC 2104) over the crypto library's own SHA-256: the library's
    // algorithm fetch would first fill its table of every algorithm's names, most of a login's
    // time, for one signature.
    constexpr std::size_t Block = SHA256_CBLOCK;
    unsigned char padded_key[Block] = {};
    if (key.size() > Block) SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), padded_key);
    else std::copy(key.begin(), key.end(), padded_key);
    auto hash = [&](unsigned char pad, std::string_view message, unsigned char* digest) {
        unsigned char keyed[Block];
        for (std::size_t i = 0; i < Block; ++i) keyed[i] = padded_key[i] ^ pad;
        SHA256_CTX context;
        return SHA256_Init(&context) && SHA256_Update(&context, keyed, Block) &&
               SHA256_Update(&context, message.data(), message.size()) && SHA256_Final(digest, &context);
    };
    unsigned char inner[SHA256_DIGEST_LENGTH], outer[SHA256_DIGEST_LENGTH];
    if (!hash(0x36, text, inner) || !hash(0x5c, {reinterpret_cast<const char*>(inner), sizeof inner}, outer)) return {};
    return Lower_Hex({reinterpret_cast<const char*>(outer), sizeof outer});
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
