/*
 * Turns window requests and replies into single text lines and back. A request line is the prefix,
 * the kind's name and, for kinds that name an invoice, a space and the percent-encoded number.
 * Both directions use the table in kindNames(), and decoding refuses whatever encoding would not
 * produce in form, rather than repairing it.
 */
#include "app/WindowRequest.h"

#include <QList>
#include <QStringDecoder>

#include <array>
#include <cctype>
#include <utility>

namespace {

// Names on the wire; a version ahead of them, so that a program of another build is understood or
// refused, never misread.
constexpr char kPrefix[] = "zarnik-window/1 ";

// A kind missing here would be encoded without a name and refused by decoded(), so a new Kind
// needs an entry and a larger array size.
const std::array<std::pair<WindowRequest::Kind, QByteArray>, 4>& kindNames() {
    static const std::array<std::pair<WindowRequest::Kind, QByteArray>, 4> names{{
        {WindowRequest::Kind::Main, QByteArrayLiteral("main")},
        {WindowRequest::Kind::Editor, QByteArrayLiteral("editor")},
        {WindowRequest::Kind::Balances, QByteArrayLiteral("balances")},
        {WindowRequest::Kind::EmailSheet, QByteArrayLiteral("email-sheet")},
    }};
    return names;
}

// Strict UTF-8, no control characters; absent otherwise.
std::optional<QString> strictText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error at once, instead of a remainder kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
    }
    return text;
}

bool isPercentEncoded(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" fails, "%41" passes and the index
            // skips to its last digit. fromPercentEncoding() reports no errors, so the form is
            // checked beforehand.
            if (i + 2 >= bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes.at(i + 1))) ||
                !std::isxdigit(static_cast<unsigned char>(bytes.at(i + 2)))) {
                return false;
            }
            i += 2;
        } else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                     c == '~')) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray WindowRequest::encoded() const {
    QByteArray line = kPrefix;
    for (const auto& [kind, name] : kindNames()) {
        if (kind == this->kind) {
            line += name;
        }
    }
    if (namesInvoice()) {
        // Encoding leaves no space or newline in the number, so neither can split the line: "A
        // 1/2" for an editor gives "editor A%201%2F2" after the prefix.
        line += ' ' + invoiceNumber.toUtf8().toPercentEncoding();
    }
    return line + '\n';
}

std::optional<WindowRequest> WindowRequest::decoded(const QByteArray& line) {
    if (!line.startsWith(kPrefix) || !line.endsWith('\n')) {
        return std::nullopt;
    }
    // The prefix ends in a space, so a line that passed both tests has at least one byte after it
    // for chopped(1). The array's size counts its closing zero byte, hence the minus one.
    const QList<QByteArray> words = line.sliced(sizeof(kPrefix) - 1).chopped(1).split(' ');
    for (const auto& [kind, name] : kindNames()) {
        if (words.first() != name) {
            continue;
        }
        WindowRequest request{kind, {}};
        if (!request.namesInvoice()) {
            return words.size() == 1 ? std::optional(request) : std::nullopt;
        }
        // An empty number is still a second, empty word: "editor " is accepted and "editor" alone
        // is refused.
        if (words.size() != 2 || !isPercentEncoded(words[1])) {
            return std::nullopt;
        }
        // An escape such as "%0A" is well formed but decodes to a control character, which
        // strictText() refuses.
        const std::optional<QString> number = strictText(QByteArray::fromPercentEncoding(words[1]));
        if (!number) {
            return std::nullopt;
        }
        request.invoiceNumber = *number;
        return request;
    }
    return std::nullopt;
}

namespace WindowReplies {

QByteArray encoded(WindowReply reply) {
    switch (reply) {
    case WindowReply::Done:
        break;
    case WindowReply::InvoiceNotFound:
        return QByteArrayLiteral("invoice-not-found\n");
    case WindowReply::Waiting:
        return QByteArrayLiteral("waiting\n");
    }
    return QByteArrayLiteral("done\n");
}

std::optional<WindowReply> decoded(const QByteArray& line) {
    if (line == "done\n") {
        return WindowReply::Done;
    }
    if (line == "invoice-not-found\n") {
        return WindowReply::InvoiceNotFound;
    }
    if (line == "waiting\n") {
        return WindowReply::Waiting;
    }
    return std::nullopt;
}

} // namespace WindowReplies
