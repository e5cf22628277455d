#pragma once
// Makes the elements of a string file and declines every other element name.
#include "support/TvXMLFactory.h"

class TvStringFactory : public TvXMLFactory {
public:
    TvXMLObject* CreateObject(const char* elementName) override;
};
