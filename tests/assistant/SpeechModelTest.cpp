/*
 * Checks which folders count as a usable speech model, judged on empty files laid out in temporary
 * folders. The helpers write a set of files or take one name out of it; the search is then run
 * over several folders in order of preference, or a single folder is read. Each case expects
 * either the paths of the chosen files or a message that names the folder or the file at fault.
 */
#include "assistant/SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The files of a model, empty: their presence is what is looked at.
const QStringList kWhole = {QStringLiteral("am/mdef"),      QStringLiteral("am/means"),
                            QStringLiteral("am/variances"), QStringLiteral("am/transition_matrices"),
                            QStringLiteral("am/sendump"),   QStringLiteral("ru.lm"),
                            QStringLiteral("ru.dic")};

// Parent folders are made as each file needs them. An empty list succeeds without making the
// folder itself, so a caller that wants an empty folder makes it first.
bool make(const QString& folder, const QStringList& files) {
    for (const QString& file : files) {
        const QString path = QDir(folder).filePath(file);
        QFile out(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !out.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    return true;
}

// The list comes by value, so taking a name out leaves the caller's list, often kWhole, as it was.
QStringList without(QStringList files, const QString& file) {
    files.removeAll(file);
    return files;
}

} // namespace

TEST(SpeechModelTest, TheFirstWholeFolderIsUsedAndOtherwiseTheFirstFolderThereSaysWhatItLacks) {
    struct Case {
        const char* what;
        // No value means that the folder does not exist; an empty list means that it exists with
        // nothing in it.
        std::optional<QStringList> user; // none: no folder
        std::optional<QStringList> system;
        int used;  // 0 none, 1 user, 2 system
        int named; // whose problem is told, 0 none
    };
    const QStringList noDictionary = without(kWhole, QStringLiteral("ru.dic"));
    const Case cases[] = {
        {"both whole", kWhole, kWhole, 1, 0},
        {"the user's incomplete", noDictionary, kWhole, 2, 0},
        {"only the user's, incomplete", noDictionary, std::nullopt, 0, 1},
        {"only the system's, incomplete", std::nullopt, noDictionary, 0, 2},
        {"both incomplete", noDictionary, noDictionary, 0, 1},
        {"none", std::nullopt, std::nullopt, 0, 0},
        {"the user's empty", QStringList{}, kWhole, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The order is the order of preference: the user's folder is asked before the system's.
        const QStringList folders = {root.filePath(QStringLiteral("user/ru")),
                                     root.filePath(QStringLiteral("ru-ru"))};
        if (c.user) {
            ASSERT_TRUE(QDir().mkpath(folders[0]) && make(folders[0], *c.user));
        }
        if (c.system) {
            ASSERT_TRUE(QDir().mkpath(folders[1]) && make(folders[1], *c.system));
        }
        const SpeechModelSearch search = SpeechModels::find(folders);
        // A folder that is there but incomplete counts as found too. Of these cases the one
        // without folders alone gives false.
        EXPECT_EQ(search.found(), c.used != 0 || c.named != 0);
        if (c.used != 0) {
            // The case numbers start at 1 and the list at 0, so used = 2 is folders[1], the
            // system's.
            const QString folder = folders[c.used - 1];
            ASSERT_TRUE(search.model);
            EXPECT_EQ(*search.model,
                      (SpeechModel{folder, folder + QStringLiteral("/am"), folder + QStringLiteral("/ru.lm"),
                                   folder + QStringLiteral("/ru.dic")}));
        } else {
            EXPECT_FALSE(search.model);
        }
        if (c.named != 0) {
            ASSERT_TRUE(search.problem);
            // With both folders incomplete the message must name the user's, the first of them.
            EXPECT_TRUE(search.problem->contains(u'«' + folders[c.named - 1] + u'»'))
                << search.problem->toStdString();
        } else if (c.used == 0) {
            // Reached with neither a model nor a problem expected. When a model is used, the case
            // says nothing about the problem.
            EXPECT_FALSE(search.problem);
        }
    }
}

TEST(SpeechModelTest, WhatAWholeFolderMayHold) {
    struct Case {
        const char* what;
        QStringList files;
        QString languageModel;
        QString acoustic;
    };
    QStringList binary = without(kWhole, QStringLiteral("ru.lm"));
    binary.append(QStringLiteral("ru.lm.bin"));
    QStringList weights = without(kWhole, QStringLiteral("am/sendump"));
    weights.append(QStringLiteral("am/mixture_weights"));
    QStringList two = kWhole;
    // "zz" sorts after "am" and "ru.ug.lm" after "ru.lm", so the names chosen stay those of the
    // plain model. The folder "notes" holds no acoustic file at all.
    two += {QStringLiteral("zz/mdef"), QStringLiteral("notes/readme"), QStringLiteral("ru.ug.lm")};
    const Case cases[] = {
        {"a binary language model", binary, QStringLiteral("ru.lm.bin"), QStringLiteral("am")},
        {"whole mixture weights", weights, QStringLiteral("ru.lm"), QStringLiteral("am")},
        {"more folders and models: the first by name", two, QStringLiteral("ru.lm"), QStringLiteral("am")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir root;
        ASSERT_TRUE(root.isValid() && make(root.path(), c.files));
        const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(root.path());
        // The result is optional and may itself be an error, so both are asserted before the value
        // is read.
        ASSERT_TRUE(model);
        ASSERT_TRUE(model->ok()) << model->error().toStdString();
        EXPECT_EQ(model->value().languageModel, root.filePath(c.languageModel));
        EXPECT_EQ(model->value().acoustic, root.filePath(c.acoustic));
    }
}

namespace {

// A file that exists and that no one, root included, can read: a write-only file of the kernel's.
std::optional<QString> unreadableFile() {
    for (const QString& path :
         {QStringLiteral("/sys/bus/pci/rescan"), QStringLiteral("/sys/bus/cpu/uevent")}) {
        QFile file(path);
        // The file is really opened rather than asked for its permissions, since those do not bind
        // root.
        if (QFileInfo(path).isFile() && !file.open(QIODevice::ReadOnly)) {
            return path;
        }
    }
    return std::nullopt;
}

} // namespace

// A file of the model that cannot be read is told as such, by its name, and not taken for a damaged
// model.
TEST(SpeechModelTest, AnUnreadableFileIsToldByItsName) {
    const std::optional<QString> unreadable = unreadableFile();
    if (!unreadable) {
        GTEST_SKIP() << "this system has no file that cannot be read";
    }
    for (const QString& file : {QStringLiteral("ru.lm"), QStringLiteral("ru.dic"), QStringLiteral("am/means"),
                                QStringLiteral("am/sendump")}) {
        SCOPED_TRACE(file.toStdString());
        const QTemporaryDir root;
        // All the other files are in place, so the linked one is the only thing that can be wrong.
        ASSERT_TRUE(root.isValid() && make(root.path(), without(kWhole, file)));
        // The link makes the name present in the folder while opening it fails, which tells an
        // unreadable file from a missing one.
        ASSERT_TRUE(QFile::link(*unreadable, root.filePath(file)));
        const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(root.path());
        ASSERT_TRUE(model);
        ASSERT_FALSE(model->ok());
        // The file is named by its path within the model folder, such as "am/means", and not by
        // the target of the link.
        EXPECT_EQ(model->error(),
                  QStringLiteral("Модель распознавания речи в папке «%1» не читается: файл «%2»")
                      .arg(root.path(), file));
    }
}
