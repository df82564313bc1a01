/*
 * Builds a modal confirmation panel inside a PopupLayer and refills it each time open is called
 * with a member id. open looks the member up through the store index, collects the ids below it,
 * rebuilds the bullet list of names, restyles from the current palette and centres the panel;
 * place runs again whenever the window is resized. Cancel, a dismissal of the layer and confirm
 * all go through close, which hides the layer, clears the target and emits closed. Confirm copies
 * the target before closing and only then asks the store to delete.
 */
#include "deleteconfirmdialog.h"

#include "core/document/orgstore.h"
#include "core/document/treeops.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/palette.h"
#include "ui/widgets/popuplayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelo {

namespace {
// Space kept free on each side of a narrow window: a 400 px window gives the panel min(512, 400 -
// 32) = 368 px.
constexpr int kWindowMargin = 16;
} // namespace

DeleteConfirmDialog::DeleteConfirmDialog(OrgStore &store, QWidget *window)
    : QObject(window)
    , m_store(store)
{
    // The layer holds the panel; its dismissed and windowResized signals drive close and place
    // below.
    m_layer = new PopupLayer(window, true);
    m_layer->setObjectName(QStringLiteral("delete-confirm-layer"));
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("DeleteConfirmDialog"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);

    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("delete-confirm-title"));
    // Member names are shown as typed, never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_body = new QLabel(m_panel);
    m_body->setObjectName(QStringLiteral("delete-confirm-body"));
    m_body->setWordWrap(true);
    m_list = new QWidget(m_panel);
    m_list->setObjectName(QStringLiteral("delete-confirm-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 0, 0, 0);
    m_listLayout->setSpacing(2);

    m_cancel = new QPushButton(m_panel);
    m_cancel->setObjectName(QStringLiteral("delete-confirm-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("outline"));
    m_cancel->setAutoDefault(true);
    m_confirm = new QPushButton(m_panel);
    m_confirm->setObjectName(QStringLiteral("delete-confirm-confirm"));
    m_confirm->setProperty("variant", QStringLiteral("destructive"));
    m_confirm->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    column->addWidget(m_title);
    column->addWidget(m_body);
    column->addWidget(m_list);
    column->addSpacing(12);
    column->addLayout(buttons);
    m_layer->setPanel(m_panel);

    connect(m_cancel, &QPushButton::clicked, this, &DeleteConfirmDialog::close);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The id is copied first because close clears m_target; without the copy deleteMember
        // would be given an empty string.
        const QString id = m_target;
        close();
        // The store is changed only after the panel is hidden and closed has been emitted.
        m_store.deleteMember(id);
    });
    connect(m_layer, &PopupLayer::dismissed, this, &DeleteConfirmDialog::close);
    connect(m_layer, &PopupLayer::windowResized, this, &DeleteConfirmDialog::place);
}

bool DeleteConfirmDialog::open(const QString &memberId)
{
    // The UTF-8 bytes are kept in a named local so the view made from them outlives the lookup.
    const QByteArray id = memberId.toUtf8();
    const int pos = m_store.index().positionOf(toView(id));
    // An unknown id leaves the panel, its texts and the previous target untouched.
    if (pos < 0)
        return false;
    m_target = memberId;
    const OrgMember &member = m_store.members()[size_t(pos)];
    const QStringList below = collectDescendantIds(m_store.members(), toView(id));

    m_title->setText(text("deleteConfirm.title", {{QStringLiteral("name"), member.name()}}));
    m_cancel->setText(text("deleteConfirm.cancel"));
    m_confirm->setText(text("deleteConfirm.confirm"));

    // Rows from the previous open are removed: each item's widget is deleted, then the layout item
    // itself.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (below.isEmpty()) {
        // With nothing below the member, the body is a plain sentence and the list is hidden.
        m_body->setTextFormat(Qt::PlainText);
        m_body->setText(keepPhrasesTogether(text("deleteConfirm.cannotUndo")));
        m_list->hide();
    } else {
        QStringList names;
        for (const QString &childId : below) {
            const QByteArray key = childId.toUtf8();
            const int at = m_store.index().positionOf(toView(key));
            // An id that no longer resolves, or a member with an empty name, is left out of the
            // names but still counted in the body: 7 ids with one empty name give a count of 7 and
            // 6 names.
            const QString name = at < 0 ? QString() : m_store.members()[size_t(at)].name();
            if (!name.isEmpty())
                names.append(name);
        }
        // The count is a number, so the catalog's emphasis is the only markup in the text.
        m_body->setTextFormat(Qt::RichText);
        m_body->setText(
            keepPhrasesTogether(text("deleteConfirm.withDescendants",
                                     {{QStringLiteral("count"), QString::number(below.size())}})));
        // Only the first kListedNames (5) names get their own bullet.
        for (int i = 0; i < qMin(int(names.size()), kListedNames); ++i)
            addBullet(QStringLiteral("delete-confirm-name"), names.at(i));
        // The rest are summed up in one muted line: 8 names give 5 bullets and an "and more" line
        // with a count of 3.
        if (names.size() > kListedNames)
            addBullet(
                QStringLiteral("delete-confirm-more"),
                text("deleteConfirm.andMore",
                     {{QStringLiteral("count"), QString::number(names.size() - kListedNames)}}));
        // The list stays hidden when no descendant had a usable name.
        m_list->setVisible(m_listLayout->count() > 0);
    }
    // Styles are set before the layer is shown, and place runs after showLayer so it reads the
    // layer's current size.
    restyle();
    m_layer->showLayer();
    place();
    // Focus starts on Cancel, so a key press right after opening does not delete anything.
    m_cancel->setFocus(Qt::PopupFocusReason);
    return true;
}

