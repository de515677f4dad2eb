#include "shell/MainWindow.h"

#include <QLabel>

namespace shell {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName("mainWindow");
    setWindowTitle("Zarvendo");
    auto *label = new QLabel("Zarvendo", this);
    label->setObjectName("programName");
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(28);
    font.setBold(true);
    label->setFont(font);
    setCentralWidget(label);
    resize(800, 600);
}

} // namespace shell
