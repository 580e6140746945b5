// Copies and moves of a run folder served by "./kivoforge serve" as root, from a terminal the test
// holds: which user each serves as, what root's terminal says, and that each keeps its own mail
// and addresses.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "served_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// The comment of the user's account: the run folder its account records.
std::string Account_Comment(const std::string& user) {
    std::string entry = Run_Command({"/usr/bin/getent", "passwd", user}, "/").Body;
    std::vector<std::string> fields;
    std::istringstream in(entry);
    for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
    return fields.size() > 4 ? fields[4] : "";
}

// The mails in a run folder's Maildir/new addressed to the address, waited for up to ten seconds.
int Mails_To(const std::string& run, const std::string& address) {
    int found = 0;
    for (int i = 0; i < 100 && found == 0; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ignored;
        for (const auto& mail : fs::directory_iterator(run + "/mail/Maildir/new", ignored))
            found += Contains(Read_File(mail.path().string()), "To: " + address);
    }
    return found;
}

}  // namespace

// A copy of a served run folder, as an operator makes one to try something on the site, is a site
// of its own: started beside the original, which goes on serving with all its processes, it runs
// as a user of its own, what it holds and its database's account given to that user as in a move,
// and the two users read nothing of each other's. The original's user, made by the version before
// (its account records no run folder), is the original's once it starts first. Moved within its
// file system, a run folder keeps its user.
TEST(Copy, AsRootACopyOfARunFolderIsASiteOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    Served_Site first(Open_Terminal());
    Admin_Pair pair = first.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(first.Log);
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>The original's own page.</p>\n";
    EXPECT_TRUE(Contains(first.Save_Page(pair, "Home", edited).Body, "Pages at database:"));
    first.Stop_Serving();
    ASSERT_EQ(Run_Command({"/usr/sbin/usermod", "--comment", "", first.User}, "/").Exit_Status, 0);
    const std::string copied = first.Folder + "/copy";
    ASSERT_EQ(Run_Command({"/bin/cp", "-a", first.Run, copied}, "/").Exit_Status, 0);

    Served_Site original(first, first.Run);
    ASSERT_EQ(original.User, first.User);
    const std::string account = Run_Command({"/usr/bin/getent", "passwd", original.User}, "/").Body;
    struct stat run_folder;
    ASSERT_EQ(stat(first.Run.c_str(), &run_folder), 0);
    EXPECT_TRUE(Contains(account, ":kivoforge run folder " + std::to_string(run_folder.st_ino) + " ")) << account;
    const passwd* user = getpwnam(original.User.c_str());
    ASSERT_NE(user, nullptr);
    const uid_t original_uid = user->pw_uid;
    const auto serving = Processes_Of(original_uid);
    ASSERT_FALSE(serving.empty());
    std::string copy_user;
    {
        Served_Site copy(first, copied);
        copy_user = copy.User;
        EXPECT_TRUE(Is_Own_Site_User(copy.User)) << copy.User;
        EXPECT_NE(copy.User, original.User);
        EXPECT_EQ(Read_File(copied + "/former-site-user"), original.User);
        EXPECT_TRUE(Contains(Read_File(copy.Log), "The run folder " + copied + " is a copy of another, whose site user is " +
                                                       original.User + ": it gets a user of its own.\n"))
            << Read_File(copy.Log);
        EXPECT_FALSE(copy.Login().CP.empty()) << Read_File(copy.Log);
        EXPECT_TRUE(Contains(copy.Page("Home").Body, "<p>The original's own page.</p>"));
        EXPECT_EQ(copy.Database("SELECT 'own account'").Body, "own account\nown account\n");
        EXPECT_EQ(Entries_Owned_By(original_uid, {copied}), std::vector<std::string>{});

        // The original serves on, untouched: every process of its user runs, its files are its own.
        for (pid_t pid : serving) EXPECT_TRUE(Runs_After(pid, 0)) << pid;
        EXPECT_FALSE(original.Login().CP.empty()) << Read_File(original.Log);
        EXPECT_TRUE(Contains(original.Page("Home").Body, "<p>The original's own page.</p>"));
        EXPECT_EQ(Entries_Owned_By(getpwnam(copy.User.c_str())->pw_uid, {original.Run}), std::vector<std::string>{});
        Expect_Unreadable_By(copy.User, original);
        Expect_Unreadable_By(original.User, copy);
        copy.Stop_Serving();
    }
    for (pid_t pid : serving) EXPECT_TRUE(Runs_After(pid, 0)) << pid;

    const std::string moved_run = first.Folder + "/moved";
    fs::rename(copied, moved_run);
    Served_Site moved(first, moved_run);
    EXPECT_EQ(moved.User, copy_user);
    EXPECT_FALSE(Contains(Read_File(moved.Log), "is a copy")) << Read_File(moved.Log);
    EXPECT_FALSE(moved.Login().CP.empty()) << Read_File(moved.Log);
}

