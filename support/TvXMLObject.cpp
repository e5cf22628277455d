/*
 * Keeps the tree of parsed elements: a node owns its children through raw pointers and holds a
 * plain back pointer to its parent. Destruction, the completion notice and writing recurse through
 * the child lists, so one call at the root reaches the whole tree.
 */
#include "support/TvXMLObject.h"

#include <cstring>

TvXMLObject::~TvXMLObject() {
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
        delete m_children.GetAt(i);
}

TvStatus TvXMLObject::AddChild(TvXMLObject* child) {
    if (!child)
        return kTvErrBadArgument;
    m_children.Add(child);
    // Set only after the append: the Expat back end compares GetParent with the parent to learn
    // whether ownership has passed.
    child->m_parent = this;
    return kTvOK;
}

TvStatus TvXMLObject::OnParseComplete() {
    // A child's failure is dropped so that its siblings still hear of the end.
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i)
        (void)m_children.GetAt(i)->OnParseComplete();
    return kTvOK;
}

TvStatus TvXMLObject::OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) {
    attributes.reset();
    return kTvOK;
}

void TvXMLObject::OnCharacterData(const char*, std::uint32_t) {}

TvStatus TvXMLObject::Write(ITvFile* sink, std::uint32_t depth) {
    if (!sink)
        return kTvErrBadArgument;
    for (std::uint32_t i = 0; i < m_children.GetCount(); ++i) {
        const TvStatus status = m_children.GetAt(i)->Write(sink, depth + 1);
        if (TvFailed(status))
            return status;
    }
    return kTvOK;
}

bool TvXMLObject::IsA(const char* name) const {
    const char* own = GetClassName();
    return own && name && std::strcmp(own, name) == 0;
}

const TvStringEx* TvXMLObject::GetAttribute(const TvXMLAttributes* attributes, const char* name) {
    if (!attributes || !name)
        return nullptr;
    const auto* node = attributes->Lookup(TvStringEx(name));
    return node ? &node->value : nullptr;
}
