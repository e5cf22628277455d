/*
 * Collects the translations of one entry from its XML attributes into a map that GetText searches
 * by packed language code.
 */
#include "support/TvStringEntry.h"

#include "support/TvStringManager.h"

TvStatus TvStringEntry::OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) {
    const TvStringEx* id = GetAttribute(attributes.get(), "ID");
    if (!id || id->IsEmpty())
        return kTvErrBadArgument;
    m_code = ParseID(*id);
    if (const TvStringEx* encoded = GetAttribute(attributes.get(), "Encoded"))
        m_encoded = encoded->ToBool() ? 1 : 0;
    // An attribute counts as a language by its name's three bytes alone, which keeps "ID" and
    // "Encoded" out.
    for (auto* n = attributes->GetFirst(); n; n = attributes->GetNext(n)) {
        if (n->key.GetByteLength() == 3)
            m_texts[TvPackLanguage(n->key.CStr())] = n->value;
    }
    // Comes last, because id and the nodes read above belong to the attributes given away here.
    return TvXMLObject::OnAttributes(std::move(attributes));
}

const TvStringEx* TvStringEntry::GetText(std::uint32_t language) const {
    const auto* node = m_texts.Lookup(language);
    return node ? &node->value : nullptr;
}