// A user that the version before made records no run folder. While it serves a run folder, a copy
// of that folder started beside it never takes it: the copy gets a user of its own and says why,
// and the original serves on with every process of its user.
TEST(Copy, AsRootACopyNeverTakesAUserThatServesElsewhere) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    Served_Site first(Open_Terminal());
    ASSERT_FALSE(first.Login().CP.empty()) << Read_File(first.Log);
    first.Stop_Serving();
    const std::string copied = first.Folder + "/copy";
    ASSERT_EQ(Run_Command({"/bin/cp", "-a", first.Run, copied}, "/").Exit_Status, 0);
    // As the version before left them: no identity of root's in either folder, and an account that
    // records no folder, while the original serves (this version's start records one: taken away).
    for (const std::string& run : {first.Run, copied}) fs::remove(run + "/identity");
    ASSERT_EQ(Run_Command({"/usr/sbin/usermod", "--comment", "", first.User}, "/").Exit_Status, 0);
    Served_Site original(first, first.Run);
    ASSERT_EQ(original.User, first.User) << Read_File(original.Log);
    ASSERT_EQ(Run_Command({"/usr/sbin/usermod", "--comment", "", original.User}, "/").Exit_Status, 0);
    const passwd* user = getpwnam(original.User.c_str());
    ASSERT_NE(user, nullptr);
    const auto serving = Processes_Of(user->pw_uid);
    ASSERT_FALSE(serving.empty());

    Served_Site copy(first, copied);
    EXPECT_TRUE(Is_Own_Site_User(copy.User)) << copy.User;
    EXPECT_NE(copy.User, original.User);
    EXPECT_EQ(Read_File(copied + "/former-site-user"), original.User);
    const std::string said = Read_File(copy.Log);
    EXPECT_TRUE(Contains(said, "The run folder " + copied + " records the site user " + original.User +
                                   ", whose processes serve another run folder: it gets a user of its own.\n"))
        << said;
    EXPECT_FALSE(Contains(said, "Ended ")) << said;
    for (pid_t pid : serving) EXPECT_TRUE(Runs_After(pid, 0)) << pid;
    EXPECT_FALSE(original.Login().CP.empty()) << Read_File(original.Log);
    EXPECT_FALSE(copy.Login().CP.empty()) << Read_File(copy.Log);
    EXPECT_EQ(Account_Comment(original.User), "");
}

// What a served site sends and shows names its own run folder and start: a sign-up's mail lands in
// its own Maildir, and the console's pictures and its help link lead to this start's address and
// port, where they load.
void Expect_Own_Mail_And_Addresses(const Served_Site& site, const std::string& member) {
    SCOPED_TRACE(site.Run);
    EXPECT_EQ(site.Database("SELECT Val FROM KIVO_Default_Config WHERE Opt='Sendmail_Path'").Body,
              "Val\n" + site.Run + "/mail/sendmail\n");
    auto asked = Http_Post(site.Port, "/cgi-bin/kivosignup.cgi", Encode({{"op", "1"}, {"ut", "0"}, {"E_Mail", member}}),
                           "Sec-Fetch-Site: same-origin\r\n");
    // A browser follows the redirect to the program that sends the mail.
    ASSERT_EQ(asked.Status, 302) << asked.Body;
    Http_Get(site.Port, "/cgi-bin/" + asked.Headers["location"]);
    EXPECT_EQ(Mails_To(site.Run, member), 1) << asked.Status << " " << asked.Headers["location"] << asked.Body
                                             << Read_File(site.Run + "/log/lighttpd-error.log");

    const std::string menu = site.Post("kivo00.cgi", Console_Login_Form()).Body;
    Admin_Pair pair = Pair_From_Menu(menu);
    ASSERT_FALSE(pair.CP.empty()) << menu;
    auto help = Http_Get(site.Port, "/cgi-bin/kivo16.cgi?CP=" + pair.CP + "&VC=" + pair.VC, site.Referrer());
    EXPECT_TRUE(Contains(menu, "src=\"" + site.Url() + "/pages/pics/kivologo-title.jpg\"")) << menu;
    EXPECT_TRUE(Contains(help.Body, "href=\"" + site.Url() + "/docs/index.html\"")) << help.Body;
    const std::regex local_address("http://127\\.[0-9.]+:[0-9]+");
    for (const std::string& page : {menu, help.Body})
        for (std::sregex_iterator at(page.begin(), page.end(), local_address), end; at != end; ++at)
            EXPECT_EQ(at->str(), site.Url());
    for (const char* path : {"/pages/pics/kivologo-title.jpg", "/docs/index.html"})
        EXPECT_EQ(Http_Get(site.Port, path).Status, 200) << path;
}

