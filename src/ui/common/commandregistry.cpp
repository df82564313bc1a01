/*
 * Keeps one QAction per command id and sends every trigger through a handler looked up by id when
 * it fires, so setHandler can replace a handler after registration. Registration fills tables
 * keyed by id and by action: keys, catalog keys and handlers. attachTo adds every action, earlier
 * or later, to the window. Focus changes strip or restore the keys of OutsideTextFields actions.
 * Language changes rewrite the text of actions that have a catalog key.
 */
#include "commandregistry.h"
#include "core/i18n/catalog.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tavelo {

CommandRegistry::CommandRegistry(QObject *parent)
    : QObject(parent)
{
    // The focus signal is application-wide, so every focus move re-decides whether the
    // OutsideTextFields keys are held back.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &CommandRegistry::retranslate);
}

CommandRegistry::~CommandRegistry() = default;

QAction *CommandRegistry::registerCommand(const Command &command)
{
    // A repeated id returns the first action untouched; the second Command's text, keys, scope and
    // handler are all dropped.
    if (QAction *existing = m_byId.value(command.id))
        return existing;
    auto *action = new QAction(this);
    action->setObjectName(command.id);
    action->setData(command.id);
    action->setText(command.catalogKey.isEmpty() ? command.text
                                                 : Catalog::instance().text(command.catalogKey));
    if (!command.catalogKey.isEmpty())
        m_catalogKeys.insert(action, command.catalogKey);
    action->setShortcuts(command.shortcuts);
    // The window decides which window's keys these are; the menu bar shows them.
    action->setShortcutContext(Qt::WindowShortcut);
    // m_keys keeps the registered keys while the action's own shortcuts are emptied, so they can
    // be restored and still be reported by commands() and shortcuts().
    m_keys.insert(action, command.shortcuts);
    if (command.scope == KeyScope::OutsideTextFields) {
        m_outsideTextFields.append(action);
        // An action registered while keys are already held back starts without keys, like the
        // others, until the next focus change gives them back.
        if (m_keysHeldBack)
            action->setShortcuts({});
    }
    const QString id = command.id;
    if (command.handler)
        m_handlers.insert(id, command.handler);
    // The handler is looked up by id at trigger time, so one set later with setHandler is the one
    // that runs. The triggered signal is emitted even when no handler is set.
    connect(action, &QAction::triggered, this, [this, id] {
        // A copy: the handler may replace itself (or the window) while it runs.
        if (const auto handler = m_handlers.value(id))
            handler();
        Q_EMIT triggered(id);
    });
    m_actions.append(action);
    m_byId.insert(id, action);
    if (m_window)
        m_window->addAction(action);
    return action;
}

void CommandRegistry::setHandler(const QString &id, std::function<void()> handler)
{
    Q_ASSERT_X(m_byId.contains(id), "CommandRegistry::setHandler", "command not registered");
    m_handlers.insert(id, std::move(handler));
}

bool CommandRegistry::run(const QString &id)
{
    QAction *action = m_byId.value(id);
    // The enabled check makes the return value say whether anything ran. Triggering the action
    // follows the same path as a key or menu item: handler first, then the triggered signal.
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

QAction *CommandRegistry::action(const QString &id) const
{
    return m_byId.value(id);
}

QList<CommandRegistry::Info> CommandRegistry::commands() const
{
    QList<Info> out;
    out.reserve(m_actions.size());
    for (QAction *action : m_actions) {
        const auto keys = m_keys.value(action);
        // Keys are read from m_keys rather than the action, so the palette shows a command's key
        // even while a text field holds it back.
        const QKeySequence primary = keys.isEmpty() ? QKeySequence() : keys.constFirst();
        out.append({action->objectName(), action->text(), primary, shortcutHint(primary),
                    action->isEnabled()});
    }
    return out;
}

QString CommandRegistry::shortcutHint(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}

QString CommandRegistry::shortcutHint(const QString &id) const
{
    const auto keys = shortcuts(id);
    return keys.isEmpty() ? QString() : shortcutHint(keys.constFirst());
}

QList<QKeySequence> CommandRegistry::shortcuts(const QString &id) const
{
    // An unknown id maps to a null action, which has no entry, so the result is an empty list.
    return m_keys.value(m_byId.value(id));
}

void CommandRegistry::attachTo(QWidget *window)
{
    m_window = window;
    window->addActions(m_actions);
}

bool CommandRegistry::isTextField(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

namespace {
const char *const kKeepsWindowKeys = "keepsWindowKeys";
}

void CommandRegistry::keepWindowKeys(QWidget *panel)
{
    panel->setProperty(kKeepsWindowKeys, true);
}

bool CommandRegistry::focusKeepsWindowKeys(const QWidget *focus)
{
    if (isTextField(focus))
        return true;
    // The climb stops at the enclosing window, so a keepWindowKeys mark on an ancestor outside a
    // dialog or popup does not reach widgets inside it.
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (w->property(kKeepsWindowKeys).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

void CommandRegistry::onFocusChanged(QWidget *now)
{
    // Keys such as Enter and Escape mean something else while typing or inside a panel: their
    // commands give the keys up while such a widget has the focus, and take them back after.
    const bool holdBack = focusKeepsWindowKeys(now);
    // Moving between two widgets of the same kind, e.g. from a line edit to a spin box (both hold
    // keys back), changes nothing and rewrites no shortcuts.
    if (holdBack == m_keysHeldBack)
        return;
    m_keysHeldBack = holdBack;
    for (QAction *action : std::as_const(m_outsideTextFields))
        action->setShortcuts(holdBack ? QList<QKeySequence>() : m_keys.value(action));
}

void CommandRegistry::retranslate()
{
    // Only actions registered with a catalog key are retitled; fixed-text actions keep their text.
    for (auto it = m_catalogKeys.cbegin(); it != m_catalogKeys.cend(); ++it)
        it.key()->setText(Catalog::instance().text(it.value()));
}

} // namespace tavelo
