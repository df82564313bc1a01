// The assistant chat with long histories: opening a conversation of 1,000 messages and
// scrolling through it (each step is one frame), opening and scrolling a 5 MB reply, and
// opening the history of 1,000 chats.
#include "core/chat/chatrecords.h"
#include "host/assistant/chatstore.h"
#include "host/files/filecommands.h"
#include "ui/assistant/chathistoryview.h"
#include "ui/assistant/chatmessagemodel.h"
#include "ui/assistant/chatmessageview.h"
#include "ui/assistant/chatpanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace tavelo;

namespace {

// A conversation as the assistant writes it: short requests, replies with lists, code and
// tables, some of them long.
std::vector<ChatMessage> conversation(int count)
{
    std::vector<ChatMessage> messages;
    messages.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            messages.push_back(
                {QStringLiteral("user"),
                 QStringLiteral("営業部に%1人目のメンバーを追加して、役職は主任にしてください")
                     .arg(i),
                 QStringLiteral("2026-03-05T01:02:03.004Z")});
            continue;
        }
        QString reply = QStringLiteral("**%1 件** の変更を行いました。\n\n1. 田中 太郎 を追加\n"
                                       "2. 役職を `主任` に設定\n\n")
                            .arg(i);
        if (i % 3 == 0)
            reply += QStringLiteral(
                "| 名前 | 役職 |\n|---|---|\n| 田中 | 主任 |\n| 佐藤 | 部長 |\n\n");
        if (i % 5 == 0)
            reply += QStringLiteral("```\norg_get_tree\norg_add_member\n```\n\n");
        if (i % 7 == 0)
            reply += QString(QStringLiteral("組織の構成についての長い説明です。")).repeated(12);
        messages.push_back(
            {QStringLiteral("assistant"), reply, QStringLiteral("2026-03-05T01:02:03.004Z")});
    }
    return messages;
}

// A reply of about `bytes` UTF-8 bytes: paragraphs, lists and tables, as a runaway answer
// listing a whole organisation would look.
QString hugeReply(qsizetype bytes)
{
    QString reply;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString part
            = QStringLiteral(
                  "## 部署 %1\n\n営業部の%1番目の説明です。組織の構成と役割をまとめます。\n\n"
                  "1. 田中 太郎 — 部長\n2. 佐藤 花子 — 主任\n\n"
                  "| 名前 | 役職 |\n|---|---|\n| 鈴木 | 担当 |\n\n")
                  .arg(i);
        reply += part;
        size += part.toUtf8().size();
    }
    return reply;
}

void renderFrame(QWidget &widget, QImage &image)
{
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// The view showing a chat as it opens: laid out, at the newest message, one frame drawn.
void showNewest(ChatMessageView &view, QImage &image)
{
    view.doItemsLayout();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    renderFrame(view, image);
}

} // namespace

