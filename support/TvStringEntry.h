#pragma once
// <TvStringEntry ID="SAVe" Encoded="0" eng="..." deu="...">: one text in several languages,
// one attribute per language named by its three-letter code.
#include <cstdint>

#include "support/TvXMLObject.h"

class TvStringEntry : public TvXMLObject {
public:
    static constexpr const char* kElementName = "TvStringEntry";

    // Fails with kTvErrBadArgument when "ID" is missing or empty.
    [[nodiscard]] TvStatus OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) override;
    const char* GetClassName() const override { return kElementName; }
    virtual std::uint32_t GetID() const { return m_code; }

    bool IsEncoded() const { return m_encoded != 0; }
    // The text stored for a packed language code, or null.
    const TvStringEx* GetText(std::uint32_t language) const;
    const TvMap<std::uint32_t, TvStringEx>& GetTexts() const { return m_texts; }

private:
    std::uint8_t m_encoded = 0;
    std::uint32_t m_code = 0;
    TvMap<std::uint32_t, TvStringEx> m_texts;
};
