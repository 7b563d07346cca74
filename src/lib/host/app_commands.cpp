/*
 * Hands the page one file's contents as base64 text. The handler takes the path from the call's
 * arguments and the folder from the capture service, passes both to the reader, and turns the
 * outcome into a resolve or a reject. The reader resolves both paths, compares them, opens the
 * file, and compares again on the open descriptor before it reads a byte.
 */
#include "app_commands.h"

#include "app_builder.h"
#include "base64.h"
#include "capture_service.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv {

namespace {

Error read_failure(std::string reason)
{
    return make_error("failed to read file: " + reason);
}

constexpr std::string_view kOutsideReason = "the path lies outside the capture folder";

// Owns one descriptor, so that every early return after the open closes it. Copying is deleted
// because two owners would close the same number twice, and by then it could belong to another
// file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Where the open descriptor really leads, as the kernel sees it.
std::optional<std::filesystem::path> path_of(int fd)
{
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error)
        return std::nullopt;
    return target;
}

}

bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    auto inner = path.begin();
    for (auto const& part : folder) {
        // A trailing slash yields an empty last part, which must not be matched. Whole parts are
        // compared: folder "/x/cap" refuses "/x/capture/a.png" because "cap" is not "capture".
        if (part.empty())
            continue;
        if (inner == path.end() || *inner != part)
            return false;
        ++inner;
    }
    // Something must remain below the folder: the folder itself is not a
    // file inside it.
    for (; inner != path.end(); ++inner) {
        if (!inner->empty())
            return true;
    }
    return false;
}

Result<std::string> read_file_as_base64(std::string_view path, std::filesystem::path const& capture_folder)
{
    std::error_code error;
    // Resolving needs the file to exist, so a missing one ends here with the system's text, before
    // the folder is looked at.
    auto file = std::filesystem::canonical(std::filesystem::path(path), error);
    if (error)
        return read_failure(platform::system_error_text(error.value()));

    auto folder = std::filesystem::canonical(capture_folder, error);
    if (error || !lies_inside(file, folder))
        return read_failure(std::string(kOutsideReason));

    // No link is followed at the last step, and opening does not wait for
    // a writer should the name be a pipe.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        return read_failure(platform::system_error_text(errno));

    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return read_failure(platform::system_error_text(errno));
    // Opening a folder for reading succeeds, so its kind has to be checked on the descriptor.
    if (S_ISDIR(info.st_mode))
        return read_failure(platform::system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode))
        return read_failure("not a regular file");

    // A folder on the way may have been swapped for a link since the path
    // was made canonical; what counts is where the descriptor leads.
    auto opened = path_of(fd.get());
    if (!opened || !lies_inside(*opened, folder))
        return read_failure(std::string(kOutsideReason));

    std::vector<uint8_t> bytes;
    // The size only saves reallocations; the loop reads until the end, so a file that grew or
    // shrank since is still taken as it stands.
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return read_failure(platform::system_error_text(errno));
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return base64_encode(bytes);
}

Handled invoke_handler(Invocation& call)
{
    // An unknown name must leave the responder untouched, since No passes the call on; each Yes
    // below has answered exactly once.
    if (call.command != kReadFileAsBase64)
        return Handled::No;

    auto path = string_argument(call.args, kReadFileAsBase64, "path");
    if (!path.ok()) {
        call.responder.reject(path.error());
        return Handled::Yes;
    }
    auto folder = capture_folder(call.app);
    if (!folder.ok()) {
        call.responder.reject("failed to read file: " + folder.error());
        return Handled::Yes;
    }
    auto text = read_file_as_base64(*path, *folder);
    if (!text.ok()) {
        call.responder.reject(text.error());
        return Handled::Yes;
    }
    call.responder.resolve(Json(std::move(text.value())));
    return Handled::Yes;
}

}
