#pragma once

#include <QMainWindow>
#include <QMap>
#include <QMdiArea>
#include <QPixmap>

#include <functional>
#include <string>

class QLabel;
class QMenuBar;
class QToolBar;

namespace shell {

// The client area: the installation's background picture stretched over it at every paint.
class Backdrop : public QMdiArea
{
    Q_OBJECT
public:
    explicit Backdrop(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// The multiple-document main window: title, menu, toolbar, status bar, background picture and
// the session's hot keys. It is the session's OWNDPRIN while it lives; closing it runs
// FINSISTEMA. On its first display it runs the start-up: room for the open files, the check
// of the data files and the first-run guidance.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up runs on the first display unless turned off (tests of the window alone).
    void setStartupOnShow(bool on) { m_startupOnShow = on; }
    // "Zarvendo <VERSION> para: "<club>" corriendo en: <folder>".
    static QString titleText();
    void refreshTitle();

    Backdrop *backdrop() const { return m_backdrop; }
    QToolBar *toolBar() const { return m_toolBar; }
    // The menu entry a hot key (Qt::Key_F6, Key_F11, Key_F12) opens, or nullptr.
    QAction *hotKeyAction(int key) const { return m_hotKeys.value(key); }
    // The status bar's credit line.
    static QString creditLine();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend QMenuBar *MENUPRIN(MainWindow *window, const QString &title);
    QAction *
    addEntry(QMenu *menu, const QString &text, const QString &prompt, std::function<void()> action);
    void buildToolBar();
    void buildStatusBar();
    void firstDisplay();

    Backdrop *m_backdrop = nullptr;
    QToolBar *m_toolBar = nullptr;
    QLabel *m_insertIndicator = nullptr;
    QMap<int, QAction *> m_hotKeys;
    QMap<int, std::function<void(const std::string &)>> m_hotKeyEntries;
    bool m_startupOnShow = true;
    bool m_shown = false;
    bool m_overwrite = false;
};

// Builds the main menu of `window` (the title is not used).
QMenuBar *MENUPRIN(MainWindow *window, const QString &title = {});

} // namespace shell
