#pragma once
// One element of an XML document read through TvXMLParser: a factory chooses the class by the
// element's name; the object receives the element's attributes once, owns the objects of its
// child elements in document order, and hears when its element ends and when the whole document
// has been read.
#include <cstdint>
#include <memory>

#include "support/TvArray.h"
#include "support/TvMap.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class ITvFile;

// Attribute name to value; names compare case-sensitively.
using TvXMLAttributes = TvMap<TvStringEx, TvStringEx>;

class TvXMLObject {
public:
    static constexpr std::uint32_t kChildGrowBy = 8;

    TvXMLObject() = default;
    TvXMLObject(const TvXMLObject&) = delete;
    TvXMLObject& operator=(const TvXMLObject&) = delete;
    // Deletes the children in order.
    virtual ~TvXMLObject();

    // Takes ownership of child and appends it.
    [[nodiscard]] virtual TvStatus AddChild(TvXMLObject* child);
    virtual void OnEndElement() {}
    // Runs on this object, then on every child in order (parents before children).
    virtual TvStatus OnParseComplete();
    // attributes is null when the parse was asked for no attributes. Overrides read what they
    // need and may fail with a negative status, which stops the parse.
    [[nodiscard]] virtual TvStatus OnAttributes(std::unique_ptr<TvXMLAttributes> attributes);
    // Text of the element, possibly in several pieces; only when character data was asked for.
    virtual void OnCharacterData(const char* text, std::uint32_t length);
    // The element name of a derived class; null for this base.
    virtual const char* GetClassName() const { return nullptr; }
    // Nothing in this program writes XML: a null sink is refused, otherwise the children write.
    [[nodiscard]] virtual TvStatus Write(ITvFile* sink, std::uint32_t depth);

    TvXMLObject* GetParent() const { return m_parent; }
    std::uint32_t GetChildCount() const { return m_children.GetCount(); }
    // Throws TvContainerError for an index outside the list.
    TvXMLObject* GetChild(std::uint32_t i) const { return m_children.GetAt(i); }
    // True when the class name is name (a base object matches nothing).
    bool IsA(const char* name) const;

    // The value of the attribute name, or null when the map is null or lacks it.
    static const TvStringEx* GetAttribute(const TvXMLAttributes* attributes, const char* name);

private:
    TvXMLObject* m_parent = nullptr;
    TvArray<TvXMLObject*> m_children{kChildGrowBy};
};
