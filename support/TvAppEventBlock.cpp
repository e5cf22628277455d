/*
 * Packs an application event into one flat run of bytes and unpacks it again, so that it can cross
 * from one process to another. Build writes the fields at fixed offsets, and Parse checks sizes
 * and terminators before it makes an event out of them. Both use the same byte helpers, so the
 * layout does not follow the host's byte order. The trip loses something: Build leaves out z and
 * d, and Parse skips the data bytes.
 */
#include "support/TvAppEventBlock.h"

#include <cstring>

namespace {

void PutU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void PutFloat(std::uint8_t* out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

float GetFloat(const std::uint8_t* in) {
    const std::uint32_t bits = GetU32(in);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bytes of text that fit in a field with its terminator, backed off to a character start so
// that no sequence is cut in two.
std::size_t FittingBytes(const char* text, std::size_t size) {
    const std::size_t limit = TvAppEventBlock::kTextField - 1;
    if (size <= limit)
        return size;
    std::size_t n = limit;
    // text[n] is the first byte left out, so a continuation byte there means the cut would split a
    // character. With a three-byte character at 1022 to 1024, n steps from 1023 to 1022 and the
    // whole character is dropped.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

namespace TvAppEventBlock {

std::vector<std::uint8_t> Build(const TvAppEvent& event) {
    const std::uint32_t n = event.GetDataSize();
    // The zero fill supplies the text terminators, the fields of null slots and the four closing
    // bytes. For n = 10 the block has 3114 bytes, with data at 3100 to 3109 and zeros after it. A
    // null slot therefore arrives as an empty text.
    std::vector<std::uint8_t> block(kFixedSize + n, 0);
    PutU32(&block[0], event.GetType());
    PutU32(&block[4], static_cast<std::uint32_t>(event.GetA()));
    PutU32(&block[8], static_cast<std::uint32_t>(event.GetB()));
    PutU32(&block[12], static_cast<std::uint32_t>(event.GetC()));
    PutFloat(&block[16], event.GetX());
    PutFloat(&block[20], event.GetY());
    for (int slot = 0; slot < TvAppEvent::kStringSlots; ++slot) {
        const TvStringEx* text = event.GetString(slot);
        if (text == nullptr)
            continue;
        const std::size_t size = FittingBytes(text->CStr(), text->GetByteLength());
        std::memcpy(&block[kTextOffset + kTextField * static_cast<std::size_t>(slot)], text->CStr(),
                    size);
    }
    PutU32(&block[kDataSizeOffset], n);
    if (n != 0)
        std::memcpy(&block[kDataOffset], event.GetData(), n);
    return block;
}

bool Parse(const std::uint8_t* block, std::size_t size, TvAppEvent* event) {
    if (block == nullptr || event == nullptr || size < kFixedSize)
        return false;
    // The check above keeps this subtraction from wrapping. A block of 3110 bytes allows n up to
    // 6.
    if (GetU32(&block[kDataSizeOffset]) > size - kFixedSize)
        return false;
    // The texts are collected here first, so a bad later field returns before *event has been
    // touched.
    TvStringEx texts[TvAppEvent::kStringSlots];
    for (int slot = 0; slot < TvAppEvent::kStringSlots; ++slot) {
        const char* field = reinterpret_cast<const char*>(
            &block[kTextOffset + kTextField * static_cast<std::size_t>(slot)]);
        const std::size_t length = strnlen(field, kTextField);
        if (length == kTextField)
            return false;
        texts[slot].Assign(std::string_view(field, length));
    }
    *event = TvAppEvent(GetU32(&block[0]), static_cast<std::int32_t>(GetU32(&block[4])),
                        static_cast<std::int32_t>(GetU32(&block[8])),
                        static_cast<std::int32_t>(GetU32(&block[12])), GetFloat(&block[16]),
                        GetFloat(&block[20]), 0.0f, 0, &texts[0], &texts[1], &texts[2]);
    return true;
}

} // namespace TvAppEventBlock
