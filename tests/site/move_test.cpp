// The move of a run folder to its site's own user, as "./kivoforge serve" started as root makes
// it: what the former user owned there becomes the site user's, and nothing the former user kept
// or still holds reaches the site.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "served_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// The entries of the folders that another user than the site's may write: writable by others, or
// by a group that is not the site user's own (a socket is reached only through its folder).
std::vector<std::string> Entries_Others_Write(const std::string& user, const std::vector<std::string>& folders) {
    std::vector<std::string> argv = {"/usr/bin/find"};
    argv.insert(argv.end(), folders.begin(), folders.end());
    argv.insert(argv.end(), {"!", "-type", "l", "!", "-type", "s", "(", "-perm", "-o=w", "-o", "-perm", "-g=w", "!", "-group", user, ")",
                             "-print"});
    std::vector<std::string> found;
    std::istringstream lines(Run_Command(argv, "/").Body);
    for (std::string line; std::getline(lines, line);) found.push_back(line);
    return found;
}


// A process of the user started in the folder (its working folder) that runs for two minutes: its pid.
pid_t Process_Of_In(const std::string& user, const std::string& folder) {
    auto started = Run_As(user, "cd \"$1\" && { sleep 120 </dev/null >/dev/null 2>&1 & echo $!; }", {folder});
    if (started.Exit_Status != 0) throw std::runtime_error("no process of " + user + " in " + folder + ": " + started.Errors);
    return std::stoi(started.Body);
}


// A chain of folders the given number deep in the folder, each named d, all of the user's.
void Make_Deep_Tree(const std::string& folder, int depth, const passwd& user) {
    int here = open(folder.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < depth && here >= 0; ++i) {
        mkdirat(here, "d", 0755);
        int inner = openat(here, "d", O_PATH | O_DIRECTORY | O_NOFOLLOW);
        fchownat(inner, "", user.pw_uid, user.pw_gid, AT_EMPTY_PATH);
        close(here);
        here = inner;
    }
    if (here >= 0) close(here);
}

}  // namespace

