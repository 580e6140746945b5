/*
 * Loads and writes a file holding eight settings: admin and database credentials, database name
 * and host, and two addresses. Its layout is a filler block, eight length bytes and another
 * filler, then the values in File_Order with fillers between them and a reserved block after the
 * second value. Read_Config_File reads the file with retries, parses it with Parse_Config_Image
 * and copies the values into the global strings through Value_Slots. Config_File_Image builds the
 * same layout again, and Replace_Config_File writes it to a temporary file renamed over the old
 * one, carrying the reserved bytes read earlier.
 */
#include "kivo/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "kivo/output.h"
#include "kivo/random.h"
#include "kivo/scramble.h"
#include "kivo/text.h"

namespace kivo {

std::string Config_Admin_User;
std::string Config_Admin_Password;
std::string Config_Db_User;
std::string Config_Db_Password;
std::string Config_Db_Name;
std::string Config_Db_Host;
std::string Config_Pages_Url;
std::string Config_Docs_Url;

namespace {

// With 500 tries 100 ms apart, a file that cannot be opened is retried for about 50 seconds before
// the load fails.
constexpr int Open_Tries = 500;
constexpr auto Retry_Wait = std::chrono::milliseconds(100);
// The order in which the values lie in the file, by their number 1 to 8.
constexpr int File_Order[8] = {1, 3, 5, 2, 4, 6, 7, 8};
// The reserved bytes stand after the second value of the file.
constexpr int Values_Before_Reserved = 2;

// Holds the reserved block from the last Read_Config_File, so that a rewrite writes the same bytes
// back.
std::string Reserved_Bytes(Reserved_Size, '\0');

// Index i is value number i+1, the numbering used by File_Order and by the length bytes.
std::string* const Value_Slots[8] = {&Config_Admin_User, &Config_Admin_Password, &Config_Db_User,
                                     &Config_Db_Password, &Config_Db_Name,        &Config_Db_Host,
                                     &Config_Pages_Url,  &Config_Docs_Url};

std::string Filler() {
    std::string block(Filler_Size, '\0');
    for (char& c : block) c = static_cast<char>(Secure_Random_Below(255));
    return block;
}

bool Read_Whole_File(std::string& content) {
    int fd = -1;
    std::string path = Site_Path(Config_File_Name);
    for (int attempt = 0; attempt < Open_Tries; ++attempt) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) break;
        // Wait only between failed tries: an open that succeeds costs nothing more.
        std::this_thread::sleep_for(Retry_Wait);
    }
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    // True only when the reads stopped at end of file; a read error (-1) fails the whole load.
    return got == 0;
}

}  // namespace

bool Parse_Config_Image(const std::string& image, Config_Values& values, std::string& reserved) {
    std::size_t header = Filler_Size;
    // A value's length is one byte, so value number n has its length at image[header + n - 1]; for
    // example, value 3's length is at Filler_Size + 2.
    if (image.size() < header + 8) return false;
    std::size_t position = header + 8 + Filler_Size;
    for (int n = 0; n < 8; ++n) {
        // Values are taken in File_Order 1, 3, 5, 2, and so on, so the reserved block lies between
        // values 3 and 5.
        if (n == Values_Before_Reserved) {
            if (image.size() < position + Reserved_Size) return false;
            reserved = image.substr(position, Reserved_Size);
            position += Reserved_Size + Filler_Size;
        }
        int number = File_Order[n];
        std::size_t length = static_cast<unsigned char>(image[header + number - 1]);
        if (image.size() < position + length) return false;
        values[number - 1] = image.substr(position, length);
        position += length + Filler_Size;
    }
    return true;
}

void Read_Config_File() {
    std::string image;
    Config_Values values;
    std::string reserved;
    if (!Read_Whole_File(image) || !Parse_Config_Image(image, values, reserved))
        Error_Page("Couldn't access kivoaux.cgi.",
                   "Check your files permissions and make sure that Kivoforge&trade; is properly installed. ");
    for (int i = 0; i < 8; ++i) *Value_Slots[i] = values[i];
    // An empty host in the file falls back to localhost.
    if (Config_Db_Host.empty()) Config_Db_Host = "localhost";
    Reserved_Bytes = reserved;
}

std::string Clear_Db_Password() { return Scramble(Config_Db_Password, 1, 1); }

Config_Values Stored_Config_Values() {
    Config_Values values;
    for (int i = 0; i < 8; ++i) values[i] = *Value_Slots[i];
    return values;
}

std::string Config_File_Image(const Config_Values& given, const std::string& reserved) {
    Config_Values values;
    for (int i = 0; i < 8; ++i) values[i] = Cut(given[i]);
    std::string image = Filler();
    for (const auto& value : values) image.push_back(static_cast<char>(value.size()));
    image += Filler();
    for (int n = 0; n < 8; ++n) {
        if (n == Values_Before_Reserved) {
            // The zero padding gives the block Reserved_Size bytes even when the reserved string
            // is shorter.
            image += Cut(reserved + std::string(Reserved_Size, '\0'), Reserved_Size);
            image += Filler();
        }
        image += values[File_Order[n] - 1];
        // No filler follows the last value, and Parse_Config_Image reads nothing past it.
        if (n < 7) image += Filler();
    }
    return image;
}

bool Replace_Config_File(const Config_Values& values, const std::string& path) {
    std::string image = Config_File_Image(values, Reserved_Bytes);
    std::string temporary = path + ".XXXXXX";
    // The temporary file lies in the same directory as the target, so the rename stays on one
    // filesystem and replaces the file in one step.
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;  // errno says why
    // Keep the old file's permissions; a first file holds passwords, so its owner alone reads it,
    // whatever the caller's umask.
    struct stat old_file;
    mode_t mode = 0600;
    bool ok = true;
    if (stat(path.c_str(), &old_file) == 0) {
        // Only the permission bits are kept, including setuid, setgid and sticky.
        mode = old_file.st_mode & 07777;
        // Root rewriting the file of the programs' user (kivoconfig from a root shell) leaves it
        // theirs: a file of root's would lock the site out of its own configuration.
        if (geteuid() == 0) ok = fchown(fd, old_file.st_uid, old_file.st_gid) == 0;
    }
    ok = ok && fchmod(fd, mode) == 0;
    std::size_t written = 0;
    while (ok && written < image.size()) {
        ssize_t n = write(fd, image.data() + written, image.size() - written);
        if (n <= 0) ok = false;
        else written += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // The file is closed even after an earlier failure, so the descriptor is never left open.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        // errno from the failing step is kept across unlink, so Write_Config_File reports that
        // step's cause.
        int reason = errno;
        unlink(temporary.c_str());
        errno = reason;
    }
    return ok;
}

void Write_Config_File(const Config_Values& values) {
    if (!Replace_Config_File(values))
        Error_Page("Can't write on the kivoaux.cgi file.",
                   "The file is written anew beside itself and renamed over the old one, so the web server's "
                   "user needs write permission on the cgi-bin folder (" + Escaped(std::strerror(errno)) +
                       "). Check your file permissions and try again.");
}

}  // namespace kivo
