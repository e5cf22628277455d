/*
 * Compares the element name with the kElementName of each known class, case included, and returns
 * a new object the caller must own; null and unmatched names give null.
 */
#include "support/TvStringFactory.h"

#include <cstring>

#include "support/TvStringBox.h"
#include "support/TvStringEntry.h"
#include "support/TvStringGroup.h"

TvXMLObject* TvStringFactory::CreateObject(const char* elementName) {
    if (!elementName)
        return nullptr;
    if (std::strcmp(elementName, TvStringEntry::kElementName) == 0)
        return new TvStringEntry();
    if (std::strcmp(elementName, TvStringGroup::kElementName) == 0)
        return new TvStringGroup();
    if (std::strcmp(elementName, TvStringBox::kElementName) == 0)
        return new TvStringBox();
    return nullptr;
}
