#pragma once

#include "kit/KeyboardTableView.h"

// A right-click selects the row under the pointer unless it is already selected, so the context
// menu acts on that row; a right-click inside a multiple selection keeps it, and one below the
// last row changes nothing. The context menu opens in every case.
class RightClickSelectingTableView : public KeyboardTableView {
    Q_OBJECT
public:
    using KeyboardTableView::KeyboardTableView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
