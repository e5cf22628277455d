#pragma once
// A FUSE file system of the test's own that stops answering, as a dead network share does: its
// root holds one regular file, which can be looked up and whose attributes are told, but
// opening or reading it is never answered. Stop() (and the destructor) ends the connection, so
// everything that waited on it gets an error and nothing stays stuck after the test.
// Needs /dev/fuse and the right to mount (root here); Start() says whether it could.
#include <atomic>
#include <string>
#include <thread>

class StuckFileSystem {
public:
    static constexpr const char* kFileName = "stuck.qst";

    StuckFileSystem() = default;
    ~StuckFileSystem() { Stop(); }
    StuckFileSystem(const StuckFileSystem&) = delete;
    StuckFileSystem& operator=(const StuckFileSystem&) = delete;

    // Mounts it on a new folder; false (with why) when FUSE cannot be used here.
    bool Start(std::string* why);
    void Stop();

    // <mount point>/stuck.qst
    std::string FilePath() const { return m_mountPoint + "/" + kFileName; }
    // Opens and reads of the file that are waiting for an answer, ever.
    int UnansweredRequests() const { return m_unanswered.load(); }

private:
    void Serve();
    void Reply(std::uint64_t unique, int error, const void* body, std::size_t size);

    std::string m_mountPoint;
    int m_fd = -1;
    int m_wake[2] = {-1, -1}; // tells the server to end
    bool m_mounted = false;
    std::atomic<int> m_unanswered{0};
    std::thread m_server;
};
