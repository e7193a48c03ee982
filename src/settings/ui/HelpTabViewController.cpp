/*
 * Turns a list of help blocks into a formatted text document and shows it in a read-only,
 * selectable view. Each block passes through styleOf for its font and gaps and through textOf for
 * its characters, and render writes it as one paragraph. The blocks are kept after construction
 * because a palette change rebuilds the document from them.
 */
#include "settings/ui/HelpTabViewController.h"

#include "settings/ui/SettingsPage.h"

#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QScrollBar>
#include <QEvent>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {

constexpr double kParagraphSpacingAfter = 3;
// Extra distance added between lines, not a multiple of the line height.
constexpr double kLineSpacing = 2;
constexpr double kBulletIndent = 16;

struct BlockStyle {
    // Size before scaling: render passes it through SettingsPage::relativeFontSize.
    double points;
    QFont::Weight weight;
    bool secondary;
    double spacingBefore;
    double indent;
};

BlockStyle styleOf(HelpBlock::Kind kind) {
    switch (kind) {
    case HelpBlock::Kind::H1:
        return {15, QFont::Bold, false, 14, 0};
    case HelpBlock::Kind::H2:
        return {13, QFont::DemiBold, true, 10, 0};
    case HelpBlock::Kind::P:
        return {13, QFont::Normal, false, 2, 0};
    case HelpBlock::Kind::Li:
        return {13, QFont::Normal, false, 1, kBulletIndent};
    case HelpBlock::Kind::Sp:
        break;
    }
    // A spacer is an empty paragraph, and the height of its 6 point line makes the gap.
    return {6, QFont::Normal, false, 0, 0};
}

QString textOf(const HelpBlock& block) {
    // The bullet is ordinary text rather than a list format, so it is selected and copied together
    // with the item.
    return block.kind == HelpBlock::Kind::Li ? QStringLiteral("•  ") + block.text : block.text;
}

} // namespace

HelpTabViewController::HelpTabViewController(const QList<HelpBlock>& blocks, QWidget* parent)
    : QWidget(parent)
    , m_blocks(blocks)
    , m_textView(new QTextEdit) {
    setMinimumWidth(560);
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    render(*m_textView->document(), blocks, palette());
    m_textView->moveCursor(QTextCursor::Start);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
}

void HelpTabViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) {
        return;
    }
    // Rendering clears the document, which would throw the reader back to the top, so the scroll
    // position is taken before and put back after.
    QScrollBar* scroll = m_textView->verticalScrollBar();
    const int position = scroll->value();
    render(*m_textView->document(), m_blocks, palette());
    scroll->setValue(position);
}

void HelpTabViewController::render(QTextDocument& document, const QList<HelpBlock>& blocks,
                                   const QPalette& palette) {
    // Makes render repeatable: a second call replaces the page instead of adding to it.
    document.clear();
    // The text sits 12 points in from the sides (plus 4 of line padding) and 14 from top and bottom.
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setLeftMargin(16);
    frame.setRightMargin(16);
    frame.setTopMargin(14);
    frame.setBottomMargin(14);
    document.rootFrame()->setFrameFormat(frame);
    QTextCursor cursor(&document);
    bool first = true;
    for (const HelpBlock& block : blocks) {
        const BlockStyle style = styleOf(block.kind);
        QTextBlockFormat paragraph;
        // A spacer keeps the default block format without margins, so its gap does not grow beyond
        // its own line.
        if (block.kind != HelpBlock::Kind::Sp) {
            paragraph.setTopMargin(style.spacingBefore);
            paragraph.setBottomMargin(kParagraphSpacingAfter);
            paragraph.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
            // Both the first and the wrapped lines start at the indent: continuations sit under the bullet.
            paragraph.setLeftMargin(style.indent);
        }
        QTextCharFormat characters;
        characters.setFontPointSize(SettingsPage::relativeFontSize(style.points));
        characters.setFontWeight(style.weight);
        if (style.secondary) {
            // This colour is fixed in the text when it is written and does not follow the palette
            // later, which is why changeEvent has to render again.
            characters.setForeground(palette.color(QPalette::PlaceholderText));
        }
        // A cleared document already holds one empty block. The first help block takes it over;
        // inserting a new one instead would leave a blank line at the top. Three help blocks thus
        // give three paragraphs.
        if (first) {
            cursor.setBlockFormat(paragraph);
            cursor.setBlockCharFormat(characters);
            first = false;
        } else {
            cursor.insertBlock(paragraph, characters);
        }
        cursor.insertText(textOf(block), characters);
    }
}
