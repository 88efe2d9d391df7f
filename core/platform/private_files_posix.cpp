#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/private_files.hpp"

namespace tidewell::platform {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and reports whether the data made it out (NFS reports write errors here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Like `mkdir -p`, but every folder it creates is private, as OpenSSH makes ~/.ssh.
bool create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return is_folder(folder);
}

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool append_line_to_file(const std::filesystem::path& file, std::string_view line) {
    constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(file.c_str(), O_RDWR | kFlags, 0600);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(file.c_str(), O_WRONLY | kFlags, 0600);  // write-only file: no LF check
    }
    FileDescriptor descriptor(fd);
    if (descriptor.get() < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::string text(line);
    char last = '\n';
    if (info.st_size > 0 && ::pread(descriptor.get(), &last, 1, info.st_size - 1) == 1 &&
        last != '\n') {
        text.insert(text.begin(), '\n');
    }
    // One write per addition, so concurrent checks append whole lines.
    return write_all(descriptor.get(), text) && descriptor.close();
}

// Plain descriptors rather than streams: libstdc++ streams throw on a read error such as
// reading a folder, and nothing may escape the check.
std::string read_file_or_empty(const std::filesystem::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (descriptor.get() < 0) {
        return {};
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(descriptor.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {};
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace tidewell::platform
