/*
 * Builds the window's menu bar from registered command actions plus a few platform items, and
 * keeps the recent-files submenu in step with a list of paths. buildMenuBar creates the submenu
 * with a placeholder, a separator and a clear item, and stores all of them in AppState.
 * setRecentFilesMenu later swaps entries in and out around those shared items while holding
 * AppState's two mutexes. Each entry carries an id made by recentEntryId; the submenu's triggered
 * handler passes it to onChosen, and pathFromRecentEntryId turns it back into a path.
 */
#include "menubuilder.h"
#include "commandregistry.h"
#include "core/document/recentfilelist.h"
#include "core/text/utf8.h"
#include "host/startup/appstate.h"
#include "readingcommand.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>

namespace tavelo {

namespace {

// Cut, copy, paste and select-all act on whichever widget has the focus, as platform items do.
QAction *addEditItem(QMenu *menu, const QString &objectName, const QString &text,
                     QKeySequence::StandardKey key, const char *slot)
{
    auto *action = menu->addAction(text);
    action->setObjectName(objectName);
    action->setShortcut(key);
    // The action is the connection's context, so the lambda goes with it. The slot is looked up by
    // name when the item is triggered, on whichever widget has the focus then; a focused widget
    // without that method gets no call.
    QObject::connect(action, &QAction::triggered, action, [slot] {
        if (QWidget *focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, slot);
    });
    return action;
}

} // namespace

void buildMenuBar(QMenuBar *bar, AppState &state, CommandRegistry &commands,
                  const std::function<void(const QString &)> &onChosen,
                  const PlatformMenuHandlers &platform)
{
    // Every item with an id is that command's one action, with its text and keys.
    auto addItem = [&commands](QMenu *menu, const QString &id) {
        // The registry's existing action is added, not a new one, so its text, keys and enabled
        // state are the same wherever the command appears. An unknown id is caught only by the
        // assertion in debug builds.
        QAction *action = commands.action(id);
        Q_ASSERT(action);
        menu->addAction(action);
        return action;
    };

    auto *file = bar->addMenu(QStringLiteral("ファイル"));
    file->setObjectName(QStringLiteral("menu_file"));
    addItem(file, menuid::fileNew);
    addItem(file, menuid::fileOpen);
    auto *recent = file->addMenu(QStringLiteral("最近開いたファイル"));
    recent->setObjectName(menuid::fileOpenRecent);
    file->addSeparator();
    addItem(file, menuid::fileSave);
    addItem(file, menuid::fileSaveAs);
    file->addSeparator();
    addItem(file, menuid::fileImport);
    addItem(file, menuid::fileExport);
    file->addSeparator();
    // The preferences role lets Qt move this item into the platform's application menu where there
    // is one.
    auto *settings = addItem(file, menuid::settings);
    settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    auto *quit = file->addAction(QStringLiteral("終了"));
    quit->setObjectName(menuid::platformQuit);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // `platform` is captured by value, so the handlers outlive this call; an empty handler makes
    // the item do nothing.
    QObject::connect(quit, &QAction::triggered, quit, [platform] {
        if (platform.quit)
            platform.quit();
    });

    auto *edit = bar->addMenu(QStringLiteral("編集"));
    edit->setObjectName(QStringLiteral("menu_edit"));
    addItem(edit, menuid::editUndo);
    addItem(edit, menuid::editRedo);
    edit->addSeparator();
    addEditItem(edit, menuid::platformCut, QStringLiteral("カット"), QKeySequence::Cut, "cut");
    addEditItem(edit, menuid::platformCopy, QStringLiteral("コピー"), QKeySequence::Copy, "copy");
    addEditItem(edit, menuid::platformPaste, QStringLiteral("ペースト"), QKeySequence::Paste,
                "paste");
    addEditItem(edit, menuid::platformSelectAll, QStringLiteral("すべて選択"),
                QKeySequence::SelectAll, "selectAll");
    edit->addSeparator();
    addItem(edit, menuid::editFind);
    addItem(edit, menuid::editFillReadings);

    auto *view = bar->addMenu(QStringLiteral("表示"));
    view->setObjectName(QStringLiteral("menu_view"));
    addItem(view, menuid::viewGraph);
    addItem(view, menuid::viewList);
    view->addSeparator();
    auto *theme = view->addMenu(QStringLiteral("テーマ"));
    theme->setObjectName(QStringLiteral("menu_theme"));
    addItem(theme, menuid::themeLight);
    addItem(theme, menuid::themeDark);
    addItem(theme, menuid::themeSystem);
    view->addSeparator();
    addItem(view, menuid::viewReload);

    auto *help = bar->addMenu(QStringLiteral("ヘルプ"));
    help->setObjectName(QStringLiteral("menu_help"));
    addItem(help, menuid::helpShortcuts);
    help->addSeparator();
    auto *about = help->addAction(QStringLiteral("tave-lo について"));
    about->setObjectName(menuid::platformAbout);
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, about, [platform] {
        if (platform.about)
            platform.about();
    });

