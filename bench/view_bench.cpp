// How long the viewer takes to open a 30,000-line Intel HEX file: the best of five loads,
// in milliseconds, on the offscreen platform. Prints "view_open_ms <best>".

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "ui/prompts.h"
#include "ui/view.h"

int main(int argc, char** argv) {
    // Set before QApplication exists, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.HEX"));
    {
        // 30,000 data records of 16 bytes.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        for (int i = 0; i < 30'000; ++i) {
            // The addresses wrap at 0x10000, so later records reuse earlier addresses.
            const int address = i * 16 % 0x10000;
            // The checksum is the two's complement of the low byte of count, address bytes, type
            // and data. For example, i = 1 gives address 0x0010: 16 + 0 + 16 + 120 = 152 = 0x98,
            // so the checksum is -152 & 0xff = 0x68.
            const int sum = 0x10 + (address >> 8) + (address & 0xff) + 120;  // 120: bytes 0..15
            file.write(QString::asprintf(":10%04X00000102030405060708090A0B0C0D0E0F%02X\n", address,
                                         -sum & 0xff)
                           .toLatin1());
        }
    }
    auto& prompts = mavo_winp::prompts();
    // Open_file gets the path without a dialog, and any message the viewer shows marks the run as
    // failed.
    prompts.openFile = [&](QWidget*, const QString&, const QString&) { return path; };
    bool failed = false;
    prompts.message = [&](QWidget*, const QString&) { failed = true; };

    mavo_winp::view viewer(std::make_shared<mavo_winp::view_shared>());
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        viewer.Open_file();
        best = std::min(best, timer.elapsed());
    }
    const auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("textBox1"));
    // The timing counts only if no message appeared and textBox1 holds all 30,000 lines.
    if (failed || text == nullptr || text->document()->blockCount() != 30'000) {
        std::fprintf(stderr, "view_bench: the file was not shown whole\n");
        return 1;
    }
    std::printf("view_open_ms %lld\n", static_cast<long long>(best));
    return 0;
}