// A run folder copied (cp -a, started beside its original, which serves on) and one moved (mv),
// each started on a port of its own: the sendmail program and every address that a start wrote
// follow the run folder and its start, in the database as in the configuration file.
TEST(Copy, ACopiedOrMovedRunFolderKeepsItsOwnMailAndAddresses) {
    Served_Site first(Open_Terminal());
    ASSERT_FALSE(first.Login().CP.empty()) << Read_File(first.Log);
    first.Stop_Serving();
    const std::string copied = first.Folder + "/copy", moved = first.Folder + "/moved";
    ASSERT_EQ(Run_Command({"/bin/cp", "-a", first.Run, copied}, "/").Exit_Status, 0);
    {
        Served_Site original(first, first.Run);
        Served_Site copy(first, copied);
        ASSERT_NE(copy.Port, first.Port);
        Expect_Own_Mail_And_Addresses(copy, "copy@example.com");
        Expect_Own_Mail_And_Addresses(original, "original@example.com");
    }
    ASSERT_EQ(Run_Command({"/bin/mv", first.Run, moved}, "/").Exit_Status, 0);
    Served_Site after_move(first, moved);
    Expect_Own_Mail_And_Addresses(after_move, "moved@example.com");
}

// A file system of the test's, in an image file on a loop device, mounted in the folder; its
// device number changes with the loop device it is mounted from.
struct Loop_Mount {
    std::string Image, Point, Device, Last;
    Loop_Mount(const std::string& folder) : Image(folder + "/disk.img"), Point(folder + "/disk") {
        fs::create_directories(Point);
        // Small inodes: the file system keeps no birth time.
        Ran("/usr/bin/truncate", {"-s", "600M", Image});
        Ran("/usr/sbin/mkfs.ext4", {"-q", "-I", "128", Image});
    }
    ~Loop_Mount() { Unmount(); }
    // Mounted from a loop device other than the one before.
    void Mount() {
        std::vector<std::string> spares;
        for (Device = ""; Device.empty();) {
            std::string found = Ran("/usr/sbin/losetup", {"--find", "--show", Image});
            (found == Last ? spares.emplace_back() : Device) = found;
        }
        for (const std::string& spare : spares) Ran("/usr/sbin/losetup", {"--detach", spare});
        Last = Device;
        Ran("/bin/mount", {Device, Point});
    }
    void Unmount() {
        if (Device.empty()) return;
        Run_Command({"/bin/umount", Point}, "/");
        Run_Command({"/usr/sbin/losetup", "--detach", Device}, "/");
        Device.clear();
    }
    static std::string Ran(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        auto ran = Run_Command(args, "/");
        if (ran.Exit_Status != 0) throw std::runtime_error(program + ": " + ran.Errors);
        return ran.Body.substr(0, ran.Body.find('\n'));
    }
};

dev_t Device_Of(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

// A run folder on a file system that keeps no birth time, mounted again from another device: the
// same folder, its own user; moved (mv) from there to another file system, a link to it left
// where it was, it keeps its user too.
TEST(Copy, AsRootARunFolderKeepsItsUserAcrossARemountAndAMoveToAnotherFileSystem) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    Served_Site first(Open_Terminal());
    first.Stop_Serving();
    const std::string user = first.User;
    Loop_Mount disk(first.Folder);
    try {
        disk.Mount();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no file system can be mounted here: " << error.what();
    }
    ASSERT_EQ(chmod(disk.Point.c_str(), 0755), 0);
    const std::string run = disk.Point + "/run";
    ASSERT_EQ(Run_Command({"/bin/mv", first.Run, run}, "/").Exit_Status, 0);
    {
        Served_Site there(first, run);
        EXPECT_EQ(there.User, user) << Read_File(there.Log);
    }
    const dev_t device = Device_Of(run);
    disk.Unmount();
    disk.Mount();
    ASSERT_NE(Device_Of(run), device);
    {
        Served_Site remounted(first, run);
        EXPECT_EQ(remounted.User, user);
        EXPECT_FALSE(Contains(Read_File(remounted.Log), "user of its own")) << Read_File(remounted.Log);
        EXPECT_FALSE(remounted.Login().CP.empty()) << Read_File(remounted.Log);
    }
    const std::string back = first.Folder + "/back";
    ASSERT_EQ(Run_Command({"/bin/mv", run, back}, "/").Exit_Status, 0);
    // The folder's record read through the link is its own, not that of a folder copied from.
    ASSERT_EQ(symlink(back.c_str(), run.c_str()), 0);
    Served_Site moved_back(first, back);
    EXPECT_EQ(moved_back.User, user);
    EXPECT_FALSE(Contains(Read_File(moved_back.Log), "user of its own")) << Read_File(moved_back.Log);
    EXPECT_FALSE(moved_back.Login().CP.empty()) << Read_File(moved_back.Log);
}

