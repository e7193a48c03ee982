#pragma once

#include "settings/ui/HelpBlock.h"

#include <QWidget>

class QPalette;
class QTextDocument;
class QTextEdit;

// One page of the help window: its blocks as formatted text that can be selected but not changed.
class HelpTabViewController : public QWidget {
    Q_OBJECT
public:
    explicit HelpTabViewController(const QList<HelpBlock>& blocks, QWidget* parent = nullptr);

    QTextEdit* textView() const { return m_textView; }

    // The blocks as one document: headings, paragraphs and bulleted items with their fonts and gaps.
    static void render(QTextDocument& document, const QList<HelpBlock>& blocks, const QPalette& palette);

protected:
    // A new palette (a theme change) draws the page again, in place, in its colours.
    void changeEvent(QEvent* event) override;

private:
    QList<HelpBlock> m_blocks;
    QTextEdit* m_textView;
};
