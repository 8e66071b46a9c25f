// The connect dialog over a host list of 1,000,000 lines (a 15 MB CORVANE.HST): its showing (the
// file read, the drop-down filled) and the opening of the drop-down. The dialog offers the most
// recent HostList::Offered hosts, so both cost about what a short list costs.

#include "settings/ui/connect_dialog.h"
#include "tests/support/scripted_user.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kHosts = 1000000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct LargeList {
    LargeList() {
        QByteArray content;
        for (int i = 0; i < kHosts; ++i)
            content += "as400-partition-" + QByteArray::number(i) + ".example.net\r\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    QTemporaryDir dir;
    QString path = dir.filePath("CORVANE.HST");
    ScriptedUser user;
};

// From show() until the dialog is on the screen with the list filled.
void BM_ConnectDialogShow_1000000(benchmark::State& state) {
    LargeList list;
    ConnectDialog dialog(list.user, nullptr, list.path);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        dialog.show();
        QCoreApplication::processEvents();
        state.SetIterationTime(secondsSince(start));
        dialog.hide();
    }
    state.counters["offered"] = dialog.hostField->count();
}
BENCHMARK(BM_ConnectDialogShow_1000000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The drop-down opened in the dialog shown.
void BM_ConnectDialogDropDown_1000000(benchmark::State& state) {
    LargeList list;
    ConnectDialog dialog(list.user, nullptr, list.path);
    dialog.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        dialog.hostField->showPopup();
        QCoreApplication::processEvents();
        state.SetIterationTime(secondsSince(start));
        dialog.hostField->hidePopup();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ConnectDialogDropDown_1000000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
