#pragma once

// A section screen that recomputes itself from the store each time the main window switches to
// it (the other screens follow the data-changed notification on their own).
class RefreshedOnSwitch {
public:
    virtual ~RefreshedOnSwitch() = default;
    virtual void refresh() = 0;
};