void DeleteConfirmDialog::addBullet(const QString &objectName, const QString &line)
{
    // The bullet has its own column so that every line starts at the same place, whatever
    // font the name falls back to.
    auto *row = new QWidget(m_list);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *bullet = new QLabel(QStringLiteral("•"), row);
    bullet->setObjectName(QStringLiteral("delete-confirm-bullet"));
    // A fixed 8 px bullet column lines up every row.
    bullet->setFixedWidth(8);
    // The muted property picks the muted stylesheet rule, so only the "and more" line gets a grey
    // bullet.
    bullet->setProperty("muted", objectName == QLatin1String("delete-confirm-more"));
    bullet->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *label = new QLabel(line, row);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(bullet);
    // Stretch 1 gives the label the rest of the row, where it wraps.
    layout->addWidget(label, 1);
    m_listLayout->addWidget(row);
}

void DeleteConfirmDialog::place()
{
    const QSize window = m_layer->size();
    // The panel is as wide as kMaxWidth allows, less the margins: a 1000 px window gives 512, a
    // 400 px one 368.
    const int width = qMin(kMaxWidth, window.width() - 2 * kWindowMargin);
    m_panel->setFixedWidth(width);
    // Wrapping labels make the height depend on the width; heightForWidth is asked first and the
    // size hint is used when the layout reports no such height.
    const int height = m_panel->layout()->heightForWidth(width) > 0
                           ? m_panel->layout()->heightForWidth(width)
                           : m_panel->sizeHint().height();
    // Centred in the layer: a 1000×800 window with a 512×200 panel puts it at (244, 300).
    m_panel->setGeometry((window.width() - width) / 2, (window.height() - height) / 2, width,
                         height);
}

void DeleteConfirmDialog::close()
{
    // The guard makes closed fire once per showing, even when Cancel and a layer dismissal both
    // arrive.
    if (!isOpen())
        return;
    m_layer->hide();
    // targetId() is empty whenever the panel is closed.
    m_target.clear();
    Q_EMIT closed();
}

bool DeleteConfirmDialog::isOpen() const
{
    return m_layer->isVisible();
}

void DeleteConfirmDialog::restyle()
{
    const Palette &pal = Palette::current();
    auto c = [](const QColor &color) {
        // HexArgb writes #AARRGGBB, so palette colours keep their alpha in the stylesheet.
        return color.name(QColor::HexArgb);
    };
    // The placeholders fill in order: %1 popover, %2 border, %3 popover text, %4 muted text, %5
    // input, %6 accent, %7 destructive, %8 focus ring.
    m_panel->setStyleSheet(
        QStringLiteral(
            "#DeleteConfirmDialog { background: %1; border: 1px solid %2; border-radius: 8px; }"
            "QLabel { color: %3; background: transparent; font-size: 14px; }"
            "#delete-confirm-title { font-size: 18px; font-weight: 600; }"
            "#delete-confirm-body { color: %4; }"
            "#delete-confirm-name, #delete-confirm-bullet { color: %3; font-size: 13px; }"
            "#delete-confirm-more, #delete-confirm-bullet[muted=\"true\"] { color: %4;"
            " font-size: 13px; }"
            "QPushButton { border-radius: 6px; padding: 7px 16px; font-size: 13px;"
            " font-weight: 500; }"
            "QPushButton[variant=\"outline\"] { background: transparent; color: %3;"
            " border: 1px solid %5; }"
            "QPushButton[variant=\"outline\"]:hover { background: %6; }"
            "QPushButton[variant=\"destructive\"] { background: %7; color: #ffffff; border: 1px"
            " solid %7; }"
            "QPushButton:focus { border: 1px solid %8; }")
            .arg(c(pal.popover), c(pal.border), c(pal.popoverForeground), c(pal.mutedForeground),
                 c(pal.input), c(pal.accent), c(pal.destructive), c(pal.ring)));
}

} // namespace tavelo
