#pragma once

class QWidget;

namespace tavelo {

// A text edited in place (the organisation name, a level name) that reaches the store only when
// the user finishes typing. Before anything saves, replaces or closes the document, the window
// commits every such edit still open, so what was typed is neither lost nor written stale.
//
// An editor derives from this as well as from its widget and registers itself for its life.
class InlineEditor
{
public:
    InlineEditor();
    virtual ~InlineEditor();
    InlineEditor(const InlineEditor &) = delete;
    InlineEditor &operator=(const InlineEditor &) = delete;

    // True while the entry is open.
    virtual bool isEditing() const = 0;
    // Commits the entry as Enter would and closes it.
    virtual void commitEdit() = 0;
    // The widget the editor lives in (to find the window it belongs to).
    virtual const QWidget *editorWidget() const = 0;

    // Commits every open edit in `window` (all windows when null).
    static void commitAll(const QWidget *window = nullptr);
};

} // namespace tavelo
