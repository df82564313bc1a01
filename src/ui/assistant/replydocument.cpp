/*
 * Lays out an assistant reply from Markdown while keeping it from loading anything it names.
 * setReply parses GitHub-style Markdown with HTML turned off, then points every image at one fixed
 * placeholder, then styles tables and code blocks; setLinkColor can recolour the links afterwards.
 * loadResource answers every resource request with the placeholder or nothing, whatever URL is
 * asked for. Links open only through openLink, which accepts an https URL with a host and passes
 * it to a replaceable opener or to QDesktopServices.
 */
#include "replydocument.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

namespace tavelo {

namespace {

// A function-local static shared by every reply document; while it is empty, openLink uses
// QDesktopServices.
std::function<void(const QUrl &)> &linkOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

// Side in pixels of the placeholder, and of every reply image after neutraliseImages.
constexpr int kPlaceholderSize = 24;

} // namespace

ReplyDocument::ReplyDocument(QObject *parent)
    : QTextDocument(parent)
{
    // No margin, so the text starts at the document's edge. Undo history is off because setReply
    // replaces the whole content each time.
    setDocumentMargin(0);
    setUndoRedoEnabled(false);
}

QImage ReplyDocument::placeholderImage()
{
    // Drawn once, on the first call, and shared afterwards: a grey rounded frame with a zigzag
    // line inside, on a transparent background.
    static const QImage image = [] {
        QImage img(kPlaceholderSize, kPlaceholderSize, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x73, 0x73, 0x73), 1.5));
        p.setBrush(QColor(0x73, 0x73, 0x73, 40));
        p.drawRoundedRect(QRectF(2, 4, 20, 16), 3, 3);
        p.drawLine(QPointF(5, 17), QPointF(10, 11));
        p.drawLine(QPointF(10, 11), QPointF(14, 15));
        p.drawLine(QPointF(14, 15), QPointF(16, 13));
        p.drawLine(QPointF(16, 13), QPointF(19, 17));
        return img;
    }();
    return image;
}

QUrl ReplyDocument::placeholderUrl()
{
    return QUrl(QStringLiteral("tavelo-placeholder:image"));
}

void ReplyDocument::setReply(const QString &markdown)
{
    // MarkdownNoHTML keeps raw HTML as literal text. Images are neutralised right after parsing,
    // before the blocks are styled.
    setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                          | QTextDocument::MarkdownNoHTML));
    neutraliseImages();
    styleBlocks();
}

// Tables get single hairlines and some air; code blocks a light backing.
void ReplyDocument::styleBlocks()
{
    const QColor line(0x73, 0x73, 0x73, 90);
    // Only tables directly under the root frame are restyled; a table nested in another frame
    // keeps its format.
    for (QTextFrame *frame : rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderBrush(line);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(4);
        format.setCellSpacing(0);
        table->setFrameFormat(format);
    }
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        // Code blocks are recognised by the fence property the Markdown reader sets on their
        // blocks.
        if (!block.blockFormat().hasProperty(QTextFormat::BlockCodeFence))
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setBackground(QColor(0x73, 0x73, 0x73, 28));
        QTextCursor(block).setBlockFormat(format);
    }
}

// Every image is pointed at the placeholder before the document is laid out, so that no name
// from the reply ever reaches the image loader (which would otherwise try the name as a file).
void ReplyDocument::neutraliseImages()
{
    // The placeholder is registered under its URL before any image format is pointed at it.
    addResource(QTextDocument::ImageResource, placeholderUrl(), placeholderImage());
    struct Image
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Image> images;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.push_back({fragment.position(), fragment.length(),
                                  fragment.charFormat().toImageFormat()});
        }
    }
    // Changed after the walk: a new format splits and merges the fragments being walked.
    for (auto &image : images) {
        // Name, width and height are all overwritten, so the reply's own size hints are dropped as
        // well.
        image.format.setName(placeholderUrl().toString());
        image.format.setWidth(kPlaceholderSize);
        image.format.setHeight(kPlaceholderSize);
        QTextCursor cursor(this);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
}

void ReplyDocument::setLinkColor(const QColor &color)
{
    // The same two passes as for images: collect the spans first, then format them.
    struct Span
    {
        int position;
        int length;
    };
    std::vector<Span> links;
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && it.fragment().charFormat().isAnchor())
                links.push_back({it.fragment().position(), it.fragment().length()});
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontUnderline(true);
    for (const auto &link : links) {
        QTextCursor cursor(this);
        cursor.setPosition(link.position);
        cursor.setPosition(link.position + link.length, QTextCursor::KeepAnchor);
        // mergeCharFormat keeps each link's anchor and target and adds only the colour and the
        // underline.
        cursor.mergeCharFormat(format);
    }
}

QVariant ReplyDocument::loadResource(int type, const QUrl &)
{
    // Whatever is asked for, nothing is read: images get the placeholder, the rest nothing.
    if (type == QTextDocument::ImageResource)
        return placeholderImage();
    return QVariant();
}

QString ReplyDocument::linkAt(const QPointF &point) const
{
    // With no layout there is nothing to hit-test, so the result is empty.
    return documentLayout() ? documentLayout()->anchorAt(point) : QString();
}

bool ReplyDocument::isOpenableLink(const QString &href)
{
    // StrictMode makes malformed input invalid instead of being repaired; an https address with a
    // host passes, while http, file or mailto addresses and a bare "https:" are refused.
    const QUrl url(href, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool ReplyDocument::openLink(const QString &href)
{
    if (!isOpenableLink(href))
        return false;
    const QUrl url(href, QUrl::StrictMode);
    // A test opener, when one is set, takes the URL in place of the system browser.
    if (linkOpener())
        linkOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void ReplyDocument::setLinkOpenerForTesting(std::function<void(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

} // namespace tavelo
