#include "palette.h"

#include <QHash>

namespace tavelo {

namespace {

QColor hex(const char *text)
{
    return QColor(QLatin1String(text));
}

QColor white(qreal alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

Palette makeLight()
{
    Palette p;
    p.background = hex("#ffffff");
    p.foreground = hex("#0a0a0a");
    p.card = hex("#ffffff");
    p.cardForeground = hex("#0a0a0a");
    p.popover = hex("#ffffff");
    p.popoverForeground = hex("#0a0a0a");
    p.primary = hex("#00a29e");
    p.primaryForeground = hex("#fafafa");
    p.secondary = hex("#f5f5f5");
    p.secondaryForeground = hex("#171717");
    p.muted = hex("#f5f5f5");
    p.mutedForeground = hex("#737373");
    p.accent = hex("#e2f5f3");
    p.accentForeground = hex("#005352");
    p.destructive = hex("#e40014");
    p.border = hex("#e5e5e5");
    p.input = hex("#e5e5e5");
    p.ring = hex("#00a29e");
    p.dept = hex("#00a29e");
    p.deptBg = hex("#e7f6f5");
    p.deptBorder = hex("#abe0dd");
    p.deptText = hex("#004947");
    p.nodeSelected = hex("#00a29e");
    p.nodeDrop = hex("#008138");
    p.skillBg = hex("#eff6ff");
    p.skillText = hex("#155dfc");
    p.skillBorder = hex("#bedbff");
    p.skillActive = hex("#3080ff");
    p.groupBg = hex("#ede9fe");
    p.groupText = hex("#7008e7");
    p.groupBorder = hex("#ddd6ff");
    p.groupActive = hex("#8d54ff");
    p.handle = p.border;
    p.deptHandle = p.deptBorder;
    p.isDark = false;
    return p;
}

Palette makeDark()
{
    Palette p;
    p.background = hex("#0a0a0a");
    p.foreground = hex("#fafafa");
    p.card = hex("#171717");
    p.cardForeground = hex("#fafafa");
    p.popover = hex("#171717");
    p.popoverForeground = hex("#fafafa");
    p.primary = hex("#e5e5e5");
    p.primaryForeground = hex("#171717");
    p.secondary = hex("#262626");
    p.secondaryForeground = hex("#fafafa");
    p.muted = hex("#262626");
    p.mutedForeground = hex("#a1a1a1");
    p.accent = hex("#262626");
    p.accentForeground = hex("#fafafa");
    p.destructive = hex("#ff6568");
    p.border = white(0.10);
    p.input = white(0.15);
    p.ring = hex("#737373");
    p.dept = hex("#00bdb9");
    p.deptBg = hex("#0e2c2b");
    p.deptBorder = hex("#005452");
    p.deptText = hex("#abe0dd");
    p.nodeSelected = hex("#00bdb9");
    p.nodeDrop = hex("#00a546");
    // Deep fills with light text: the light pastels glare on near-black cards.
    p.skillBg = hex("#162456");
    p.skillText = hex("#8ec5ff");
    p.skillBorder = hex("#1c398e");
    p.skillActive = hex("#3080ff");
    p.groupBg = hex("#2e1065");
    p.groupText = hex("#c4b4ff");
    p.groupBorder = hex("#4d179a");
    p.groupActive = hex("#8d54ff");
    // The card borders are barely lighter than the cards; the dots need to stand out.
    p.handle = hex("#737373");
    p.deptHandle = hex("#00837f");
    p.isDark = true;
    return p;
}

const Palette *g_current = nullptr;

// Flattens a translucent colour over the background, for places that cannot blend.
QColor over(const QColor &top, const QColor &bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

} // namespace

const Palette &Palette::light()
{
    static const Palette p = makeLight();
    return p;
}

const Palette &Palette::dark()
{
    static const Palette p = makeDark();
    return p;
}

const Palette &Palette::forTheme(const QString &resolvedTheme)
{
    return resolvedTheme == QLatin1String("dark") ? dark() : light();
}

const Palette &Palette::current()
{
    return g_current ? *g_current : light();
}

void Palette::setCurrent(const QString &resolvedTheme)
{
    g_current = &forTheme(resolvedTheme);
}

QColor Palette::role(const QString &name) const
{
    static const QHash<QString, QColor Palette::*> roles = {
        {QStringLiteral("background"), &Palette::background},
        {QStringLiteral("foreground"), &Palette::foreground},
        {QStringLiteral("card"), &Palette::card},
        {QStringLiteral("card-foreground"), &Palette::cardForeground},
        {QStringLiteral("popover"), &Palette::popover},
        {QStringLiteral("popover-foreground"), &Palette::popoverForeground},
        {QStringLiteral("primary"), &Palette::primary},
        {QStringLiteral("primary-foreground"), &Palette::primaryForeground},
        {QStringLiteral("secondary"), &Palette::secondary},
        {QStringLiteral("secondary-foreground"), &Palette::secondaryForeground},
        {QStringLiteral("muted"), &Palette::muted},
        {QStringLiteral("muted-foreground"), &Palette::mutedForeground},
        {QStringLiteral("accent"), &Palette::accent},
        {QStringLiteral("accent-foreground"), &Palette::accentForeground},
        {QStringLiteral("destructive"), &Palette::destructive},
        {QStringLiteral("border"), &Palette::border},
        {QStringLiteral("input"), &Palette::input},
        {QStringLiteral("ring"), &Palette::ring},
        {QStringLiteral("dept"), &Palette::dept},
        {QStringLiteral("dept-bg"), &Palette::deptBg},
        {QStringLiteral("dept-border"), &Palette::deptBorder},
        {QStringLiteral("dept-text"), &Palette::deptText},
        {QStringLiteral("node-selected"), &Palette::nodeSelected},
        {QStringLiteral("node-drop"), &Palette::nodeDrop},
        {QStringLiteral("skill-bg"), &Palette::skillBg},
        {QStringLiteral("skill-text"), &Palette::skillText},
        {QStringLiteral("skill-border"), &Palette::skillBorder},
        {QStringLiteral("skill-active"), &Palette::skillActive},
        {QStringLiteral("group-bg"), &Palette::groupBg},
        {QStringLiteral("group-text"), &Palette::groupText},
        {QStringLiteral("group-border"), &Palette::groupBorder},
        {QStringLiteral("group-active"), &Palette::groupActive},
        {QStringLiteral("handle"), &Palette::handle},
        {QStringLiteral("dept-handle"), &Palette::deptHandle},
    };
    auto it = roles.constFind(name);
    return it == roles.constEnd() ? QColor() : this->*(*it);
}

QPalette Palette::toQPalette() const
{
    QPalette qp;
    const QColor solidBorder = over(border, background);
    qp.setColor(QPalette::Window, background);
    qp.setColor(QPalette::WindowText, foreground);
    qp.setColor(QPalette::Base, card);
    qp.setColor(QPalette::AlternateBase, muted);
    qp.setColor(QPalette::Text, foreground);
    qp.setColor(QPalette::Button, background);
    qp.setColor(QPalette::ButtonText, foreground);
    qp.setColor(QPalette::BrightText, destructive);
    qp.setColor(QPalette::ToolTipBase, foreground);
    qp.setColor(QPalette::ToolTipText, background);
    qp.setColor(QPalette::PlaceholderText, mutedForeground);
    qp.setColor(QPalette::Highlight, primary);
    qp.setColor(QPalette::HighlightedText, primaryForeground);
    qp.setColor(QPalette::Link, primary);
    qp.setColor(QPalette::Light, over(white(0.06), background));
    qp.setColor(QPalette::Midlight, solidBorder);
    qp.setColor(QPalette::Mid, solidBorder);
    qp.setColor(QPalette::Dark, solidBorder);
    qp.setColor(QPalette::Shadow, isDark ? QColor(0, 0, 0) : QColor(0, 0, 0, 60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        qp.setColor(QPalette::Disabled, role, mutedForeground);
    return qp;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace tavelo
