#pragma once
// The application event: the record that other threads and other processes hand to the
// user-interface thread. A value type: copies own their texts and data block.
#include <cstdint>

#include "support/TvStringEx.h"

// The events of the registry of known programs, sent between programs of the family. The
// editor's own event types are the application's (app/QSTUtilityAppEvents.h).
enum TvAppEventType : std::uint32_t {
    kTvAppEventProgramStarted = 0x80010003u,  // a = program identifier
    kTvAppEventProgramQuitting = 0x80010004u, // a = program identifier
};

class TvAppEvent {
public:
    static constexpr int kStringSlots = 3;

    TvAppEvent() = default;
    // Each given text is copied; a null pointer leaves its slot empty (null).
    explicit TvAppEvent(std::uint32_t type, std::int32_t a = 0, std::int32_t b = 0,
                        std::int32_t c = 0, float x = 0.0f, float y = 0.0f, float z = 0.0f,
                        std::int32_t d = 0, const TvStringEx* s1 = nullptr,
                        const TvStringEx* s2 = nullptr, const TvStringEx* s3 = nullptr);
    TvAppEvent(const TvAppEvent& other);
    TvAppEvent(TvAppEvent&& other) noexcept;
    TvAppEvent& operator=(const TvAppEvent& other);
    TvAppEvent& operator=(TvAppEvent&& other) noexcept;
    ~TvAppEvent();

    std::uint32_t GetType() const { return m_type; }
    std::int32_t GetA() const { return m_a; }
    std::int32_t GetB() const { return m_b; }
    std::int32_t GetC() const { return m_c; }
    std::int32_t GetD() const { return m_d; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetZ() const { return m_z; }

    // slot 0 to 2 for s1 to s3; null when the slot holds no text.
    const TvStringEx* GetString(int slot) const;
    const TvStringEx* GetS1() const { return GetString(0); }
    // Copies text into the slot (null empties it). Slots outside 0 to 2 are ignored.
    void SetString(int slot, const TvStringEx* text);

    const std::uint8_t* GetData() const { return m_data; }
    std::uint32_t GetDataSize() const { return m_dataSize; }
    // Copies size bytes; no bytes (null or size 0) leaves the event without a block.
    void SetData(const void* bytes, std::uint32_t size);

private:
    void CopyScalars(const TvAppEvent& other);
    void CopyFrom(const TvAppEvent& other);
    void FreeAll();

    std::uint32_t m_type = 0;
    std::int32_t m_a = 0;
    std::int32_t m_b = 0;
    std::int32_t m_c = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    std::int32_t m_d = 0;
    TvStringEx* m_strings[kStringSlots] = {nullptr, nullptr, nullptr};
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_dataSize = 0;
};
