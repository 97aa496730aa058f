// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The host examples of the README and of docs/link-life.md, compiled as they stand
// there (CMake copies them out at build time), in a program of their own:
//
//   readme-host PORT
//
// It starts the link as the README's host does, with the full reconnect policy of
// docs/link-life.md, and ends when PLK sends category 4 ("quit"). Exit status: 0 after PLK's
// quit, 2 bad arguments, 3 no quit within 60 s.

#include <QCoreApplication>

#include <cstdio>

#include "readme_examples.inc"

namespace {

// Qt's messages on stdout, where the test reads them: a Windows program without a
// console sends them to the debugger instead.
void printMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    std::printf("%s: %s\n", context.category ? context.category : "default", qPrintable(text));
    std::fflush(stdout);
}

class QuitCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        struct Quit : IPLKMessageAcceptor
        {
            void Accept(const QString &, quint64) override
            {
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        };
        return std::make_shared<Quit>();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(printMessage);
    QCoreApplication app(argc, argv);
    bool ok = argc == 2;
    const uint port = ok ? QCoreApplication::arguments().at(1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port >= 65535) {
        std::fprintf(stderr, "usage: readme-host PORT\n");
        return 2;
    }
    startPLKLink(quint16(port));
    tunePLKReconnection();
    ZORPLKChatClient::GetInstance().factoryCenter().Register(
        EnMessageFromPLKCategory(4), std::make_shared<QuitCreator>());
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    const int status = app.exec();
    ZORPLKChatClient::GetInstance().stop();
    return status;
}
