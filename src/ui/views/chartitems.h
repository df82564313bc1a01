#pragma once

#include "render/cardpainter.h"

#include <QGraphicsItem>
#include <QString>

namespace tavelo {

class ChartView;
struct Palette;

// A member's card on the canvas as tools and tests see it: the canvas keeps no object per card,
// so this names the card by its member and reads the canvas on every call. False when the
// member has no card now.
class ChartCardRef
{
public:
    ChartCardRef() = default;
    ChartCardRef(const ChartView *view, QString id);

    explicit operator bool() const;
    bool operator==(const ChartCardRef &other) const = default;
    // Reads like the pointer to a card it stands for.
    const ChartCardRef *operator->() const { return this; }

    QString id() const { return m_id; }
    // What the card shows.
    render::CardData card() const;
    // Where the card is drawn now (its top-left corner), and where the layout put it: a glide
    // or a drag shows it elsewhere for a while.
    QPointF pos() const;
    QPointF layoutPos() const;
    qreal height() const;
    // What the card covers where it is drawn now, rings and add-child button included.
    QRectF sceneBoundingRect() const;
    render::CardState cardState() const;
    // 0.5 while the user drags it, 1 otherwise.
    qreal opacity() const;

private:
    const ChartView *m_view = nullptr;
    QString m_id;
};

// The card the user drags: drawn above the chart, translucent and with a shadow.
class ChartHeldCardItem : public QGraphicsItem
{
public:
    ChartHeldCardItem(render::CardData card, render::CardState state, const Palette &palette);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    const render::CardData &card() const { return m_card; }

private:
    render::CardData m_card;
    render::CardState m_state;
    const Palette &m_palette;
};

// The dashed placeholder left where a dragged card was laid out.
class ChartGhostItem : public QGraphicsItem
{
public:
    explicit ChartGhostItem(bool isDepartment);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    bool m_isDepartment;
};

} // namespace tavelo
