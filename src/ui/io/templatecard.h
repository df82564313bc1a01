#pragma once

#include "core/io/orgtemplate.h"

#include <QAbstractButton>

namespace tavelo {

// One template in the picker: its name with the category pill, the description, and a footer
// with the size, the number of levels and the first tag. Checked when selected.
class TemplateCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TemplateCard(const OrgTemplateMeta &meta, QWidget *parent = nullptr);

    const OrgTemplateMeta &meta() const { return m_meta; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    OrgTemplateMeta m_meta;
};

} // namespace tavelo
