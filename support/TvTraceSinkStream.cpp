#include "support/TvTraceSinkStream.h"

#include <cstring>

// Each finished line is flushed, so a log cut short by a crash still holds what came before.
void TvTraceSinkStream::Write(const char* text, int) {
    if (m_stream == nullptr || text == nullptr)
        return;
    std::fputs(text, m_stream);
    if (std::strchr(text, '\n') != nullptr)
        std::fflush(m_stream);
}
