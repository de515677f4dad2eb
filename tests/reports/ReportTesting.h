#pragma once

// What the report tests share: a GUI application for the fonts (no display), questions over
// what a page recorded, the PDF's text as an independent reader (pdftotext) gives it, and the
// margins stored as the printer definition stores them.

#include "reports/Page.h"
#include "store/TableAccess.h"
#include "support/Process.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

class GuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tst_reports";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QGuiApplication *m_app = nullptr;
};

// The drawn operations of one kind, optionally only those of one colour.
inline std::vector<reports::Drawn>
drawn(const reports::DrawingLog &log, reports::Drawn::Kind kind, const QColor &colour = QColor())
{
    std::vector<reports::Drawn> out;
    for (const reports::Drawn &d : log)
        if (d.kind == kind && (!colour.isValid() || d.colour.rgb() == colour.rgb()))
            out.push_back(d);
    return out;
}

// The texts drawn, in drawing order.
inline std::vector<std::string> texts(const reports::DrawingLog &log)
{
    std::vector<std::string> out;
    for (const reports::Drawn &d : drawn(log, reports::Drawn::Kind::Text))
        out.push_back(d.text.toStdString());
    return out;
}

// The first text drawn that equals `text`; fails the test when there is none.
inline reports::Drawn textDrawn(const reports::DrawingLog &log, const std::string &text)
{
    for (const reports::Drawn &d : drawn(log, reports::Drawn::Kind::Text))
        if (d.text.toStdString() == text)
            return d;
    ADD_FAILURE() << "no text \"" << text << "\" on the page";
    return {};
}

// Stores `text` in record `record` of `Parametr` (field `PARA`) under its lock, as the
// printer definition stores the margins in record 5.
inline void storeParameter(int record, const std::string &text)
{
    auto alias = store::ABREARCHIVO("PARAMETR");
    ASSERT_TRUE(alias);
    store::Table &t = *store::area(*alias);
    ASSERT_TRUE(t.goTo(std::uint32_t(record)));
    ASSERT_TRUE(store::LOCKR(1, -1, *alias));
    ASSERT_TRUE(t.setString(t.fieldIndex("PARA"), text));
    ASSERT_TRUE(store::LOCKR(0, -1, *alias));
    store::CIERRA(*alias);
}

// The PDF's text with its layout, as pdftotext reads it.
inline std::string pdfText(const std::string &file)
{
    const ProcessResult r = runProcess({"/usr/bin/pdftotext", "-layout", file, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// A field of pdfinfo's answer ("Title", "Creator", "Pages", "Page size").
inline std::string pdfInfo(const std::string &file, const std::string &field)
{
    const ProcessResult r = runProcess({"/usr/bin/pdfinfo", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string key = "\n" + field + ":";
    const std::size_t at = ("\n" + r.out).find(key);
    if (at == std::string::npos)
        return {};
    std::size_t from = at + key.size() - 1;
    while (from < r.out.size() && r.out[from] == ' ')
        ++from;
    return r.out.substr(from, r.out.find('\n', from) - from);
}

} // namespace testsupport
