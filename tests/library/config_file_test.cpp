/*
 * Tests that the configuration file round-trips its values, keeps its byte layout, and survives
 * rewrites and failures. Values are written with Replace_Config_File or Write_Config_File, loaded
 * with Read_Config_File, and read back through Stored_Config_Values. Every read must be preceded
 * by a write, because reading a missing file ends the process. Config_File_Name is a relative
 * name, so the fixture moves the process into a fresh temporary folder for each test. Site_Path
 * and its environment variable can move the file into another folder instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "kivo/config_file.h"
#include "kivo/request.h"
#include "kivo/site_files.h"

using namespace kivo;
namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own, as the programs work in theirs.
class Config_File : public ::testing::Test {
protected:
    // The library's calls use Config_File_Name relative to the current folder, so changing into a
    // private folder keeps the tests from touching each other's files. If mkdtemp fails, the
    // ASSERT stops this test before the folder is changed.
    void SetUp() override {
        Library_Init();
        std::string pattern = (fs::temp_directory_path() / "kivo-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        old_folder = fs::current_path();
        fs::current_path(folder);
    }
    // The old folder is restored before the temporary one is removed, so the process never stays
    // in a deleted folder.
    void TearDown() override {
        fs::current_path(old_folder);
        fs::remove_all(folder);
    }
    std::string folder;
    fs::path old_folder;
};

// Each byte is one more than the one before it, wrapping modulo 256. For example, Bytes(3, '\x99')
// gives 0x99, 0x9a, 0x9b, and Bytes(255, '\0') gives 0 to 254.
std::string Bytes(std::size_t length, char first) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(first + i));
    return text;
}

}  // namespace

// Each case must read back exactly what was written, except the host at index 5. An empty host
// reads back as localhost.
TEST_F(Config_File, WrittenValuesReadBackExactly) {
    struct Case {
        const char* what;
        Config_Values values;
        std::string host_read;
    } cases[] = {
        {"plain", {"admin", "s3cr", "kivo", "pw", "kivo_db", "db.example", "http://x/pages", "http://x/docs"}, "db.example"},
        {"empty host", {"a", "b", "c", "d", "e", "", "f", "g"}, "localhost"},
        {"all empty", {"", "", "", "", "", "", "", ""}, "localhost"},
        {"any bytes", {Bytes(255, '\0'), Bytes(255, '\x80'), Bytes(1, '\xff'), Bytes(200, 'A'), "x", "h", "", Bytes(3, '\x99')},
         "h"},
        {"longest", {Bytes(255, 'a'), Bytes(255, 'b'), Bytes(255, 'c'), Bytes(255, 'd'), Bytes(255, 'e'),
                     Bytes(255, 'f'), Bytes(255, 'g'), Bytes(255, 'h')},
         Bytes(255, 'f')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Replace_Config_File(c.values)) << c.what;
        // The file is 894 fixed bytes plus the length of each value. For the "plain" case the
        // values add up to 5+4+4+2+7+10+14+13 = 59 bytes, so the file is 953 bytes.
        std::size_t total = 894;
        for (const auto& v : c.values) total += v.size();
        EXPECT_EQ(fs::file_size(Config_File_Name), total) << c.what;
        // Stored_Config_Values only shows what the last Read_Config_File loaded, so the file is
        // read again after every write.
        Read_Config_File();
        Config_Values read = Stored_Config_Values();
        for (int i = 0; i < 8; ++i) {
            if (i == 5) EXPECT_EQ(read[i], c.host_read) << c.what;
            else EXPECT_EQ(read[i], c.values[i]) << c.what << " value " << i + 1;
        }
    }
}

// The eight length bytes sit at offset 88. Each value starts at a fixed base plus the lengths of
// the values stored before it. The stored order is values 1, 3, 5, 2, 4, 6, 7 and then 8.
TEST_F(Config_File, LayoutPutsEachValueAtItsOffset) {
    Config_Values values = {"U1", "P22", "D333", "W4444", "N55555", "H6", "L7", "M8"};
    ASSERT_TRUE(Replace_Config_File(values));
    std::string image = kivo_test::Read_File(Config_File_Name);
    const std::size_t L1 = 2, L2 = 3, L3 = 4, L4 = 5, L5 = 6, L6 = 2, L7 = 2;
    // These are the lengths of values 1 to 8 in their own order, not the order they are stored in.
    EXPECT_EQ(image.substr(88, 8), std::string("\x02\x03\x04\x05\x06\x02\x02\x02", 8));
    EXPECT_EQ(image.substr(184, L1), "U1");
    EXPECT_EQ(image.substr(272 + L1, L3), "D333");
    EXPECT_EQ(image.substr(454 + L1 + L3, L5), "N55555");
    EXPECT_EQ(image.substr(542 + L1 + L3 + L5, L2), "P22");
    EXPECT_EQ(image.substr(630 + L1 + L2 + L3 + L5, L4), "W4444");
    EXPECT_EQ(image.substr(718 + L1 + L2 + L3 + L4 + L5, L6), "H6");
    EXPECT_EQ(image.substr(806 + L1 + L2 + L3 + L4 + L5 + L6, L7), "L7");
    // The last value runs to the end of the file. It starts at 894+2+3+4+5+6+2+2 = 918, and the
    // file is 894+26 = 920 bytes long.
    EXPECT_EQ(image.substr(894 + L1 + L2 + L3 + L4 + L5 + L6 + L7), "M8");
    // Filler bytes never take the value 255.
    for (std::size_t i = 0; i < 88; ++i) EXPECT_NE(static_cast<unsigned char>(image[i]), 255u);
}

// The image is built with reserved bytes and written directly with mode 0640. Write_Config_File
// then rewrites it with a new administrator name, which must keep both the reserved bytes and the
// mode.
TEST_F(Config_File, RewriteKeepsReservedBytesAndPermissions) {
    Config_Values values = {"a", "b", "c", "d", "e", "f", "g", "h"};
    std::string image = Config_File_Image(values, "RSVD!!");
    { std::ofstream(Config_File_Name, std::ios::binary) << image; }
    chmod(Config_File_Name, 0640);
    Read_Config_File();
    Config_Values changed = Stored_Config_Values();
    changed[0] = "new admin";
    Write_Config_File(changed);
    std::string rewritten = kivo_test::Read_File(Config_File_Name);
    // The reserved bytes follow the 9-byte new name, so their offset moves by that name's length.
    EXPECT_EQ(rewritten.substr(360 + 9 + 1, 6), "RSVD!!");
    struct stat info;
    ASSERT_EQ(stat(Config_File_Name, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing is left beside the file.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(".")) { (void)entry; ++files; }
    // The folder started empty, so a single entry means no temporary file was left behind by the
    // rewrite.
    EXPECT_EQ(files, 1);
}

TEST_F(Config_File, AReadOnlyFileIsReadWithoutWaiting) {
    ASSERT_TRUE(Replace_Config_File({"a", "b", "c", "d", "e", "f", "g", "h"}));
    // The file is made read-only, and reading it must still succeed at once, without waiting.
    chmod(Config_File_Name, 0444);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) Read_Config_File();
    auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Config_Admin_User, "a");
    // A read that waited once between tries (100 ms) would make the ten take a second.
    EXPECT_LT(spent, std::chrono::seconds(1));
}

// The file is cut two bytes short of the length its header gives. The probe page must then show
// the access error instead of connecting.
TEST_F(Config_File, AShortFileShowsTheErrorPage) {
    Config_Values values = {"admin", "b", "c", "d", "e", "f", "g", "hhhh"};
    std::string image = Config_File_Image(values, "");
    { std::ofstream(Config_File_Name, std::ios::binary) << image.substr(0, image.size() - 2); }
    auto response = kivo_test::Run_Cgi("kivo-db-probe.cgi", {}, folder);
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    EXPECT_TRUE(kivo_test::Contains(response.Body, "<h3>Couldn't access kivoaux.cgi.</h3>"));
    EXPECT_FALSE(kivo_test::Contains(response.Body, "connected"));
}

// The file is written beside itself: a folder that takes no new file makes the page say so and why.
TEST_F(Config_File, AFolderThatTakesNoFileIsNamedInTheMessage) {
    // Standard output is flushed before the fork, so that output still buffered is not written a
    // second time by the child.
    fflush(stdout);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The child sends its standard output into the pipe so that the page Write_Config_File prints
    // can be captured. _exit(99) is reached only if Write_Config_File returns.
    pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 1);
        // Gone from under the program: no file can be made here, whoever runs it.
        std::string gone = folder + "/gone";
        fs::create_directory(gone);
        fs::current_path(gone);
        // The folder is removed while it is still the current one. Any file created afterwards
        // fails with ENOENT, and that is the reason the message must name.
        fs::remove(gone);
        Write_Config_File({"a", "b", "c", "d", "e", "f", "g", "h"});
        _exit(99);
    }
    // The parent closes its copy of the write end, so read sees end of file once the child exits.
    close(ends[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
    close(ends[0]);
    // The child is reaped only after its output has been drained, so a full pipe cannot block it.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(kivo_test::Contains(out, "<h3>Can't write on the kivoaux.cgi file.</h3>")) << out;
    EXPECT_TRUE(kivo_test::Contains(out, "write permission on the cgi-bin folder (No such file or directory)")) << out;
}

// Pages read the file while it is rewritten again and again: every read finds a whole file.
TEST(Config_File_Rewrites, PagesReadWholeFilesWhileALoopRewritesIt) {
    // This test uses a real site and database, so that the probe page can actually connect with
    // the values in the file.
    kivo_test::Test_Database database;
    kivo_test::Site_Folder site(database.Name);
    std::string path = site.File(Config_File_Name);
    std::string image = kivo_test::Read_File(path);
    Library_Init();
    std::string reserved;
    Config_Values values;
    // The site's own file supplies the values and reserved bytes, so every rewrite keeps
    // connection details that work.
    ASSERT_TRUE(Parse_Config_Image(image, values, reserved));
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    // The writer rewrites the file as fast as it can until told to stop. It quits after the first
    // failed write, which leaves the rewrite count low.
    std::thread writer([&] {
        // The same values with fresh filler each time, so that every rewrite changes the bytes.
        while (!done) {
            if (!Replace_Config_File(values, path)) break;
            ++rewrites;
        }
    });
    int connected = 0;
    // A probe that read a half-written file would not print "connected\nsite=", so all 30 must
    // succeed.
    for (int i = 0; i < 30; ++i)
        if (kivo_test::Contains(kivo_test::Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite=")) ++connected;
    done = true;
    writer.join();
    EXPECT_EQ(connected, 30);
    // More than 30 rewrites shows that the rewrites really overlapped the page reads.
    EXPECT_GT(rewrites.load(), 30);
}

TEST_F(Config_File, AWriteThatCannotHappenLeavesTheOldFile) {
    ASSERT_TRUE(Replace_Config_File({"a", "b", "c", "d", "e", "f", "g", "h"}));
    std::string before = kivo_test::Read_File(Config_File_Name);
    // A path inside a folder that does not exist cannot be written. The call must return false and
    // leave the existing file byte for byte as it was.
    EXPECT_FALSE(Replace_Config_File({"x", "", "", "", "", "", "", ""}, "missing-folder/kivoaux.cgi"));
    EXPECT_EQ(kivo_test::Read_File(Config_File_Name), before);
}

// A site served from shared programs keeps its own files in the folder its web server names;
// without that folder every file lies where a deployed site has it, beside the programs' folder.
TEST_F(Config_File, SiteFilesLieInTheFolderTheWebServerNames) {
    struct Case {
        const char* Path;
        std::string Unset, Set;
    } cases[] = {
        {"kivoaux.cgi", "kivoaux.cgi", "/srv/one/kivoaux.cgi"},
        {"../templates", "../templates", "/srv/one/templates"},
        {"../templates/Home.html", "../templates/Home.html", "/srv/one/templates/Home.html"},
        {"../templates/sub/A.html", "../templates/sub/A.html", "/srv/one/templates/sub/A.html"},
        {"../backup", "../backup", "/srv/one/backup"},
        {"../backup/.site-secret", "../backup/.site-secret", "/srv/one/backup/.site-secret"},
        {"../php-temp", "../php-temp", "/srv/one/php-temp"},
        // Files that no program writes, and other folders, stay where they are named.
        {"kivo.sql", "kivo.sql", "kivo.sql"},
        {"../templates2/A.html", "../templates2/A.html", "../templates2/A.html"},
        {"../pages/index.html", "../pages/index.html", "../pages/index.html"},
        {"/var/www/templates/A.html", "/var/www/templates/A.html", "/var/www/templates/A.html"},
        {"templates/A.html", "templates/A.html", "templates/A.html"},
        {"", "", ""},
    };
    // An unset variable (nullptr) and an empty one are both tried. In both cases every path must
    // come back unchanged.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value) setenv(Site_Files_Variable, value, 1);
        else unsetenv(Site_Files_Variable);
        for (const auto& c : cases) EXPECT_EQ(Site_Path(c.Path), c.Unset) << c.Path;
    }
    // With the variable set, the configuration file and the templates, backup and php-temp
    // folders, and the paths under them, move into the named folder. For example,
    // ../templates/Home.html becomes /srv/one/templates/Home.html.
    setenv(Site_Files_Variable, "/srv/one", 1);
    for (const auto& c : cases) EXPECT_EQ(Site_Path(c.Path), c.Set) << c.Path;

    // The configuration file is written and read in that folder, and nowhere else.
    fs::create_directory(folder + "/own");
    setenv(Site_Files_Variable, (folder + "/own").c_str(), 1);
    Config_Values values = {"admin", "pw", "kivo", "dbpw", "kivo_db", "db.example", "http://x/pages", "http://x/docs"};
    bool written = Replace_Config_File(values);
    // Read only once written: a file that is not there ends the process after its retries.
    if (written) Read_Config_File();
    // The variable is cleared before the ASSERT, so a failure here cannot leave it set for the
    // tests that follow.
    unsetenv(Site_Files_Variable);
    ASSERT_TRUE(written);
    EXPECT_EQ(Stored_Config_Values(), values);
    EXPECT_TRUE(fs::exists(folder + "/own/kivoaux.cgi"));
    // The file must not also exist in the fixture's own folder.
    EXPECT_FALSE(fs::exists(Config_File_Name));
}
