#pragma once

// What the counterparty and item editors share: the form above "Отмена" and "Сохранить", and how
// a saved draft reaches the store and the opener.

#include "model/Store.h"

#include <QDialog>
#include <QList>

#include <functional>

class QWidget;

namespace EditorSheet {

// Lays `form` out in the sheet above "Отмена" (rejects) and "Сохранить" (the default, runs `save`).
void layOut(QDialog* sheet, QWidget* form, const std::function<void()>& save);

// Writes the draft into the store's list: appended when new, else in place of the record with its id.
template <typename Record> void store(QList<Record> AppData::*list, const Record& draft, bool isNew) {
    Store::shared()->change([&](AppData& data) {
        QList<Record>& records = data.*list;
        if (isNew) {
            records.append(draft);
            return;
        }
        for (Record& record : records) {
            if (record.id == draft.id) {
                record = draft;
                return;
            }
        }
    });
}

// Closes the sheet as saved, then hands the saved record to `onSaved` (kept apart from the sheet,
// which may be gone by then).
template <typename Record>
void acceptAndReport(QDialog* sheet, std::function<void(const Record&)> onSaved, const Record& saved) {
    sheet->accept();
    if (onSaved) {
        onSaved(saved);
    }
}

} // namespace EditorSheet
