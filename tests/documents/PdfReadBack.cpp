/*
 * Turns the bytes of a rendered PDF into values a test can compare. Qt PDF supplies the page
 * sizes, poppler's command line tools run on a temporary copy and supply words and images, and the
 * raw bytes are searched for media boxes and drawing operators. The page count follows from Qt's
 * sizes while the words come from pdftotext, so the two halves of a PdfReadBack are filled
 * independently. textOverText joins both paths: the words from readPdf and the segments ruledLines
 * finds in the output of inflatedStreams. A tool that does not run leaves its list empty instead
 * of raising an error.
 */
#include "documents/PdfReadBack.h"

#include <QBuffer>
#include <QLineF>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>

// Words keep the order in which pdftotext wrote them, with no sorting here. A page without words
// gives an empty string, so allText still holds one line for it.
QString PdfReadBack::pageText(int page) const {
    QStringList texts;
    for (const PdfWord& word : words) {
        if (word.page == page)
            texts << word.text;
    }
    return texts.join(QLatin1Char(' '));
}

QString PdfReadBack::allText() const {
    QStringList pages;
    for (int page = 0; page < pageCount(); ++page)
        pages << pageText(page);
    return pages.join(QLatin1Char('\n'));
}

QList<PdfWord> PdfReadBack::find(const QString& text) const {
    QList<PdfWord> found;
    for (const PdfWord& word : words) {
        if (word.text == text)
            found << word;
    }
    return found;
}

PdfWord PdfReadBack::first(const QString& text) const {
    const QList<PdfWord> found = find(text);
    return found.isEmpty() ? PdfWord{-1, {}, {}} : found.first();
}

namespace {

// A word element carries no page number, so pages are counted as their start tags go by: -1 before
// the first tag, 0 inside the first page. Empty or broken input ends the loop and keeps the words
// read so far.
QList<PdfWord> wordsFromBbox(const QByteArray& html) {
    QList<PdfWord> words;
    QXmlStreamReader xml(html);
    int page = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The attributes are taken before readElementText, which moves the reader on to the
            // word's end tag.
            const auto attr = xml.attributes();
            const QRectF box(QPointF(attr.value("xMin").toDouble(), attr.value("yMin").toDouble()),
                             QPointF(attr.value("xMax").toDouble(), attr.value("yMax").toDouble()));
            words << PdfWord{page, xml.readElementText(), box};
        }
    }
    return words;
}

} // namespace

PdfReadBack readPdf(const QByteArray& pdf) {
    PdfReadBack result;
    // Declared before the document so that it is destroyed after it; the document reads from this
    // buffer.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    for (int page = 0; page < document.pageCount(); ++page)
        result.pageSizes << document.pagePointSize(page);

    QTemporaryFile file;
    if (!file.open())
        return result;
    file.write(pdf);
    // The other process opens the file by name, so the bytes have to leave Qt's write buffer
    // first.
    file.flush();
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), file.fileName(), QStringLiteral("-")});
    // A missing tool or a timeout leaves little or no output: the words are then incomplete or
    // empty while the page sizes stay.
    process.waitForFinished(30000);
    result.words = wordsFromBbox(process.readAllStandardOutput());
    return result;
}

QList<PdfImage> pdfImages(const QByteArray& pdf) {
    QList<PdfImage> images;
    QTemporaryFile file;
    if (!file.open())
        return images;
    file.write(pdf);
    file.flush();
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.fileName()});
    process.waitForFinished(30000);
    // Two heading lines, then: page num type width height color comp bpc enc interp object ID x-ppi y-ppi …
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u' ', Qt::SkipEmptyParts);
        // Index 13 is the last one read, so a row needs 14 fields. A row starting "1 0 image 600
        // 300" with 72 and 72 in the ppi columns becomes page 0, 600 by 300 pixels, 72 by 72.
        if (fields.size() < 14)
            continue;
        images.append({fields[0].toInt() - 1, fields[3].toInt(), fields[4].toInt(), fields[12].toDouble(),
                       fields[13].toDouble()});
    }
    return images;
}

QStringList mediaBoxes(const QByteArray& pdf) {
    QStringList boxes;
    // Matches up to the first closing bracket in the bytes as they stand, so boxes inside
    // compressed objects are not seen. Latin-1 maps each byte to one character, which keeps binary
    // data from disturbing the search.
    static const QRegularExpression pattern(QStringLiteral("/MediaBox\\s*\\[[^\\]]*\\]"));
    auto it = pattern.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext())
        boxes << it.next().captured(0);
    return boxes;
}

