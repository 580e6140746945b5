// Temporary files that a run of a long task (a backup, a restore) spools its data into: a run
// killed midway cannot remove its own, so the next run removes every one that no run holds.
#pragma once
#include <streambuf>
#include <string>
#include <vector>

namespace kivo {

// A new hidden file of the folder, named by the prefix and random letters, locked (flock) for as
// long as the value lives and then removed, unless it was kept under another name; a TERM (a web
// server ending the request, its browser gone) removes it too before it ends the process. A run
// that ends without removing it (killed) leaves it unlocked: a later run can tell it from one
// still in use.
class Spool_File {
   public:
    Spool_File(const std::string& folder, const std::string& prefix);
    ~Spool_File();
    Spool_File(const Spool_File&) = delete;
    Spool_File& operator=(const Spool_File&) = delete;
    // False when the file could not be made (errno tells why).
    bool Ok() const { return Fd_ >= 0; }
    int Fd() const { return Fd_; }
    const std::string& Path() const { return Path_; }
    // The file was renamed: nothing is left to remove.
    void Kept();

   private:
    int Fd_ = -1;
    std::string Path_;
    int Term_Slot_ = -1;  // where a TERM finds the path to remove
};

// Removes the files of the folder whose names begin with one of the prefixes and that no run
// holds any more; a file that a run holds stays.
void Remove_Abandoned_Spool_Files(const std::string& folder, const std::vector<std::string>& prefixes);

// Whether a write failed for want of room: a full disk, a spent quota, a file size limit.
bool No_Room(int error);

// A stream buffer that writes into a file descriptor and keeps the error of the first write that
// failed, which a stream does not tell.
class Descriptor_Writer : public std::streambuf {
   public:
    explicit Descriptor_Writer(int fd);
    int Error() const { return Error_; }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    bool Drain();
    int Fd_;
    int Error_ = 0;
    char Buffer_[65536];
};

}  // namespace kivo
