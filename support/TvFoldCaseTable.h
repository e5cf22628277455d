#pragma once
// The case-folding pairs behind FoldCase.
#include <cstddef>

struct TvFoldPair {
    char16_t from;
    char16_t to;
};

extern const TvFoldPair kTvFoldCaseTable[];
extern const std::size_t kTvFoldCaseTableSize;
