// Fuzz target for the template scanner: any page file, its markers handed to an expander that
// knows the markers starting with "K" and writes a fixed value for them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo/public/page_output.h"
#include "kivo/public/template_scanner.h"

namespace {
std::size_t Markers = 0;
bool Expand(const std::string& marker) {
    // A marker is what stood between "<!--^" and "^-->", within its size.
    if (marker.size() > kivo::Max_Marker_Text) __builtin_trap();
    ++Markers;
    if (marker.empty() || marker[0] != 'K') return false;
    kivo::Page_Write_Value("<value>");
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::FILE* page = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
    if (!page && size > 1) __builtin_trap();
    if (!page) return 0;
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    kivo::Page_Output_Open(out, data[0] % 2 ? kivo::Page_Kind::PHP : kivo::Page_Kind::HTML);
    Markers = 0;
    kivo::Copy_Page(page, Expand);
    std::fclose(page);
    std::fclose(out);
    // Every marker costs at least its ten delimiter bytes.
    if (Markers * 10 > size) __builtin_trap();
    std::free(written);
    return 0;
}
