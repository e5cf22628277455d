#pragma once
// Lays the manual out on A4 pages with Pango and writes it as a PDF through Cairo: a title
// page, the contents with links, numbered chapters that each start a page, a bookmark and a
// named destination per heading (so "file.pdf#nameddest=troubleshooting" opens a chapter),
// and page numbers in the footer.
#include <map>
#include <string>
#include <vector>

#include "tools/qst-manual/ManualSource.h"

class ManualWriter {
public:
    ManualWriter(const ManualDocument& document, std::vector<std::string> imageFolders);
    ~ManualWriter();
    ManualWriter(const ManualWriter&) = delete;
    ManualWriter& operator=(const ManualWriter&) = delete;

    // Two passes: the first finds the page of every heading for the contents, the second
    // writes the file. False with a message on a missing picture or a link to no heading.
    bool Write(const std::string& path, std::string& error);

    struct Pass; // one run over the document onto one surface

private:
    bool CheckLinks(std::string& error) const;
    bool RunPass(Pass& pass, std::string& error);

    const ManualDocument& m_document;
    std::vector<std::string> m_imageFolders;
    std::map<std::string, int> m_headingPages;
};
