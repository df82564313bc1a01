#pragma once

#include "core/views/orggraph.h"

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
class QTransform;

namespace tavelo {

struct Palette;

namespace render {

// A department with cards below it, as one block: the rectangle around its card and every card
// below it, for drawing a chart whose cards are too small to read.
struct DepartmentBlock
{
    QRectF rect;
    QString name;
    int depth = 0;
};

// The blocks of a laid-out graph, parents before their children.
std::vector<DepartmentBlock> departmentBlocks(const OrgGraph &graph);

// Draws the blocks that `toDevice` (chart units to device pixels) makes large enough to see,
// within `area` (device pixels), each outlined over a light tint, and the names of those large
// enough to hold them at a readable size; outer departments first, names never over each other.
void paintDepartmentBlocks(QPainter &painter, const std::vector<DepartmentBlock> &blocks,
                           const QTransform &toDevice, const QRectF &area, const Palette &palette);

} // namespace render
} // namespace tavelo
