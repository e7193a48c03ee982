// Sends a few HTTPS requests at once on the network service and ends with the process, so that a
// sanitized run can tell whether the service's threads left anything behind.
//
//   https_probe <address> <authority file> <requests>
// prints "OK <n>" when every request got its whole answer, "ERROR <text>" otherwise.

#include "net/Http.h"
#include "net/HttpService.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    const Http::Service network;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: https_probe <address> <authority file> <requests>\n", stderr);
        return 2;
    }
    QFile authority(args[2]);
    if (!authority.open(QIODevice::ReadOnly)) {
        return 2;
    }
    Http::Request request;
    request.url = QUrl(args[1]);
    request.extraCaPem = authority.readAll();
    const int count = args[3].toInt();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        Http::send(request, &app, [&](const Http::Outcome& outcome) {
            if (!outcome) {
                std::fprintf(stdout, "ERROR %s\n", outcome.error().message.toUtf8().constData());
                QCoreApplication::exit(1);
            } else if (++answered == count) {
                std::fprintf(stdout, "OK %d\n", answered);
                QCoreApplication::exit(0);
            }
        });
    }
    return QCoreApplication::exec();
}