    // These three items are children of the submenu and are kept in AppState, so every rebuild
    // reuses them instead of creating new ones. The menu starts with only the placeholder.
    state.recentSubmenu = recent;
    state.placeholderItem = new QAction(QStringLiteral("最近のファイルはありません"), recent);
    state.placeholderItem->setObjectName(menuid::fileOpenRecentEmpty);
    state.placeholderItem->setEnabled(false);
    recent->addAction(state.placeholderItem);
    state.separatorItem = new QAction(recent);
    state.separatorItem->setSeparator(true);
    state.clearItem = new QAction(QStringLiteral("メニューを消去"), recent);
    state.clearItem->setObjectName(menuid::fileClearRecent);
    // The clear item carries no data, so the submenu-wide handler below ignores it and only this
    // connection reports its id.
    QObject::connect(state.clearItem, &QAction::triggered, state.clearItem,
                     [onChosen] { onChosen(menuid::fileClearRecent); });
    // Recent entries report their own ids through the same path.
    QObject::connect(recent, &QMenu::triggered, recent, [onChosen](QAction *action) {
        const QString id = action->data().toString();
        // The prefix test keeps the placeholder, separator and clear item out: only entries built
        // by setRecentFilesMenu carry such an id in their data.
        if (id.startsWith(menuid::fileOpenRecentPrefix))
            onChosen(id);
    });
}

Result<Ok> setRecentFilesMenu(AppState &state, const QStringList &files)
{
    // Both locks are taken in the same order, items then footer, and are held for the whole
    // rebuild.
    QMutexLocker itemsLock(&state.recentItemsMutex);
    QMutexLocker footerLock(&state.footerMutex);
    QMenu *menu = state.recentSubmenu;
    if (!menu)
        return Result<Ok>::failure(QStringLiteral("the recent-files submenu does not exist"));

    // Old entries are removed and deleted here; as children of the menu they would otherwise live
    // until the menu itself is destroyed.
    for (QAction *item : std::as_const(state.recentItems)) {
        menu->removeAction(item);
        delete item;
    }
    state.recentItems.clear();
    // footerShown records whether the separator and clear item are in the menu. They are taken out
    // first so that new entries go above them and the footer is appended last.
    if (state.footerShown) {
        menu->removeAction(state.separatorItem);
        menu->removeAction(state.clearItem);
        state.footerShown = false;
    }
    if (files.isEmpty()) {
        // The placeholder is added only when it is missing, so repeated empty lists leave a single
        // placeholder.
        if (!menu->actions().contains(state.placeholderItem))
            menu->addAction(state.placeholderItem);
        return Ok{};
    }
    menu->removeAction(state.placeholderItem);
    // Example: with 14 paths and a limit of 10, the first ten paths become entries numbered 1 to
    // 10. The label joins the number and the file name with two spaces, as in "3  team.org".
    const qsizetype shown = std::min<qsizetype>(files.size(), recentfiles::kMaxEntries);
    for (qsizetype i = 0; i < shown; ++i) {
        const QString &path = files.at(i);
        auto *entry = new QAction(
            QStringLiteral("%1  %2").arg(i + 1).arg(recentfiles::fileNameOf(path)), menu);
        // The id is both the object name and the data; the data is what the triggered handler
        // reads.
        const QString id = recentEntryId(path);
        entry->setObjectName(id);
        entry->setData(id);
        menu->addAction(entry);
        state.recentItems.append(entry);
    }
    menu->addAction(state.separatorItem);
    menu->addAction(state.clearItem);
    state.footerShown = true;
    return Ok{};
}

// Example: "/a b" becomes "file_open_recent:%2Fa%20b". Non-ASCII characters are encoded byte by
// byte from their UTF-8 form, so the id holds only ASCII.
QString recentEntryId(const QString &path)
{
    // QByteArray's percent-encoding leaves exactly the unreserved characters and writes
    // upper-case hex digits.
    return menuid::fileOpenRecentPrefix + QString::fromLatin1(path.toUtf8().toPercentEncoding());
}

std::optional<QString> pathFromRecentEntryId(const QString &id)
{
    // 17 is the length of the prefix, so an id that is exactly the prefix passes this check and
    // decodes to an empty path.
    if (id.size() < 17 || !id.startsWith(menuid::fileOpenRecentPrefix))
        return std::nullopt;
    const QByteArray decoded
        = QByteArray::fromPercentEncoding(id.mid(menuid::fileOpenRecentPrefix.size()).toUtf8());
    // Percent-decoding can yield any bytes, for example from a hand-made "%FF". Bytes that are not
    // valid UTF-8 give nothing rather than a path with replacement characters.
    if (!isValidUtf8(decoded))
        return std::nullopt;
    return QString::fromUtf8(decoded);
}

} // namespace tavelo
