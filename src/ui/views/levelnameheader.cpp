#include "levelnameheader.h"

#include "core/document/orgstore.h"
#include "core/views/leveltable.h"
#include "fixedtexts.h"
#include "render/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tavelo {

LevelNameHeader::LevelNameHeader(OrgStore &store, int depth, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_depth(depth)
{
    setObjectName(QStringLiteral("level-name-header-%1").arg(depth));
    setCursor(Qt::PointingHandCursor);
    setToolTip(viewtexts::RenameLevel);
    setAttribute(Qt::WA_Hover);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_label = new QLabel(this);
    QFont f = m_label->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label->setFont(f);
    row->addWidget(m_label);

    m_pencil = new QLabel(QStringLiteral("✎"), this);
    QFont pf = m_pencil->font();
    pf.setPixelSize(11);
    m_pencil->setFont(pf);
    m_pencil->hide();
    row->addWidget(m_pencil);

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("level-name-input"));
    QFont ef = m_entry->font();
    ef.setPixelSize(12);
    m_entry->setFont(ef);
    m_entry->hide();
    m_entry->installEventFilter(this);
    connect(m_entry, &QLineEdit::returnPressed, this, &LevelNameHeader::commit);
    row->addWidget(m_entry, 1);
    row->addStretch(0);

    refresh();
}

QString LevelNameHeader::label() const
{
    return levelLabel(m_store.data(), m_depth);
}

bool LevelNameHeader::isEditing() const
{
    return !m_entry->isHidden();
}

void LevelNameHeader::startEditing()
{
    m_entry->setText(label());
    m_label->hide();
    m_pencil->hide();
    m_entry->show();
    m_entry->setFocus(Qt::MouseFocusReason);
    m_entry->selectAll();
}

void LevelNameHeader::refresh()
{
    m_label->setText(label());
    applyColors(underMouse());
    const Palette &pal = Palette::current();
    m_entry->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 4px; padding: 1px 4px; }")
            .arg(pal.background.name(QColor::HexArgb), pal.foreground.name(QColor::HexArgb),
                 pal.ring.name(QColor::HexArgb)));
}

void LevelNameHeader::applyColors(bool hovered)
{
    const Palette &pal = Palette::current();
    const QColor text = hovered ? pal.foreground : pal.mutedForeground;
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
    m_pencil->setStyleSheet(QStringLiteral("color: %1;")
                                .arg(withAlpha(pal.mutedForeground, 0.6).name(QColor::HexArgb)));
}

void LevelNameHeader::commit()
{
    if (!isEditing() || m_finishing)
        return;
    const QString text = m_entry->text().trimmed();
    const QString shown = label();
    finish();
    if (!text.isEmpty() && text != shown)
        m_store.setLevelName(m_depth, text);
    refresh();
}

void LevelNameHeader::finish()
{
    m_finishing = true;
    m_entry->hide();
    m_label->show();
    m_finishing = false;
}

bool LevelNameHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_entry) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            finish();
            refresh();
            return true;
        }
        if (event->type() == QEvent::FocusOut && !m_finishing)
            commit();
    }
    return QWidget::eventFilter(watched, event);
}

void LevelNameHeader::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!isEditing())
        m_pencil->show();
    applyColors(true);
}

void LevelNameHeader::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_pencil->hide();
    applyColors(false);
}

void LevelNameHeader::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!isEditing())
        startEditing();
}

} // namespace tavelo