// A start that finds the lock of the sites' users held says what it waits for, and stops past its
// bound with a line, changing nothing.
TEST(Copy, AsRootAStartWaitsForTheSiteUsersLockWithinItsBound) {
    if (geteuid() != 0) GTEST_SKIP() << "the lock of the sites' users is root's";
    const std::string lock = "/run/kivoforge-site-users.lock";
    const std::string folder = Make_Passable_Folder("kivo-serve-lock");
    const std::string site = Copy_Built_Site(folder);
    {
        std::ofstream(lock, std::ios::app).close();
        int held = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        auto refused = Start_Refused(site, folder + "/run", Free_Port(), folder, {}, {"KIVO_USERS_LOCK_SECONDS=2"});
        const Cgi_Response& ran = refused.Ran;
        close(held);
        const std::string holder = " (process " + std::to_string(getpid()) + ")";
        EXPECT_EQ(ran.Exit_Status, 1) << ran.Errors;
        EXPECT_EQ(ran.Body + ran.Errors,
                  "Waiting for another start as root" + holder + ", which holds " + lock +
                      " while it claims or makes a site user (at most 2 seconds).\n"
                      "Stopped: another start as root" + holder + " held " + lock +
                      " for 2 seconds (one suspended with Ctrl-Z, say); nothing was changed. Let it go on or end it, "
                      "then start again.\n");
        EXPECT_GE(refused.Seconds, 2.0);
        // Bounded, not the test's limit: the start's own steps before the lock come on top.
        EXPECT_LT(refused.Seconds, 60.0);
        EXPECT_FALSE(fs::exists(folder + "/run/site-user"));
    }
    fs::remove_all(folder);
}

// An account that an earlier version made records its run folder by inode and device (where the
// file system keeps no birth time). While that still holds, the folder keeps its user, whose
// account then records the folder as this version does; once the device changed (a remount), the
// folder cannot be told from a copy: it gets a user of its own, and root's line names the one it
// leaves and how to remove it.
TEST(Copy, AsRootAnEarlierVersionsRecordOfTheRunFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    Served_Site first(Open_Terminal());
    first.Stop_Serving();
    struct stat folder;
    ASSERT_EQ(stat(first.Run.c_str(), &folder), 0);
    const std::string recorded = "kivoforge run folder " + std::to_string(folder.st_ino) + " device-";
    const struct {
        std::string Device;
        bool Kept;
    } cases[] = {{std::to_string(folder.st_dev), true}, {std::to_string(folder.st_dev + 1), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(recorded + c.Device);
        const std::string user = Read_File(first.Run + "/site-user").substr(0, 26);
        fs::remove(first.Run + "/identity");
        ASSERT_EQ(Run_Command({"/usr/sbin/usermod", "--comment", recorded + c.Device, user}, "/").Exit_Status, 0);
        Served_Site again(first, first.Run);
        const std::string said = Read_File(again.Log), stamp = Read_File(first.Run + "/identity").substr(0, 32);
        const std::string line = "Once no run folder is served as " + user + ", remove that user: userdel " + user + "\n";
        EXPECT_EQ(again.User == user, c.Kept) << said;
        EXPECT_EQ(Contains(said, line), !c.Kept) << said;
        EXPECT_EQ(Account_Comment(again.User), "kivoforge run folder " + std::to_string(folder.st_ino) + " " + stamp);
        EXPECT_FALSE(again.Login().CP.empty()) << said;
        again.Stop_Serving();
        if (!c.Kept) Run_Command({"/usr/sbin/userdel", user}, "/");
    }
}
