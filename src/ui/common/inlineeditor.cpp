#include "inlineeditor.h"

#include <QList>
#include <QWidget>

namespace tavelo {

namespace {
// Editors live on the interface thread only.
QList<InlineEditor *> &editors()
{
    static QList<InlineEditor *> list;
    return list;
}
} // namespace

InlineEditor::InlineEditor()
{
    editors().append(this);
}

InlineEditor::~InlineEditor()
{
    editors().removeOne(this);
}

void InlineEditor::commitAll(const QWidget *window)
{
    // A commit may change the store and so rebuild views: work on a copy of the list.
    const QList<InlineEditor *> open = editors();
    for (InlineEditor *editor : open) {
        if (!editors().contains(editor) || !editor->isEditing())
            continue;
        const QWidget *widget = editor->editorWidget();
        if (window && (!widget || widget->window() != window))
            continue;
        editor->commitEdit();
    }
}

} // namespace tavelo
