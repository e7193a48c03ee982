#include "assistant/SpeechModelCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <mutex>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The models remembered, newest last; older ones are forgotten.
constexpr qsizetype kRememberedModels = 32;

std::mutex g_mutex; // the program and the record
QString g_program;

// A file as the engine would find it: what changes when it is replaced, rewritten or touched.
std::optional<QByteArray> identity(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return std::nullopt;
    }
    QByteArray line = path;
    for (const long long field : {(long long)info.st_dev, (long long)info.st_ino, (long long)info.st_size,
                                  (long long)info.st_mtim.tv_sec, (long long)info.st_mtim.tv_nsec,
                                  (long long)info.st_ctim.tv_sec, (long long)info.st_ctim.tv_nsec}) {
        line += '\t' + QByteArray::number(field);
    }
    return line + '\n';
}

// Names the model's files as they are now, and the program that checks them; none when one of
// them cannot be looked at.
std::optional<QByteArray> modelKey(const QString& program, const QByteArray& acoustic,
                                   const QByteArray& languageModel, const QByteArray& dictionary) {
    std::vector<QByteArray> paths = {QFile::encodeName(program)};
    const QDir folder(QFile::decodeName(acoustic));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        paths.push_back(QFile::encodeName(folder.filePath(name)));
    }
    paths.push_back(languageModel);
    paths.push_back(dictionary);
    QByteArray all;
    for (const QByteArray& path : paths) {
        const std::optional<QByteArray> line = identity(path);
        if (!line) {
            return std::nullopt;
        }
        all += *line;
    }
    return QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex();
}

QList<QByteArray> remembered() {
    const QString path = SpeechModelCheck::recordPath();
    QFile record(path);
    if (path.isEmpty() || !record.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The record is ours and small; anything larger is not one.
    return record.read(kRememberedModels * 80).split('\n');
}

void remember(const QByteArray& key) {
    QList<QByteArray> keys = remembered();
    keys.removeAll(key);
    keys.removeAll(QByteArray());
    keys.append(key);
    while (keys.size() > kRememberedModels) {
        keys.removeFirst();
    }
    const QString path = SpeechModelCheck::recordPath();
    // Without a cache folder the verdict is not kept: the model is checked at each start.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) {
        return;
    }
    QSaveFile record(path);
    if (record.open(QIODevice::WriteOnly)) {
        record.write(keys.join('\n') + '\n');
        record.commit();
    }
}

// The check itself: the program started again for the model alone. (A fork of this process would
// copy the locks its other threads hold.)
bool loadsOnItsOwn(const QString& program, const QByteArray& acoustic, const QByteArray& languageModel,
                   const QByteArray& dictionary) {
    QByteArray path = QFile::encodeName(program);
    QByteArray hidden(SpeechModelCheck::argument);
    QByteArray acousticArgument = acoustic;
    QByteArray languageModelArgument = languageModel;
    QByteArray dictionaryArgument = dictionary;
    char* argv[] = {path.data(),
                    hidden.data(),
                    acousticArgument.data(),
                    languageModelArgument.data(),
                    dictionaryArgument.data(),
                    nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, path.constData(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

namespace SpeechModelCheck {

std::optional<int> runIfAsked(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], argument) != 0) {
        return std::nullopt;
    }
    err_set_logfp(nullptr);
    cmd_ln_t* settings = config(argv[2], argv[3], argv[4]);
    ps_decoder_t* decoder = settings ? ps_init(settings) : nullptr;
    const bool loaded = decoder != nullptr;
    if (decoder) {
        ps_free(decoder);
    }
    if (settings) {
        cmd_ln_free_r(settings);
    }
    return loaded ? 0 : 2;
}

void setProgram(const QString& path) {
    const std::lock_guard lock(g_mutex);
    g_program = path;
}

QString program() {
    const std::lock_guard lock(g_mutex);
    return g_program;
}

cmd_ln_t* config(const QByteArray& acoustic, const QByteArray& languageModel, const QByteArray& dictionary) {
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm",
                       languageModel.constData(), "-dict", dictionary.constData(), nullptr);
}

bool loads(const QByteArray& acoustic, const QByteArray& languageModel, const QByteArray& dictionary) {
    const QString program = SpeechModelCheck::program();
    if (program.isEmpty()) {
        return false;
    }
    const std::optional<QByteArray> key = modelKey(program, acoustic, languageModel, dictionary);
    {
        const std::lock_guard lock(g_mutex);
        if (key && remembered().contains(*key)) {
            return true;
        }
    }
    if (!loadsOnItsOwn(program, acoustic, languageModel, dictionary)) {
        return false;
    }
    // Only a model whose files stayed as they were while it was checked.
    if (key && modelKey(program, acoustic, languageModel, dictionary) == key) {
        const std::lock_guard lock(g_mutex);
        remember(*key);
    }
    return true;
}

QString recordPath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("zarnik/speech-models-checked"));
}

} // namespace SpeechModelCheck
