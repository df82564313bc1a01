#include "appcommands.h"
#include "commandregistry.h"
#include "core/document/orgstore.h"
#include "menubuilder.h"
#include "readingcommand.h"

#include <QAction>

namespace tavelo {

namespace {

using Scope = CommandRegistry::KeyScope;

// ⌘ is Command or Control, whichever the keyboard has: both are accepted on every platform.
// (Qt's CTRL is Command on macOS and Control elsewhere; META is the other one.)
QList<QKeySequence> cmd(int key, bool shift = false)
{
    const int mods = shift ? int(Qt::SHIFT) : 0;
    return {QKeySequence(int(Qt::CTRL) | mods | key), QKeySequence(int(Qt::META) | mods | key)};
}

QList<QKeySequence> keys(std::initializer_list<int> list)
{
    QList<QKeySequence> out;
    for (int k : list)
        out.append(QKeySequence(k));
    return out;
}

} // namespace

void registerAppCommands(CommandRegistry &registry, OrgStore &store)
{
    auto add = [&registry](const QString &id, const QString &text, QList<QKeySequence> shortcuts,
                           Scope scope = Scope::Window, const QString &catalogKey = {},
                           std::function<void()> handler = {}) {
        registry.registerCommand(
            {id, text, std::move(shortcuts), scope, catalogKey, std::move(handler)});
    };
    // The commands that only change the document or its view are handled here; the others are
    // handled where their owners are made (AppRoot: files, panels, themes, the window's keys;
    // MainWindow: the chart's zoom).
    auto storeAction = [&store](void (OrgStore::*action)()) {
        return [&store, action] {
            (store.*action)();
        };
    };
    auto viewMode = [&store](ViewMode mode) {
        return [&store, mode] {
            store.setViewMode(mode);
        };
    };
    auto layout = [&store](const QString &direction) {
        return [&store, direction] {
            store.setLayoutDirection(direction);
        };
    };

    // The menu bar's items (their texts are the menu's).
    add(menuid::fileNew, QStringLiteral("新規作成"), cmd(Qt::Key_N));
    add(menuid::fileOpen, QStringLiteral("開く…"), cmd(Qt::Key_O));
    add(menuid::fileSave, QStringLiteral("保存"), cmd(Qt::Key_S));
    add(menuid::fileSaveAs, QStringLiteral("名前を付けて保存…"), cmd(Qt::Key_S, true));
    add(menuid::fileImport, QStringLiteral("CSVインポート…"), {});
    add(menuid::fileExport, QStringLiteral("エクスポート…"), {});
    add(menuid::settings, QStringLiteral("設定…"), cmd(Qt::Key_Comma));
    add(menuid::editUndo, QStringLiteral("元に戻す"), cmd(Qt::Key_Z), Scope::Window, {},
        storeAction(&OrgStore::undo));
    add(menuid::editRedo, QStringLiteral("やり直し"), cmd(Qt::Key_Z, true), Scope::Window, {},
        storeAction(&OrgStore::redo));
    add(menuid::editFind, QStringLiteral("検索…"), cmd(Qt::Key_K));
    add(menuid::editFillReadings, QStringLiteral("読みを一括推測…"), {});
    add(menuid::viewGraph, QStringLiteral("グラフ表示"), {}, Scope::Window, {},
        viewMode(ViewMode::Graph));
    add(menuid::viewList, QStringLiteral("リスト表示"), {}, Scope::Window, {},
        viewMode(ViewMode::List));
    add(menuid::themeLight, QStringLiteral("ライト"), {});
    add(menuid::themeDark, QStringLiteral("ダーク"), {});
    add(menuid::themeSystem, QStringLiteral("システム"), {});
    add(menuid::viewReload, QStringLiteral("キャッシュクリア＆リロード"), cmd(Qt::Key_R, true));
    // "?" arrives with Shift on most layouts; both forms mean the same key.
    add(menuid::helpShortcuts, QStringLiteral("キーボードショートカット"),
        keys({Qt::Key_Question, int(Qt::SHIFT) | Qt::Key_Question}));

    // The toolbar's own commands.
    add(commandid::poolOpen, {}, {}, Scope::Window, QStringLiteral("toolbar.pool"));
    add(commandid::templateOpen, {}, {}, Scope::Window, QStringLiteral("toolbar.fromTemplate"));
    add(commandid::versionsOpen, {}, {}, Scope::Window, QStringLiteral("toolbar.versionControl"));
    add(commandid::feedbackOpen, {}, {}, Scope::Window, QStringLiteral("toolbar.feedback"));
    add(commandid::layoutHorizontal, {}, {}, Scope::Window, QStringLiteral("toolbar.layoutLR"),
        layout(QStringLiteral("LR")));
    add(commandid::layoutVertical, {}, {}, Scope::Window, QStringLiteral("toolbar.layoutTB"),
        layout(QStringLiteral("TB")));
    add(commandid::expandAll, {}, {}, Scope::Window, QStringLiteral("toolbar.expandAll"),
        storeAction(&OrgStore::expandAll));
    add(commandid::collapseAll, {}, {}, Scope::Window, QStringLiteral("toolbar.collapseAll"),
        storeAction(&OrgStore::collapseAll));

    // The chart's zoom. "+" is typed with Shift on many layouts, so "=" on the same key counts
    // too; the keypad's keys arrive as the same keys.
    add(commandid::zoomIn, {}, cmd(Qt::Key_Plus) + cmd(Qt::Key_Equal), Scope::OutsideTextFields,
        QStringLiteral("keyboardHelp.shortcuts.zoomIn"));
    add(commandid::zoomOut, {}, cmd(Qt::Key_Minus), Scope::OutsideTextFields,
        QStringLiteral("keyboardHelp.shortcuts.zoomOut"));
    add(commandid::zoomFit, {}, cmd(Qt::Key_0), Scope::OutsideTextFields,
        QStringLiteral("keyboardHelp.shortcuts.fitView"));

    // Keys of the window that typing in a field keeps for itself.
    add(commandid::reloadIfDirty, {}, cmd(Qt::Key_R), Scope::OutsideTextFields);
    add(commandid::closeIfDirty, {}, cmd(Qt::Key_W), Scope::OutsideTextFields);
    add(commandid::clearSelection, {}, keys({Qt::Key_Escape}), Scope::OutsideTextFields,
        QStringLiteral("keyboardHelp.shortcuts.escape"));
    add(commandid::deleteSelected, {}, keys({Qt::Key_Delete, Qt::Key_Backspace}),
        Scope::OutsideTextFields, QStringLiteral("keyboardHelp.shortcuts.delete"));
    add(commandid::editSelected, {}, keys({Qt::Key_Return, Qt::Key_Enter}),
        Scope::OutsideTextFields, QStringLiteral("keyboardHelp.shortcuts.edit"));
    add(commandid::moveSelectedUp, {}, keys({int(Qt::ALT) | Qt::Key_Up}), Scope::OutsideTextFields,
        QStringLiteral("keyboardHelp.shortcuts.moveUp"));
    add(commandid::moveSelectedDown, {}, keys({int(Qt::ALT) | Qt::Key_Down}),
        Scope::OutsideTextFields, QStringLiteral("keyboardHelp.shortcuts.moveDown"));

    // States that follow the document. Undo and redo stay enabled in the menu bar, like every
    // menu item; with no history they do nothing, and the toolbar's buttons show that.
    QAction *expand = registry.action(commandid::expandAll);
    auto sync = [&store, expand] {
        expand->setEnabled(!store.collapsedNodeIds().isEmpty());
    };
    sync();
    QObject::connect(&store, &OrgStore::changed, &registry, sync);
}

} // namespace tavelo
