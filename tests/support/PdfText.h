#pragma once

// A PDF's text as an independent reader (pdftotext) gives it, for tests that compare it with
// what a page should say whatever the spacing of its columns.

#include "support/Process.h"

#include <string>

namespace testsupport {

// Every run of blanks made one.
inline std::string squeezed(const std::string &text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out.push_back(c);
    return out;
}

// The text of `file` with its layout, blanks squeezed; why not, when pdftotext fails.
inline std::string squeezedPdfText(const std::string &file)
{
    const ProcessResult r = runProcess({"/usr/bin/pdftotext", "-layout", file, "-"});
    if (r.exitCode != 0)
        return "pdftotext failed: " + r.err;
    return squeezed(r.out);
}

} // namespace testsupport
