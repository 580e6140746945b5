// Fuzz target for the configuration-file parser: any file image is cut into values within their
// lengths or refused; an image the writer makes reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string image(reinterpret_cast<const char*>(data), size);
    kivo::Config_Values values;
    std::string reserved;
    if (kivo::Parse_Config_Image(image, values, reserved)) {
        if (reserved.size() != kivo::Reserved_Size) __builtin_trap();
        std::size_t total = 0;
        for (const auto& value : values) {
            if (value.size() > 255) __builtin_trap();
            total += value.size();
        }
        if (total > image.size()) __builtin_trap();
    }
    // The input's bytes as eight values: written and read back unchanged.
    kivo::Config_Values given;
    for (std::size_t i = 0; i < size; ++i) given[i % 8].push_back(image[i]);
    for (auto& value : given) value = value.substr(0, 255);
    kivo::Config_Values back;
    std::string back_reserved;
    if (!kivo::Parse_Config_Image(kivo::Config_File_Image(given, "ABCDEF"), back, back_reserved)) __builtin_trap();
    if (back != given || back_reserved != "ABCDEF") __builtin_trap();
    return 0;
}
