#pragma once

#include "core/Messages.h"
#include "ui/Dialog.h"

#include <QDialog>
#include <QFont>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace ui {
class EditField;
}

namespace shell {

// The box of QORMSG: sized to its text, centred on the screen, the pointer on its first
// button. Texts are wrapped at 70 characters; a text taller than 400 pixels scrolls
// vertically, one wider than 500 pixels scrolls both ways.
class MessageBox : public QDialog
{
    Q_OBJECT
public:
    MessageBox(const QString &kind,
               const QString &text,
               const QString &caption,
               const QString &help,
               QWidget *parent = nullptr);

    // One of "NY", "YN", "AL", "IN", "ST".
    static bool isKnownKind(const QString &kind);
    static QString defaultCaption(const QString &kind);
    // Lines of at most `width` characters, broken at blanks where possible, "\r\n" kept as
    // line breaks, trailing blanks dropped.
    static QStringList wrap(const QString &text, int width = 70);
    // The system font at a character height of 14 pixels.
    static QFont boxFont();

    QPlainTextEdit *textBox() const { return m_text; }
    QLabel *iconLabel() const { return m_icon; }
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    // The button pressed (1 or 2), 0 when the box was closed without one.
    int pressed() const { return m_pressed; }
    // True for "&Si"; closing without a button (Escape, the close box) answers "No".
    bool answer() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_kind;
    QString m_help;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_icon = nullptr;
    QList<QPushButton *> m_buttons;
    int m_pressed = 0;
    bool m_placed = false;
};

// The one-value question of PREGUNTA (template "PREGUNTA"): the question in grey Courier
// New, the value in control 2, the accept button 151. There is no cancel: however the box
// closes, the value the field holds is the answer.
class Question : public ui::Dialog
{
    Q_OBJECT
public:
    Question(const QString &question,
             const core::PromptValue &value,
             const QString &mask,
             const QString &caption,
             const QString &help,
             QWidget *parent = nullptr);

    // Runs the question and gives the answer.
    core::PromptValue ask();
    ui::EditField *field() const { return m_field; }
    QTextEdit *questionBox() const { return m_question; }

private:
    core::PromptValue m_value;
    ui::EditField *m_field = nullptr;
    QTextEdit *m_question = nullptr;
    bool m_numberAsText = false;
};

// The real message boxes, installed by the program's main.
class MessageBoxes : public core::Messages
{
public:
    // The support address ERRSIS asks to write to comes from the settings, key
    // "Soporte/Correo" of the program's settings file, unless given here.
    explicit MessageBoxes(QString supportAddress = {});

    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &caption,
                const std::string &help) override;
    void error(const std::string &text, const std::string &help) override;
    void errsis(const std::string &text, const std::string &help) override;
    core::PromptValue pregunta(const std::string &question,
                               const core::PromptValue &value,
                               const std::string &mask,
                               const std::string &caption,
                               const std::string &help) override;

    const QString &supportAddress() const { return m_supportAddress; }
    static QString configuredSupportAddress();

private:
    QString m_supportAddress;
};

} // namespace shell
