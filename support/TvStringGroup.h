#pragma once
// <TvStringGroup ID="DIAL" Name="...">: the entries of one group code.
#include <cstdint>

#include "support/TvXMLObject.h"

class TvStringGroup : public TvXMLObject {
public:
    static constexpr const char* kElementName = "TvStringGroup";

    // Fails with kTvErrBadArgument when "ID" is missing or empty.
    [[nodiscard]] TvStatus OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) override;
    const char* GetClassName() const override { return kElementName; }

    std::uint32_t GetGroupCode() const { return m_code; }
    const TvStringEx& GetName() const { return m_name; }

private:
    std::uint32_t m_code = 0;
    TvStringEx m_name;
};
