#pragma once

#include "render/cardpainter.h"

#include <QGraphicsItem>
#include <QPainterPath>

#include <vector>

namespace tavelo {

struct Palette;
class ChartEdgeItem;

// What every card of one chart is drawn with; owned by the chart view and shared by its items,
// so a change of selection, filter, theme or direction touches no item's own data.
struct ChartSceneState
{
    const Palette *palette = nullptr;
    LayoutDirection direction = LayoutDirection::LR;
    QString selectedId;
    QString skillFilter;
    QString teamTagFilter;
    QString poolTargetId;
    QString dropTargetId;
    // The card being dragged, if any.
    QString draggedId;
    // Exports draw the cards without hover effects.
    bool capturing = false;
};

// One member card: a light item that paints through the render layer. Below a zoom where
// text cannot be read it draws the simplified card.
class ChartCardItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };
    static constexpr qreal kDetailZoom = 0.4;
    static constexpr qreal kSpeckZoom = 0.05;

    ChartCardItem(const ChartSceneState &state, render::CardData card);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const render::CardData &card() const { return m_card; }
    QString id() const { return m_card.member.id(); }
    std::string_view idView() const { return m_card.member.idView(); }
    // Replaces what the card shows; false when nothing visible changed.
    bool setCard(render::CardData card);
    void refreshGeometry();
    qreal height() const { return m_height; }
    QPointF incomingPoint() const;
    QPointF outgoingPoint() const;

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    void setFoldHovered(bool hovered);
    render::CardState cardState() const;

    // Where the layout put the card; a drag or glide may show it elsewhere for a while.
    QPointF layoutPos;
    // The connectors from this card to its children's cards (none without children), and the
    // parent's item that holds the connector to this card (none for a top card).
    ChartEdgeItem *outgoing = nullptr;
    ChartEdgeItem *incoming = nullptr;
    // The view's bookkeeping: the card's index among the last layout's nodes, and the stamp of
    // the last layout that had a node for it.
    int nodeIndex = -1;
    quint32 layoutStamp = 0;

private:
    const ChartSceneState &m_state;
    render::CardData m_card;
    QRectF m_bounds;
    qreal m_height = 0;
    bool m_hovered = false;
    bool m_foldHovered = false;
};

// The connectors from one card to each of its children: one item per parent rather than per
// child, so a chart of 100,000 cards needs far fewer items (and far less time to make and move
// them).
class ChartEdgeItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };

    ChartEdgeItem(const ChartSceneState &state, ChartCardItem *source);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    ChartCardItem *source() const { return m_source; }
    const std::vector<ChartCardItem *> &targets() const { return m_targets; }
    // The children's cards; follows their places when they differ from the current ones (or
    // always, with `force`).
    void setTargets(ChartCardItem *const *begin, ChartCardItem *const *end, bool force = false);
    // Follows the cards' current positions.
    void updatePath();

private:
    const ChartSceneState &m_state;
    ChartCardItem *m_source;
    std::vector<ChartCardItem *> m_targets;
    QRectF m_bounds;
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
