#pragma once
// Root element of a string file: <TvStringBox Name="..." Version="1.30">, holding groups.
#include <cstdint>

#include "support/TvXMLObject.h"

class TvStringBox : public TvXMLObject {
public:
    static constexpr const char* kElementName = "TvStringBox";

    [[nodiscard]] TvStatus OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) override;
    const char* GetClassName() const override { return kElementName; }

    const TvStringEx& GetName() const { return m_name; }
    // Packed version number, 0 without the attribute. A "Version" that does not start with a
    // digit fails the element with kTvErrBadArgument.
    std::uint32_t GetVersion() const { return m_version; }

private:
    TvStringEx m_name;
    std::uint32_t m_version = 0;
};
