#pragma once

#include "ui/widgets/panelstyle.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QStringList>

class QLabel;

namespace tavelo {

// The list of the window's keyboard shortcuts in four sections (file, edit, navigation, view).
// Keys are written as the platform writes them (Ctrl on Linux, ⌘ on macOS). It only displays:
// the keys themselves are the window's commands.
class KeyboardHelpDialog : public QDialog
{
    Q_OBJECT

public:
    // Wide enough for the longest row (Ctrl+Shift+Z next to its text) in both languages.
    static constexpr int kWidth = 560;

    struct Shortcut
    {
        // The action's text under "keyboardHelp.shortcuts.".
        QString action;
        // One key combination; several are alternatives shown in one cap ("Del / Backspace").
        QList<QKeySequence> keys;
    };
    struct Section
    {
        // The heading under "keyboardHelp.sections.".
        QString name;
        QList<Shortcut> shortcuts;
    };
    static const QList<Section> &sections();

    // The key caps of one shortcut: each modifier, then the key.
    static QStringList keyCaps(const QList<QKeySequence> &keys);

    explicit KeyboardHelpDialog(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyStyle();

    ThemeStamp m_themeStamp;
    QLabel *m_title = nullptr;
    QLabel *m_footer = nullptr;
    QList<QLabel *> m_headings;
    QList<QLabel *> m_actions;
};

} // namespace tavelo
