/*
 * Serves help pages from the ":/help" resource folder and shows them in one shared, non-modal help
 * window. A topic is a file name without ".html", and an unknown or empty topic falls back to
 * kDefaultHelpTopic. showTopic keeps a single window in g_window and rebuilds it under whichever
 * modal widget is active now. Links inside a page reopen the same window on the linked topic
 * instead of being followed by the browser. initResources is called before any lookup that may be
 * the first to run.
 */
#include "ui/Help.h"

#include "ui/Bitmaps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ui {

namespace {

// QPointer turns null when the window deletes itself on close, so a closed window is rebuilt on
// the next request.
QPointer<HelpWindow> g_window;

QString pagePath(const QString &topic)
{
    return ":/help/" + topic + ".html";
}

} // namespace

bool hasHelpTopic(const QString &topic)
{
    initResources();
    return !topic.isEmpty() && QFile::exists(pagePath(topic));
}

QStringList helpTopics()
{
    initResources();
    QStringList topics;
    for (const QString &file : QDir(":/help").entryList({"*.html"}, QDir::Files, QDir::Name))
        topics << file.chopped(5);
    return topics;
}

QString helpPage(const QString &topic)
{
    QFile file(pagePath(hasHelpTopic(topic) ? topic : kDefaultHelpTopic));
    // Returns an empty page when even the fallback topic cannot be read.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("helpWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Ayuda de Zarvendo");
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName("helpBrowser");
    // The browser never follows links itself; the handler maps a link to "x.html" onto topic "x"
    // and reopens this window on it.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        QString target = url.fileName();
        if (target.endsWith(".html"))
            target.chop(5);
        open(target);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 520);
}

void HelpWindow::open(const QString &topic)
{
    m_topic = hasHelpTopic(topic) ? topic : kDefaultHelpTopic;
    m_browser->setHtml(helpPage(m_topic));
    setWindowTitle("Ayuda de Zarvendo - " + m_topic);
}

HelpWindow *HelpWindow::current()
{
    return g_window.data();
}

HelpWindow *HelpWindow::showTopic(const QString &topic)
{
    initResources();
    // A window that belongs to another modal dialog than the one now open would be blocked
    // by it: start again under the right one.
    QWidget *owner = QApplication::activeModalWidget();
    if (g_window && g_window->parentWidget() != owner) {
        g_window->close();
        g_window = nullptr;
    }
    if (!g_window)
        g_window = new HelpWindow(owner);
    // An empty topic opens the default page; open also falls back to it for a topic with no page.
    g_window->open(topic.isEmpty() ? kDefaultHelpTopic : topic);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

void showHelp(const QString &topic)
{
    HelpWindow::showTopic(topic);
}

} // namespace ui
