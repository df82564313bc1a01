/*
 * Supports window tests by scripting the user's dialogs and starting the real main window in
 * isolation. ScriptedDialogs answers each open, save, confirm and ask request by popping the front
 * of a queue the test fills beforehand. It also records the texts and suggestions it was given so
 * the test can check them afterwards. WindowFixture points HOME at a temporary folder, creates a
 * storage file there and optionally seeds the recent-files entry. It then builds, shows, activates
 * and starts the window with the scripted dialogs and a fixed light appearance. Its helpers add
 * members, run commands, press keys and look up actions on that window, and its destructor drops
 * the window before restoring HOME.
 */
#pragma once

// Shared pieces of the window tests: a Dialogs seam answered from a script, and a fixture
// that starts the real main window against a temporary home and storage.

#include "core/document/orgstore.h"
#include "host/storage/userstorage.h"
#include "ui/app/approot.h"
#include "ui/app/mainwindow.h"
#include "ui/common/commandregistry.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/recentfiles.h"
#include "ui/common/systemappearance.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json.hpp>

#include <deque>
#include <memory>

namespace tavelo::test {

class ScriptedDialogs : public Dialogs
{
public:
    // Each request takes the front answer; an empty queue also yields nullopt, the same as a
    // queued nullopt.
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<bool> confirmAnswers;
    QStringList confirmTexts;
    QStringList messages;
    QStringList saveSuggestions;
    // Counts every open request, including those that found the queue empty.
    int openCalls = 0;

    std::optional<QString> openOrgFile(QWidget *) override
    {
        ++openCalls;
        if (openAnswers.empty())
            return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<QString> saveOrgFile(QWidget *, const QString &suggested) override
    {
        saveSuggestions << suggested;
        if (saveAnswers.empty())
            return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> rosterAnswers;
    std::deque<std::optional<QString>> exportAnswers;
    QStringList exportSuggestions;
    std::optional<QString> openRosterFile(QWidget *) override
    {
        if (rosterAnswers.empty())
            return std::nullopt;
        auto answer = rosterAnswers.front();
        rosterAnswers.pop_front();
        return answer;
    }
    std::optional<QString> saveExportFile(QWidget *, const QString &suggested,
                                          const QString &) override
    {
        exportSuggestions << suggested;
        if (exportAnswers.empty())
            return std::nullopt;
        auto answer = exportAnswers.front();
        exportAnswers.pop_front();
        return answer;
    }
    bool confirm(QWidget *, const QString &text) override
    {
        confirmTexts << text;
        // With nothing queued the answer is false, so an unscripted confirmation is declined.
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    // The buttons of each named-button question; answered like confirm().
    QList<QStringList> askButtons;
    bool ask(QWidget *parent, const QString &text, const QString &acceptText,
             const QString &rejectText) override
    {
        askButtons << QStringList{acceptText, rejectText};
        // Delegates to confirm(), so the text also lands in confirmTexts and the answer is taken
        // from confirmAnswers.
        return confirm(parent, text);
    }
    void message(QWidget *, const QString &text) override { messages << text; }
    void about(QWidget *) override {}
};

// A desktop that stays light unless told otherwise.
class FixedAppearance : public SystemAppearance
{
public:
    bool dark = false;
    bool isDark() const override { return dark; }
};

// A started main window with its own home folder, storage file and dialog script.
struct WindowFixture
{
    QTemporaryDir home;
    // Read during member initialization, before the constructor body overwrites HOME, so the
    // destructor can put the old value back.
    QByteArray savedHome = qgetenv("HOME");
    ScriptedDialogs dialogs;
    std::unique_ptr<UserStorage> storage;
    FixedAppearance appearance;
    // Points at dialogs, storage and appearance, which are declared earlier and so are destroyed
    // after it.
    std::unique_ptr<MainWindow> window;
    int quitCount = 0;

    explicit WindowFixture(const std::optional<QString> &storedRecent = std::nullopt)
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        storage = std::make_unique<UserStorage>(home.filePath(QStringLiteral("storage.ini")));
        // Written before the window exists, so the window's start-up can already read the stored
        // recent files.
        if (storedRecent)
            storage->setValue(QStringLiteral("tavelo-recent-files"), *storedRecent);
        window = std::make_unique<MainWindow>(&dialogs, storage.get(), &appearance);
        // A forced quit only increments quitCount instead of quitting, letting a test check that
        // it was requested.
        window->setForceQuit([this] { ++quitCount; });
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        window->root().startUp();
    }
    ~WindowFixture()
    {
        // Released while HOME still points at the temporary folder, before the saved value is
        // restored.
        window.reset();
        qputenv("HOME", savedHome);
    }

    OrgStore &store() { return window->store(); }
    AppRoot &root() { return window->root(); }
    // Chooses a registered command as its menu item or key would; false for an unknown id.
    bool run(const QString &id) { return window->commands().run(id); }
    QString path(const QString &name) const { return home.filePath(name); }

    QString addPerson(const QString &name, const std::optional<QString> &parent = std::nullopt)
    {
        boost::json::object fields;
        if (parent)
            fields["parentId"] = parent->toStdString();
        else
            fields["parentId"] = nullptr;
        fields["order"] = 0;
        fields["type"] = "person";
        fields["name"] = name.toStdString();
        // Returns whatever addMember returns for the new member.
        return store().addMember(std::move(fields));
    }

    // Key presses go where the window would deliver them: the focused widget, else the window.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        // A focus widget in some other window, or no focus at all, falls back to the main window.
        if (!target || target->window() != window.get())
            target = window.get();
        QTest::keyClick(target, Qt::Key(key), mods);
    }

    // Null when no action has that object name.
    QAction *action(const QString &objectName) { return window->findChild<QAction *>(objectName); }
};

} // namespace tavelo::test
