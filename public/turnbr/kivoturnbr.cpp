// kivoturnbr.cgi: the picture of one digit of an image code, in one of six drawings chosen at
// random, so that the code never stands in a page as text.
#include <cstdio>
#include <vector>

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/public/digit_archive.h"
#include "kivo/public/engine.h"
#include "kivo/random.h"
#include "kivo/request.h"
#include "kivo/text.h"

using namespace kivo;

namespace {

const char* const Turing_Digit_Archive = "kivotndig.cgi";

// Writes the header and the picture, or nothing when the archive cannot give the whole picture.
void Send_Digit_Image(int digit) {
    int style = 1 + static_cast<int>(Secure_Random_Below(6));
    const Digit_Picture& entry = Digit_Archive_Table[(style - 1) * 10 + digit];
    std::vector<char> picture(entry.Size);
    std::FILE* archive = std::fopen(Turing_Digit_Archive, "rb");
    if (!archive) return;
    bool whole = std::fseek(archive, static_cast<long>(entry.Offset), SEEK_SET) == 0 &&
                 std::fread(picture.data(), 1, picture.size(), archive) == picture.size();
    std::fclose(archive);
    if (!whole) return;
    Content_Type("image/png");
    std::fwrite(picture.data(), 1, picture.size(), stdout);
}

}  // namespace

int main() {
    Start_Public_Request();

    // The session asked for, read whole: a longer id names no session rather than another one.
    long long session = 0, position = 0;
    if (!Parse_Whole(Cgi_Var("SESSION_ID"), session) || session < 0) Finish_Request();
    if (!Parse_Whole(Cgi_Var("DIGIT"), position)) Finish_Request();
    position = ((position % 256) + 256) % 256;

    if (!Db_Query(1, "SELECT Code FROM KIVO_Turing_Number_Sessions WHERE ID=" + std::to_string(session)))
        Finish_Request();
    std::string code = Cut(Db_Field(1, 0, 0));
    long long number = 0;
    if (!Parse_Whole(code, number) || number <= 0 || number > 999999999) Finish_Request();
    if (position < 1 || position > static_cast<long long>(code.size())) Finish_Request();
    char digit = code[static_cast<std::size_t>(position - 1)];
    if (digit < '0' || digit > '9') Finish_Request();
    Send_Digit_Image(digit - '0');
    Finish_Request();
}