// A run folder that the version before served as the shared user (its folders, its database's
// account of that name and its record of the site's user all that user's) moves to a user of its
// own at its next start: the site serves as before, nothing there is the shared user's any more,
// and neither that user nor a second site's reads it. The lock file that version made for every
// user to open, locked by a program of the shared user's, keeps no start from going on, and is
// root's alone from then on. What the shared user left there or still holds gives it no way in:
// a file with a second name outside the run folder (the site gets a copy of its own), a folder
// that every user may write, a process whose working folder lies there (left running: the folder
// gives it nothing); a tree deeper than any recursion and a named pipe are given like the rest, and
// a line says what was made anew.
TEST(Move, AsRootARunFolderServedAsTheSharedUserMovesToAUserOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    const passwd* shared = Prepared_Service_User();
    ASSERT_NE(shared, nullptr);
    const uid_t shared_uid = shared->pw_uid;
    const passwd shared_user = *shared;
    Served_Site earlier(Open_Terminal());
    const std::string first_user = earlier.User;
    Admin_Pair pair = earlier.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(earlier.Log);
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>Served as the shared user.</p>\n";
    EXPECT_TRUE(Contains(earlier.Save_Page(pair, "Home", edited).Body, "Pages at database:"));
    auto renamed = earlier.Database("RENAME USER '" + first_user + "'@'localhost' TO '" + Service_User + "'@'localhost'");
    ASSERT_EQ(renamed.Exit_Status, 0) << renamed.Errors;
    earlier.Stop_Serving();
    const std::vector<std::string> folders = {earlier.Run + "/db", earlier.Run + "/mail", earlier.Run + "/site",
                                              earlier.Run + "/log"};
    std::vector<std::string> chown = {"/bin/chown", "-R", "-h", std::string(Service_User) + ":" + Service_User};
    chown.insert(chown.end(), folders.begin(), folders.end());
    ASSERT_EQ(Run_Command(chown, "/").Exit_Status, 0);
    std::ofstream(earlier.Run + "/site-user", std::ios::trunc) << Service_User << "\n";
    const std::string serving = earlier.Run + "/serving";
    fs::remove(serving);
    std::ofstream(serving).close();
    fs::permissions(serving, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    auto locked = Run_As(Service_User, "exec 8<\"$1\" && flock -n 8 && { sleep 120 </dev/null >/dev/null 2>&1 & echo $!; }",
                         {serving});
    ASSERT_EQ(locked.Exit_Status, 0) << locked.Errors;
    const pid_t locker = std::stoi(locked.Body);

    // What the shared user left: a world-writable php-temp/ holding a script with a second name in
    // a folder of its own outside the run folder, a named pipe and a tree 1,100 folders deep; and a
    // process of its own working in php-temp/.
    const std::string temp = earlier.Files + "/php-temp", outside = earlier.Folder + "/shared-users";
    const std::string kept = "<?php echo 'kept by the shared user';\n";
    fs::create_directories(outside);
    ASSERT_EQ(::chown(outside.c_str(), shared_uid, shared_user.pw_gid), 0);
    auto left = Run_As(Service_User,
                  "chmod 777 \"$1\" && printf %s \"$3\" >\"$1/keep.php\" && ln \"$1/keep.php\" \"$2/keep.php\" && "
                  "mkfifo \"$1/pipe\" && mkdir \"$1/deep\"",
                  {temp, outside, kept});
    ASSERT_EQ(left.Exit_Status, 0) << left.Errors;
    Make_Deep_Tree(temp + "/deep", 1100, shared_user);
    const pid_t holder = Process_Of_In(Service_User, temp);

    {
        Served_Site moved(earlier, earlier.Run);
        EXPECT_TRUE(Is_Own_Site_User(moved.User)) << moved.User;
        EXPECT_NE(moved.User, first_user);
        EXPECT_EQ(Read_File(moved.Run + "/former-site-user"), Service_User);
        EXPECT_FALSE(moved.Login().CP.empty()) << Read_File(moved.Log);
        EXPECT_TRUE(Contains(moved.Page("Home").Body, "<p>Served as the shared user.</p>"));
        EXPECT_EQ(moved.Database("SELECT 'own account'").Body, "own account\nown account\n");
        EXPECT_EQ(Entries_Owned_By(shared_uid, folders), std::vector<std::string>{});
        EXPECT_EQ(Entries_Others_Write(moved.User, folders), std::vector<std::string>{});
        const std::string said = Read_File(moved.Log);
        EXPECT_TRUE(std::regex_search(said, std::regex("(^|\n)Made [0-9]+ file\\(s\\), link\\(s\\) and named pipe\\(s\\) of the former "
                                                       "user kivoforge anew for the site's user: [0-9.]+ [KMG]?i?B written, "
                                                       "[0-9.]+ [KMG]?i?B cloned, in [0-9.]+ s\\.\n")))
            << said;
        // Nothing it holds reaches the site: its processes are left alone.
        EXPECT_TRUE(Runs_After(holder, 0));
        EXPECT_TRUE(Runs_After(locker, 0));

        // The script is the site's own copy; the other name stays the shared user's, and what it
        // writes there reaches no file of the site.
        struct stat site_copy, other_name;
        ASSERT_EQ(lstat((temp + "/keep.php").c_str(), &site_copy), 0);
        ASSERT_EQ(lstat((outside + "/keep.php").c_str(), &other_name), 0);
        EXPECT_NE(site_copy.st_ino, other_name.st_ino);
        EXPECT_EQ(site_copy.st_nlink, 1u);
        EXPECT_EQ(other_name.st_uid, shared_uid);
        EXPECT_EQ(Read_File(temp + "/keep.php"), kept);
        EXPECT_EQ(Run_As(Service_User, "echo rewritten >\"$1\"", {outside + "/keep.php"}).Exit_Status, 0);
        EXPECT_EQ(Read_File(temp + "/keep.php"), kept);
        EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(temp + "/pipe")));
        EXPECT_NE(Run_As(Service_User, "echo '<?php' >\"$1/new.php\"", {temp}).Exit_Status, 0);

        // The site writes as its new user: a page saved, and a PHP page's script in php-temp/.
        pair = moved.Login();
        EXPECT_EQ(Red_Message(Add_Page(moved, pair, "Moved_Php").Body), "");
        EXPECT_TRUE(Contains(moved.Save_Page(pair, "Moved_Php", "<!--^KIVO_PHP^-->\n<?php echo 6 * 7, ' after the move'; ?>\n").Body,
                             "Pages at database:"));
        EXPECT_TRUE(Contains(Page_Shown(moved, "Moved_Php").Body, "42 after the move"));
        EXPECT_EQ(moved.Database("UPDATE KIVO_Default_Config SET Val='Moved' WHERE Opt='Site_Name'").Exit_Status, 0);

        struct stat lock;
        ASSERT_EQ(lstat(serving.c_str(), &lock), 0);
        EXPECT_EQ(lock.st_mode & 07777, 0600u);
        EXPECT_EQ(lock.st_uid, 0u);
        EXPECT_NE(Run_As(Service_User, "exec 8<\"$1\"", {serving}).Exit_Status, 0);

        Served_Site second(earlier, earlier.Folder + "/second");
        Expect_Unreadable_By(Service_User, moved);
        Expect_Unreadable_By(second.User, moved);
        Expect_Unreadable_By(moved.User, second);
    }
    kill(locker, SIGKILL);
    kill(holder, SIGKILL);
    Run_Command({"/usr/sbin/userdel", first_user}, "/");
}


