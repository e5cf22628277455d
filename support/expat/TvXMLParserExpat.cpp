/*
 * Builds the object tree from Expat's callbacks. Parse puts a ParseContext on its own stack and
 * passes it to the handlers as user data: a start tag makes an object through the factory, links
 * it under the innermost open element and pushes it, and an end tag pops it. The first failure is
 * stored in the context and stops Expat, after which the handlers do nothing. Only a fully parsed
 * text leads to OnParseComplete on the root.
 */
#include "support/expat/TvXMLParserExpat.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "support/TvContainerError.h"
#include "support/TvXMLFactory.h"
#include "support/TvXMLObject.h"

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// XML_Parse takes an int length: larger buffers go in pieces of this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 30;

struct ParseContext {
    ParseContext(TvXMLFactory& f, TvXMLObject*& r, bool a) : factory(f), root(r), attributes(a) {}

    TvXMLFactory& factory;
    // Refers to the caller's own pointer, so a partial tree is already in the caller's hands when
    // a later element fails.
    TvXMLObject*& root;
    bool attributes;
    XML_Parser parser = nullptr;
    // Borrowed pointers: the tree under root owns these objects, so a stopped parse has nothing to
    // delete here.
    std::vector<TvXMLObject*> stack; // the open elements, innermost last
    TvStatus status = kTvOK;

    TvXMLObject* Current() const { return stack.empty() ? nullptr : stack.back(); }
    // Expat may still deliver a callback or two after a stop (the end of an empty element
    // whose start failed): they must not reach the objects.
    bool Stopped() const { return TvFailed(status); }

    void Fail(TvStatus failure) {
        status = failure;
        // XML_FALSE makes the stop final instead of resumable; XML_Parse then returns an error and
        // ParseAll gives up.
        XML_StopParser(parser, XML_FALSE);
    }
};

std::unique_ptr<TvXMLAttributes> MakeAttributes(const XML_Char** pairs) {
    auto map = std::make_unique<TvXMLAttributes>();
    // Expat passes names and values in turn, ended by a null: "a", "1", "b", "2", null makes two
    // entries.
    for (const XML_Char** p = pairs; p && p[0] && p[1]; p += 2)
        (*map)[TvStringEx(p[0])] = TvStringEx(p[1]); // a repeated name keeps its last value
    return map;
}

// Links a new object under the current one; the object is deleted unless something owns it.
TvStatus Adopt(ParseContext& ctx, std::unique_ptr<TvXMLObject> object,
               std::unique_ptr<TvXMLAttributes> attributes) {
    // Attributes come before linking, so an object that rejects them is deleted by its unique_ptr
    // and never enters the tree.
    TvStatus status = object->OnAttributes(std::move(attributes));
    if (TvFailed(status))
        return status;
    // The new element is not on the stack yet: with 255 open it becomes the 256th, with 256 open
    // it is refused.
    if (ctx.stack.size() >= TvXMLParser::kMaxDepth)
        return kTvXMLErrTooDeep;
    TvXMLObject* parent = ctx.Current();
    TvXMLObject* raw = object.get();
    if (parent) {
        status = parent->AddChild(raw);
        if (raw->GetParent() == parent)
            object.release(); // the parent owns it now, even when its AddChild failed after
        if (TvFailed(status))
            return status;
    } else {
        // An empty stack means the document element. Expat rejects a second top-level element, so
        // root is set at most once.
        ctx.root = object.release();
    }
    ctx.stack.push_back(raw);
    return kTvOK;
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** pairs) {
    auto& ctx = *static_cast<ParseContext*>(userData);
    if (ctx.Stopped())
        return;
    // Expat is C code that exceptions must not unwind through, so these two kinds become a status.
    try {
        std::unique_ptr<TvXMLAttributes> attributes;
        if (ctx.attributes)
            attributes = MakeAttributes(pairs);
        std::unique_ptr<TvXMLObject> object(ctx.factory.CreateObject(name));
        if (!object) {
            ctx.Fail(kTvXMLErrDeclined);
            return;
        }
        const TvStatus status = Adopt(ctx, std::move(object), std::move(attributes));
        if (TvFailed(status))
            ctx.Fail(status);
    } catch (const std::bad_alloc&) {
        ctx.Fail(kTvErrOutOfMemory);
    } catch (const TvContainerError&) {
        ctx.Fail(kTvErrOutOfMemory);
    }
}

void XMLCALL OnEndElement(void* userData, const XML_Char*) {
    auto& ctx = *static_cast<ParseContext*>(userData);
    if (ctx.Stopped() || ctx.stack.empty())
        return;
    TvXMLObject* closed = ctx.stack.back();
    ctx.stack.pop_back();
    closed->OnEndElement();
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length) {
    auto& ctx = *static_cast<ParseContext*>(userData);
    if (ctx.Stopped())
        return;
    if (TvXMLObject* current = ctx.Current(); current && length > 0)
        current->OnCharacterData(text, static_cast<std::uint32_t>(length));
}

bool ParseAll(XML_Parser parser, const char* text, std::size_t length) {
    // The body runs once even for length 0, so Expat gets its final call and can report the
    // missing root element. A 2.5 GiB text goes in as 1, 1 and 0.5 GiB, with only the last piece
    // marked final.
    do {
        const std::size_t piece = length < kPieceSize ? length : kPieceSize;
        const bool last = piece == length;
        if (XML_Parse(parser, text, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
            return false;
        text += piece;
        length -= piece;
    } while (length > 0);
    return true;
}

} // namespace

void TvXMLParserExpat::Install() {
    TvXMLParser::Install(&TvXMLParserExpat::Parse);
}

TvStatus TvXMLParserExpat::Parse(const char* text, std::size_t length, TvXMLFactory& factory,
                                 TvXMLObject*& root, bool characterData, bool attributes) {
    root = nullptr;
    ParseContext ctx(factory, root, attributes);
    ParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser)
        return kTvErrOutOfMemory;
    ctx.parser = parser.get();
    XML_SetUserData(ctx.parser, &ctx);
    XML_SetElementHandler(ctx.parser, OnStartElement, OnEndElement);
    if (characterData)
        XML_SetCharacterDataHandler(ctx.parser, OnCharacterData);

    // Null text is parsed as an empty document, which ends as kTvFileErrNotWellFormed.
    if (!ParseAll(ctx.parser, text ? text : "", text ? length : 0)) {
        // A callback's own failure says more than Expat's "aborted".
        return TvFailed(ctx.status) ? ctx.status : kTvFileErrNotWellFormed;
    }
    if (root)
        (void)root->OnParseComplete();
    return ctx.status;
}
