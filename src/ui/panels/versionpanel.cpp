#include "versionpanel.h"
#include "core/document/apperror.h"
#include "core/document/orgstore.h"
#include "core/document/versions.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"
#include "ui/widgets/panelstyle.h"
#include "ui/widgets/spinner.h"
#include "versionbadge.h"

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavelo {

namespace {

const QColor kCurrentBlue(0x3b, 0x82, 0xf6);

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("versions-rule"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    return line;
}

QLabel *heading(const QString &textValue, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(textValue, parent);
    label->setObjectName(name);
    label->setProperty("heading", true);
    return label;
}

bool isDraft(const OrgVersion &v)
{
    return v.state() == QLatin1String("draft");
}

} // namespace

QString formatVersionTime(const QDateTime &time, const QString &language)
{
    if (language == Catalog::English)
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(time, QStringLiteral("MMM d, yyyy, hh:mm AP"));
    return QLocale(QLocale::Japanese, QLocale::Japan)
        .toString(time, QStringLiteral("yyyy年M月d日 HH:mm"));
}

VersionPanel::VersionPanel(OrgStore &store, FileWorkflow &files, Dialogs &dialogs, QWidget *host)
    : SideSheet(Edge::Right, host)
    , m_store(store)
    , m_files(files)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("version-panel"));
    setWidthRule([](int hostWidth) { return hostWidth >= kWideFrom ? kWideWidth : kWidth; });
    build();
    retranslate();
    applyTheme();
    rebuildList();
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &VersionPanel::retranslate);
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & (OrgStore::Versions | OrgStore::CurrentVersion | OrgStore::FilePath))
            rebuildList();
    });
    connect(&m_files, &FileWorkflow::versionSaveFinished, this, &VersionPanel::onSaveFinished);
    connect(this, &SideSheet::openChanged, this, [this](bool open) {
        if (open) {
            // The panel and the diff view are never shown together.
            m_store.setDiffTarget(std::nullopt);
            m_name->setFocus();
        }
    });
}

void VersionPanel::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_close = panelButton(QStringLiteral("ghost"), QString(), QStringLiteral("x"), this);
    m_close->setObjectName(QStringLiteral("versions-close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFixedSize(28, 28);
    connect(m_close, &QPushButton::clicked, this, &SideSheet::close);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    layout->addLayout(header);

    m_newLabel = new QLabel(this);
    m_newLabel->setProperty("heading", true);
    layout->addWidget(m_newLabel);
    auto *createRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("version-name-input"));
    m_create = panelButton(QStringLiteral("primary"), QString(), QString(), this);
    m_create->setObjectName(QStringLiteral("version-create-button"));
    auto *createLayout = new QHBoxLayout(m_create);
    createLayout->setContentsMargins(6, 0, 6, 0);
    m_spinner = new Spinner(14, m_create);
    createLayout->addWidget(m_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    createLayout->addStretch();
    m_spinner->hide();
    createRow->addWidget(m_name, 1);
    createRow->addWidget(m_create);
    layout->addLayout(createRow);
    connect(m_name, &QLineEdit::textChanged, this, &VersionPanel::updateCreateButton);
    connect(m_name, &QLineEdit::returnPressed, this, &VersionPanel::createDraft);
    connect(m_create, &QPushButton::clicked, this, &VersionPanel::createDraft);
    layout->addWidget(rule(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("versions-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(scroll);
    m_listHost->setObjectName(QStringLiteral("versions-list"));
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    scroll->setWidget(m_listHost);
    layout->addWidget(scroll, 1);
    updateCreateButton();
}

void VersionPanel::retranslate()
{
    m_title->setText(text("versions.title"));
    m_newLabel->setText(text("versions.newDraftLabel"));
    m_name->setPlaceholderText(text("versions.newDraftPlaceholder"));
    m_create->setText(text("versions.create"));
    rebuildList();
}

void VersionPanel::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(
        panelStyleSheet(pal)
        + QStringLiteral(
              "QLabel[heading=\"true\"] { color: %1; font-size: 12px; font-weight: 600; }"
              "QLabel[muted=\"true\"] { color: %1; font-size: 12px; }"
              "QFrame#versions-rule { background: %2; }"
              "QScrollArea, QWidget#versions-list { background: transparent; }"
              "QFrame[versionCard=\"true\"] { background: %3; border: 1px solid %2;"
              " border-radius: 8px; }"
              "QFrame[versionCard=\"true\"][current=\"true\"] { background: %4;"
              " border: 1px solid %5; }"
              "QFrame[versionCard=\"true\"] QLabel { background: transparent; border: none; }"
              "QPushButton[kind=\"publish\"] { background: #16a34a; color: #ffffff; border: none; }"
              "QPushButton[compact=\"true\"] { padding: 2px 8px; font-size: 12px;"
              " min-height: 18px; }")
              .arg(pal.mutedForeground.name(), pal.border.name(QColor::HexArgb), pal.card.name(),
                   pal.isDark ? QColor(0x17, 0x25, 0x54).name() : QColor(0xef, 0xf6, 0xff).name(),
                   kCurrentBlue.name()));
    m_icon->setPixmap(
        icons::pixmap(QStringLiteral("git-branch"), pal.foreground, 20, devicePixelRatioF()));
    m_spinner->setColor(pal.primaryForeground);
    refreshButtonIcons(this);
}

void VersionPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_listHost && m_theme.update()) {
        applyTheme();
        rebuildList();
    }
    SideSheet::changeEvent(event);
}

void VersionPanel::updateCreateButton()
{
    m_create->setEnabled(!m_creating && !m_name->text().trimmed().isEmpty());
    m_spinner->setVisible(m_creating);
}

void VersionPanel::createDraft()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_creating)
        return;
    m_creating = true;
    m_awaitingSave = true;
    updateCreateButton();
    m_store.createDraftVersion(name);
    m_name->clear();
    updateCreateButton();
}

