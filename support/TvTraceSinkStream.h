#pragma once
// A trace sink writing to a C stream, such as standard error for a verbose run. Plain text: a
// log sent by a user carries no terminal colours.
#include <cstdio>

#include "support/TvTrace.h"

class TvTraceSinkStream : public TvTraceSink {
public:
    explicit TvTraceSinkStream(std::FILE* stream) : m_stream(stream) {}
    void Write(const char* text, int level) override;

private:
    std::FILE* m_stream;
};