// The move's walk, held by the test where it lists a folder it has just taken, while the former
// user swaps what it still can: nothing in the taken folder (no entry added, renamed or replaced),
// and, in a folder the walk has yet to take, a file for a link to another user's file, or a
// folder for a named pipe or a file. The walk gives only what it looked at: another user's file
// stops it with one line and keeps its owner and mode, and a pipe or a file where a folder was is
// given, the walk never blocking.
TEST(Move, AsRootTheMoveGivesOnlyWhatItLookedAtWhateverTheFormerUserSwaps) {
    if (geteuid() != 0) GTEST_SKIP() << "root gives a run folder to a user of its own only when started as root";
    const passwd* shared = Prepared_Service_User();
    ASSERT_NE(shared, nullptr);
    const uid_t former = shared->pw_uid;
    const gid_t former_group = shared->pw_gid;
    const std::string tools = std::string(KIVO_SOURCE_DIR) + "/site/tools";
    auto made = Run_Command({"/usr/bin/env", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "/bin/bash", "-c",
                             ". \"$1/root-side.sh\" && make_new_site_user test && printf %s \"$service_user\"", "bash", tools},
                            "/");
    ASSERT_TRUE(Is_Own_Site_User(made.Body)) << made.Errors;
    const std::string user = made.Body;
    const uid_t given = getpwnam(user.c_str())->pw_uid;
    const std::string folder = Make_Passable_Folder("kivo-move-walk"), run = folder + "/run", site = run + "/site";
    // The folder and the user go, whatever the test finds.
    std::shared_ptr<void> removed(nullptr, [&](void*) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        Run_Command({"/usr/sbin/userdel", user}, "/");
    });
    const std::string others = folder + "/others";
    std::ofstream(others) << "nobody's";
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    fs::permissions(others, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read | fs::perms::others_write);

    struct Swap {
        const char* Name;
        const char* Script;  // run as the former user: $1 the folder given, $2 the other user's file
        bool Given;
    } swaps[] = {
        {"a file swapped for a link to another user's file", "ln -f \"$2\" \"$1/later/file\"", false},
        {"a folder swapped for a named pipe", "rmdir \"$1/later/inner\" && mkfifo \"$1/later/inner\"", true},
        {"a folder swapped for a file", "rmdir \"$1/later/inner\" && echo x >\"$1/later/inner\"", true},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.Name);
        fs::remove_all(run);
        fs::create_directory(run);
        fs::permissions(run, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directory(site);
        ASSERT_EQ(chown(site.c_str(), former, former_group), 0);
        auto laid = Run_As(Service_User, "mkdir -p \"$1/later/inner\" && echo site >\"$1/later/file\"", {site});
        ASSERT_EQ(laid.Exit_Status, 0) << laid.Errors;
        int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (watch < 0 || fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, site.c_str()) != 0) {
            if (watch >= 0) close(watch);
            GTEST_SKIP() << "no right to watch a file system (fanotify)";
        }
        Cgi_Response walked;
        std::thread walk([&] { walked = Run_Command({tools + "/root-steps", "give", Service_User, user, site}, "/"); });
        // Held where it lists the folder: taken already, so that the former user changes nothing there.
        pollfd held = {watch, POLLIN, 0};
        bool holding = poll(&held, 1, 20000) == 1;
        alignas(fanotify_event_metadata) char buffer[4096];
        ssize_t length = holding ? read(watch, buffer, sizeof buffer) : 0;
        const uid_t taken = Owner(site);
        auto kept_out = Run_As(Service_User, "! ln \"$2\" \"$1/added\" && ! mv \"$1/later\" \"$1/renamed\" && ! mkdir \"$1/made\"",
                               {site, others});
        auto swapped = Run_As(Service_User, swap.Script, {site, others});
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            fanotify_response allowed = {event->fd, FAN_ALLOW};
            (void)!write(watch, &allowed, sizeof allowed);
            if (event->fd >= 0) close(event->fd);
        }
        close(watch);
        walk.join();

        EXPECT_TRUE(holding);
        EXPECT_EQ(taken, given);
        EXPECT_EQ(kept_out.Exit_Status, 0) << kept_out.Errors;
        EXPECT_EQ(swapped.Exit_Status, 0) << swapped.Errors;
        struct stat other;
        ASSERT_EQ(lstat(others.c_str(), &other), 0);
        EXPECT_EQ(other.st_uid, 65534u);
        EXPECT_EQ(other.st_mode & 07777, 0666u);
        EXPECT_EQ(Read_File(others), "nobody's");
        if (swap.Given) {
            EXPECT_EQ(walked.Exit_Status, 0) << walked.Errors;
            EXPECT_TRUE(std::regex_match(walked.Errors, std::regex("Made [0-9]+ file\\(s\\), link\\(s\\) and named pipe\\(s\\) "
                                                                   "of the former user kivoforge anew for the site's user: [^\n]*\n")))
                << walked.Errors;
            EXPECT_EQ(Entries_Owned_By(former, {site}), std::vector<std::string>{});
            EXPECT_EQ(Owner(site + "/later/inner"), given);
        } else {
            EXPECT_EQ(walked.Exit_Status, 1);
            EXPECT_EQ(walked.Errors, "Stopped: " + site + "/later/file belongs to the user nobody, not to the site's former user " +
                                         Service_User + "; root gives the site only what that user owned. Remove it, then start again.\n");
        }
    }
}

