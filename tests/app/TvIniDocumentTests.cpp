/*
 * Checks that editing an ini text in memory changes only the lines concerned, and that lookups and
 * edits both use the first match, ignoring case.
 */
#include <gtest/gtest.h>

#include "app/TvIniDocument.h"

namespace {

TEST(TvIniDocument, KeepsWindowsLineEndsAndUntouchedBytes) {
    TvIniDocument doc = TvIniDocument::Parse("[Device]\r\nPref_InPort=A\r\n\r\n[Other]\r\nx=1");
    ASSERT_TRUE(doc.Set("Device", "Pref_OutPort", "B"));
    ASSERT_TRUE(doc.Set("New", "k", "v"));
    // The unterminated "x=1" gets a plain \n, while added lines take the file's \r\n.
    EXPECT_EQ(doc.Serialize(), "[Device]\r\nPref_InPort=A\r\nPref_OutPort=B\r\n\r\n[Other]\r\nx=1\n"
                               "\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(doc.Find("other", "X").value_or("?"), "1");
}

TEST(TvIniDocument, FirstSectionAndFirstKeyWin) {
    TvIniDocument doc = TvIniDocument::Parse("k=outside\n[S]\nk=1\nk=2\n[s]\nk=3\nj=4\n");
    EXPECT_EQ(doc.Find("S", "k").value_or("?"), "1");
    EXPECT_FALSE(doc.Find("S", "j")); // only the first section of a name is read
    ASSERT_TRUE(doc.Set("s", "K", "9"));
    // Set replaces the whole line, including the key's spelling.
    EXPECT_EQ(doc.Serialize(), "k=outside\n[S]\nK=9\nk=2\n[s]\nk=3\nj=4\n");
}

} // namespace
