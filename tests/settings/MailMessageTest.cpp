/*
 * Pins down the text of an outgoing mail, from its headers and encoded words to the Base64 body
 * and closing terminator, and which addresses may be used in it. Most message tests take the same
 * account and invoice mail, change a field or two and read the result through built(), whose fixed
 * boundary, moment and id make the output repeatable. One test calls the shorter buildMessage
 * instead, to check the values it generates for itself. The shared inputs also feed a
 * byte-for-byte comparison with a stored message, so changing them means changing that fixture.
 */
#include "settings/MailMessage.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QString kBoundary = QStringLiteral("zarnik-0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kMessageIdLeft = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");

// A file that cannot be opened reads as empty, so a test that depends on the content has to check
// for that itself.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(ZARNIK_TEST_FIXTURES "/mail-message/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDateTime moscowMoment() {
    return QDateTime(QDate(2025, 9, 5), QTime(14, 3, 7), QTimeZone("Europe/Moscow"));
}

EmailSettings account() {
    EmailSettings st;
    st.smtpHost = QStringLiteral("smtp.romashka.test");
    st.fromEmail = QStringLiteral("shop@romashka.test");
    st.fromName = QStringLiteral("ООО «Ромашка»");
    return st;
}

OutgoingMail invoiceMail() {
    OutgoingMail mail;
    mail.to = QStringLiteral("buyer@client.test");
    mail.cc = QStringLiteral("shop@romashka.test");
    mail.subject = QStringLiteral("Счёт № 5 от 05.09.2025");
    mail.body = QStringLiteral("Добрый день!\n\nСчёт во вложении.");
    mail.attachmentName = QStringLiteral("Счёт 5.pdf");
    mail.attachmentData = fixture("invoice.pdf");
    return mail;
}

QString built(const EmailSettings& st, const OutgoingMail& mail) {
    return QString::fromUtf8(Smtp::buildMessage(st, mail, kBoundary, moscowMoment(), kMessageIdLeft));
}

// Cuts at the first blank line, where the headers end. A folded header takes up several entries,
// so fixed indexes into the result hold only while the headers before them fit on one line.
QStringList headerLines(const QString& message) {
    return message.left(message.indexOf(QStringLiteral("\r\n\r\n"))).split(QStringLiteral("\r\n"));
}

TEST(MailMessageTest, InvoiceMessageIsByteExact) {
    // Without this check a missing PDF would show up only as a long mismatch between two whole
    // messages.
    ASSERT_FALSE(fixture("invoice.pdf").isEmpty());
    EXPECT_EQ(Smtp::buildMessage(account(), invoiceMail(), kBoundary, moscowMoment(), kMessageIdLeft),
              fixture("invoice.eml"));
}

TEST(MailMessageTest, HeaderLinesFollowTheAccountAndMail) {
    struct Case {
        const char* name;
        QString fromName;
        std::optional<QString> cc;
        QString subject;
        QString expectedFrom;
        // Null when the message must have no Cc line at all.
        std::optional<QString> expectedCc;
        QString expectedSubject;
    };
    // An empty sender name leaves the bare address, while a single space is encoded as "IA==". In
    // the second case the copy address differs from the recipient only in letter case, so no Cc
    // line is written, and the empty subject still gives one encoded word with nothing in it.
    const Case cases[] = {
        {"no sender name", QString(), std::nullopt, QStringLiteral("Invoice"),
         QStringLiteral("From: <shop@romashka.test>"), std::nullopt,
         QStringLiteral("Subject: =?UTF-8?B?SW52b2ljZQ==?=")},
        {"a name of one space is still encoded", QStringLiteral(" "), QStringLiteral("BUYER@Client.test"),
         QString(), QStringLiteral("From: =?UTF-8?B?IA==?= <shop@romashka.test>"), std::nullopt,
         QStringLiteral("Subject: =?UTF-8?B?\?=")},
        {"a copy to another address", QStringLiteral("Shop"), QStringLiteral("boss@romashka.test"),
         QStringLiteral("Ok"), QStringLiteral("From: =?UTF-8?B?U2hvcA==?= <shop@romashka.test>"),
         QStringLiteral("Cc: <boss@romashka.test>"), QStringLiteral("Subject: =?UTF-8?B?T2s=?=")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmailSettings st = account();
        st.fromName = c.fromName;
        OutgoingMail mail = invoiceMail();
        mail.cc = c.cc;
        mail.subject = c.subject;
        const QStringList lines = headerLines(built(st, mail));
        // The highest index read below is 5, the Message-ID line when a Cc is present. The
        // assertion ends the test before a shorter list could be read past its end.
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[0], c.expectedFrom);
        EXPECT_EQ(lines[1], QStringLiteral("To: <buyer@client.test>"));
        // A Cc line sits at index 2 and pushes Subject from 2 to 3, and Date and Message-ID down
        // with it.
        const qsizetype subjectAt = c.expectedCc ? 3 : 2;
        if (c.expectedCc) {
            EXPECT_EQ(lines[2], *c.expectedCc);
        }
        EXPECT_EQ(lines[subjectAt], c.expectedSubject);
        EXPECT_EQ(lines[subjectAt + 1], QStringLiteral("Date: Fri, 5 Sep 2025 14:03:07 +0300"));
        // The domain comes from the sender's address; the account's server name,
        // smtp.romashka.test, plays no part.
        EXPECT_EQ(lines[subjectAt + 2],
                  QStringLiteral("Message-ID: <3b241101-e2bb-4255-8caf-4136c566a962@romashka.test>"));
    }
}