// What the former user still holds of a run folder's files when the move gives them to the site's
// user, in ways no look at its processes finds, each writing once the site serves: a file held by
// a thread alone (its process's main thread has ended), one whose descriptor is in flight on a
// socket, and one held by a process that forks away all along. The site's files hold none of what
// they wrote. A link of the former user's in php-temp/ to a script of its own outside stops the
// start with one line naming it, and the web server runs no script through a link there.
TEST(Move, AsRootNothingTheFormerUserHoldsReachesTheSite) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    ASSERT_NE(Prepared_Service_User(), nullptr);
    Served_Site earlier(Open_Terminal());
    earlier.Leave_As_Served_By_Shared_User();
    const std::string temp = earlier.Files + "/php-temp", outside = earlier.Folder + "/former-users";
    const std::string go = outside + "/go", report = outside + "/report";
    const passwd former = *Prepared_Service_User();
    fs::create_directory(outside);
    ASSERT_EQ(chown(outside.c_str(), former.pw_uid, former.pw_gid), 0);
    // However the test ends, the holders write and end.
    std::shared_ptr<void> released(nullptr, [&](void*) { std::ofstream(go).close(); });
    auto laid = Run_As(Service_User,
                       "for held in thread socket fork; do echo \"<?php echo 'own $held';\" >\"$1/$held.php\"; done && "
                       "echo \"<?php echo 'ran outside';\" >\"$2/evil.php\" && ln -s \"$2/evil.php\" \"$1/evil.php\"",
                       {temp, outside});
    ASSERT_EQ(laid.Exit_Status, 0) << laid.Errors;
    // Each holder opens its file, waits for the go, then writes into what it holds and says so.
    const std::string holder = "import ctypes, os, socket, sys, threading, time\n"
                               "how, path, go, report = sys.argv[1:5]\n"
                               "fd = os.open(path, os.O_WRONLY | os.O_APPEND)\n"
                               "def wait():\n"
                               "    while not os.path.exists(go):\n"
                               "        time.sleep(0.05)\n"
                               "def write(fd):\n"
                               "    os.write(fd, b\"<?php echo 'planted by the former user';\\n\")\n"
                               "    with open(report, 'a') as said:\n"
                               "        said.write(how + ' wrote\\n')\n"
                               "if how == 'thread':\n"
                               "    threading.Thread(target=lambda: (wait(), write(fd))).start()\n"
                               "    ctypes.CDLL(None).syscall(60, 0)\n"
                               "elif how == 'socket':\n"
                               "    ours, theirs = socket.socketpair()\n"
                               "    socket.send_fds(ours, [b'x'], [fd])\n"
                               "    os.close(fd)\n"
                               "    wait()\n"
                               "    write(socket.recv_fds(theirs, 1, 1)[1][0])\n"
                               "else:\n"
                               "    # Within the test's limit: a test killed midway leaves none forking.\n"
                               "    end = time.monotonic() + 400\n"
                               "    while not os.path.exists(go) and time.monotonic() < end:\n"
                               "        if os.fork():\n"
                               "            os._exit(0)\n"
                               "        time.sleep(0.01)\n"
                               "    if os.path.exists(go):\n"
                               "        write(fd)\n";
    for (const char* how : {"thread", "socket", "fork"}) {
        auto started = Run_As(Service_User, "/usr/bin/python3 -c \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" </dev/null >/dev/null 2>&1 &",
                              {holder, how, temp + "/" + how + ".php", go, report});
        ASSERT_EQ(started.Exit_Status, 0) << started.Errors;
    }

    auto refused = Start_Refused(earlier.Site, earlier.Run, Free_Port(), earlier.Folder);
    const std::string printed = refused.Ran.Body + refused.Ran.Errors;
    EXPECT_EQ(refused.Ran.Exit_Status, 1) << printed;
    EXPECT_TRUE(Contains(printed, "Stopped: " + temp + "/evil.php is a link of the former user's that may lead outside the run "
                                      "folder (to " + outside + "/evil.php); root gives the site no such link. Remove it, "
                                      "then start again.\n"))
        << printed;
    EXPECT_TRUE(Processes_Naming(earlier.Run + "/db").empty());
    fs::remove(temp + "/evil.php");

    Served_Site moved(earlier, earlier.Run);
    EXPECT_TRUE(Is_Own_Site_User(moved.User)) << moved.User;
    std::ofstream(go).close();
    std::string wrote;
    for (int i = 0; i < 100 && std::count(wrote.begin(), wrote.end(), '\n') < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wrote = Read_File(report);
    }
    for (const char* how : {"thread", "socket", "fork"}) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(Contains(wrote, std::string(how) + " wrote\n")) << wrote;
        const std::string file = temp + "/" + how + ".php";
        EXPECT_EQ(Read_File(file), std::string("<?php echo 'own ") + how + "';\n");
        EXPECT_EQ(Owner(file), getpwnam(moved.User.c_str())->pw_uid);
        auto served = Http_Get(moved.Port, std::string("/php-temp/") + how + ".php");
        EXPECT_EQ(served.Body, std::string("own ") + how);
    }

    // A link there that no move made, of the former user's: the web server follows none.
    const std::string planted = temp + "/planted.php";
    ASSERT_EQ(symlink((outside + "/evil.php").c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), former.pw_uid, former.pw_gid), 0);
    auto followed = Http_Get(moved.Port, "/php-temp/planted.php");
    EXPECT_EQ(followed.Status, 403) << followed.Body;
    EXPECT_FALSE(Contains(followed.Body, "ran outside"));
}
