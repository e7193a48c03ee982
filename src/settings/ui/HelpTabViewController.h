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

private:
    QTextEdit* m_textView;
};
