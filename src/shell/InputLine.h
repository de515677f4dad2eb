#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace shell {

// The one-line input dialog: a prompt, the text to edit, "&Aceptar" and "&Cancelar" (the
// program speaks Spanish everywhere). The edited text comes back only on "&Aceptar".
class InputLine : public QDialog
{
    Q_OBJECT
public:
    InputLine(const QString &title,
              const QString &prompt,
              const QString &text,
              QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    static std::optional<QString>
    ask(const QString &title, const QString &prompt, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
    QLineEdit *m_field = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace shell
