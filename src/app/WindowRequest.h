#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a start of the window application asks for: the main window, an invoice's editor, the
// settlements or an invoice's e-mail sheet. A second start for a data folder hands it to the window
// that holds the folder, as one line.
struct WindowRequest {
    enum class Kind { Main, Editor, Balances, EmailSheet };

    Kind kind = Kind::Main;
    // The invoice's number as given (Editor, EmailSheet); empty otherwise.
    QString invoiceNumber;

    bool namesInvoice() const { return kind == Kind::Editor || kind == Kind::EmailSheet; }
    bool operator==(const WindowRequest&) const = default;

    // One line of ASCII, ended by "\n".
    QByteArray encoded() const;
    // The request of one line as encoded() writes it (its "\n" included); absent for anything else.
    static std::optional<WindowRequest> decoded(const QByteArray& line);
};

// The window's answer to a handed request.
enum class WindowReply {
    Done,
    InvoiceNotFound,
    // A data.json that arrived is still being written, or waits for a sheet or a question open in the
    // window: the window carries the request out once it has taken that file.
    Waiting
};

namespace WindowReplies {
QByteArray encoded(WindowReply reply);
std::optional<WindowReply> decoded(const QByteArray& line);
} // namespace WindowReplies
