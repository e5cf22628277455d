#pragma once
// A file by path. A file with a non-zero window offset is a window onto part of the file: reads,
// writes, seeks and sizes never reach outside [window offset, window offset + window length).
// A file whose window offset is 0 is always seen whole, whatever its window length.
#include "support/ITvFile.h"
#include "support/TvStringEx.h"

class TvFile final : public ITvFile {
public:
    static constexpr int kFileKind = 1;
    static constexpr std::uint64_t kWholeLength = ~std::uint64_t{0};

    explicit TvFile(const TvStringEx& path, std::uint64_t windowOffset = 0,
                    std::uint64_t windowLength = 0);
    ~TvFile() override;
    TvFile(const TvFile&) = delete;
    TvFile& operator=(const TvFile&) = delete;

    int GetFileKind() const override { return kFileKind; }
    [[nodiscard]] TvStatus Open(bool readOnly, std::uint64_t startOffset, bool create,
                                bool truncate, bool regularOnly = true) override;
    TvStatus Close() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    TvStatus GetLastStatus() const override { return m_state.lastStatus; }
    [[nodiscard]] TvStatus Seek(std::int64_t offset, int origin) override;
    [[nodiscard]] TvStatus Tell(std::uint64_t& position) override;
    [[nodiscard]] TvStatus GetSize(std::uint64_t& size) override;
    [[nodiscard]] TvStatus Truncate() override;
    std::unique_ptr<ITvFile> OpenWindow(std::uint64_t offset, std::uint64_t length) const override;
    bool GetPath(TvStringEx& path) const override;

    std::uint64_t GetWindowOffset() const { return m_windowOffset; }
    std::uint64_t GetWindowLength() const { return m_windowLength; }

private:
    struct State {
        std::uint64_t startOffset = 0;
        int handle = -1;
        TvStatus lastStatus = kTvOK;
        std::uint64_t position = 0;
    };

    bool HasWindow() const { return m_windowOffset != 0; }
    std::uint64_t WindowEnd() const;
    std::uint64_t Base() const;
    std::size_t CutToWindow(std::size_t count) const;
    TvStatus PhysicalSize(std::uint64_t& size) const;

    TvStringEx m_path;
    std::uint64_t m_windowOffset;
    std::uint64_t m_windowLength;
    State m_state;
};
