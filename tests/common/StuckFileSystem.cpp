/*
 * Speaks the FUSE protocol directly over /dev/fuse, on a thread of its own. Start opens the
 * device, mounts it on a new temporary folder, makes a wake-up pipe and only then starts the
 * thread. The thread takes one kernel request at a time, answers look-ups and attributes, and
 * merely counts opens and reads. Stop joins the thread before closing the descriptors it uses, and
 * also cleans up after a Start that got only part of the way.
 */
#include "StuckFileSystem.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kFileNode = 2;
constexpr std::uint64_t kFileSize = 218; // a patch's size

fuse_attr AttributesOf(std::uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = 1;
    attr.uid = geteuid();
    attr.gid = getegid();
    attr.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else {
        attr.mode = S_IFREG | 0644;
        attr.size = kFileSize;
        attr.blocks = 1;
    }
    return attr;
}

} // namespace

bool StuckFileSystem::Start(std::string* why) {
    m_fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        *why = std::string("/dev/fuse: ") + std::strerror(errno);
        return false;
    }
    char pattern[] = "/tmp/qst-stuck-fs-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *why = "no mount point";
        return false;
    }
    m_mountPoint = pattern;
    // rootmode is octal, and 40000 is the directory type (S_IFDIR). Without allow_other the kernel
    // lets only the user given in user_id into the mount.
    const std::string options = "fd=" + std::to_string(m_fd) +
                                ",rootmode=40000,user_id=" + std::to_string(geteuid()) +
                                ",group_id=" + std::to_string(getegid());
    if (mount("qst-stuck", m_mountPoint.c_str(), "fuse.qst-stuck", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
        *why = std::string("mount: ") + std::strerror(errno);
        // m_mounted is still false here, so Stop closes the device and removes the folder without
        // trying to unmount.
        Stop();
        return false;
    }
    m_mounted = true;
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        *why = "no pipe";
        Stop();
        return false;
    }
    // Started last, because the thread uses m_fd and the pipe. The kernel's FUSE_INIT request
    // waits in the device until the thread reads it.
    m_server = std::thread([this] { Serve(); });
    return true;
}

void StuckFileSystem::Stop() {
    // Not joinable when Start failed early or Stop already ran, so the destructor may call Stop
    // again. The join must come before the closes, or the thread could poll a descriptor number
    // that has been reused.
    if (m_server.joinable()) {
        (void)!write(m_wake[1], "x", 1);
        m_server.join();
    }
    for (int& end : m_wake) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    // With no one reading the device any more, closing it aborts the connection: every
    // request that waits fails, and no process stays stuck in the file system.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    // MNT_DETACH takes the mount away at once even if a process still has something open in it;
    // rmdir below needs the folder to be no mount point any more.
    if (m_mounted)
        umount2(m_mountPoint.c_str(), MNT_DETACH);
    m_mounted = false;
    if (!m_mountPoint.empty())
        rmdir(m_mountPoint.c_str());
    m_mountPoint.clear();
}

// The kernel wants header and body in a single write, with len covering both and the error as a
// negative errno. A reply of ENOENT is thus a bare 16-byte header with error -2. unique must be
// that of the request being answered.
void StuckFileSystem::Reply(std::uint64_t unique, int error, const void* body, std::size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? size : 0));
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(body), error == 0 ? size : 0}};
    (void)!writev(m_fd, parts, 2);
}

void StuckFileSystem::Serve() {
    // The kernel refuses reads into a buffer below FUSE_MIN_READ_BUFFER; the extra 1 MiB easily
    // holds a write of the max_write announced below.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 1024 * 1024);
    const int fd = m_fd;
    for (;;) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the device, so Stop takes effect even while requests are pending.
        if (ready[1].revents != 0)
            return;
        if ((ready[0].revents & POLLIN) == 0) {
            if (ready[0].revents != 0)
                return; // the connection has ended
            continue;
        }
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == ENOENT))
            continue; // ENOENT: a request that was interrupted meanwhile
        if (n < static_cast<ssize_t>(sizeof(fuse_in_header)))
            return; // the connection has ended
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        const char* body = buffer.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            // Copies only the first 16 bytes (major, minor, max_readahead, flags), which older
            // kernels send too; the rest stays zero.
            std::memcpy(&init, body, sizeof init - sizeof init.unused - sizeof init.flags2);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // The lower minor version is agreed on: a kernel at 31 with headers at 38 gets 31.
            out.minor =
                init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_write = 65536;
            out.time_gran = 1;
            Reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP: {
            // The request body is the null-terminated name looked up.
            if (in.nodeid != FUSE_ROOT_ID || std::strcmp(body, kFileName) != 0) {
                Reply(in.unique, ENOENT, nullptr, 0);
                break;
            }
            fuse_entry_out out{};
            out.nodeid = kFileNode;
            out.attr = AttributesOf(kFileNode);
            Reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            // The validity times stay zero, so the kernel does not cache the attributes and asks
            // again.
            fuse_attr_out out{};
            out.attr = AttributesOf(in.nodeid);
            Reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN:
        case FUSE_READ:
            // Counted once the request has been read, so a test can wait for the count to rise and
            // know that a caller is blocked.
            ++m_unanswered; // as a share whose server went away
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break; // never answered in the protocol, or not by a server that hangs
        default:
            // Answered with an error rather than ignored, so that only opens and reads hang.
            Reply(in.unique, ENOSYS, nullptr, 0);
            break;
        }
    }
}
