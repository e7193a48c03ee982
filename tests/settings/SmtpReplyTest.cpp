/*
 * Checks how a server's bytes become SMTP replies, through Smtp::takeReply, which cuts one
 * finished reply off the front of a buffer, and through Smtp::ReplyReader, which is asked again as
 * the buffer grows. The caller owns the buffer: a finished reply is removed from it and the bytes
 * of the next one stay. takeReply leaves an unfinished reply untouched, so more bytes can be
 * appended and the call repeated. The reader also tells when a reply has passed its limits.
 */
#include "settings/SmtpReply.h"

#include <ostream>

#include <gtest/gtest.h>

// googletest finds this by argument-dependent lookup, so it has to stay in SmtpReply's own
// namespace, outside the unnamed one below; otherwise a failed comparison falls back to a generic
// dump. A reply prints as 250 "ok".
void PrintTo(const SmtpReply& reply, std::ostream* out) {
    *out << reply.code << " \"" << reply.text.toStdString() << '"';
}

namespace {

struct Case {
    const char* name;
    QByteArray received;
    // Absent when no reply is complete; `left` then equals `received`, as nothing may be taken
    // early.
    std::optional<SmtpReply> reply;
    QByteArray left; // what stays for the next reply
};

TEST(SmtpReplyTest, TakesOneReplyFromTheFront) {
    const Case cases[] = {
        {"single line", "220 ready\r\n", SmtpReply{220, QStringLiteral("ready")}, ""},
        {"multi-line", "250-first\r\n250-AUTH LOGIN PLAIN\r\n250 last\r\n",
         SmtpReply{250, QStringLiteral("first\nAUTH LOGIN PLAIN\nlast")}, ""},
        {"code alone ends the reply with no text", "250\r\n", SmtpReply{250, QString()}, ""},
        {"bare LF line ends", "250-a\n250 b\n", SmtpReply{250, QStringLiteral("a\nb")}, ""},
        {"lines without a code are skipped", "hello\r\n2x5 ok\r\n\r\n25\r\n250 ok\r\n",
         SmtpReply{250, QStringLiteral("ok")}, ""},
        {"a signed number reads as a code", "+25 odd\r\n", SmtpReply{25, QStringLiteral("odd")}, ""},
        {"a CR inside a line is kept", "250 a\rb\r\n", SmtpReply{250, QStringLiteral("a\rb")}, ""},
        {"invalid UTF-8 becomes the replacement character", "554 \xff!\r\n",
         SmtpReply{554, QString(QChar::ReplacementCharacter) + QLatin1Char('!')}, ""},
        {"a fourth character other than space or dash continues", "250x\r\n250 end\r\n",
         SmtpReply{250, QStringLiteral("end")}, ""},
        {"bytes after the reply stay", "221 bye\r\n250 nex", SmtpReply{221, QStringLiteral("bye")},
         "250 nex"},
        {"incomplete last line", "250-first\r\n250 la", std::nullopt, "250-first\r\n250 la"},
        {"continuation without its last line", "250-first\r\n", std::nullopt, "250-first\r\n"},
        {"nothing yet", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rx = c.received;
        EXPECT_EQ(Smtp::takeReply(rx), c.reply);
        EXPECT_EQ(rx, c.left);
    }
}

TEST(SmtpReplyTest, ReplySplitAnywhereReadsAsWhole) {
    const QByteArray whole =
        "250-smtp.test greets you\r\n250-SIZE 1000\n250-AUTH LOGIN\r\n250 HELP\r\n354 go\r\n";
    const SmtpReply expected{250, QStringLiteral("smtp.test greets you\nSIZE 1000\nAUTH LOGIN\nHELP")};
    // The first reply is 66 bytes long, so splits 0 to 65 leave it unfinished, 65 because its last
    // LF is missing; from 66 on, the first piece holds all of it.
    const qsizetype replyEnd = whole.indexOf("354");
    for (qsizetype split = 0; split <= whole.size(); ++split) {
        SCOPED_TRACE(split);
        QByteArray rx = whole.left(split);
        std::optional<SmtpReply> reply = Smtp::takeReply(rx);
        if (split < replyEnd) {
            ASSERT_FALSE(reply);
            rx += whole.mid(split);
            reply = Smtp::takeReply(rx);
        }
        EXPECT_EQ(reply, expected);
        // Splits inside the first reply were completed above, so only the later ones still owe the
        // buffer their rest.
        rx += split >= replyEnd ? whole.mid(split) : QByteArray();
        EXPECT_EQ(Smtp::takeReply(rx), (SmtpReply{354, QStringLiteral("go")}));
    }
}

// Fed in pieces, as the server's bytes come, the reader gives what one look at the whole gives.
TEST(SmtpReplyTest, ReaderFedByteByByteReadsAsTheWhole) {
    const QByteArray whole = "garbage\r\n250-smtp.test\r\n250-\xff AUTH LOGIN\n250 HELP\r\n354 go\r\n";
    QByteArray all = whole;
    const std::optional<SmtpReply> expected = Smtp::takeReply(all);
    ASSERT_TRUE(expected);
    Smtp::ReplyReader reader;
    QByteArray rx;
    std::optional<SmtpReply> reply;
    qsizetype fed = 0;
    while (!reply && fed < whole.size()) {
        rx.append(whole.at(fed++));
        reply = reader.take(rx);
        EXPECT_FALSE(reader.tooLong(rx));
    }
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(fed, whole.indexOf("354")) << "complete with its last line, not before";
    rx += whole.mid(fed);
    EXPECT_EQ(rx, all) << "the next reply stays";
}

TEST(SmtpReplyTest, ReaderKnowsWhenAReplyPassesItsLimits) {
    struct Case {
        const char* name;
        QByteArray received;
        bool tooLong;
    };
    // 512 such lines are exactly 65,536 bytes, well below 1,000 lines, while 1,001 lines of 7
    // bytes are only 7,007 bytes. Each limit is thus passed without the other.
    const QByteArray line = "250-" + QByteArray(122, 'a') + "\r\n"; // 128 bytes
    const Case cases[] = {
        {"1 000 lines", "250-x\r\n" + QByteArray("250-x\r\n").repeated(999), false},
        {"1 001 lines", QByteArray("250-x\r\n").repeated(1001), true},
        {"64 kB in lines", line.repeated(512), false},
        {"a byte more in an open line", line.repeated(512) + "2", true},
        {"one open line of 64 kB", QByteArray(64 * 1024, 'x'), false},
        {"one open line past 64 kB", QByteArray(64 * 1024 + 1, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Smtp::ReplyReader reader;
        QByteArray rx = c.received;
        // No case holds a final line, so nothing is taken; tooLong is asked after take, in the
        // order used while bytes arrive.
        EXPECT_FALSE(reader.take(rx));
        EXPECT_EQ(reader.tooLong(rx), c.tooLong);
    }
}

} // namespace
