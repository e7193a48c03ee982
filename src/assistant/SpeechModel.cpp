/*
 * Searches folders for a pocketsphinx model and words the reason, in Russian, when one cannot be
 * used. find() hands each folder in turn to read(), which checks the acoustic model, then the
 * language model, then the dictionary, and stops at the first problem. Each check hands back a
 * Located, whose path counts while its problem is empty. Files are opened but their contents are
 * not examined, so the engine may still refuse a model that passes here.
 */
#include "assistant/SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A file or folder of a model, or why it cannot be used.
struct Located {
    QString path;
    std::optional<QString> problem;
};

// The parameters every acoustic model has; its mixture weights come whole or quantised.
const QStringList acousticFiles = {QStringLiteral("mdef"), QStringLiteral("means"),
                                   QStringLiteral("variances"), QStringLiteral("transition_matrices")};
const QStringList mixtureWeights = {QStringLiteral("mixture_weights"), QStringLiteral("sendump")};

// `missing` follows «нет», so callers word it in the genitive, as in «словаря произношений (файла
// .dic)». Both values go into one arg() call, so a folder with «%2» in its own name is not filled
// in a second time.
QString incomplete(const QString& folder, const QString& missing) {
    return QStringLiteral("Модель распознавания речи в папке «%1» неполна: нет %2").arg(folder, missing);
}

QString unreadable(const QString& folder, const QString& file) {
    return QStringLiteral("Модель распознавания речи в папке «%1» не читается: файл «%2»").arg(folder, file);
}

// Whether the engine can read the file: opened, since permissions alone do not tell (a privileged
// user passes them, and some files refuse to be read all the same).
bool readable(const QFileInfo& info) {
    QFile file(info.filePath());
    return file.open(QIODevice::ReadOnly);
}

// The first file of `folder` (by name) whose name ends in one of `suffixes`, readable or not.
std::optional<QFileInfo> firstEnding(const QDir& folder, const QStringList& suffixes) {
    // The order of file names decides, not that of `suffixes`: with "a.lm.bin" and "b.lm" in the
    // folder, the first is taken. The comparison respects case, and hidden files are not listed.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
        for (const QString& suffix : suffixes) {
            if (entry.fileName().endsWith(suffix)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

// The acoustic model: the first subfolder with "mdef" in it.
Located readAcoustic(const QDir& folder) {
    for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir acoustic(sub.filePath());
        // The first subfolder with "mdef" settles the matter: if it turns out incomplete, later
        // subfolders are not tried.
        if (!QFileInfo::exists(acoustic.filePath(QStringLiteral("mdef")))) {
            continue;
        }
        const QString name = sub.fileName();
        for (const QString& file : acousticFiles) {
            const QFileInfo info(acoustic.filePath(file));
            // exists() above is also true of a folder named "mdef"; here such an entry is reported
            // as missing.
            if (!info.isFile()) {
                return {{},
                        incomplete(folder.path(),
                                   QStringLiteral("файла «%1/%2» акустической модели").arg(name, file))};
            }
            if (!readable(info)) {
                return {{}, unreadable(folder.path(), name + u'/' + file)};
            }
        }
        // One of the two files is enough, but both are looked at: a readable "mixture_weights"
        // beside a "sendump" that cannot be opened still makes the model unreadable.
        bool weights = false;
        for (const QString& file : mixtureWeights) {
            const QFileInfo info(acoustic.filePath(file));
            if (info.isFile() && !readable(info)) {
                return {{}, unreadable(folder.path(), name + u'/' + file)};
            }
            weights = weights || info.isFile();
        }
        if (!weights) {
            return {
                {},
                incomplete(folder.path(),
                           QStringLiteral("файла «%1/mixture_weights» или «%1/sendump» акустической модели")
                               .arg(name))};
        }
        return {sub.filePath(), std::nullopt};
    }
    return {{}, incomplete(folder.path(), QStringLiteral("папки акустической модели (с файлом «mdef»)"))};
}

// Judges just the first match: when "a.dic" cannot be opened, it is reported even if "b.dic" could
// be.
Located readFile(const QDir& folder, const QStringList& suffixes, const QString& what) {
    const std::optional<QFileInfo> file = firstEnding(folder, suffixes);
    if (!file) {
        return {{}, incomplete(folder.path(), what)};
    }
    if (!readable(*file)) {
        return {{}, unreadable(folder.path(), file->fileName())};
    }
    return {file->filePath(), std::nullopt};
}

} // namespace

namespace SpeechModels {

QStringList russianFolders() {
    return {QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                .filePath(QStringLiteral("zarnik/speech/ru")),
            QStringLiteral("/usr/share/pocketsphinx/model/ru-ru")};
}

std::optional<Result<SpeechModel, QString>> read(const QString& path) {
    const QFileInfo info(path);
    // A plain file at `path` counts as no folder too, so find() passes over it without a problem.
    if (!info.isDir()) {
        return std::nullopt;
    }
    const QDir folder(path);
    // Entering a folder takes the execute permission. Without this check its files would look
    // absent, and the model would be called incomplete instead of unreadable.
    if (!info.isReadable() || !info.isExecutable()) {
        return Result<SpeechModel, QString>(
            QStringLiteral("Папка модели распознавания речи «%1» не читается").arg(path));
    }
    const Located acoustic = readAcoustic(folder);
    if (acoustic.problem) {
        return Result<SpeechModel, QString>(*acoustic.problem);
    }
    const Located languageModel = readFile(folder, {QStringLiteral(".lm"), QStringLiteral(".lm.bin")},
                                           QStringLiteral("языковой модели (файла .lm или .lm.bin)"));
    if (languageModel.problem) {
        return Result<SpeechModel, QString>(*languageModel.problem);
    }
    const Located dictionary =
        readFile(folder, {QStringLiteral(".dic")}, QStringLiteral("словаря произношений (файла .dic)"));
    if (dictionary.problem) {
        return Result<SpeechModel, QString>(*dictionary.problem);
    }
    return Result<SpeechModel, QString>(
        SpeechModel{path, acoustic.path, languageModel.path, dictionary.path});
}

SpeechModelSearch find(const QStringList& folders) {
    SpeechModelSearch search;
    for (const QString& folder : folders) {
        std::optional<Result<SpeechModel, QString>> model = read(folder);
        if (!model) {
            continue;
        }
        // A complete folder wins over problems met earlier: if the first folder lacks a dictionary
        // and the second is complete, the second is returned with no problem.
        if (model->ok()) {
            return {std::move(*model).value(), std::nullopt};
        }
        // Later problems do not replace the first, so the message concerns the folder highest in
        // the order.
        if (!search.problem) {
            search.problem = model->error();
        }
    }
    return search;
}

} // namespace SpeechModels
