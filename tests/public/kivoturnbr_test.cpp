// kivoturnbr.cgi: the picture bytes of every style and digit against the archive, and the
// requests it answers with nothing at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "harness.h"
#include "kivo/public/digit_archive.h"
#include "public_site.h"

using namespace kivo_test;

namespace {

const std::string Png_Signature = "\x89PNG\r\n\x1a\n";

std::string Archive() { return Read_File(Cgi_Bin() + "/kivotndig.cgi"); }

// The archive lies beside the program in its working folder.
void Place_Archive(const Public_Site& site) {
    // The link puts the archive beside the program in the site folder, where the program runs. The
    // empty-page test calls it only after checking the case with no archive.
    std::filesystem::create_symlink(Cgi_Bin() + "/kivotndig.cgi", site.Folder.File("kivotndig.cgi"));
}

// Returns the stored picture of one digit in one style. Style runs from 1 to 6 and digit from 0 to
// 9.
std::string Picture(const std::string& archive, int style, int digit) {
    // The table holds ten entries per style, in digit order, so style 3, digit 7 is entry 20 + 7 =
    // 27.
    const auto& entry = kivo::Digit_Archive_Table[(style - 1) * 10 + digit];
    return archive.substr(entry.Offset, entry.Size);
}

}  // namespace

TEST(Digit_Archive, SixtyWholePicturesBackToBackAsTheTableSays) {
    std::string archive = Archive();
    // The archive must have its expected size before the entries are walked.
    ASSERT_EQ(archive.size(), kivo::Digit_Archive_Size);
    std::uint32_t offset = 0;
    std::set<std::string> distinct;
    for (const auto& entry : kivo::Digit_Archive_Table) {
        // Each entry must start where the one before it ended, so the pictures lie back to back.
        // The final comparison with archive.size() rules out trailing bytes.
        EXPECT_EQ(entry.Offset, offset);
        std::string picture = archive.substr(entry.Offset, entry.Size);
        // A PNG opens with its 8-byte signature and ends with the IEND chunk type and its 4-byte
        // CRC. That is why the 4 bytes are read 8 from the end.
        EXPECT_EQ(picture.substr(0, 8), Png_Signature);
        EXPECT_EQ(picture.substr(picture.size() - 8, 4), "IEND");
        distinct.insert(picture);
        offset += entry.Size;
    }
    EXPECT_EQ(offset, archive.size());
    // Sixty different byte strings mean that no two styles or digits share a picture.
    EXPECT_EQ(distinct.size(), 60u);
    // Data, never a program.
    struct stat info{};
    ASSERT_EQ(stat((Cgi_Bin() + "/kivotndig.cgi").c_str(), &info), 0);
    // Mask 0111 picks the execute bits of owner, group and other, and none may be set.
    EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST(Digit_Program, SendsEachDigitInEveryStyleFromTheArchive) {
    Public_Site site;
    // Session 11 holds 123456789, so DIGIT=n there draws the digit n. Digit 0 comes from session
    // 12, whose second character is 0 and which expired a day ago.
    site.Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (11,'123456789',60,NOW()),"
                          "(12,'908070605',1,NOW()-INTERVAL 1 DAY)");  // long expired: still drawn
    Place_Archive(site);
    std::string archive = Archive();
    for (int digit = 0; digit <= 9; ++digit) {
        std::string query = digit == 0 ? "SESSION_ID=12&DIGIT=2" : "SESSION_ID=11&DIGIT=" + std::to_string(digit);
        std::set<int> styles;
        // This sends up to 120 requests per digit and stops once all six styles have been seen,
        // since the style served can differ from one request to the next.
        for (int attempt = 0; attempt < 120 && styles.size() < 6; ++attempt) {
            auto response = Run_Cgi("kivoturnbr.cgi", Cgi_Request{.Query = query}, site.Folder.Path);
            ASSERT_EQ(response.Headers, Safety_Lines + "Content-Type: image/png\n") << query;
            int style = 0;
            for (int s = 1; s <= 6; ++s)
                if (response.Body == Picture(archive, s, digit)) style = s;
            ASSERT_NE(style, 0) << "not a picture of " << digit;
            styles.insert(style);
        }
        EXPECT_EQ(styles.size(), 6u) << digit;
    }
}

TEST(Digit_Program, AnswersAnEmptyPageUnlessTheRequestNamesADigitOfAStoredCode) {
    Public_Site site;
    site.Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (4071,'4071',60,NOW()),"
                          "(407,'9',60,NOW()),(5,'0000',60,NOW()),(6,'12a4',60,NOW()),(7,'',60,NOW())");
    // Without its archive the program draws nothing.
    const std::string Empty_Page = Safety_Lines + "Content-Type: text/html\n\n";
    // This request runs before Place_Archive, so the archive is absent.
    EXPECT_EQ(Run_Cgi("kivoturnbr.cgi", Cgi_Request{.Query = "SESSION_ID=4071&DIGIT=1"}, site.Folder.Path).Raw, Empty_Page);
    Place_Archive(site);
    std::string archive = Archive();
    struct Case {
        const char* query;
        int digit;  // -1: an empty page
    } cases[] = {
        {"SESSION_ID=4071&DIGIT=2", 0},
        {"SESSION_ID=4071&DIGIT=258", 0},
        {"SESSION_ID=4071&DIGIT=4", 1},
        {"SESSION_ID=04071&DIGIT=1", 4},
        {"SESSION_ID=4071&DIGIT=5", -1},
        {"SESSION_ID=4071&DIGIT=0", -1},
        {"SESSION_ID=4071&DIGIT=256", -1},
        {"SESSION_ID=4071&DIGIT=two", -1},
        {"SESSION_ID=4071", -1},
        {"SESSION_ID=4072&DIGIT=1", -1},
        {"SESSION_ID=4071%20OR%201=1&DIGIT=1", -1},
        {"SESSION_ID=4071x&DIGIT=1", -1},
        {"SESSION_ID=4079999&DIGIT=1", -1},  // the session asked for, not the one of its first digits
        {"DIGIT=1", -1},
        {"SESSION_ID=5&DIGIT=1", -1},
        {"SESSION_ID=6&DIGIT=3", -1},
        {"SESSION_ID=6&DIGIT=2", -1},  // an odd code draws no digit at all
        {"SESSION_ID=7&DIGIT=1", -1},
    };
    for (const auto& c : cases) {
        // Every request must exit with status 0, whether it is answered with a picture or not.
        auto response = Run_Cgi("kivoturnbr.cgi", Cgi_Request{.Query = c.query}, site.Folder.Path);
        EXPECT_EQ(response.Exit_Status, 0) << c.query;
        if (c.digit < 0) {
            EXPECT_EQ(response.Raw, Empty_Page) << c.query;
            continue;
        }
        bool found = false;
        // Any of the six styles is accepted here, because only the digit is checked.
        for (int s = 1; s <= 6; ++s) found = found || response.Body == Picture(archive, s, c.digit);
        EXPECT_TRUE(found) << c.query;
    }
}
