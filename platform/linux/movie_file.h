#pragma once
// Where a movie's bytes go while it is written: an append-only sink. The writer only ever adds
// bytes at the end, so whatever reached the sink before a crash or a full disk stays readable up
// to its last complete fragment.
//
// MovieFile is the real one: a new file that it creates itself and never truncates, replaces or
// deletes unless it is told to discard its own, unchanged file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <sys/types.h>

namespace tocka {

// Where finish() found the movie, when it was no longer where it was made.
enum class MovieRelocation {
    none,
    fileRenamed,   // renamed (or moved) within its folder: finished where it is now
    folderRenamed, // its folder was renamed or moved: finished where it is now
    putBack,       // it was removed with its folder: the folder was made again, the movie copied there
};

class MovieByteSink {
public:
    virtual ~MovieByteSink() = default;
    // Appends every byte or fails; after a failure the sink takes nothing more.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // Why the last write failed ("No space left on device").
    virtual std::string error() const = 0;
    // Cuts the movie back to its first `size` bytes, the end of its last complete part: a failed
    // write may have left part of a fragment behind. False when the bytes stay.
    virtual bool cutBack(std::uint64_t size) = 0;
    // The movie is complete (or as complete as it will get): make it durable and close it. The
    // result is where the movie is now.
    virtual std::string finish() = 0;
    // The movie has nothing worth keeping: remove it, when it is still the file this sink made.
    virtual void discard() = 0;
    // After finish(): whether (and why) the movie is not where it was made.
    virtual MovieRelocation relocation() const { return MovieRelocation::none; }
};

class MovieFile final : public MovieByteSink {
public:
    // A taken name gets " 2", " 3" ... before its extension; after this many the creation fails.
    static constexpr int kMaxNumber = 999;

    // Creates the folder (with its parents) and a new file at `path`, or at the first free
    // numbered name beside it. Never opens an existing file or follows a symbolic link there.
    // The error in plain words on failure.
    static std::variant<std::unique_ptr<MovieFile>, std::string> create(const std::string& path);

    // `path` with " <number>" before its extension: "a/tocka x.mov", 2 -> "a/tocka x 2.mov".
    static std::string numberedPath(const std::string& path, int number);

    ~MovieFile() override;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    const std::string& path() const { return path_; }

    bool write(const std::uint8_t* data, std::size_t size) override;
    std::string error() const override { return error_; }
    bool cutBack(std::uint64_t size) override;
    // Flushes to disk and closes. When the file is no longer at its path, it is finished where
    // its open descriptor says it is (its folder, or the file itself, was renamed): never copied.
    // Only a file that is gone from every folder (its folder was removed while the movie was
    // written) is put back: the folder is made again and the movie copied there from the open
    // file, under a free numbered name if the old one was taken meanwhile.
    std::string finish() override;
    void discard() override;
    MovieRelocation relocation() const override { return relocation_; }

private:
    MovieFile(int fd, std::string path);
    // The open file is still the one at path_.
    bool stillAtPath() const;
    // Where the open file is linked now, as the kernel knows it; none when it is linked nowhere.
    std::optional<std::string> currentPath() const;
    bool copyToPath();

    int fd_ = -1;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool failed_ = false;
    std::string error_;
    MovieRelocation relocation_ = MovieRelocation::none;
};

} // namespace tocka
