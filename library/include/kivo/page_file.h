// A page file of the site sent as it stands: the one copy of a page file into the response.
#pragma once
#include <cstdio>

namespace kivo {

// The rest of the open file, byte for byte, into the response. A page file is markup by nature,
// so it is written through the writer's raw door.
void Write_Page_File(std::FILE* file);

}  // namespace kivo