TEST(MailMessageTest, BodyIsBase64InLinesOf76) {
    struct Case {
        qsizetype bytes;
        QStringList lineLengths; // of the Base64 lines between the part header and the next boundary
    };
    // Base64 turns 3 bytes into 4 characters, so 57 bytes give 57 / 3 * 4 = 76, one full line. The
    // 58th byte spills into a second line as one padded group of 4. An empty body gives no line at
    // all.
    for (const Case& c : {Case{0, {}}, Case{57, {QStringLiteral("76")}},
                          Case{58, {QStringLiteral("76"), QStringLiteral("4")}}}) {
        SCOPED_TRACE(c.bytes);
        OutgoingMail mail = invoiceMail();
        mail.body = QString(c.bytes, QLatin1Char('a'));
        const QString message = built(account(), mail);
        const QString partHeader = QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n"
                                                  "Content-Transfer-Encoding: base64\r\n\r\n");
        const qsizetype from = message.indexOf(partHeader) + partHeader.size();
        // Searching from the end of the part header skips the boundary that opens this part and
        // finds the one that closes it.
        const qsizetype to = message.indexOf(QStringLiteral("--") + kBoundary, from);
        const QString base64 = message.mid(from, to - from);
        QStringList lengths;
        for (const QString& line : base64.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            lengths.append(QString::number(line.size()));
        }
        EXPECT_EQ(lengths, c.lineLengths);
        // The split above drops empty pieces, so it would not notice a missing or doubled line
        // end. Counting them does: one for 57 bytes, two for 58.
        EXPECT_EQ(base64.count(QStringLiteral("\r\n")), c.lineLengths.size())
            << "every line, the last too, ends in CRLF";
        // fromBase64 skips characters outside its alphabet, so the line ends need not be removed
        // first.
        EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()), mail.body.toUtf8());
    }
}

TEST(MailMessageTest, EndsWithClosingBoundaryAndTerminator) {
    const QString message = built(account(), invoiceMail());
    // The closing boundary carries two extra dashes. The line with a lone dot after it is how SMTP
    // marks the end of the message data.
    EXPECT_TRUE(message.endsWith(QStringLiteral("--") + kBoundary + QStringLiteral("--\r\n.\r\n")));
    // A second terminator straight after the first would match this pattern.
    EXPECT_FALSE(message.contains(QStringLiteral("\n.\r\n.")));
}

// In SMTP a lone dot ends the data, so a line that begins with a dot is sent with one more in
// front. Base64 contains no dots, so the body and the encoded names cannot produce such a line; an
// address with a line break in it can.
TEST(MailMessageTest, LineStartingWithDotIsStuffed) {
    OutgoingMail mail = invoiceMail();
    mail.to = QStringLiteral("a@b.test\r\n.hidden");
    EXPECT_TRUE(built(account(), mail).contains(QStringLiteral("To: <a@b.test\r\n..hidden>\r\n")));
}

