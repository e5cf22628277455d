/*
 * Reads a group's code and name from its attributes first, because the final std::move hands the
 * attributes to the base class.
 */
#include "support/TvStringGroup.h"

#include "support/TvStringManager.h"

TvStatus TvStringGroup::OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) {
    const TvStringEx* id = GetAttribute(attributes.get(), "ID");
    if (!id || id->IsEmpty())
        return kTvErrBadArgument;
    m_code = ParseID(*id);
    if (const TvStringEx* name = GetAttribute(attributes.get(), "Name"))
        m_name = *name;
    return TvXMLObject::OnAttributes(std::move(attributes));
}