namespace {

// Runs until zlib reports something other than Z_OK, be it the end of the stream or an error.
// Output produced before an error is kept; data that is not zlib at all gives an empty array.
QByteArray inflate(const QByteArray& data) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = ::inflate(&stream, Z_NO_FLUSH);
        // avail_out is what remains free in the chunk, so the difference is what this round
        // produced.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}

} // namespace

QByteArray inflatedStreams(const QByteArray& pdf) {
    QByteArray all;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = pdf.indexOf("stream", from);
        if (start < 0)
            break;
        // Skips the 6 letters of the keyword and the line end after it; a leftover line end would
        // stand before the zlib header and stop the inflating.
        qsizetype body = start + 6;
        if (pdf.mid(body, 2) == "\r\n")
            body += 2;
        else if (pdf.mid(body, 1) == "\n")
            body += 1;
        const qsizetype end = pdf.indexOf("endstream", body);
        if (end < 0)
            break;
        const QByteArray inflated = inflate(pdf.mid(body, end - body));
        // A stream that does not inflate is taken as it is, which keeps uncompressed content
        // searchable.
        all += inflated.isEmpty() ? pdf.mid(body, end - body) : inflated;
        all += '\n';
        // Moves past the 9 letters of "endstream", whose own last 6 letters would otherwise match
        // as the next "stream".
        from = end + 9;
    }
    // Dictionaries outside streams (ExtGState with /BM) are plain text already.
    return all + pdf;
}

// The segments a one-page document strokes, as its content writes them ("x0 y0 m x1 y1 l S", and
// the sides of stroked rectangles), in the page's own y-down coordinates.
namespace {

QList<QLineF> ruledLines(const QByteArray& pdf) {
    const QString content = QString::fromLatin1(inflatedStreams(pdf));
    QList<QLineF> lines;
    // Groups 1 to 4 belong to a line and 5 to 8 to a rectangle, so an empty group 1 tells that the
    // second form matched.
    const QRegularExpression ops(QStringLiteral(
        R"(([-\d.]+) ([-\d.]+) m ([-\d.]+) ([-\d.]+) l S|([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re S)"));
    for (auto it = ops.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto n = [&](int i) { return m.captured(i).toDouble(); };
        if (!m.captured(1).isEmpty()) {
            lines << QLineF(n(1), n(2), n(3), n(4));
        } else {
            const QRectF r(n(5), n(6), n(7), n(8));
            lines << QLineF(r.topLeft(), r.topRight()) << QLineF(r.bottomLeft(), r.bottomRight())
                  << QLineF(r.topLeft(), r.bottomLeft()) << QLineF(r.topRight(), r.bottomRight());
        }
    }
    return lines;
}

} // namespace

// Text over text as pdftotext's boxes show it: two words overlapping by more than a quarter of the
// lower one's height, or a rule through the middle 70 % of a word's box.
QStringList textOverText(const QByteArray& pdf) {
    const PdfReadBack read = readPdf(pdf);
    // The segments carry no page number, so they can be compared with words on a single page only.
    // Another count is returned as an entry, which fails a comparison with an empty list.
    if (read.pageCount() != 1)
        return {QStringLiteral("pages: %1").arg(read.pageCount())};
    const QList<QLineF> segments = ruledLines(pdf);
    QStringList found;
    for (qsizetype i = 0; i < read.words.size(); ++i) {
        const PdfWord& a = read.words[i];
        for (qsizetype j = i + 1; j < read.words.size(); ++j) {
            const PdfWord& b = read.words[j];
            const QRectF both = a.box.intersected(b.box);
            // For boxes 8 and 10 points high the shared part must be higher than 2 points and
            // wider than half a point, so neighbours that merely touch do not count.
            if (a.page == b.page && both.width() > 0.5 &&
                both.height() > 0.25 * std::min(a.box.height(), b.box.height()))
                found << a.text + QStringLiteral(" / ") + b.text;
        }
        for (const QLineF& line : segments) {
            // A box 10 points high keeps its middle 7, so an underline or a rule grazing the
            // letters' edge is not reported. Slanted segments fail both tests below.
            const QRectF middle = a.box.adjusted(0.5, 0.15 * a.box.height(), -0.5, -0.15 * a.box.height());
            const bool across = line.y1() == line.y2() && line.y1() > middle.top() &&
                                line.y1() < middle.bottom() &&
                                std::max(line.x1(), line.x2()) > middle.left() &&
                                std::min(line.x1(), line.x2()) < middle.right();
            const bool down = line.x1() == line.x2() && line.x1() > middle.left() &&
                              line.x1() < middle.right() && std::max(line.y1(), line.y2()) > middle.top() &&
                              std::min(line.y1(), line.y2()) < middle.bottom();
            if (across || down)
                found << QStringLiteral("rule / ") + a.text;
        }
    }
    return found;
}
