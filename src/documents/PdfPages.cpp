/*
 * Inspects and rearranges PDF documents held in memory, using qpdf. The public functions do their
 * work inside withOpened(), which opens the bytes, runs one callable on the document and turns a
 * refused document or an exception into an empty result. Those that return a PDF finish in
 * written(), which strips metadata and needless transparency groups before writing.
 * TransparencyScan walks a page's resources and StrokeReader follows its drawing operators; both
 * keep state, so each page gets a new one.
 */
#include "documents/PdfPages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace PdfPages {

namespace {

// A document read from memory: the bytes stay with it for as long as qpdf reads them.
struct Opened {
    // Declared before `pdf` so that it is destroyed after it: qpdf reads from these bytes without
    // copying them.
    QByteArray bytes;
    QPDF pdf;
};

std::unique_ptr<Opened> open(const QByteArray& data) {
    // The header must stand at the very first byte; data with anything before it is refused.
    if (!data.startsWith("%PDF-")) {
        return nullptr;
    }
    auto opened = std::make_unique<Opened>();
    opened->bytes = data;
    opened->pdf.setSuppressWarnings(true);
    // Throws on input qpdf cannot parse. withOpened() catches that, so a call from anywhere else
    // needs a handler of its own.
    opened->pdf.processMemoryFile("document", opened->bytes.constData(), size_t(opened->bytes.size()));
    if (opened->pdf.isEncrypted()) {
        return nullptr;
    }
    return opened;
}

// Runs `work` on the opened document; an unreadable, encrypted or broken one gives no result.
template <typename Work>
auto withOpened(const QByteArray& data, Work work) -> decltype(work(std::declval<QPDF&>())) {
    // The document is destroyed on return, so `work` must hand back values of its own, such as a
    // count or copied bytes, and no qpdf handles. Its return type has to be a std::optional,
    // because the failure paths return std::nullopt.
    try {
        std::unique_ptr<Opened> opened = open(data);
        if (!opened) {
            return std::nullopt;
        }
        return work(opened->pdf);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A missing key reads as null, which is not a number, so an absent opacity counts as opaque.
bool belowOne(QPDFObjectHandle value) {
    return value.isNumber() && value.getNumericValue() < 1.0;
}

bool blends(QPDFObjectHandle mode) {
    if (mode.isName()) {
        return mode.getName() != "/Normal" && mode.getName() != "/Compatible";
    }
    // One blending mode anywhere in the array is enough, even when /Normal is listed beside it.
    if (mode.isArray()) {
        for (QPDFObjectHandle each : mode.getArrayAsVector()) {
            if (blends(each)) {
                return true;
            }
        }
    }
    return false;
}

// An absent mask reads as null, and the name /None switches masking off explicitly; anything else
// counts as a mask.
bool softMask(QPDFObjectHandle mask) {
    return !mask.isNull() && !(mask.isName() && mask.getName() == "/None");
}

bool transparentState(QPDFObjectHandle state) {
    return state.isDictionary() && (belowOne(state.getKey("/CA")) || belowOne(state.getKey("/ca")) ||
                                    blends(state.getKey("/BM")) || softMask(state.getKey("/SMask")));
}

bool isTransparencyGroup(QPDFObjectHandle group) {
    return group.isDictionary() && group.getKey("/S").isName() &&
           group.getKey("/S").getName() == "/Transparency";
}

// An empty map for anything but a dictionary lets the callers loop without testing for absent
// resource categories.
std::map<std::string, QPDFObjectHandle> entries(QPDFObjectHandle object) {
    return object.isDictionary() ? object.getDictAsMap() : std::map<std::string, QPDFObjectHandle>();
}

class TransparencyScan {
public:
    bool inResources(QPDFObjectHandle resources) {
        // On a second visit, false means "nothing new", not "opaque": the first visit has either
        // reported its finding and ended the scan, or found nothing, or is still running further
        // up. That holds only while one scan object answers one question.
        if (!resources.isDictionary() || !firstVisit(resources)) {
            return false;
        }
        for (auto& [name, state] : entries(resources.getKey("/ExtGState"))) {
            if (transparentState(state)) {
                return true;
            }
        }
        for (auto& [name, object] : entries(resources.getKey("/XObject"))) {
            if (inXObject(object)) {
                return true;
            }
        }
        for (auto& [name, pattern] : entries(resources.getKey("/Pattern"))) {
            // A tiling pattern draws with resources of its own; a shading pattern may carry a state.
            QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
            if (dict.isDictionary() &&
                (transparentState(dict.getKey("/ExtGState")) || inResources(dict.getKey("/Resources")))) {
                return true;
            }
        }
        // Type 3 glyphs are drawn with resources too.
        for (auto& [name, font] : entries(resources.getKey("/Font"))) {
            if (font.isDictionary() && inResources(font.getKey("/Resources"))) {
                return true;
            }
        }
        return false;
    }

private:
    bool inXObject(QPDFObjectHandle object) {
        if (!object.isStream() || !firstVisit(object)) {
            return false;
        }
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        // An image counts through a soft mask, either a separate one or one carried in its own
        // data. Other XObjects count by their transparency group alone, even if nothing inside
        // them blends.
        if (subtype.isName() && subtype.getName() == "/Image") {
            QPDFObjectHandle inData = dict.getKey("/SMaskInData");
            return softMask(dict.getKey("/SMask")) || (inData.isNumber() && inData.getNumericValue() != 0);
        }
        return isTransparencyGroup(dict.getKey("/Group")) || inResources(dict.getKey("/Resources"));
    }

    // Shared resources are looked at once; a loop of forms that draw each other ends.
    bool firstVisit(QPDFObjectHandle object) {
        // Direct objects have no object number to remember and are scanned each time. A loop has
        // to pass through an indirect object, so the recursion still ends.
        return !object.isIndirect() || m_seen.insert(object.getObjGen()).second;
    }

    std::set<QPDFObjGen> m_seen;
};

bool pageDrawsTransparency(QPDFPageObjectHelper page) {
    // The scan must be new for each page: with a shared one, resources used by two pages would be
    // looked at only for the first, and the second would seem opaque.
    return TransparencyScan().inResources(page.getAttribute("/Resources", false));
}

QByteArray written(QPDF& pdf) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    trailer.removeKey("/Info");
    pdf.getRoot().removeKey("/Metadata");
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle dict = page.getObjectHandle();
        // The group goes only when the scan finds nothing transparent, since without it
        // transparent content could blend differently. The handle shares the page's own
        // dictionary, so removeKey() changes the document that is about to be written.
        if (isTransparencyGroup(dict.getKey("/Group")) && !pageDrawsTransparency(page)) {
            dict.removeKey("/Group");
        }
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The same document always gives the same bytes.
    writer.setDeterministicID(true);
    // Stream data is not decoded on the way through.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // QByteArray copies the bytes here, so the result does not depend on the writer's buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// A page transformation [a b c d e f]: (x, y) goes to (a x + c y + e, b x + d y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    QPointF map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    // This transformation followed by `then`.
    Matrix followedBy(const Matrix& then) const {
        // A shift by (10, 0) followed by a scale of 2 gives a = 2 and e = 10 * 2 = 20, so x = 1
        // goes to 22, the same as 1 to 11 to 22 in two steps.
        return {a * then.a + b * then.c, a * then.b + b * then.d,          c * then.a + d * then.c,
                c * then.b + d * then.d, e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
};

// The numbers the operators read here take.
size_t operandCount(const std::string& op) {
    // 0 is also the answer for operators not listed here, so the operand test lets them through;
    // the curve operators check their numbers in operate() itself.
    if (op == "cm")
        return 6;
    if (op == "re")
        return 4;
    return op == "m" || op == "l" ? 2 : 0;
}

// Follows a page's drawing operators and keeps the segments of the paths it strokes.
class StrokeReader : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit StrokeReader(double pageHeight)
        : m_pageHeight(pageHeight) {}

    QList<QLineF> lines;

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            // Numbers pile up until an operator arrives, while names, strings and other operands
            // are dropped. The list is cleared after each operator, also when operate() returned
            // early, so no number leaks into the next one.
            if (object.isNumber())
                m_operands.push_back(object.getNumericValue());
            return;
        }
        operate(object.getOperatorValue());
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    bool has(size_t count) const { return m_operands.size() >= count; }
    // Counts from the end of the list, so surplus leading numbers are ignored: with 9, 1, 2 before
    // "m", at(0) is 1 and at(1) is 2. Valid only once operate() has set m_count and has() has
    // confirmed it.
    double at(size_t index) const { return m_operands[m_operands.size() - m_count + index]; }

    QPointF onPage(double x, double y) const {
        // Points are transformed as they are read, so a later "cm" does not move the path built so
        // far.
        const QPointF p = m_ctm.map(x, y);
        // PDF measures y upwards and the word boxes measure it downwards from the top: on a page
        // 842 high, y = 800 becomes 42.
        return {p.x(), m_pageHeight - p.y()};
    }
    void moveTo(double x, double y) { m_current = m_start = onPage(x, y); }
    void lineTo(QPointF to) {
        m_path.append(QLineF(m_current, to));
        m_current = to;
    }

    void operate(const std::string& op) {
        m_count = operandCount(op);
        if (!has(m_count))
            return;
        if (op == "q") {
            m_saved.push_back(m_ctm);
        } else if (op == "Q") {
            // A "Q" with nothing saved is ignored, as back() on an empty vector would be
            // undefined.
            if (!m_saved.empty()) {
                m_ctm = m_saved.back();
                m_saved.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix applies first and the current one after it. The other order would go
            // wrong as soon as a shift is given inside a scaled drawing.
            m_ctm = Matrix{at(0), at(1), at(2), at(3), at(4), at(5)}.followedBy(m_ctm);
        } else if (op == "m") {
            moveTo(at(0), at(1));
        } else if (op == "l") {
            lineTo(onPage(at(0), at(1)));
        } else if (op == "re") {
            // The corners are mapped one by one, so a rotated rectangle keeps its true sides.
            const double x = at(0), y = at(1), w = at(2), h = at(3);
            moveTo(x, y);
            lineTo(onPage(x + w, y));
            lineTo(onPage(x + w, y + h));
            lineTo(onPage(x, y + h));
            lineTo(m_start);
        } else if (op == "h") {
            lineTo(m_start);
        } else if (op == "c" || op == "v" || op == "y") {
            // A curve is not a rule: the path goes on from its end.
            if (has(2))
                m_current = onPage(m_operands[m_operands.size() - 2], m_operands.back());
        } else if (op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*") {
            // These operators close the path before stroking, so the closing side is kept too. If
            // the path is already closed, this adds a segment of zero length, which PDFAudit's
            // line test does not count.
            if (op == "s" || op == "b" || op == "b*")
                lineTo(m_start);
            lines += m_path;
            m_path.clear();
        } else if (op == "f" || op == "F" || op == "f*" || op == "n") {
            // Paths that are only filled or ended leave no lines, but they must be cleared, or the
            // next stroke would include them.
            m_path.clear();
        }
    }

    double m_pageHeight;
    Matrix m_ctm;
    std::vector<Matrix> m_saved;
    std::vector<double> m_operands;
    size_t m_count = 0;
    QList<QLineF> m_path;
    QPointF m_start;
    QPointF m_current;
};

double pageHeight(QPDFPageObjectHelper& page) {
    // getAttribute() also finds a box inherited from the page tree; `false` asks it not to copy a
    // shared one.
    QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
    if (!box.isArray() || box.getArrayNItems() != 4)
        return 0;
    return box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue();
}

} // namespace

std::optional<QList<QList<QLineF>>> strokedLines(const QByteArray& pdf) {
    return withOpened(pdf, [&](QPDF& opened) -> std::optional<QList<QList<QLineF>>> {
        QList<QList<QLineF>> pages;
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(opened).getAllPages()) {
            StrokeReader reader(pageHeight(page));
            page.parseContents(&reader);
            // Every page gets an entry, even one without strokes, because the caller looks lines
            // up by page index.
            pages.append(reader.lines);
        }
        return pages;
    });
}

std::optional<int> pageCount(const QByteArray& pdf) {
    return withOpened(
        pdf, [](QPDF& document) -> std::optional<int> { return int(document.getAllPages().size()); });
}

std::optional<QByteArray> tidy(const QByteArray& pdf) {
    return withOpened(pdf, [](QPDF& document) -> std::optional<QByteArray> { return written(document); });
}

std::optional<QByteArray> select(const QByteArray& pdf, const QList<int>& pages) {
    if (pages.isEmpty()) {
        return std::nullopt;
    }
    // The indexes must rise strictly, so duplicates and reordering are refused. This also lets the
    // range test below look at the first and last index alone.
    for (qsizetype i = 1; i < pages.size(); ++i) {
        if (pages[i] <= pages[i - 1]) {
            return std::nullopt;
        }
    }
    return withOpened(pdf, [&](QPDF& opened) -> std::optional<QByteArray> {
        QPDFPageDocumentHelper document(opened);
        const std::vector<QPDFPageObjectHelper> all = document.getAllPages();
        if (pages.first() < 0 || pages.last() >= int(all.size())) {
            return std::nullopt;
        }
        // `next` moves through the wanted pages in step with the document: for 0 and 2 out of four
        // pages, 1 and 3 are removed. `all` was taken beforehand, so removals do not shift its
        // indexes.
        qsizetype next = 0;
        for (int index = 0; index < int(all.size()); ++index) {
            if (next < pages.size() && pages[next] == index) {
                ++next;
            } else {
                document.removePage(all[size_t(index)]);
            }
        }
        return written(opened);
    });
}

std::optional<QByteArray> copies(const QByteArray& pdf, int count, bool collate) {
    if (count < 1) {
        return std::nullopt;
    }
    return withOpened(pdf, [&](QPDF& opened) -> std::optional<QByteArray> {
        QPDFPageDocumentHelper document(opened);
        std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
        // All pages are taken out first, so the loops below can append them in their new order;
        // the handles in `pages` keep them usable meanwhile.
        for (QPDFPageObjectHelper& page : pages) {
            document.removePage(page);
        }
        // A page placed again is a new page object sharing the first one's content and resources.
        const int rounds = collate ? count : 1;
        // For pages A and B with a count of 2, collating gives A B A B, and otherwise A A B B.
        const int repeats = collate ? 1 : count;
        for (int round = 0; round < rounds; ++round) {
            for (QPDFPageObjectHelper& page : pages) {
                for (int repeat = 0; repeat < repeats; ++repeat) {
                    // The original object goes back only the first time; each further copy needs a
                    // page object of its own.
                    document.addPage(round == 0 && repeat == 0 ? page : page.shallowCopyPage(), false);
                }
            }
        }
        return written(opened);
    });
}

std::optional<bool> drawsTransparency(const QByteArray& pdf, int page) {
    return withOpened(pdf, [&](QPDF& opened) -> std::optional<bool> {
        const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(opened).getAllPages();
        // An index outside the document gives no result, which the caller can tell apart from an
        // opaque page's false.
        if (page < 0 || page >= int(all.size())) {
            return std::nullopt;
        }
        return pageDrawsTransparency(all[size_t(page)]);
    });
}

} // namespace PdfPages