void VersionPanel::onSaveFinished(bool saved, const QString &error)
{
    m_creating = false;
    updateCreateButton();
    const bool ours = m_awaitingSave;
    m_awaitingSave = false;
    if (!saved && !error.isEmpty()) {
        // The change stays in memory and the document dirty; the next save writes it.
        m_dialogs.message(window(),
                          AppError(ErrorKey::VER_002).displayText() + QStringLiteral("\n") + error);
    }
    if (ours)
        Q_EMIT saveFinished(saved);
}

void VersionPanel::openForEditing(const QString &versionId)
{
    const OrgVersion *version = findVersion(m_store.versions(), versionId);
    if (!version)
        return;
    if (m_store.isDirty() && !m_dialogs.confirm(window(), text("versions.unsavedSwitch")))
        return;
    m_store.loadVersion(*version);
}

void VersionPanel::publish(const QString &versionId)
{
    const OrgVersion *version = findVersion(m_store.versions(), versionId);
    if (!version)
        return;
    if (!m_dialogs.confirm(
            window(), text("versions.publishConfirm", {{QStringLiteral("name"), version->name()}})))
        return;
    m_awaitingSave = true;
    m_store.publishVersion(versionId);
}

void VersionPanel::compare(const QString &versionId)
{
    if (m_store.compareVersion(versionId))
        close();
}

