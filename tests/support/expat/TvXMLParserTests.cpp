/*
 * Feeds small documents to the XML parser through its Expat back end and checks the status, the
 * object tree and the order of the callbacks. ProbeFactory makes a ProbeObject for the element
 * names it accepts, and the probes write to the fixture's one log, which tests compare with the
 * order they expect. Parse keeps the root it gets back in m_root, so a test can look at the tree
 * until the next Parse deletes it. The back end is process-wide state: SetUp installs it before
 * each fixture test, and the test that removes it puts it back.
 */
#include "support/TvXMLParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/TempFolder.h"
#include "support/TvContainerError.h"
#include "support/TvFile.h"
#include "support/TvXMLFactory.h"
#include "support/TvXMLObject.h"
#include "support/expat/TvXMLParserExpat.h"

namespace {

using Log = std::vector<std::string>;

// Records what the parser tells it; fails its attributes when it has fail="1".
class ProbeObject : public TvXMLObject {
public:
    ProbeObject(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    // Deletions are logged so that a test can see a refused object go; the log must therefore
    // outlive the probes.
    ~ProbeObject() override { m_log.push_back("delete " + m_name); }

    // Reads what it needs before the map is moved into the base class. m_a is a copy, so it does
    // not depend on the map afterwards. An attribute fail='1' returns an error, which the parser
    // answers by deleting this object.
    TvStatus OnAttributes(std::unique_ptr<TvXMLAttributes> attributes) override {
        m_hadMap = attributes != nullptr;
        if (const TvStringEx* a = GetAttribute(attributes.get(), "a"))
            m_a = std::string(a->View());
        if (const TvStringEx* fail = GetAttribute(attributes.get(), "fail"); fail && fail->ToBool())
            return kTvErrBadArgument;
        return TvXMLObject::OnAttributes(std::move(attributes));
    }
    void OnEndElement() override { m_log.push_back("end " + m_name); }
    TvStatus OnParseComplete() override {
        m_log.push_back("complete " + m_name);
        return TvXMLObject::OnParseComplete();
    }
    // Appends, because Expat may deliver one run of text in several calls, and text on both sides
    // of a child arrives in parts.
    void OnCharacterData(const char* text, std::uint32_t length) override {
        m_text.append(text, length);
    }
    const char* GetClassName() const override { return m_name.c_str(); }

    std::string m_name;
    Log& m_log;
    bool m_hadMap = false;
    std::string m_a;
    std::string m_text;
};

// Makes a probe for every name except "bad".
class ProbeFactory : public TvXMLFactory {
public:
    explicit ProbeFactory(Log& log) : m_log(log) {}
    // A null return declines the element and ends the parse with kTvXMLErrDeclined. Otherwise the
    // raw pointer passes to the caller: the parser deletes a refused object, and a linked one goes
    // with its tree.
    TvXMLObject* CreateObject(const char* name) override {
        if (std::string(name) == "bad")
            return nullptr;
        return new ProbeObject(name, m_log);
    }

private:
    Log& m_log;
};

class TvXMLParserTest : public ::testing::Test {
protected:
    void SetUp() override { TvXMLParserExpat::Install(); }

    // Takes the root even when the parse fails, since a partial tree is handed out too and has to
    // be deleted.
    TvStatus Parse(const std::string& text, bool characterData = false, bool attributes = true) {
        m_root.reset();
        TvXMLObject* root = nullptr;
        const TvStatus status = TvXMLParser::ParseBuffer(text.data(), text.size(), m_factory, root,
                                                         characterData, attributes);
        m_root.reset(root);
        return status;
    }
    // The cast holds because m_factory creates nothing but ProbeObject.
    ProbeObject* Root() const { return static_cast<ProbeObject*>(m_root.get()); }
    ProbeObject* Child(const TvXMLObject* parent, std::uint32_t i) const {
        return static_cast<ProbeObject*>(parent->GetChild(i));
    }

