/*
 * Holds one application event as plain numbers, optional texts and an optional byte block, and
 * owns its texts and block. Copies go through SetString and SetData, which duplicate the contents,
 * so the source may go away afterwards. Moves take over the pointers and leave the source without
 * texts or data.
 */
#include "support/TvAppEvent.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

TvAppEvent::TvAppEvent(std::uint32_t type, std::int32_t a, std::int32_t b, std::int32_t c, float x,
                       float y, float z, std::int32_t d, const TvStringEx* s1, const TvStringEx* s2,
                       const TvStringEx* s3)
    : m_type(type), m_a(a), m_b(b), m_c(c), m_x(x), m_y(y), m_z(z), m_d(d) {
    SetString(0, s1);
    SetString(1, s2);
    SetString(2, s3);
}

TvAppEvent::TvAppEvent(const TvAppEvent& other) {
    CopyFrom(other);
}

// The assignment frees what this event holds, so the string slots and the block pointer must
// already be null when it runs.
TvAppEvent::TvAppEvent(TvAppEvent&& other) noexcept {
    *this = std::move(other);
}

TvAppEvent& TvAppEvent::operator=(const TvAppEvent& other) {
    // Without this test, SetData would free the block before copying from it.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

TvAppEvent& TvAppEvent::operator=(TvAppEvent&& other) noexcept {
    if (this == &other)
        return *this;
    FreeAll();
    CopyScalars(other);
    // The source's pointers become null, so its destructor frees nothing that now belongs to this
    // event.
    for (int i = 0; i < kStringSlots; ++i)
        m_strings[i] = std::exchange(other.m_strings[i], nullptr);
    m_data = std::exchange(other.m_data, nullptr);
    m_dataSize = std::exchange(other.m_dataSize, 0u);
    return *this;
}

TvAppEvent::~TvAppEvent() {
    FreeAll();
}

void TvAppEvent::FreeAll() {
    for (auto*& s : m_strings) {
        delete s;
        s = nullptr;
    }
    SetData(nullptr, 0);
}

void TvAppEvent::CopyScalars(const TvAppEvent& other) {
    m_type = other.m_type;
    m_a = other.m_a;
    m_b = other.m_b;
    m_c = other.m_c;
    m_x = other.m_x;
    m_y = other.m_y;
    m_z = other.m_z;
    m_d = other.m_d;
}

// Queue slots are reused by assignment, so each slot takes the source's texts and block and
// keeps nothing of the event it held before.
void TvAppEvent::CopyFrom(const TvAppEvent& other) {
    CopyScalars(other);
    for (int i = 0; i < kStringSlots; ++i)
        SetString(i, other.m_strings[i]);
    SetData(other.m_data, other.m_dataSize);
}

const TvStringEx* TvAppEvent::GetString(int slot) const {
    return (slot >= 0 && slot < kStringSlots) ? m_strings[slot] : nullptr;
}

void TvAppEvent::SetString(int slot, const TvStringEx* text) {
    if (slot < 0 || slot >= kStringSlots)
        return;
    TvStringEx*& target = m_strings[slot];
    if (text == nullptr) {
        delete target;
        target = nullptr;
    } else if (target == nullptr) {
        target = new TvStringEx(*text);
    } else if (target != text) {
        *target = *text;
    }
}

// The old block is freed first, so bytes must not point into it. Null bytes or size 0 leave the
// event without data, and a failed allocation throws with the event in that same state.
void TvAppEvent::SetData(const void* bytes, std::uint32_t size) {
    std::free(m_data);
    m_data = nullptr;
    // The size always describes the block held, so a reader never runs past it.
    m_dataSize = 0;
    if (bytes == nullptr || size == 0)
        return;
    m_data = static_cast<std::uint8_t*>(std::malloc(size));
    if (m_data == nullptr)
        throw std::bad_alloc();
    std::memcpy(m_data, bytes, size);
    m_dataSize = size;
}
