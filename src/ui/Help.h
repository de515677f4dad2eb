#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace ui {

// The topic F1 opens where nothing more precise is given.
inline const QString kDefaultHelpTopic = QStringLiteral("IX1V");

// The pages are HTML files under resources/help, one per topic id, built into the program.
bool hasHelpTopic(const QString &topic);
QStringList helpTopics();
// The page of `topic`; the default topic's page when there is none for it.
QString helpPage(const QString &topic);

// The help window: one at a time, reused by the next F1. It belongs to the modal dialog
// that is open when it is asked for, so the user can read it while that dialog waits.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // Opens (or brings forward) the window on `topic`.
    static HelpWindow *showTopic(const QString &topic);
    // The window now open, or nullptr.
    static HelpWindow *current();

    QString topic() const { return m_topic; }
    QTextBrowser *browser() const { return m_browser; }

private:
    explicit HelpWindow(QWidget *parent);
    void open(const QString &topic);

    QTextBrowser *m_browser = nullptr;
    QString m_topic;
};

// F1: opens `topic` (the default topic when empty).
void showHelp(const QString &topic);

} // namespace ui
