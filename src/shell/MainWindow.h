#pragma once

#include <QMainWindow>

namespace shell {

// Placeholder window shown until the real main window (menu, toolbar, status bar)
// exists: it only carries the program's name.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace shell