    // Declared first so that it is destroyed last: deleting m_root runs probe destructors that
    // still write to the log.
    Log m_log;
    ProbeFactory m_factory{m_log};
    std::unique_ptr<TvXMLObject> m_root;
};

TEST_F(TvXMLParserTest, FailuresAndWhatTheyLeave) {
    struct Case {
        const char* name;
        const char* text;
        TvStatus status;
        bool hasRoot;
        std::uint32_t rootChildren;
    };
    // rootChildren counts the children linked before the failure. With a child declined inside, a
    // and b are linked, bad is declined and c is never reached, which gives 2. In the last case b
    // is refused after a was linked, which gives 1.
    const Case kCases[] = {
        {"empty buffer", "", kTvFileErrNotWellFormed, false, 0},
        {"not XML", "hello", kTvFileErrNotWellFormed, false, 0},
        {"truncated", "<r><a/><b", kTvFileErrNotWellFormed, true, 1},
        {"duplicate attribute", "<r a='1' a='2'/>", kTvFileErrNotWellFormed, false, 0},
        {"declined root", "<bad/>", kTvXMLErrDeclined, false, 0},
        {"declined inside", "<r><a/><b/><bad/><c/></r>", kTvXMLErrDeclined, true, 2},
        {"root refuses attributes", "<r fail='1'><a/></r>", kTvErrBadArgument, false, 0},
        {"child refuses attributes", "<r><a/><b fail='1'/><c/></r>", kTvErrBadArgument, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Parse deletes the previous case's tree after this clear, so the log may begin with old
        // delete lines. The checks below look at the last entry and at other events, which these
        // lines do not disturb.
        m_log.clear();
        EXPECT_EQ(Parse(c.text), c.status);
        ASSERT_EQ(m_root != nullptr, c.hasRoot);
        if (m_root) {
            EXPECT_EQ(m_root->GetChildCount(), c.rootChildren);
        }
        // A refused object is deleted at once, not left to leak.
        if (c.status == kTvErrBadArgument) {
            EXPECT_EQ(m_log.back(), c.hasRoot ? "delete b" : "delete r");
        }
        // Nothing is completed, and no open element hears an end that is not its own.
        for (const char* never : {"complete r", "end r"})
            EXPECT_EQ(std::count(m_log.begin(), m_log.end(), std::string(never)), 0) << never;
    }
}

TEST_F(TvXMLParserTest, BuildsTheTreeAndCompletesParentsBeforeChildren) {
    ASSERT_EQ(Parse("<?xml version='1.0'?><r a='x'><a><b/></a><c a='&lt;&#xE9;'/></r>"), kTvOK);
    EXPECT_EQ(Root()->m_a, "x");
    ASSERT_EQ(Root()->GetChildCount(), 2u);
    EXPECT_EQ(Child(Root(), 0)->GetParent(), Root());
    EXPECT_EQ(Child(Child(Root(), 0), 0)->m_name, "b");
    // The named entity becomes one plain character, and code point E9 becomes its two UTF-8 bytes,
    // C3 and A9.
    EXPECT_EQ(Child(Root(), 1)->m_a, "<\xC3\xA9");
    EXPECT_EQ(Root()->GetParent(), nullptr);
    // Ends come innermost first. Completion starts once the root has ended and goes down from it
    // in document order. No delete lines appear, because m_root still holds the tree.
    const Log expected = {"end b",      "end a",      "end c",      "end r",
                          "complete r", "complete a", "complete b", "complete c"};
    EXPECT_EQ(m_log, expected);
    EXPECT_THROW(Root()->GetChild(2), TvContainerError);
}

TEST_F(TvXMLParserTest, CharacterDataAndAttributesOnlyWhenAskedFor) {
    const std::string doc = "<r a='1'>one<a>two</a>three</r>";
    ASSERT_EQ(Parse(doc, false, true), kTvOK);
    EXPECT_EQ(Root()->m_text, "");
    EXPECT_TRUE(Root()->m_hadMap);
    // The same document with the two switches swapped: r receives its own text from both sides of
    // the child, without the child's.
    ASSERT_EQ(Parse(doc, true, false), kTvOK);
    EXPECT_EQ(Root()->m_text, "onethree");
    EXPECT_EQ(Child(Root(), 0)->m_text, "two");
    EXPECT_FALSE(Root()->m_hadMap);
    EXPECT_EQ(Root()->m_a, "");
}

TEST_F(TvXMLParserTest, DeepNestingIsRefusedBeforeItCanExhaustTheStack) {
    std::string deep;
    for (std::uint32_t i = 0; i < 100000; ++i)
        deep += "<a>";
    // None of the tags is closed, so a depth error instead of kTvFileErrNotWellFormed shows that
    // the limit stops the parse before the input runs out.
    EXPECT_EQ(Parse(deep), kTvXMLErrTooDeep);
    ASSERT_NE(m_root, nullptr);
    m_log.clear();
    m_root.reset();
    // One delete line per object: the partial tree is exactly kMaxDepth deep. The document below,
    // of just that depth, must still parse.
    EXPECT_EQ(m_log.size(), TvXMLParser::kMaxDepth);

    std::string allowed;
    for (std::uint32_t i = 0; i < TvXMLParser::kMaxDepth; ++i)
        allowed += "<a>";
    for (std::uint32_t i = 0; i < TvXMLParser::kMaxDepth; ++i)
        allowed += "</a>";
    EXPECT_EQ(Parse(allowed), kTvOK);
}

TEST_F(TvXMLParserTest, ParseFileReadsTheWholeFile) {
    TvXMLObject* root = nullptr;
    EXPECT_EQ(TvXMLParser::ParseFile(nullptr, m_factory, root, false, true), kTvFileErrBadName);
    EXPECT_EQ(root, nullptr);

    const TempFolder temp("qst-xml");
    const std::string path = temp / "file.xml";
    std::ofstream(path) << "<r a='file'><a/></r>";
    TvFile file(TvStringEx(path.c_str()));
    ASSERT_EQ(file.Open(true, 0, false, false), kTvOK);
    EXPECT_EQ(TvXMLParser::ParseFile(&file, m_factory, root, false, true), kTvOK);
    // m_root owns the tree from here. root stays a plain pointer, and the failing call below has
    // to overwrite it with null.
    m_root.reset(root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Root()->m_a, "file");
    EXPECT_EQ(root->GetChildCount(), 1u);

    // Opened past its start, the file no longer holds as many bytes as its size.
    TvFile shifted(TvStringEx(path.c_str()));
    ASSERT_EQ(shifted.Open(true, 0, false, false), kTvOK);
    // The file has 20 bytes. After skipping 3 only 17 can be read, which must give a read error
    // and not a parse of the shortened text.
    ASSERT_EQ(shifted.Seek(3, kTvSeekBegin), kTvOK);
    EXPECT_EQ(TvXMLParser::ParseFile(&shifted, m_factory, root, false, true), kTvFileErrReadFault);
    EXPECT_EQ(root, nullptr);
}

TEST_F(TvXMLParserTest, WithoutABackEndEveryParseFails) {
    TvXMLParser::Install(nullptr);
    EXPECT_EQ(Parse("<r/>"), kTvXMLErrNoParser);
    EXPECT_EQ(m_root, nullptr);
    // Put back at once, and the second parse shows that installing again is enough to recover.
    TvXMLParserExpat::Install();
    EXPECT_EQ(Parse("<r/>"), kTvOK);
}

TEST(TvXMLObject, WriteNeedsASinkAndAttributesNeedAMap) {
    TvXMLObject object;
    EXPECT_EQ(object.Write(nullptr, 0), kTvErrBadArgument);
    EXPECT_EQ(object.GetClassName(), nullptr);
    EXPECT_FALSE(object.IsA("r"));
    EXPECT_EQ(TvXMLObject::GetAttribute(nullptr, "a"), nullptr);
    TvXMLAttributes map;
    map[TvStringEx("Name")] = TvStringEx("v");
    EXPECT_EQ(TvXMLObject::GetAttribute(&map, "name"), nullptr) << "names are case-sensitive";
    ASSERT_NE(TvXMLObject::GetAttribute(&map, "Name"), nullptr);
}

} // namespace
