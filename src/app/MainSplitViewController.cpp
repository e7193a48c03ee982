/*
 * Lays the sidebar and the section area side by side and routes section changes and keyboard focus
 * between them. A choice in the sidebar and the open functions go through select(), which fetches
 * or makes the section's screen, hands it to the container and highlights the section in the
 * sidebar. Tab, F6 and their Shift forms ask PaneOrder for a target among the widgets as they are
 * at that moment, so no focus order is stored here.
 */
#include "app/MainSplitViewController.h"

#include "app/ContentContainerViewController.h"
#include "app/PaneOrder.h"
#include "app/SectionScreens.h"
#include "app/SidebarViewController.h"
#include "app/invoices/InvoicesViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QSplitterHandle>

namespace {

constexpr int kSidebarMinWidth = 190;
constexpr int kSidebarMaxWidth = 260;
constexpr int kSidebarStartWidth = 210;

} // namespace

MainSplitViewController::MainSplitViewController(Navigation& navigation, QWidget* parent)
    : MainSplitViewController(
          [&navigation](SidebarSection section) { return SectionScreens::make(section, navigation); },
          navigation, parent) {}

MainSplitViewController::MainSplitViewController(ScreenFactory makeScreen, Navigation& navigation,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_makeScreen(std::move(makeScreen))
    , m_container(new ContentContainerViewController(this))
    , m_sidebar(new SidebarViewController([this](SidebarSection section) { select(section); }, navigation))
    , m_splitter(new QSplitter(Qt::Horizontal)) {
    m_sidebar->setMinimumWidth(kSidebarMinWidth);
    m_sidebar->setMaximumWidth(kSidebarMaxWidth);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_container);
    m_splitter->setCollapsible(1, false);
    // A hairline between the sidebar and the section, in the palette's colour. Not a style sheet: the
    // sheet would hold every widget under the splitter to the palette it was polished with, so a
    // theme change would leave them in the old colours.
    m_splitter->setHandleWidth(1);
    // Handle 1 lies between the two widgets; handle 0 belongs to the first widget and stays
    // hidden.
    QSplitterHandle* hairline = m_splitter->handle(1);
    hairline->setAutoFillBackground(true);
    hairline->setBackgroundRole(QPalette::Mid);
    // Extra width from a resize goes to the section area, while the sidebar keeps its own.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The splitter scales these to its real width, so 1000 is only a weight; the sidebar's limits
    // still keep it within 190 to 260.
    m_splitter->setSizes({kSidebarStartWidth, 1000});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    for (const bool forward : {true, false}) {
        auto* key =
            new QShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
        // The key works while the focus is in this widget or a child of it, so F6 in another
        // window is not caught here.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, forward] { moveToPane(forward); });
    }
    // Comes last, since select() uses the container and the sidebar set up above.
    select(SidebarSection::Invoices);
}

bool MainSplitViewController::focusNextPrevChild(bool next) {
    if (!isActiveWindow()) {
        return QWidget::focusNextPrevChild(next);
    }
    const QList<QWidget*> chain = PaneOrder::tabChain(m_sidebar->table(), m_sidebar, m_container->current());
    QWidget* target = PaneOrder::step(chain, QApplication::focusWidget(), next);
    // Focus outside the chain has no neighbour in it, so Qt's own order decides.
    if (!target) {
        return QWidget::focusNextPrevChild(next);
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainSplitViewController::moveToPane(bool forward) {
    if (QWidget* pane = PaneOrder::nextPane(m_sidebar->table(), m_sidebar, m_container->current(),
                                            QApplication::focusWidget(), forward)) {
        pane->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

void MainSplitViewController::select(SidebarSection section) {
    QWidget* screen = m_sectionVCs.value(section);
    if (!screen) {
        // The map answers later calls, so the factory runs once for a section as long as it
        // returns a screen.
        screen = m_makeScreen(section);
        m_sectionVCs.insert(section, screen);
    }
    m_container->show(screen);
    m_sidebar->highlight(section);
}

void MainSplitViewController::openWaybills() {
    select(SidebarSection::Waybills);
}

InvoicesViewController* MainSplitViewController::showInvoices() {
    select(SidebarSection::Invoices);
    return qobject_cast<InvoicesViewController*>(screen(SidebarSection::Invoices));
}

void MainSplitViewController::openInvoices(const QUuid& counterpartyId) {
    if (InvoicesViewController* list = showInvoices()) {
        list->showCounterparty(counterpartyId);
    }
}

void MainSplitViewController::openInvoiceInList(const QUuid& invoiceId) {
    if (InvoicesViewController* list = showInvoices()) {
        list->showInvoice(invoiceId);
    }
}
