/*
 * Accepts every element name by ignoring it and returning a plain node.
 */
#include "support/TvXMLFactory.h"

#include "support/TvXMLObject.h"

TvXMLObject* TvXMLFactory::CreateObject(const char*) {
    return new TvXMLObject();
}