// Opening: the model takes the messages, the view lays them out, scrolls to the newest and
// paints its first frame.
static void BM_OpenConversation(benchmark::State &state)
{
    const auto messages = conversation(int(state.range(0)));
    ChatMessageModel model;
    ChatMessageView view;
    view.resize(544, 288);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setMessages(messages);
        showNewest(view, image);
        state.PauseTiming();
        model.setMessages({});
        state.ResumeTiming();
    }
    state.SetLabel("messages=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_OpenConversation)->Arg(1000)->Unit(benchmark::kMillisecond);

// For comparison: the same opening with every bubble laid out up front, as a list that sizes
// all rows exactly would do.
static void BM_OpenConversationAllLaidOut(benchmark::State &state)
{
    const auto messages = conversation(int(state.range(0)));
    ChatMessageModel model;
    ChatMessageView view;
    view.resize(544, 288);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setMessages(messages);
        for (int row = 0; row < model.rowCount(); ++row)
            view.messageDelegate()->prepare(model.index(row, 0));
        showNewest(view, image);
        state.PauseTiming();
        model.setMessages({});
        state.ResumeTiming();
    }
    state.SetLabel("messages=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_OpenConversationAllLaidOut)->Arg(1000)->Unit(benchmark::kMillisecond);

// One scroll step (three wheel notches) and its frame, through bubbles never drawn before:
// each is laid out when it first comes into view, and the rows are laid out again where the
// estimate was off.
static void BM_ScrollFrame(benchmark::State &state)
{
    const auto messages = conversation(1000);
    ChatMessageModel model;
    ChatMessageView view;
    view.resize(544, 288);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto open = [&] {
        model.setMessages({});
        model.setMessages(messages);
        showNewest(view, image);
    };
    open();
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        if (bar->value() == 0) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
        bar->setValue(std::max(0, bar->value() - 3 * bar->singleStep()));
        renderFrame(view, image);
        // Layouts corrected by the frame are applied before the next one.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// A 5 MB reply: arg 1 stores it as the chat does (cut to its limit, with the note), arg 0
// shows it whole. Opening lays out and draws the first frame at the reply's start; each
// scroll step is one frame further down through parts never drawn before.
static std::vector<ChatMessage> hugeConversation(bool capped)
{
    const QString reply = hugeReply(5'000'000);
    return {{QStringLiteral("user"), QStringLiteral("全員を一覧にして"),
             QStringLiteral("2026-03-05T01:02:03.004Z")},
            {QStringLiteral("assistant"), capped ? ChatPanel::cappedReply(reply) : reply,
             QStringLiteral("2026-03-05T01:02:03.004Z")}};
}

static void BM_OpenHugeReply(benchmark::State &state)
{
    const auto messages = hugeConversation(state.range(0) != 0);
    ChatMessageModel model;
    ChatMessageView view;
    view.resize(544, 288);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setMessages(messages);
        view.doItemsLayout();
        view.scrollTo(model.index(1, 0), QAbstractItemView::PositionAtTop);
        renderFrame(view, image);
        state.PauseTiming();
        model.setMessages({});
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) ? "stored (cut)" : "whole");
}
BENCHMARK(BM_OpenHugeReply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_ScrollHugeReply(benchmark::State &state)
{
    const auto messages = hugeConversation(state.range(0) != 0);
    ChatMessageModel model;
    ChatMessageView view;
    view.resize(544, 288);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto open = [&] {
        model.setMessages({});
        model.setMessages(messages);
        view.doItemsLayout();
        view.verticalScrollBar()->setValue(0);
        renderFrame(view, image);
    };
    open();
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
        bar->setValue(std::min(bar->maximum(), bar->value() + 3 * bar->singleStep()));
        renderFrame(view, image);
        QCoreApplication::processEvents();
    }
    state.SetLabel(state.range(0) ? "stored (cut)" : "whole");
}
BENCHMARK(BM_ScrollHugeReply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The history list: 1,000 chats of one document shown and painted.
static void BM_OpenHistory(benchmark::State &state)
{
    std::vector<ChatThreadSummary> sessions;
    for (int i = 0; i < int(state.range(0)); ++i)
        sessions.push_back(
            {QString::number(i), QStringLiteral("営業部に%1人目のメンバーを追加").arg(i),
             QStringLiteral("/tmp/会社.org"), QStringLiteral("2026-03-05T01:02:03.004Z"),
             QStringLiteral("2026-03-05T01:02:03.004Z"), 12});
    ChatHistoryModel model;
    model.setClock([] { return QDateTime(QDate(2026, 3, 6), QTime(9, 0), Qt::UTC); });
    ChatHistoryView view;
    view.resize(544, 240);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setSessions(sessions);
        view.doItemsLayout();
        renderFrame(view, image);
    }
    state.SetLabel("chats=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_OpenHistory)->Arg(1000)->Unit(benchmark::kMillisecond);

// Reading an index of 1,000 chats (the program keeps 50; files from elsewhere may hold more).
static void BM_ReadIndex(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<ChatThreadSummary> sessions;
    for (int i = 0; i < int(state.range(0)); ++i)
        sessions.push_back({QStringLiteral("chat%1").arg(i), QStringLiteral("相談 %1").arg(i),
                            QStringLiteral("/tmp/会社.org"),
                            QStringLiteral("2026-03-05T01:02:03.004Z"),
                            QStringLiteral("2026-03-05T01:02:03.004Z"), 12});
    (void)FileCommands::writeFile(dir.filePath(QStringLiteral("index.json")),
                                  chats::indexToJson(sessions));
    for (auto _ : state) {
        ChatStore store(dir.path());
        store.init();
        benchmark::DoNotOptimize(store.sessionsFor(QStringLiteral("/tmp/会社.org")).size());
    }
    state.SetLabel("chats=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_ReadIndex)->Arg(1000)->Unit(benchmark::kMillisecond);

// Reading the chat folder when its index is damaged: 1,000 chats of 20 messages each are read
// to rebuild it.
static void BM_RebuildIndex(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto messages = conversation(20);
    for (int i = 0; i < int(state.range(0)); ++i) {
        ChatThread chat;
        chat.id = QStringLiteral("chat%1").arg(i);
        chat.title = QStringLiteral("相談 %1").arg(i);
        chat.messages = messages;
        chat.orgFilePath = QStringLiteral("/tmp/会社.org");
        chat.createdAt = chat.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC)
                                              .addSecs(i)
                                              .toString(Qt::ISODateWithMs);
        (void)FileCommands::writeFile(dir.filePath(chat.id + QStringLiteral(".json")),
                                      chat.toJson());
    }
    for (auto _ : state) {
        state.PauseTiming();
        (void)FileCommands::writeFile(dir.filePath(QStringLiteral("index.json")),
                                      QByteArray("{broken"));
        state.ResumeTiming();
        ChatStore store(dir.path());
        store.init();
        benchmark::DoNotOptimize(store.sessionIndex().size());
    }
    state.SetLabel("chats=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_RebuildIndex)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
