#pragma once
// Makes the object of an XML element by its name. This base makes a plain TvXMLObject for every
// name; derived factories make their own classes and decline names they do not know.
class TvXMLObject;

class TvXMLFactory {
public:
    TvXMLFactory() = default;
    TvXMLFactory(const TvXMLFactory&) = delete;
    TvXMLFactory& operator=(const TvXMLFactory&) = delete;
    virtual ~TvXMLFactory() = default;

    // A new object the caller owns, or null to decline the element.
    virtual TvXMLObject* CreateObject(const char* elementName);
};