void VersionPanel::askDelete(const QString &versionId)
{
    const OrgVersion *version = findVersion(m_store.versions(), versionId);
    if (!version)
        return;
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("version-delete-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(text("versions.deleteTitle"));
    dialog->setStyleSheet(styleSheet());
    dialog->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(10);
    auto *title = new QLabel(text("versions.deleteTitle"), dialog);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    auto *desc = new QLabel(keepPhrasesTogether(text("versions.deleteDesc",
                                                     {{QStringLiteral("name"), version->name()}})),
                            dialog);
    desc->setObjectName(QStringLiteral("version-delete-text"));
    desc->setWordWrap(true);
    desc->setProperty("muted", true);
    auto *buttons = new QHBoxLayout;
    auto *cancel
        = panelButton(QStringLiteral("outline"), text("versions.deleteCancel"), QString(), dialog);
    cancel->setObjectName(QStringLiteral("version-delete-cancel"));
    auto *confirm = panelButton(QStringLiteral("destructive"), text("versions.deleteConfirm"),
                                QString(), dialog);
    confirm->setObjectName(QStringLiteral("version-delete-confirm"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addWidget(title);
    layout->addWidget(desc);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, versionId] {
        dialog->accept();
        m_awaitingSave = true;
        m_store.deleteVersion(versionId);
    });
    dialog->open();
    cancel->setFocus();
}

QWidget *VersionPanel::makeCard(const OrgVersion &version, QWidget *parent)
{
    const Palette &pal = Palette::current();
    const QString id = version.id();
    const bool current = m_store.currentVersionId() == id;
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("version-card-") + id);
    card->setProperty("versionCard", true);
    card->setProperty("current", current);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new QLabel(card);
    name->setObjectName(QStringLiteral("version-name"));
    QFont nf = name->font();
    nf.setPixelSize(14);
    nf.setWeight(QFont::Medium);
    name->setFont(nf);
    name->setMinimumWidth(20);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Cut with an ellipsis to the room the card leaves.
    name->setText(QFontMetrics(nf).elidedText(version.name(), Qt::ElideRight, 200));
    name->setToolTip(version.name());
    top->addWidget(name, 1);
    if (current) {
        auto *dot = new QLabel(card);
        dot->setObjectName(QStringLiteral("version-current-dot"));
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(kCurrentBlue.name()));
        top->addWidget(dot);
    }
    auto *badge = new VersionBadge(card);
    badge->setObjectName(QStringLiteral("version-state-badge"));
    badge->setState(version.state());
    top->addWidget(badge);
    layout->addLayout(top);

    const QDateTime updated = QDateTime::fromString(version.updatedAt(), Qt::ISODateWithMs);
    auto *time = new QLabel(
        updated.isValid() ? formatVersionTime(updated.toLocalTime(), Catalog::instance().language())
                          : version.updatedAt(),
        card);
    time->setObjectName(QStringLiteral("version-time"));
    time->setProperty("muted", true);
    layout->addWidget(time);
    if (version.hasDescription() && !version.description().isEmpty()) {
        auto *desc = new QLabel(version.description(), card);
        desc->setProperty("muted", true);
        desc->setWordWrap(true);
        layout->addWidget(desc);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto add
        = [&](const QString &kind, const QString &label, const QString &icon, const QString &name) {
              auto *b = panelButton(kind, label, icon, card);
              b->setObjectName(name + id);
              b->setProperty("compact", true);
              buttons->addWidget(b);
              return b;
          };
    const bool draft = isDraft(version);
    if (draft && !current)
        connect(add(QStringLiteral("outline"), text("versions.openEdit"), QString(),
                    QStringLiteral("version-open-")),
                &QPushButton::clicked, this, [this, id] { openForEditing(id); });
    if (draft) {
        auto *publishButton = add(QStringLiteral("publish"), text("versions.publish"), QString(),
                                  QStringLiteral("version-publish-"));
        publishButton->setIcon(icons::icon(QStringLiteral("send"), Qt::white));
        connect(publishButton, &QPushButton::clicked, this, [this, id] { publish(id); });
    }
    connect(add(QStringLiteral("outline"), text("versions.viewDiff"),
                QStringLiteral("arrow-left-right"), QStringLiteral("version-diff-")),
            &QPushButton::clicked, this, [this, id] { compare(id); });
    buttons->addStretch();
    if (draft) {
        auto *del
            = add(QStringLiteral("ghost"), QString(), QString(), QStringLiteral("version-delete-"));
        del->setIcon(icons::icon(QStringLiteral("trash-2"), pal.destructive));
        del->setToolTip(text("versions.deleteConfirm"));
        del->setAccessibleName(text("versions.deleteConfirm"));
        connect(del, &QPushButton::clicked, this, [this, id] { askDelete(id); });
    }
    layout->addLayout(buttons);
    return card;
}

void VersionPanel::rebuildList()
{
    if (!m_listLayout)
        return;
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            discardWidget(w);
        delete item;
    }
    const VersionList &versions = m_store.versions();
    std::vector<const OrgVersion *> published, drafts, archived;
    for (const OrgVersion &v : versions) {
        const QString state = v.state();
        if (state == QLatin1String("published"))
            published.push_back(&v);
        else if (state == QLatin1String("archived"))
            archived.push_back(&v);
        else
            drafts.push_back(&v);
    }
    bool first = true;
    const auto separate = [&] {
        if (!first)
            m_listLayout->addWidget(rule(m_listHost));
        first = false;
    };
    if (!published.empty()) {
        separate();
        m_listLayout->addWidget(heading(text("versions.published"),
                                        QStringLiteral("versions-group-published"), m_listHost));
        for (const OrgVersion *v : published)
            m_listLayout->addWidget(makeCard(*v, m_listHost));
    }
    if (!drafts.empty()) {
        separate();
        m_listLayout->addWidget(heading(
            text("versions.drafts", {{QStringLiteral("count"), QString::number(drafts.size())}}),
            QStringLiteral("versions-group-drafts"), m_listHost));
        for (const OrgVersion *v : drafts)
            m_listLayout->addWidget(makeCard(*v, m_listHost));
    }
    if (!archived.empty()) {
        separate();
        auto *toggle = panelButton(
            QStringLiteral("ghost"),
            text("versions.archived",
                 {{QStringLiteral("count"), QString::number(archived.size())}}),
            m_archivedOpen ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
            m_listHost);
        toggle->setObjectName(QStringLiteral("versions-archived-toggle"));
        toggle->setStyleSheet(QStringLiteral("text-align: left; padding-left: 0;"));
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_archivedOpen = !m_archivedOpen;
            rebuildList();
        });
        m_listLayout->addWidget(toggle);
        if (m_archivedOpen)
            for (const OrgVersion *v : archived)
                m_listLayout->addWidget(makeCard(*v, m_listHost));
    }
    m_listLayout->addStretch();
}

} // namespace tavelo
