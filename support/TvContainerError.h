#pragma once
// The one error of the containers: an index outside the live range, an iterator read past the
// end, or storage that cannot be allocated. It carries the integer -1.
#include <exception>

class TvContainerError : public std::exception {
public:
    static constexpr int kCode = -1;
    int Code() const noexcept { return kCode; }
    const char* what() const noexcept override {
        return "container index out of range or storage exhausted";
    }
};
