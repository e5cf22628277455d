#include "support/TvStringBox.h"

#include "support/TvVersion.h"

TvStatus TvStringBox::OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) {
    if (const TvStringEx* name = GetAttribute(attributes.get(), "Name"))
        m_name = *name;
    if (const TvStringEx* version = GetAttribute(attributes.get(), "Version")) {
        // A version that is not a number would sort the file arbitrarily: refuse the file.
        const char first = version->CStr()[0];
        if (first < '0' || first > '9')
            return kTvErrBadArgument;
        m_version = ParseVersion(version->CStr());
    }
    return TvXMLObject::OnAttributes(std::move(attributes));
}
