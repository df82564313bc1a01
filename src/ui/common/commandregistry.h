#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace tavelo {

// Every command of the window, one QAction per command id, registered once. The menu bar, the
// toolbar, the keyboard and the search palette all use that action: its shortcuts are the
// window's key bindings, its enabled state is what every control shows, and its hint text comes
// from the key sequence in the platform's own notation ("Ctrl+S" on Linux, "⌘S" on macOS).
//
// Adding a command:
//   1. Register it once, with the others, in registerAppCommands() (appcommands.cpp):
//        registry.registerCommand({QStringLiteral("pool_open"), text, keys, scope, catalogKey});
//      The id is also the action's objectName. Register at start-up, before the window is
//      shown; a second registration of the same id returns the first action unchanged.
//   2. Give it its handler: with the registration when the handler needs only what
//      registerAppCommands has (the store), else where the handler's owner is made, with
//      setHandler(id, handler) (AppRoot::setCommands for the window's files, panels and keys).
//      Every trigger, from whatever control or key, runs that handler; run(id) does the same
//      from code.
//   3. Reach its action anywhere with CommandRegistry::action(id): put it in a menu with
//      QMenu::addAction, bind a toolbar button with IconButton::setAction, show its hint with
//      shortcutHint(id), or enable/disable it (enabled states live on the action).
// commands() lists everything registered, in registration order, for the search palette.
//
// Keys registered with KeyScope::OutsideTextFields (Enter, Escape, Delete, Alt+arrows, ⌘R, ⌘W)
// are given up while the focus is in a text field, or in a widget that keeps the window's keys
// for itself: a panel inside the window whose list or buttons answer Enter or Escape calls
// CommandRegistry::keepWindowKeys(panel) once.
class CommandRegistry : public QObject
{
    Q_OBJECT

public:
    // Where a command's keys are read.
    enum class KeyScope {
        // Anywhere in the window, text fields included (the menu's own keys: ⌘S saves while
        // typing; the field's own keys such as ⌘Z in a text field stay the field's).
        Window,
        // Anywhere in the window except while the keyboard focus is in a text field, so typing
        // Enter, Escape, Delete or Alt+arrows there keeps its meaning in the field.
        OutsideTextFields,
    };

    struct Command
    {
        QString id;
        // Fixed text (menu items); ignored when catalogKey is set.
        QString text;
        // The first is the one shown; the others are accepted too.
        QList<QKeySequence> shortcuts;
        KeyScope scope = KeyScope::Window;
        // The action's text follows the catalog's language.
        QString catalogKey;
        // What choosing the command does; may also be given later with setHandler().
        std::function<void()> handler;
    };

    // What the search palette lists for one command.
    struct Info
    {
        QString id;
        QString text;
        QKeySequence shortcut;
        QString hint;
        bool enabled = true;
    };

    explicit CommandRegistry(QObject *parent = nullptr);
    ~CommandRegistry() override;

    QAction *registerCommand(const Command &command);
    // Sets what choosing the registered command `id` does, replacing an earlier handler.
    void setHandler(const QString &id, std::function<void()> handler);
    // Chooses the command from code, as its menu item or key would: runs its handler. False
    // (and nothing runs) for an id nobody registered or a disabled command.
    bool run(const QString &id);
    bool hasHandler(const QString &id) const { return bool(m_handlers.value(id)); }
    // The command's action; null for an id nobody registered.
    QAction *action(const QString &id) const;
    bool contains(const QString &id) const { return m_byId.contains(id); }
    // Every action, in registration order.
    const QList<QAction *> &actions() const { return m_actions; }
    QList<Info> commands() const;

    // The primary key sequence of a command as the platform writes it; empty when it has none.
    QString shortcutHint(const QString &id) const;
    static QString shortcutHint(const QKeySequence &keys);
    // The command's key sequences as registered (also while a text field holds them back).
    QList<QKeySequence> shortcuts(const QString &id) const;

    // Makes the keys work while `window` is the active window: every action, also those
    // registered later, is added to it.
    void attachTo(QWidget *window);

    // True when `widget` is a field the user types into.
    static bool isTextField(const QWidget *widget);
    // While the focus is in `panel` or inside it, the window's own keys go to the panel.
    static void keepWindowKeys(QWidget *panel);
    // True when the keys of KeyScope::OutsideTextFields are not the window's with this focus.
    static bool focusKeepsWindowKeys(const QWidget *focus);

Q_SIGNALS:
    // A command was chosen (by its menu item, key, toolbar control or run()), after its
    // handler ran.
    void triggered(const QString &id);

private:
    void onFocusChanged(QWidget *now);
    void retranslate();

    QList<QAction *> m_actions;
    QHash<QString, QAction *> m_byId;
    QHash<QAction *, QList<QKeySequence>> m_keys;
    QHash<QAction *, QString> m_catalogKeys;
    QHash<QString, std::function<void()>> m_handlers;
    QList<QAction *> m_outsideTextFields;
    QPointer<QWidget> m_window;
    bool m_keysHeldBack = false;
};

} // namespace tavelo
