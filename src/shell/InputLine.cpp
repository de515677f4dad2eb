/*
 * A modal one-line text dialog: the constructor lays out the prompt, the field and the two
 * buttons, wiring them to accept and reject. ask() runs one dialog on the stack and returns the
 * field's text only when it was accepted, nullopt otherwise.
 */
#include "shell/InputLine.h"

#include "ui/Dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace shell {

// Without a parent it takes the active window, so the dialog stays above it; with no window active
// it is top-level.
InputLine::InputLine(const QString &title,
                     const QString &prompt,
                     const QString &text,
                     QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName("inputLine");
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(prompt, this);
    label->setObjectName("prompt");
    layout->addWidget(label);
    m_field = new QLineEdit(text, this);
    m_field->setObjectName("value");
    m_field->setMinimumWidth(360);
    // The buddy lets a mnemonic in the prompt move the focus to the field.
    label->setBuddy(m_field);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton("&Aceptar", this);
    m_ok->setObjectName("ok");
    // As the default button, Enter in the field accepts.
    m_ok->setDefault(true);
    m_cancel = new QPushButton("&Cancelar", this);
    m_cancel->setObjectName("cancel");
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void InputLine::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // std::exchange returns the old flag and sets it, so the fit and centring happen on the first
    // show only.
    if (!std::exchange(m_placed, true))
        ui::fitAndCentre(this);
}

std::optional<QString>
InputLine::ask(const QString &title, const QString &prompt, const QString &text)
{
    InputLine dialog(title, prompt, text);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.field()->text();
}

} // namespace shell
