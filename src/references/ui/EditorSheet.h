#pragma once

// What the reference books' editing sheets share: the form above "Отмена" and the confirming
// button, and how a saved draft reaches the store and the opener.

#include "model/Store.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace EditorSheet {

// Lays `form` out in the sheet above "Отмена" (rejects) and the button titled `confirmTitle` (the
// default, runs `confirm`).
void layOut(QDialog* sheet, QWidget* form, const QString& confirmTitle, const std::function<void()>& confirm);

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