TEST(MailMessageTest, MessageIdNamesTheSendersDomain) {
    struct Case {
        const char* from;
        const char* expected;
    };
    for (const Case& c :
         {Case{"shop@romashka.test", "<left@romashka.test>"},
          Case{"info@пример.рф", "<left@xn--e1afmkfd.xn--p1ai>"}, Case{"a@b@Mail.Test", "<left@Mail.Test>"},
          Case{"shop", "<left@localhost>"}, Case{"shop@", "<left@localhost>"}}) {
        SCOPED_TRACE(c.from);
        EmailSettings st = account();
        st.fromEmail = QString::fromUtf8(c.from);
        EXPECT_EQ(Smtp::messageId(st, QStringLiteral("left")), QString::fromLatin1(c.expected));
    }
}

TEST(MailMessageTest, EachMessageHasItsOwnBoundaryAndMessageIdAndTheCurrentTime) {
    // The stamp has whole seconds.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const QString first = QString::fromUtf8(Smtp::buildMessage(account(), invoiceMail()));
    // Taken between the two builds, since only the first message's date is checked against it.
    const QDateTime after = QDateTime::currentDateTime();
    const QString second = QString::fromUtf8(Smtp::buildMessage(account(), invoiceMail()));
    const QRegularExpression boundary(
        QStringLiteral("boundary=\"(zarnik-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\""));
    const QRegularExpressionMatch a = boundary.match(first);
    const QRegularExpressionMatch b = boundary.match(second);
    ASSERT_TRUE(a.hasMatch());
    ASSERT_TRUE(b.hasMatch());
    EXPECT_NE(a.captured(1), b.captured(1));

    const QRegularExpression id(QStringLiteral(
        "\r\nMessage-ID: "
        "<([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})@romashka\\.test>\r\n"));
    const QRegularExpressionMatch firstId = id.match(first);
    const QRegularExpressionMatch secondId = id.match(second);
    ASSERT_TRUE(firstId.hasMatch());
    ASSERT_TRUE(secondId.hasMatch());
    EXPECT_NE(firstId.captured(1), secondId.captured(1));
    // mid(7) drops the seven characters of "zarnik-", leaving the bare identifier to compare.
    EXPECT_NE(firstId.captured(1), a.captured(1).mid(7)) << "the boundary tells nothing of the id";

    const QRegularExpression date(QStringLiteral("\r\nDate: ([^\r]+)\r\n"));
    const QString stamped = date.match(first).captured(1);
    // The offset after the last space is cut off, and the rest is read as local time, which fits
    // because the stamp is in the machine's zone. The C locale supplies the English day and month
    // names.
    const QDateTime parsed = QLocale::c().toDateTime(stamped.left(stamped.lastIndexOf(QLatin1Char(' '))),
                                                     QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    ASSERT_TRUE(parsed.isValid()) << stamped.toStdString();
    // The start time was cut to whole seconds for this comparison: a test begun at 12:00:05.700
    // may be stamped 12:00:05, which would otherwise count as earlier than its start.
    EXPECT_LE(before, parsed);
    EXPECT_LE(parsed, after);
    EXPECT_TRUE(stamped.endsWith(QStringLiteral(" +0300"))) << "the machine's zone, Moscow in tests";
}

TEST(MailMessageTest, DateUsesEnglishNamesAndSignedOffset) {
    struct Case {
        QDateTime moment;
        const char* expected;
    };
    // Days have no leading zero but hours do, as in "5 Sep" and "09:05:00". The second zone is
    // -(10800 + 1800) = -12600 seconds, written as -0330 with one sign for hours and minutes
    // together. UTC is written as +0000.
    const Case cases[] = {
        {moscowMoment(), "Fri, 5 Sep 2025 14:03:07 +0300"},
        {QDateTime(QDate(2026, 1, 12), QTime(9, 5, 0), QTimeZone(-(3 * 3600 + 30 * 60))),
         "Mon, 12 Jan 2026 09:05:00 -0330"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()),
         "Thu, 29 Feb 2024 23:59:59 +0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Smtp::messageDate(c.moment), QString::fromLatin1(c.expected));
    }
}

// Decodes a run of encoded words as a receiver does: whitespace between words is dropped.
QString decodeWords(const QString& header, QStringList* words) {
    QByteArray utf8;
    // The group may match nothing, because an empty text is still written as one word.
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    for (const QRegularExpressionMatch& m : word.globalMatch(header)) {
        // Words are added to the list without clearing it, so a caller that counts them must pass
        // an empty one.
        words->append(m.captured(0));
        const QByteArray piece = QByteArray::fromBase64(m.captured(1).toLatin1());
        // A character split between two words would decode to a replacement character here, and
        // encoding that again would give different bytes.
        EXPECT_EQ(QString::fromUtf8(piece).toUtf8(), piece) << "each word holds whole characters";
        utf8 += piece;
    }
    return QString::fromUtf8(utf8);
}

TEST(MailMessageTest, LongTextsBecomeSeveralFoldedWords) {
    // The long run is 200 letters of two bytes each, 400 bytes in all. The emoji takes four bytes
    // and the last text is 46 bytes long, one more than a single word holds.
    const QString texts[] = {
        QString(),
        QStringLiteral("Счёт"),
        QString(200, QChar(0x0416)),
        QStringLiteral(
            "Акт сверки 😀 взаиморасчётов за третий квартал 2025 года с ООО «Очень длинное название»"),
        QString(45, QLatin1Char('a')) + QStringLiteral("b"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString encoded = Smtp::encodeHeader(text);
        QStringList words;
        EXPECT_EQ(decodeWords(encoded, &words), text);
        EXPECT_EQ(words.join(QStringLiteral("\r\n ")), encoded) << "words are joined by folding only";
        for (const QString& word : words) {
            // A full word carries 45 bytes, which make 60 Base64 characters; the 12 of
            // "=?UTF-8?B?" and "?=" bring it to 72. Three more bytes would make 76, over the 75
            // allowed for an encoded word.
            EXPECT_LE(word.size(), 75);
        }
        // Holds in both directions: a text of up to 45 bytes must not be split, and the empty text
        // still counts as one word.
        EXPECT_EQ(words.size() == 1, text.toUtf8().size() <= 45);
    }
}

TEST(MailMessageTest, UnsafeAddressesAreRefused) {
    struct Case {
        const char* name;
        QString address;
        bool safe;     // can go into "<…>" as it stands
        bool sendable; // also has an ASCII form
    };
    // Being sendable is the stricter test: each address that is unsafe here is also refused. An
    // empty address passes both checks.
    const Case cases[] = {
        {"plain", QStringLiteral("buyer@client.test"), true, true},
        {"Cyrillic domain", QStringLiteral("info@пример.рф"), true, true},
        {"Cyrillic before the @", QStringLiteral("иван@почта.рф"), true, false},
        {"one letter not ASCII before the @", QStringLiteral("ivaň@client.test"), true, false},
        {"empty", QString(), true, true},
        {"CRLF with a command", QStringLiteral("a@b.test>\r\nRCPT TO:<x@evil.test"), false, false},
        {"bare LF", QStringLiteral("a@b.test\nBcc: x@evil.test"), false, false},
        {"tab", QStringLiteral("a@b\t.test"), false, false},
        {"NUL", QStringLiteral("a@b.test") + QChar(0), false, false},
        {"C1 control", QStringLiteral("a@b.test") + QChar(0x85), false, false},
        {"line separator", QStringLiteral("a@b.test") + QChar(0x2028), false, false},
        {"angle bracket", QStringLiteral("a@b.test>"), false, false},
        {"opening bracket", QStringLiteral("<a@b.test"), false, false},
        {"a space", QStringLiteral("shop keeper@romashka.test"), true, false},
        {"a no-break space", QStringLiteral("shop@romashka.test") + QChar(0xA0), true, false},
        {"no @", QStringLiteral("romashka.test"), true, false},
        {"two @", QStringLiteral("shop@a@romashka.test"), true, false},
        {"nothing before the @", QStringLiteral("@romashka.test"), true, false},
        {"nothing after the @", QStringLiteral("shop@"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Smtp::isSafeAddress(c.address), c.safe);
        using Place = void (*)(EmailSettings&, OutgoingMail&, const QString&);
        // The same address is tried as sender, recipient and copy in turn, because checkAddresses
        // has to look at all three.
        const Place places[] = {
            [](EmailSettings& st, OutgoingMail&, const QString& a) { st.fromEmail = a; },
            [](EmailSettings&, OutgoingMail& mail, const QString& a) { mail.to = a; },
            [](EmailSettings&, OutgoingMail& mail, const QString& a) { mail.cc = a; },
        };
        for (const Place place : places) {
            // Fresh objects for each place leave the tested address as the only unusual one.
            EmailSettings st = account();
            OutgoingMail mail = invoiceMail();
            place(st, mail, c.address);
            const std::optional<SmtpError> error = Smtp::checkAddresses(st, mail);
            EXPECT_EQ(error.has_value(), !c.sendable);
            if (error) {
                EXPECT_EQ(error->kind(), SmtpError::Kind::InvalidAddress);
                // The refused address may contain a line feed itself, and the error text must stay
                // on one line even then.
                EXPECT_FALSE(error->description().contains(QLatin1Char('\n')));
            }
        }
    }
}

TEST(MailMessageTest, AddressesGoInTheirAsciiForm) {
    struct Case {
        QString address;
        std::optional<QString> ascii;
    };
    // An ASCII address keeps its letter case, while a converted domain comes out in lower case:
    // "ПРИМЕР" and "пример" give the same result. Only the domain can be converted, so a Cyrillic
    // part before the @ leaves no ASCII form, whatever the domain.
    const Case cases[] = {
        {QStringLiteral("Buyer@Client.TEST"), QStringLiteral("Buyer@Client.TEST")},
        {QStringLiteral("info@пример.рф"), QStringLiteral("info@xn--e1afmkfd.xn--p1ai")},
        {QStringLiteral("Info@ПРИМЕР.рф"), QStringLiteral("Info@xn--e1afmkfd.xn--p1ai")},
        {QStringLiteral("sales@shop.пример.рф"), QStringLiteral("sales@shop.xn--e1afmkfd.xn--p1ai")},
        {QStringLiteral("иван@почта.рф"), std::nullopt},
        {QStringLiteral("иван@client.test"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(Smtp::asciiAddress(c.address), c.ascii);
    }

    EmailSettings st = account();
    st.fromEmail = QStringLiteral("shop@ромашка.рф");
    OutgoingMail mail = invoiceMail();
    mail.to = QStringLiteral("info@пример.рф");
    mail.cc = QStringLiteral("boss@пример.рф");
    const QString message = built(st, mail);
    const QStringList lines = headerLines(message);
    EXPECT_EQ(lines[0], QStringLiteral("From: =?UTF-8?B?0J7QntCeIMKr0KDQvtC80LDRiNC60LDCuw==?= "
                                       "<shop@xn--80aa3agjl3d.xn--p1ai>"));
    EXPECT_EQ(lines[1], QStringLiteral("To: <info@xn--e1afmkfd.xn--p1ai>"));
    EXPECT_EQ(lines[2], QStringLiteral("Cc: <boss@xn--e1afmkfd.xn--p1ai>"));
    const QByteArray bytes = message.toUtf8();
    // In UTF-8 each byte of a non-ASCII character has its top bit set, so this one check covers
    // the Cyrillic sender name, subject, body and attachment name together.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) == 0; }))
        << "the whole message is ASCII";
}

TEST(MailMessageTest, HeaderTextsStayOnOneLine) {
    EmailSettings st = account();
    // Left as it is, the last line break would turn the rest of the name into a Bcc header of its
    // own.
    st.fromName = QStringLiteral("ООО\r\nРомашка\nBcc: x@evil.test");
    OutgoingMail mail = invoiceMail();
    mail.subject = QStringLiteral("Счёт\r№ 5") + QChar(0x2028) + QStringLiteral("от") + QChar(0x85) +
                   QStringLiteral("05.09.2025\n");
    mail.attachmentName = QStringLiteral("Счёт\r\n5.pdf");
    const QString message = built(st, mail);
    const QStringList lines = headerLines(message);
    QStringList words;
    // Cleaned up, the name is 38 bytes and the subject 31. Both fit the 45 bytes of one word, so
    // neither is folded and the whole value is in a single entry of the list.
    EXPECT_EQ(decodeWords(lines[0], &words), QStringLiteral("ООО Ромашка Bcc: x@evil.test"));
    // Looked up by its name, since its index depends on whether a Cc line comes before it.
    const qsizetype subjectAt = lines.indexOf(QRegularExpression(QStringLiteral("^Subject: .*")));
    ASSERT_GE(subjectAt, 0);
    EXPECT_EQ(decodeWords(lines[subjectAt], &words), QStringLiteral("Счёт № 5 от 05.09.2025 "));
    const QRegularExpression named(QStringLiteral("filename=\"([^\"]*)\""));
    EXPECT_EQ(decodeWords(named.match(message).captured(1), &words), QStringLiteral("Счёт 5.pdf"));

    // Each CRLF pair becomes one space, so two pairs give two spaces. Vertical tab and form feed
    // become spaces as well, while an ordinary tab is kept.
    EXPECT_EQ(Smtp::singleLine(QStringLiteral("a\r\n\r\nb\tc\vd\fe")), QStringLiteral("a  b\tc d e"));
}

} // namespace
