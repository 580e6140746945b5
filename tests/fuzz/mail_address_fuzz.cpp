// Fuzz target for the mail's address lists and header values: any text, split into envelope
// addresses, read as one address and as the SMTP server setting, and kept on one header line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo/mailing/mail_header.h"
#include "kivo/mailing/smtp_client.h"

namespace {

bool Trimmed(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t commas = 0;
    for (char c : text) commas += c == ',';
    auto addresses = kivo::Envelope_Addresses(text);
    if (addresses.size() > commas + 1) __builtin_trap();
    for (const auto& address : addresses)
        if (address.empty() || !Trimmed(address) || address.size() > text.size()) __builtin_trap();
    if (!Trimmed(kivo::Envelope_Address(text))) __builtin_trap();
    kivo::Smtp_Endpoint endpoint = kivo::Parse_Smtp_Server(text);
    if (!Trimmed(endpoint.Host) || !Trimmed(endpoint.Port) || endpoint.Port.empty()) __builtin_trap();
    std::string value = kivo::Header_Text(text);
    if (value.size() != text.size()) __builtin_trap();
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    return 0;
}
