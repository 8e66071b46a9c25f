// The Macro menu of a large macro file: 50,000 macros (a 2 MB file). Opening the menu makes its
// columns; the goal is an open within 100 ms whatever the file holds. Reading the file again
// (Reload macros, which also drops the items of the reading before) is measured beside it.

#include "macros/ui/macro_menu.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kMacros = 50000;

struct NoRunner : MacroRunner {
    void RunMacro(const QByteArray&) override {}
};

QByteArray largeFile() {
    QByteArray f;
    for (int i = 1; i <= kMacros; ++i)
        f += "MACRO Macro number " + QByteArray::number(i) + "\r\nSEND x\r\nSEND %ENTER\r\n";
    return f;
}

struct Menu {
    Menu() {
        macroMenu.readMacroFile = [this] { return macrofile::FileRead(content); };
        macroMenu.setTrailingItem(&record);
        macroMenu.loadFromMacroFile();
    }
    // Shows the menu and returns once its first macro has the keyboard, as a user sees it.
    void open() {
        menu.popup(QPoint(0, 0));
        while (!menu.isVisible() || !menu.isAncestorOf(QApplication::focusWidget()))
            QCoreApplication::processEvents();
    }
    void reload() {
        macroMenu.reloadFromMacroFile();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QByteArray content = largeFile();
    NoRunner runner;
    QMenu menu{"&Macro"};
    QAction record{"Record macro..."};
    MacroMenu macroMenu{&menu, runner};
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The menu made and shown after every reading of the file; each iteration a first opening.
void BM_MacroMenuOpen_50000(benchmark::State& state) {
    Menu m;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.open();
        state.SetIterationTime(secondsSince(start));
        m.menu.hide();
        m.reload();
    }
    state.counters["buttons"] =
        static_cast<double>(m.macroMenu.button(0)->parentWidget()->findChildren<QPushButton*>().size());
}
BENCHMARK(BM_MacroMenuOpen_50000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Reload macros: the old items and columns go, the file is read and its items made.
void BM_MacroMenuReload_50000(benchmark::State& state) {
    Menu m;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.reload();
        state.SetIterationTime(secondsSince(start));
    }
}
BENCHMARK(BM_MacroMenuReload_50000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
