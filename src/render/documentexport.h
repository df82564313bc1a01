#pragma once

#include "core/document/orgdata.h"
#include "core/result.h"
#include "core/views/orggraph.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo::render {

enum class PictureFormat { Png, Pdf };

struct DocumentPictureOptions
{
    PictureFormat format = PictureFormat::Png;
    // The document's own direction when not given.
    std::optional<LayoutDirection> direction;
    bool dark = false;
    // Without it, branches start folded as when the document is opened.
    bool expandAll = false;
};

// The whole chart of a document as a PNG or a one-page PDF, drawn as the window draws it, with
// no window: every card and connector on white, at twice the chart's size (16,384 pixels at
// most per side). Fails when the chart is empty or cannot be drawn.
Result<QByteArray> renderDocumentPicture(const OrgData &data,
                                         const DocumentPictureOptions &options);

} // namespace tavelo::render
