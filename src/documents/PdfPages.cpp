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
    QByteArray bytes;
    QPDF pdf;
};

std::unique_ptr<Opened> open(const QByteArray& data) {
    if (!data.startsWith("%PDF-")) {
        return nullptr;
    }
    auto opened = std::make_unique<Opened>();
    opened->bytes = data;
    opened->pdf.setSuppressWarnings(true);
    opened->pdf.processMemoryFile("document", opened->bytes.constData(), size_t(opened->bytes.size()));
    if (opened->pdf.isEncrypted()) {
        return nullptr;
    }
    return opened;
}

// Runs `work` on the opened document; an unreadable, encrypted or broken one gives no result.
template <typename Work>
auto withOpened(const QByteArray& data, Work work) -> decltype(work(std::declval<QPDF&>())) {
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

bool belowOne(QPDFObjectHandle value) {
    return value.isNumber() && value.getNumericValue() < 1.0;
}

bool blends(QPDFObjectHandle mode) {
    if (mode.isName()) {
        return mode.getName() != "/Normal" && mode.getName() != "/Compatible";
    }
    if (mode.isArray()) {
        for (QPDFObjectHandle each : mode.getArrayAsVector()) {
            if (blends(each)) {
                return true;
            }
        }
    }
    return false;
}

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

std::map<std::string, QPDFObjectHandle> entries(QPDFObjectHandle object) {
    return object.isDictionary() ? object.getDictAsMap() : std::map<std::string, QPDFObjectHandle>();
}

class TransparencyScan {
public:
    bool inResources(QPDFObjectHandle resources) {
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
        if (subtype.isName() && subtype.getName() == "/Image") {
            QPDFObjectHandle inData = dict.getKey("/SMaskInData");
            return softMask(dict.getKey("/SMask")) || (inData.isNumber() && inData.getNumericValue() != 0);
        }
        return isTransparencyGroup(dict.getKey("/Group")) || inResources(dict.getKey("/Resources"));
    }

    // Shared resources are looked at once; a loop of forms that draw each other ends.
    bool firstVisit(QPDFObjectHandle object) {
        return !object.isIndirect() || m_seen.insert(object.getObjGen()).second;
    }

    std::set<QPDFObjGen> m_seen;
};

bool pageDrawsTransparency(QPDFPageObjectHelper page) {
    return TransparencyScan().inResources(page.getAttribute("/Resources", false));
}

QByteArray written(QPDF& pdf) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    trailer.removeKey("/Info");
    pdf.getRoot().removeKey("/Metadata");
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle dict = page.getObjectHandle();
        if (isTransparencyGroup(dict.getKey("/Group")) && !pageDrawsTransparency(page)) {
            dict.removeKey("/Group");
        }
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The same document always gives the same bytes.
    writer.setDeterministicID(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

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
        for (QPDFPageObjectHelper& page : pages) {
            document.removePage(page);
        }
        // A page placed again is a new page object sharing the first one's content and resources.
        const int rounds = collate ? count : 1;
        const int repeats = collate ? 1 : count;
        for (int round = 0; round < rounds; ++round) {
            for (QPDFPageObjectHelper& page : pages) {
                for (int repeat = 0; repeat < repeats; ++repeat) {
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
        if (page < 0 || page >= int(all.size())) {
            return std::nullopt;
        }
        return pageDrawsTransparency(all[size_t(page)]);
    });
}

} // namespace PdfPages
